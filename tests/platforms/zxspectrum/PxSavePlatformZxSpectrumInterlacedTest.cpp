// The interlaced modes of the ZX Spectrum writer: the ".lce" screens' layout, both modes' files read back
// by the layout table, the flicker styles, the frame-order tests on hand-made cells, and V2 converting as V1.
#include "PxSavePlatformZxSpectrumInterlaced.h"

#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPlatformZxSpectrum.h"
#include "PxProgress.h"
#include "PxStreams.h"
#include "ZxWriterFixtures.h"
#include "ZxWriterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

namespace {

struct TResult {
  std::unique_ptr<TPxBitmap> Preview;
  std::unique_ptr<TPxStreamList> Streams;
  std::unique_ptr<TPxDestEngineOptions> Options;
  std::vector<uint8_t> Lce;
};

TResult Convert(std::string_view AMode, const TBitmap32 &APicture,
                const std::function<void(TPxDestEngineOptions &)> &AEdit = {}) {
  const TPxDestEngineClass &engine = ZxEngine(AMode);
  TResult result;
  result.Options = engine.CreateOptions();
  if (AEdit) {
    TPxOptionsUpdate update(*result.Options);
    AEdit(*result.Options);
  }
  TPxDestProgress progress;
  result.Preview = engine.Convert(nullptr, APicture, nullptr, nullptr, *result.Options, progress, result.Streams);
  EXPECT_EQ(result.Streams->Count(), 1);
  EXPECT_EQ(result.Streams->GetExtension(0), "lce");
  TPxStream &stream = result.Streams->GetStream(0);
  result.Lce.assign(stream.Memory(), stream.Memory() + stream.GetSize());
  return result;
}

TBitmap32 Filled(int32_t AWidth, int32_t AHeight, TColor32 AColor) {
  TBitmap32 picture(AWidth, AHeight);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x)
      picture.SetPixel(x, y, AColor);
  return picture;
}

TColor32 Color32(TPxStdRGBColor C) {
  return 0xFF000000u | (uint32_t(C.R) << 16) | (uint32_t(C.G) << 8) | C.B;
}

// The ".lce" file by its layout table: screen s holds bitmap bytes 6912 s .. 6912 s + 6143 and its
// attributes from 6912 s + 6144, 32 a row.
int32_t LceBit(const std::vector<uint8_t> &ALce, int32_t AScreen, int32_t x, int32_t AZxLine) {
  return (ALce[6912 * AScreen + ZxLineAddress(AZxLine) + x / 8] >> (7 - x % 8)) & 1;
}
uint8_t LceAttribute(const std::vector<uint8_t> &ALce, int32_t AScreen, int32_t AColumn, int32_t ARow) {
  return ALce[6912 * AScreen + 6144 + ARow * 32 + AColumn];
}
// The colour (0..15) an attribute shows for a bit.
int32_t Shown(uint8_t AAttribute, int32_t ABit) {
  int32_t paper, ink;
  ZxAttributeColors(AAttribute, paper, ink);
  return ABit ? ink : paper;
}

TEST(ZxInterlacedScreen, PixelsAndAttributesFollowTheLayoutTable) {
  std::vector<uint8_t> memory(ZxInterlacedFileSize, 0);
  TPxZxSpectrumInterlacedScreen screen(memory.data());
  EXPECT_EQ(screen.Width(), 256);
  EXPECT_EQ(screen.Height(), 384);
  for (uint8_t b : memory)
    ASSERT_EQ(b, 0x47);
  struct {
    int32_t X, Y, Byte;
    uint8_t Mask;
  } const pixels[] = {
      {0, 0, 0, 0x80},                                  // even lines in screen 0, ZX line y div 2
      {0, 1, 6912, 0x80},                               // odd lines in screen 1
      {9, 2, 256 + 1, 0x40},                            // ZX line 1 is 256 bytes on
      {17, 17, 6912 + ZxLineAddress(8) + 2, 0x40},      // ZX line 8: the next character row
      {255, 383, 6912 + ZxLineAddress(191) + 31, 0x01}, // the last pixel
  };
  for (const auto &p : pixels) {
    std::fill(memory.begin(), memory.end(), 0);
    screen.SetPixel(p.X, p.Y, 1);
    EXPECT_EQ(memory[static_cast<size_t>(p.Byte)], p.Mask) << p.X << ", " << p.Y;
    EXPECT_EQ(screen.GetPixel(p.X, p.Y), 1);
    EXPECT_EQ(std::count(memory.begin(), memory.end(), 0), ZxInterlacedFileSize - 1);
    // Mirrored, x stands for 255 - x.
    screen.SetMirror(true);
    EXPECT_EQ(screen.GetPixel(255 - p.X, p.Y), 1);
    screen.SetPixel(255 - p.X, p.Y, 0);
    screen.SetMirror(false);
    EXPECT_EQ(memory[static_cast<size_t>(p.Byte)], 0);
  }
  // v1: one attribute for both screens; v2: rows 24..47 are screen 1's.
  std::fill(memory.begin(), memory.end(), 0);
  screen.SetAttr(5, 3, 0x21);
  EXPECT_EQ(memory[6144 + 3 * 32 + 5], 0x21);
  EXPECT_EQ(memory[13056 + 3 * 32 + 5], 0x21);
  EXPECT_EQ(screen.GetAttr(5, 3), 0x21);
  TPxZxSpectrumGigaInterlacedScreen giga(memory.data());
  std::fill(memory.begin(), memory.end(), 0);
  giga.SetAttr(5, 3, 0x21);
  giga.SetAttr(5, 27, 0x12);
  giga.SetMirror(true);
  giga.SetAttr(0, 23, 0x33); // scan column 0 of a mirrored row is column 31
  EXPECT_EQ(memory[6144 + 3 * 32 + 5], 0x21);
  EXPECT_EQ(memory[13056 + 3 * 32 + 5], 0x12);
  EXPECT_EQ(memory[6144 + 23 * 32 + 31], 0x33);
  EXPECT_EQ(std::count(memory.begin(), memory.end(), 0), ZxInterlacedFileSize - 3);
  EXPECT_EQ(giga.GetAttr(26, 27), 0x12);
}

TEST(ZxInterlacedV1, BlackAndWhiteSetsTheBitsOfLightPixelsUnderAttribute71) {
  // Left half white, right half black; lines 100..101 inverted to show each line lands in its screen.
  TBitmap32 picture = Filled(256, 384, 0xFF000000u);
  for (int32_t y = 0; y < 384; ++y)
    for (int32_t x = 0; x < 256; ++x)
      if ((x < 128) != (y == 100 || y == 101))
        picture.SetPixel(x, y, 0xFFFFFFFFu);
  const TResult r = Convert("256x384x4 Interlaced v1", picture, [](TPxDestEngineOptions &AOptions) {
    AOptions.SetPaletteMode(TPxPaletteMode::BlackWhite);
  });
  ASSERT_EQ(r.Lce.size(), 13824u);
  for (int32_t s = 0; s < 2; ++s)
    for (int32_t n = 0; n < 768; ++n)
      ASSERT_EQ(r.Lce[static_cast<size_t>(6912 * s + 6144 + n)], 71);
  for (int32_t y = 0; y < 384; ++y)
    for (int32_t x = 0; x < 256; x += 37)
      ASSERT_EQ(LceBit(r.Lce, y % 2, x, y / 2), (x < 128) != (y == 100 || y == 101) ? 1 : 0) << x << ", " << y;
}

TEST(ZxInterlacedV1, ColourWritesEachAttributeTwiceAndShowsThePreview) {
  const std::unique_ptr<TBitmap32> photo = zxtest::LoadPhoto("baboon.jpg", 256, 384);
  const TResult r = Convert("256x384x4 Interlaced v1", *photo);
  ASSERT_EQ(r.Lce.size(), 13824u);
  for (int32_t n = 0; n < 768; ++n)
    ASSERT_EQ(r.Lce[static_cast<size_t>(6144 + n)], r.Lce[static_cast<size_t>(13056 + n)]) << n;
  ASSERT_EQ(r.Preview->Width(), 256);
  ASSERT_EQ(r.Preview->Height(), 384);
  // Cells are 8 x 16 picture lines: attribute row y div 16 of both screens.
  std::set<uint8_t> attributes;
  for (int32_t y = 0; y < 384; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      const uint8_t attribute = LceAttribute(r.Lce, y % 2, x / 8, y / 16);
      attributes.insert(attribute);
      ASSERT_EQ(r.Preview->GetPixel(x, y), Shown(attribute, LceBit(r.Lce, y % 2, x, y / 2))) << x << ", " << y;
    }
  EXPECT_GT(attributes.size(), 10u);
}

// The v2 file read by the layout table: picture pixel (x, i) of frame f is screen line 2i + f, i.e. ZX line
// i of screen f, under attribute row i div 8 of screen f; the preview shows it at (2x, 2i + f) and
// (2x + 1, 2i + f).
void ExpectV2LayoutMatchesPreview(const TResult &AResult) {
  ASSERT_EQ(AResult.Lce.size(), 13824u);
  ASSERT_EQ(AResult.Preview->Width(), 512);
  ASSERT_EQ(AResult.Preview->Height(), 384);
  for (int32_t i = 0; i < 192; ++i)
    for (int32_t x = 0; x < 256; ++x)
      for (int32_t f = 0; f < 2; ++f) {
        const int32_t shown = Shown(LceAttribute(AResult.Lce, f, x / 8, i / 8), LceBit(AResult.Lce, f, x, i));
        ASSERT_EQ(AResult.Preview->GetPixel(2 * x, 2 * i + f), shown) << x << ", " << i << " frame " << f;
        ASSERT_EQ(AResult.Preview->GetPixel(2 * x + 1, 2 * i + f), shown) << x << ", " << i << " frame " << f;
      }
}

TEST(ZxInterlacedV2, EveryStyleWritesBothFramesAsThePreviewShows) {
  const std::unique_ptr<TBitmap32> photo = zxtest::LoadPhoto("baboon.jpg", 256, 192);
  for (TPxFlickerStyle style : {TPxFlickerStyle::Lines, TPxFlickerStyle::Chessboard, TPxFlickerStyle::Mixed}) {
    SCOPED_TRACE(static_cast<int>(style));
    const TResult r = Convert("256x384x4 Interlaced v2", *photo,
                              [&](TPxDestEngineOptions &AOptions) { AOptions.SetFlickerStyle(style); });
    ExpectV2LayoutMatchesPreview(r);
    // The result palette is the 16 model colours.
    EXPECT_EQ(r.Options->GetPalette().GetCount(), 16);
  }
}

TEST(ZxInterlacedV2, PictureOriginDrivesBit7OfBothScreensFirstBytes) {
  // A white pixel at (0, 0) on black: the cell shows white in both frames there, black elsewhere.
  TBitmap32 picture = Filled(256, 192, 0xFF000000u);
  picture.SetPixel(0, 0, 0xFFFFFFFFu);
  const TResult r = Convert("256x384x4 Interlaced v2", picture,
                            [](TPxDestEngineOptions &AOptions) { AOptions.SetErrorDiffusion(0); });
  for (int32_t f = 0; f < 2; ++f) {
    const int32_t bit = (r.Lce[static_cast<size_t>(6912 * f)] >> 7) & 1;
    EXPECT_NE(Shown(LceAttribute(r.Lce, f, 0, 0), bit) & 7, 0) << "frame " << f;
    EXPECT_EQ(Shown(LceAttribute(r.Lce, f, 0, 0), 1 - bit) & 7, 0) << "frame " << f;
  }
}

// A uniform picture of the mix of blue (1) in one frame and red (2) in the other (black and magenta mix to it
// too).
TBitmap32 BlueRedMix() {
  std::unique_ptr<TPxDestEngineOptions> options = ZxEngine("256x384x4 Interlaced v2").CreateOptions();
  options->BuildZxGigaMixPalette(false);
  return Filled(256, 192, Color32(options->GetPalette().GetStdRGB(1 * 16 + 2)));
}

TEST(ZxInterlacedV2, ChessboardGivesIdenticalScreensAndNeverSwaps) {
  for (const bool photo : {false, true}) {
    SCOPED_TRACE(photo ? "photo" : "blue/red mix");
    const TResult r =
        Convert("256x384x4 Interlaced v2", photo ? *zxtest::LoadPhoto("baboon.jpg", 256, 192) : BlueRedMix(),
                [](TPxDestEngineOptions &AOptions) { AOptions.SetFlickerStyle(TPxFlickerStyle::Chessboard); });
    for (int32_t n = 0; n < 768; ++n)
      ASSERT_EQ(r.Lce[static_cast<size_t>(6144 + n)], r.Lce[static_cast<size_t>(13056 + n)]) << n;
    // Identical frames spread a two-colour pixel by its column: frame 0 shows the ink on even columns.  A
    // swapped cell would show it on odd ones.
    int32_t spread = 0;
    for (int32_t i = 0; i < 192; ++i)
      for (int32_t x = 0; x < 256; ++x) {
        const int32_t bit0 = LceBit(r.Lce, 0, x, i), bit1 = LceBit(r.Lce, 1, x, i);
        if (bit0 != bit1) {
          ++spread;
          ASSERT_EQ(bit0, x % 2 == 0 ? 1 : 0) << x << ", " << i;
        }
      }
    EXPECT_GT(spread, photo ? 1000 : 40000);
  }
}

TEST(ZxInterlacedV2, LinesNeverReencodesButSwapsAgainstNeighbours) {
  const TBitmap32 mix = BlueRedMix();
  const TResult lines = Convert("256x384x4 Interlaced v2", mix, [](TPxDestEngineOptions &AOptions) {
    AOptions.SetFlickerStyle(TPxFlickerStyle::Lines);
  });
  const TResult mixed = Convert("256x384x4 Interlaced v2", mix, [](TPxDestEngineOptions &AOptions) {
    AOptions.SetFlickerStyle(TPxFlickerStyle::Mixed);
  });
  ExpectV2LayoutMatchesPreview(lines);
  // Every cell showed blue in one frame and red in the other.  "Mixed" re-encodes them into identical
  // frames of blue and red; "Lines" keeps the frames apart and swaps cells: in row 0 each cell against its
  // left neighbour, so that they flicker out of phase (the top-left cell stays as dithered); below, each cell
  // takes the order that changes least from the cell above, in mirrored rows too.
  const uint8_t first0 = LceAttribute(lines.Lce, 0, 0, 0), first1 = LceAttribute(lines.Lce, 1, 0, 0);
  EXPECT_NE(first0, first1);
  for (int32_t row = 0; row < 24; ++row)
    for (int32_t column = 0; column < 32; ++column) {
      const bool swapped = column % 2 == 1;
      ASSERT_EQ(LceAttribute(lines.Lce, 0, column, row), swapped ? first1 : first0) << column << ", " << row;
      ASSERT_EQ(LceAttribute(lines.Lce, 1, column, row), swapped ? first0 : first1) << column << ", " << row;
      ASSERT_EQ(LceAttribute(mixed.Lce, 0, column, row), LceAttribute(mixed.Lce, 1, column, row));
    }
  // The cells of "Mixed" show the mix in both frames with one paper and ink: blue and red, or black and
  // magenta, which mix to the same colour.
  const int32_t paper = Shown(LceAttribute(mixed.Lce, 0, 0, 0), 0), ink = Shown(LceAttribute(mixed.Lce, 0, 0, 0), 1);
  EXPECT_TRUE((paper == 1 && ink == 2) || (paper == 0 && ink == 3)) << paper << ", " << ink;
}

TEST(ZxInterlacedV2, CellMethodV2ConvertsAsV1) {
  const std::unique_ptr<TBitmap32> photo = zxtest::LoadPhoto("baboon.jpg", 256, 192);
  const TResult v1 = Convert("256x384x4 Interlaced v2", *photo);
  const TResult v2 = Convert("256x384x4 Interlaced v2", *photo,
                             [](TPxDestEngineOptions &AOptions) { AOptions.SetCellMethod(TPxCellMethod::V2); });
  EXPECT_EQ(v2.Lce, v1.Lce);
  EXPECT_EQ(v2.Options->CellMethod(), TPxCellMethod::V2);
}

// ---------------------------------------------------------------------------------------------------------
// Frame order

// Rows r of a feature filled with v.
void Fill(double (&AValues)[8], double AValue) {
  for (double &v : AValues)
    v = AValue;
}

TEST(ZxInterlacedFrameOrder, HorizontalTestBranches) {
  struct {
    const char *What;
    double CF0, CF1, NF0, NF1; // every row
    double CL0, CL1, NR0, NR1; // every row
    int32_t Expected;
  } const cases[] = {
      {"frames rise together: swap", 1, 0, 1, 0, 0, 0, 0, 0, 2},
      {"frames already out of phase: keep", 1, 0, 0, 1, 0, 0, 0, 0, 1},
      {"tie, edges together: swap", 1, 1, 1, 1, 1, 0, 1, 0, 2},
      {"tie, edges out of phase: keep", 1, 1, 1, 1, 1, 0, 0, 1, 1},
      {"tie, edge tie: swap", 1, 1, 1, 1, 0, 0, 0, 0, 2},
  };
  for (const auto &c : cases) {
    TPxZxInterlacedCellFeatures C, N;
    Fill(C.F0, c.CF0);
    Fill(C.F1, c.CF1);
    Fill(N.F0, c.NF0);
    Fill(N.F1, c.NF1);
    Fill(C.L0, c.CL0);
    Fill(C.L1, c.CL1);
    Fill(N.R0, c.NR0);
    Fill(N.R1, c.NR1);
    // The right edge of C and the left edge of N never count.
    Fill(C.R0, 5);
    Fill(N.L1, 7);
    EXPECT_EQ(PxZxInterlacedHorizontalTest(C, N), c.Expected) << c.What;
  }
}

TEST(ZxInterlacedFrameOrder, VerticalTestBranches) {
  struct {
    const char *What;
    double UF0, UF1, CF0, CF1;                   // U's last row, C's first row
    double TOdd[4], TEven[4], BOdd[4], BEven[4]; // C.T and U.B by parity
    int32_t Expected;
  } const cases[] = {
      {"edges differ less crossed: swap", 8, 0, 0, 8, {}, {}, {}, {}, 2},
      {"edges differ less as they are: keep", 8, 0, 8, 0, {}, {}, {}, {}, 1},
      {"tie, same parities together: swap", 0, 0, 0, 0, {1, 1, 1, 1}, {}, {1, 1, 1, 1}, {}, 2},
      {"tie, crossed parities together: keep", 0, 0, 0, 0, {1, 1, 1, 1}, {}, {}, {1, 1, 1, 1}, 1},
      {"tie of both: undecided", 0, 0, 0, 0, {}, {}, {}, {}, 0},
      // The j-th pixel of one parity pairs with the j-th of the other cell's: here the pairs say "swap",
      // while summing all 16 combinations of each parity would say "keep".
      {"pairs the j-th pixels", 0, 0, 0, 0, {1, 0, 0, 0}, {0, 2, 0, 0}, {1, 0, 0, 0}, {}, 2},
  };
  for (const auto &c : cases) {
    TPxZxInterlacedCellFeatures C, U;
    U.F0[7] = c.UF0;
    U.F1[7] = c.UF1;
    C.F0[0] = c.CF0;
    C.F1[0] = c.CF1;
    // Other rows never count.
    U.F0[0] = C.F1[7] = 9;
    for (int32_t j = 0; j < 4; ++j) {
      C.T[2 * j + 1] = c.TOdd[j];
      C.T[2 * j] = c.TEven[j];
      U.B[2 * j + 1] = c.BOdd[j];
      U.B[2 * j] = c.BEven[j];
    }
    EXPECT_EQ(PxZxInterlacedVerticalTest(C, U), c.Expected) << c.What;
  }
}

TEST(ZxInterlacedFrameOrder, FeaturesAreReadThroughTheRowsMirror) {
  std::vector<uint8_t> memory(ZxInterlacedFileSize, 0);
  TPxZxSpectrumGigaInterlacedScreen screen(memory.data());
  std::fill(memory.begin(), memory.end(), 0);
  TPxPalette256 pure;
  for (int32_t c = 0; c < 16; ++c)
    pure.AddLinRGB({(c & 2) ? 1.0 : 0.0, (c & 4) ? 1.0 : 0.0, (c & 1) ? 1.0 : 0.0});
  const double white = pure.GetLinGray(7);
  // Cell column 31 of cell row 0: paper black, ink white in frame 0; only its rightmost column lit on its
  // first screen line, and its last screen line (frame 1, paper white) all paper.
  screen.SetAttr(31, 0, ZxAttribute(0, 7, false));
  screen.SetAttr(31, 24, ZxAttribute(7, 0, false));
  screen.SetPixel(255, 0, 1);
  for (int32_t x = 248; x < 256; ++x)
    screen.SetPixel(x, 15, 0);
  const TPxZxInterlacedCellFeatures plain = ReadZxInterlacedCellFeatures(screen, pure, 31, 0);
  EXPECT_DOUBLE_EQ(plain.F0[0], white);
  EXPECT_DOUBLE_EQ(plain.R0[0], white);
  EXPECT_DOUBLE_EQ(plain.L0[0], 0);
  EXPECT_DOUBLE_EQ(plain.T[7], white);
  EXPECT_DOUBLE_EQ(plain.F1[7], 8 * white);
  EXPECT_DOUBLE_EQ(plain.B[0], white);
  // In a mirrored row the same cell is scan column 0 and its lit pixel is the scan-leftmost: it touches
  // the cell scanned before it (scan column 1 = physical column 30) on that side.
  screen.SetMirror(true);
  const TPxZxInterlacedCellFeatures mirrored = ReadZxInterlacedCellFeatures(screen, pure, 0, 0);
  EXPECT_DOUBLE_EQ(mirrored.L0[0], white);
  EXPECT_DOUBLE_EQ(mirrored.R0[0], 0);
  EXPECT_DOUBLE_EQ(mirrored.T[0], white);
  EXPECT_DOUBLE_EQ(mirrored.F0[0], plain.F0[0]);
}

} // namespace
