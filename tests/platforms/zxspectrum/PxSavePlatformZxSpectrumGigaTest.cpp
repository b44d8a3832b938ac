// The two-frame modes of the ZX Spectrum writer: their file layouts, options and panels, the re-encoding and
// frame balance of cells as the conversions write them, the ".mg1" cell walk, and 1 against 4 processors.
#include "PxSavePlatformZxSpectrumGiga.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformZxSpectrum.h"
#include "PxProgress.h"
#include "PxSavePlatformZxSpectrum.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "ZxWriterFixtures.h"
#include "ZxWriterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <vector>

namespace {

const std::string_view ColourModes[] = {"256x192x4 Giga", "256x192x4 MultiGiga 8x4", "256x192x4 MultiGiga 8x2",
                                        "256x192x4 MultiGiga 8x1"};

struct TResult {
  std::unique_ptr<TPxBitmap> Preview;
  std::unique_ptr<TPxStreamList> Streams;
  std::unique_ptr<TPxDestEngineOptions> Options;
  int32_t ProgressTotal = 0, ProgressDone = 0;
};

template <class TEdit>
TResult Convert(std::string_view AMode, const TBitmap32 &APicture, TEdit AEdit,
                const std::atomic<uint8_t> *ACancel = nullptr) {
  const TPxDestEngineClass &engine = ZxEngine(AMode);
  TResult result;
  result.Options = engine.CreateOptions();
  {
    TPxOptionsUpdate update(*result.Options);
    AEdit(*result.Options);
  }
  TPxDestProgress progress;
  result.Preview = engine.Convert(ACancel, APicture, nullptr, nullptr, *result.Options, progress, result.Streams);
  progress.GetProgress(result.ProgressTotal, result.ProgressDone);
  return result;
}

TResult Convert(std::string_view AMode, const TBitmap32 &APicture) {
  return Convert(AMode, APicture, [](TPxDestEngineOptions &) {});
}

std::vector<uint8_t> Bytes(TPxStream &AStream) {
  return std::vector<uint8_t>(AStream.Memory(), AStream.Memory() + AStream.GetSize());
}

TColor32 Color32(TPxStdRGBColor C) {
  return 0xFF000000u | (uint32_t(C.R) << 16) | (uint32_t(C.G) << 8) | C.B;
}

// Where a two-frame file keeps frame F's pixel bytes and the attribute of pixel (x, y), written out from
// the files' layout tables.
struct TLayout {
  int32_t Bitmap[2];
  int32_t CellHeight;
  int32_t Attributes[2];

  int32_t PixelByte(int32_t AFrame, int32_t x, int32_t y) const { return Bitmap[AFrame] + ZxLineAddress(y) + x / 8; }
  int32_t AttributeByte(int32_t AFrame, int32_t x, int32_t y) const {
    const int32_t c = x / 8;
    if (CellHeight == 1) {
      if (c >= 8 && c < 24)
        return (AFrame ? 15616 : 12544) + y * 16 + c - 8;
      return (AFrame ? 19072 : 18688) + (y / 8) * 16 + (c < 8 ? c : c - 16);
    }
    return Attributes[AFrame] + (y / CellHeight) * 32 + c;
  }
};

TLayout LayoutOf(const std::string &AExtension) {
  if (AExtension == "img")
    return {{0, 6912}, 8, {6144, 13056}};
  const int32_t h = AExtension == "mg8" ? 8 : AExtension == "mg4" ? 4 : AExtension == "mg2" ? 2 : 1;
  return {{256, 6400}, h, {12544, 12544 + (192 / std::max(h, 1)) * 32}};
}

// The colours frame 0 and frame 1 show at (x, y).
std::pair<int32_t, int32_t> Shows(const std::vector<uint8_t> &AFile, const TLayout &ALayout, int32_t x, int32_t y) {
  int32_t shown[2];
  for (int32_t f = 0; f < 2; ++f) {
    const uint8_t attr = AFile[static_cast<size_t>(ALayout.AttributeByte(f, x, y))];
    const bool ink = AFile[static_cast<size_t>(ALayout.PixelByte(f, x, y))] & (0x80 >> (x % 8));
    shown[f] = (ink ? attr & 7 : (attr >> 3) & 7) + ((attr & 0x40) ? 8 : 0);
  }
  return {shown[0], shown[1]};
}

} // namespace

TEST(ZxGigascreenEngines, RegisteredAfterTheMulticolourModes) {
  TPxDestEngineList list;
  RegisterPlatformZxSpectrum(list);
  const TPxDestSubTypes &modes = list.GetSubTypes(0);
  std::vector<std::string> names;
  for (int32_t m = 0; m < modes.Count(); ++m)
    names.push_back(modes.GetModeName(m));
  // The five two-frame modes right after the multicolour ones (the whole list is in the ZX Spectrum suite).
  const auto at = std::find(names.begin(), names.end(), "256x192x4 Multicolor 8x2");
  ASSERT_NE(at, names.end());
  ASSERT_GE(names.end() - at, 6);
  EXPECT_EQ(std::vector<std::string>(at + 1, at + 6),
            (std::vector<std::string>{"256x192x4 B/W Giga", "256x192x4 Giga", "256x192x4 MultiGiga 8x4",
                                      "256x192x4 MultiGiga 8x2", "256x192x4 MultiGiga 8x1"}));
}

TEST(ZxGigascreenEngines, OptionsAndPanels) {
  using V = std::vector<std::string>;
  // ptPulsar, ptColoredLinear, ptAlone; palette modes "Gray" (bit 1) and "Сolor" (bit 14).
  const V colour{
      "AddPositionControls(0x0)",       "AddPaletteSeparator()",       "AddCustomPaletteCombo([26 27 28], 27)",
      "AddPaletteModeControls(0x4002)", "AddResultPalette(16, 16, 1)", "AddMixCalculationControls()",
      "AddColorUsageControls(0)",       "AddMaxFlickeringControls()",  "AddSafeModeCheckBox()",
      "AddDitheringControls(0, 0)"};
  struct Row {
    std::string_view Mode;
    int32_t CellHeight;
    TPxDitherMethod Dither;
    V Panel;
  } rows[] = {
      {"256x192x4 B/W Giga",
       8,
       TPxDitherMethod::FloydSteinberg,
       {"AddPositionControls(0x0)", "AddDitheringControls(0, 0)"}},
      {"256x192x4 Giga", 8, TPxDitherMethod::FloydSteinberg, colour},
      {"256x192x4 MultiGiga 8x4", 4, TPxDitherMethod::FloydSteinberg, colour},
      {"256x192x4 MultiGiga 8x2", 2, TPxDitherMethod::FloydSteinberg, colour},
      {"256x192x4 MultiGiga 8x1", 1, static_cast<TPxDitherMethod>(2), colour},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.Mode));
    auto options = ZxEngine(r.Mode).CreateOptions();
    EXPECT_EQ(options->GetWidth(), 256);
    EXPECT_EQ(options->GetHeight(), 192);
    EXPECT_EQ(options->GetCellWidth(), 8);
    EXPECT_EQ(options->GetCellHeight(), r.CellHeight);
    EXPECT_EQ(options->PaletteType(), ptColoredLinear);
    EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color);
    EXPECT_EQ(options->MixCalculation(), TPxMixCalculation::Linear);
    EXPECT_EQ(options->MaxFlickering(), 100);
    EXPECT_EQ(options->ErrorDiffusion(), 90);
    EXPECT_EQ(options->DitherMethod(), r.Dither);
    TRecordingPanelBuilder builder;
    ZxEngine(r.Mode).DeclareUI(builder, *options);
    EXPECT_EQ(builder.Calls, r.Panel);
  }
  // The colour modes' working palette lists each mix once.
  auto options = ZxEngine("256x192x4 Giga").CreateOptions();
  TPxPalette256 &palette = options->GetPalette();
  ASSERT_EQ(palette.GetCount(), 256);
  EXPECT_TRUE(palette.GetPColor(0x10)->Excluded);
  EXPECT_FALSE(palette.GetPColor(0x01)->Excluded);
}

// The colour modes rebuild their pair palette whenever UpdatePalette is called, inside an update bracket
// too, from the settings made so far in it (safe mode excludes the pair of black and bright blue).
TEST(ZxGigascreenEngines, PairPaletteRebuiltInsideAnUpdate) {
  for (std::string_view mode : ColourModes) {
    SCOPED_TRACE(std::string(mode));
    auto options = ZxEngine(mode).CreateOptions();
    TPxOptionsUpdate update(*options);
    options->SetSafeMode(true);
    ASSERT_FALSE(options->GetPalette().GetPColor(0x09)->Excluded);
    options->UpdatePalette();
    ASSERT_EQ(options->GetPalette().GetCount(), 256);
    EXPECT_TRUE(options->GetPalette().GetPColor(0x09)->Excluded);
    EXPECT_TRUE(options->GetPalette().GetPColor(0x10)->Excluded);
  }
}

// Every header byte, the border rule and the first and last attribute of each frame, through the screens.
TEST(ZxGigascreenEngines, MultiGigascreenLayouts) {
  auto options = ZxEngine("256x192x4 Giga").CreateOptions();
  options->BuildZxGigaMixPalette(false);
  TPxPalette256 &pairs = options->GetPalette();
  struct Row {
    int32_t CellHeight;
    uint32_t Border;
    uint8_t BorderIndex;
    int32_t FirstAttribute0, LastAttribute0, FirstAttribute1, LastAttribute1;
  } rows[] = {
      {8, 0xFF0000, 2, 12544, 12544 + 767, 13312, 14079},
      {4, 0x00BB00, 4, 12544, 12544 + 1535, 12544 + 1536, 15615},
      {2, 0xEEEEEE, 7, 12544, 12544 + 3071, 15616, 18687},
      // ".mg1": line attributes of the middle columns (8 to 23), then the 8 x 8 side cells.
      {1, 0x000020, 0, 12544, 15615, 15616, 18687},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.CellHeight);
    std::vector<uint8_t> file(static_cast<size_t>(ZxMghFileSize(r.CellHeight)), 0xAA);
    std::unique_ptr<TPxZxSpectrumMultiGigascreenScreen> screen;
    if (r.CellHeight == 1)
      screen = std::make_unique<TPxZxSpectrumMultiGigascreen1Screen>(file.data(), pairs, r.Border);
    else
      screen = std::make_unique<TPxZxSpectrumMultiGigascreenScreen>(file.data(), r.CellHeight, pairs, r.Border);
    std::vector<uint8_t> header(256, 0);
    header[0] = 'M';
    header[1] = 'G';
    header[2] = 'H';
    header[3] = 1;
    header[4] = static_cast<uint8_t>(r.CellHeight);
    header[5] = header[6] = r.BorderIndex;
    header[255] = 0xFF;
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 256), header);
    const int32_t lastRow = r.CellHeight == 1 ? 191 : 192 / r.CellHeight - 1;
    const int32_t middle = r.CellHeight == 1 ? 8 : 0, middleLast = r.CellHeight == 1 ? 23 : 31;
    screen->SetAttr(middle, 0, 1);
    screen->SetAttr(middleLast, lastRow, 2);
    screen->SetAttr2(middle, 0, 3);
    screen->SetAttr2(middleLast, lastRow, 4);
    EXPECT_EQ(file[static_cast<size_t>(r.FirstAttribute0)], 1);
    EXPECT_EQ(file[static_cast<size_t>(r.LastAttribute0)], 2);
    EXPECT_EQ(file[static_cast<size_t>(r.FirstAttribute1)], 3);
    EXPECT_EQ(file[static_cast<size_t>(r.LastAttribute1)], 4);
    EXPECT_EQ(screen->GetAttr2(middleLast, lastRow), 4);
    // Both bitmaps in ZX line order: frame 1 at 6400, not where a second 6912-byte screen would start.
    std::fill(file.begin() + 256, file.begin() + 12544, 0);
    screen->SetPixel(0, 1, 1);
    screen->SetPixel2(255, 191, 1);
    EXPECT_EQ(file[256 + 256], 0x80);
    EXPECT_EQ(file[6400 + 6143], 0x01);
    EXPECT_EQ(screen->GetPixel2(255, 191), 1);
  }
  // ".mg1" side cells: 16 bytes a cell row, columns 0..7 then 24..31; a mirrored column 0 is column 31.
  std::vector<uint8_t> file(19456, 0);
  TPxZxSpectrumMultiGigascreen1Screen mg1(file.data(), pairs, 0);
  mg1.SetAttr(0, 0, 5);
  mg1.SetAttr(24, 1, 6);
  mg1.SetAttr2(7, 23, 7);
  mg1.SetAttr2(31, 23, 8);
  mg1.SetMirror(true);
  mg1.SetAttr(0, 2, 9);
  mg1.SetAttr(8, 100, 10);
  EXPECT_EQ(file[18688], 5);
  EXPECT_EQ(file[18688 + 16 + 8], 6);
  EXPECT_EQ(file[19072 + 23 * 16 + 7], 7);
  EXPECT_EQ(file[19455], 8);
  EXPECT_EQ(file[18688 + 2 * 16 + 15], 9);
  EXPECT_EQ(file[12544 + 100 * 16 + 15], 10);
}

// ".lcm": frame B in the first 6144 bytes, frame A after; a lit pixel is a clear bit.
TEST(ZxGigascreenEngines, BlackAndWhitePlanes) {
  std::vector<uint8_t> file(12288, 0x5A);
  TPxZxSpectrumBWGigascreenScreen screen(file.data());
  const struct {
    int32_t Value;
    uint8_t First, Second;
  } rows[] = {{0, 0x80, 0x80}, {1, 0x00, 0x80}, {2, 0x80, 0x00}, {3, 0x00, 0x00}};
  for (const auto &r : rows) {
    screen.SetPixel(0, 8, r.Value);
    EXPECT_EQ(file[32] & 0x80, r.First) << r.Value;
    EXPECT_EQ(file[6144 + 32] & 0x80, r.Second) << r.Value;
  }
  screen.SetMirror(true);
  screen.SetPixel(0, 0, 0);
  EXPECT_EQ(file[31], 0x5B);
  EXPECT_EQ(file[6144 + 31], 0x5B);

  // Black, white and a grey of half the light: the grey lights exactly one of the two bitmaps.
  TBitmap32 picture(256, 192);
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t x = 0; x < 256; ++x)
      picture.SetPixel(x, y, x < 80 ? 0xFF000000u : x < 160 ? 0xFFBCBCBCu : 0xFFFFFFFFu);
  TResult result = Convert("256x192x4 B/W Giga", picture,
                           [](TPxDestEngineOptions &AOptions) { AOptions.SetDitherMethod(TPxDitherMethod::None); });
  ASSERT_EQ(result.Streams->Count(), 1);
  EXPECT_EQ(result.Streams->GetExtension(0), "lcm");
  const std::vector<uint8_t> lcm = Bytes(result.Streams->GetStream(0));
  ASSERT_EQ(lcm.size(), 12288u);
  const auto lit = [&](int32_t APlane, int32_t x, int32_t y) {
    return (lcm[static_cast<size_t>(APlane * 6144 + ZxLineAddress(y) + x / 8)] & (0x80 >> (x % 8))) == 0;
  };
  for (int32_t y : {0, 77, 191})
    for (int32_t x : {0, 40, 79, 80, 120, 159, 160, 255}) {
      const int32_t lights = lit(0, x, y) + lit(1, x, y);
      EXPECT_EQ(lights, x < 80 ? 0 : x < 160 ? 1 : 2) << x << "," << y;
    }
  // The preview's frames are A and B: the file's first bitmap is the second frame.
  const TPxBitmapList &frames = *result.Preview->Frames();
  ASSERT_EQ(frames.Count(), 2);
  for (int32_t y = 0; y < 192; y += 7)
    for (int32_t x = 0; x < 256; x += 3) {
      EXPECT_EQ(frames.GetBitmap(1).GetStdRGBPixel(x, y).R != 0, lit(0, x, y)) << x << "," << y;
      EXPECT_EQ(frames.GetBitmap(0).GetStdRGBPixel(x, y).R != 0, lit(1, x, y)) << x << "," << y;
    }
}

// Every colour two-frame mode writes its files at their sizes; the preview's frames are what the file
// shows in each frame, its picture the mix of the two; afterwards the working palette lists each mix once.
TEST(ZxGigascreenEngines, PreviewShowsTheFile) {
  auto photo = zxtest::LoadPhoto("fruits.jpg", 256, 192);
  const std::map<std::string_view, std::vector<std::pair<std::string, int64_t>>> files = {
      {"256x192x4 Giga", {{"img", 13824}, {"mg8", 14080}}},
      {"256x192x4 MultiGiga 8x4", {{"mg4", 15616}}},
      {"256x192x4 MultiGiga 8x2", {{"mg2", 18688}}},
      {"256x192x4 MultiGiga 8x1", {{"mg1", 19456}}},
  };
  for (std::string_view mode : ColourModes) {
    SCOPED_TRACE(std::string(mode));
    TResult result = Convert(mode, *photo);
    const auto &expected = files.at(mode);
    ASSERT_EQ(result.Streams->Count(), static_cast<int32_t>(expected.size()));
    TPxPalette256 pairs;
    FillZxGigascreenPalette(pairs, ptColoredLinear, true, false);
    for (int32_t s = 0; s < result.Streams->Count(); ++s) {
      EXPECT_EQ(result.Streams->GetExtension(s), expected[static_cast<size_t>(s)].first);
      EXPECT_EQ(result.Streams->GetStream(s).GetSize(), expected[static_cast<size_t>(s)].second);
      const std::vector<uint8_t> file = Bytes(result.Streams->GetStream(s));
      const TLayout layout = LayoutOf(result.Streams->GetExtension(s));
      int32_t wrong = 0;
      for (int32_t y = 0; y < 192; ++y)
        for (int32_t x = 0; x < 256; ++x) {
          const auto [a, b] = Shows(file, layout, x, y);
          wrong += result.Preview->Frames()->GetBitmap(0).GetPixel(x, y) != a;
          wrong += result.Preview->Frames()->GetBitmap(1).GetPixel(x, y) != b;
          wrong += result.Preview->GetStdRGBPixel(x, y) != pairs.GetStdRGB(16 * a + b);
        }
      EXPECT_EQ(wrong, 0) << result.Streams->GetExtension(s);
    }
    EXPECT_EQ(result.Preview->BitsPerPixel(), 8);
    EXPECT_EQ(result.Preview->Frames()->GetBitmap(0).BitsPerPixel(), 4);
    EXPECT_FALSE(result.Preview->Mirror());
    TPxPalette256 &working = result.Options->GetPalette();
    ASSERT_EQ(working.GetCount(), 256);
    EXPECT_TRUE(working.GetPColor(0x10)->Excluded);
    EXPECT_FALSE(working.GetPColor(0x01)->Excluded);
  }
}

// The files hold the same cells as the ".img" beside them: ".mg8" is its copy.
TEST(ZxGigascreenEngines, Mg8IsTheImgWithAHeader) {
  auto photo = zxtest::LoadPhoto("coffee.png", 256, 192);
  TResult result =
      Convert("256x192x4 Giga", *photo, [](TPxDestEngineOptions &AOptions) { AOptions.SetBorderColor(0x0000FF); });
  const std::vector<uint8_t> img = Bytes(result.Streams->GetStream(0)), mg8 = Bytes(result.Streams->GetStream(1));
  EXPECT_EQ(mg8[5], 1) << "the blue border";
  EXPECT_TRUE(std::equal(img.begin(), img.begin() + 6144, mg8.begin() + 256));
  EXPECT_TRUE(std::equal(img.begin() + 6144, img.begin() + 6912, mg8.begin() + 12544));
  EXPECT_TRUE(std::equal(img.begin() + 6912, img.begin() + 13056, mg8.begin() + 6400));
  EXPECT_TRUE(std::equal(img.begin() + 13056, img.end(), mg8.begin() + 13312));
}

namespace {

// Cells of one colour each, row 0 from the left: the black/white mix, pure magenta (3), the mix of blue and
// red (1 and 2), the mix of blue and bright blue (1 and 9); in row 1 (scanned right to left) the physical
// first cell is the black/white mix again; black elsewhere.
TBitmap32 UniformCells(TPxPalette256 &APairs) {
  TBitmap32 picture(256, 192);
  picture.Clear(0xFF000000u);
  const int32_t mixes[] = {0x07, 0x33, 0x12, 0x19};
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const int32_t cell = y < 8 ? x / 8 : (x < 8 ? 0 : -1);
      if (cell >= 0)
        picture.SetPixel(x, y, Color32(APairs.GetStdRGB(mixes[cell])));
    }
  return picture;
}

} // namespace

// The re-encoding as the conversion writes it: a cell of one black/white mix becomes paper 0 and ink 7 in
// both frames with a checkerboard inverted between them (also in a mirrored row, by the true position), a
// uniform pure colour stays, blue against red becomes the same pair in both frames, blue against bright
// blue keeps its two frames.
TEST(ZxGigascreenEngines, UniformCellsAreReencoded) {
  auto options = ZxEngine("256x192x4 Giga").CreateOptions();
  options->BuildZxGigaMixPalette(false);
  const TBitmap32 picture = UniformCells(options->GetPalette());
  TResult result =
      Convert("256x192x4 Giga", picture, [](TPxDestEngineOptions &AOptions) { AOptions.SetSerpentineScanning(true); });
  const std::vector<uint8_t> img = Bytes(result.Streams->GetStream(0));
  const TLayout layout = LayoutOf("img");
  const auto attr = [&](int32_t AFrame, int32_t AColumn, int32_t ARow) {
    return img[static_cast<size_t>(layout.AttributeByte(AFrame, AColumn * 8, ARow * 8))];
  };
  const auto bit = [&](int32_t AFrame, int32_t x, int32_t y) {
    return (img[static_cast<size_t>(layout.PixelByte(AFrame, x, y))] >> (7 - x % 8)) & 1;
  };
  // Checkerboards: frame 0 lit (ink) where x + y is even.
  for (int32_t row : {0, 1}) {
    EXPECT_EQ(attr(0, 0, row), 0x07) << row;
    EXPECT_EQ(attr(1, 0, row), 0x07) << row;
    for (int32_t y = 8 * row; y < 8 * row + 8; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(bit(0, x, y), (x + y) % 2 == 0) << x << "," << y;
        EXPECT_EQ(bit(1, x, y), (x + y) % 2 == 1) << x << "," << y;
      }
  }
  // Blue against red shows the colour of black against magenta (each channel lit in one frame): either
  // pair, the same in both frames, as a checkerboard.
  EXPECT_EQ(attr(0, 2, 0), attr(1, 2, 0));
  EXPECT_TRUE(attr(0, 2, 0) == 0x0A || attr(0, 2, 0) == 0x03) << int(attr(0, 2, 0));
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 16; x < 24; ++x)
      EXPECT_EQ(bit(0, x, y), (x + y) % 2 == 0) << x << "," << y;
  // Pure magenta in both frames, and blue against bright blue, as dithered.
  for (int32_t y = 0; y < 8; ++y) {
    EXPECT_EQ(Shows(img, layout, 8 + y, y), std::make_pair(3, 3));
    const auto [a, b] = Shows(img, layout, 24 + y, y);
    EXPECT_EQ(std::min(a, b), 1);
    EXPECT_EQ(std::max(a, b), 9);
  }
}

namespace {

// Exposes the frame balance of the gigascreen image.
class TBalanceImage : public TPxZxSpectrumGigascreenImage {
public:
  using TPxZxSpectrumGigascreenImage::TakeGigaSettings;
  using TPxZxSpectrumGigascreenImage::TPxZxSpectrumGigascreenImage;
};

} // namespace

// A cell whose frame 0 shows more light than frame 1 is exchanged where its chessboard square (true column
// plus row) is even, kept where it is odd; scan column c of a mirrored row is screen column 31 - c.
TEST(ZxGigascreenEngines, BrighterFrameFollowsTheChessboard) {
  auto options = ZxEngine("256x192x4 Giga").CreateOptions();
  options->BuildZxGigaMixPalette(false);
  struct Row {
    int32_t Column, Row;
    bool Mirror;
    bool Exchanged;
  } rows[] = {{0, 0, false, true}, {1, 0, false, false}, {0, 1, false, false},
              {0, 0, true, false}, {1, 0, true, true},   {5, 2, false, false}};
  for (const Row &r : rows) {
    std::vector<uint8_t> memory(13824, 0);
    TPxZxSpectrumGigascreenScreen screen(memory.data());
    TBalanceImage image(8, 8, TBitmap32(256, 192));
    image.TakeGigaSettings(*options);
    image.SetMirror(r.Mirror);
    screen.SetMirror(r.Mirror);
    // Frame 0: white ink on every pixel; frame 1: blue paper.
    screen.SetAttr(r.Column, r.Row, ZxAttribute(0, 7, false));
    screen.SetAttr2(r.Column, r.Row, ZxAttribute(1, 2, false));
    const TRect rect{r.Column * 8, r.Row * 8, r.Column * 8 + 8, r.Row * 8 + 8};
    for (int32_t y = rect.Top; y < rect.Bottom; ++y)
      for (int32_t x = rect.Left; x < rect.Right; ++x)
        screen.SetPixel(x, y, 1);
    image.BalanceCellFrames(screen, r.Column, r.Row, rect);
    SCOPED_TRACE(testing::Message() << r.Column << "," << r.Row << (r.Mirror ? " mirrored" : ""));
    EXPECT_EQ(screen.GetAttr(r.Column, r.Row), r.Exchanged ? 0x0A : 0x07);
    EXPECT_EQ(screen.GetAttr2(r.Column, r.Row), r.Exchanged ? 0x07 : 0x0A);
    EXPECT_EQ(screen.GetPixel(rect.Left, rect.Top), r.Exchanged ? 0 : 1);
    EXPECT_EQ(screen.GetPixel2(rect.Left, rect.Top), r.Exchanged ? 1 : 0);
  }
}

// Method V2 has nothing to write two-frame cells with, so these images convert with V1 whatever the
// options say, and leave the option as it was.
TEST(ZxGigascreenEngines, CellMethodTwoConvertsAsOne) {
  auto photo = zxtest::LoadPhoto("baboon.jpg", 256, 192);
  for (std::string_view mode : {"256x192x4 Giga", "256x192x4 MultiGiga 8x4"}) {
    TResult v1 = Convert(mode, *photo);
    TResult v2 =
        Convert(mode, *photo, [](TPxDestEngineOptions &AOptions) { AOptions.SetCellMethod(TPxCellMethod::V2); });
    EXPECT_EQ(v2.Options->CellMethod(), TPxCellMethod::V2);
    for (int32_t s = 0; s < v1.Streams->Count(); ++s)
      EXPECT_EQ(Bytes(v1.Streams->GetStream(s)), Bytes(v2.Streams->GetStream(s))) << mode;
    std::set<uint8_t> attributes(v2.Streams->GetStream(0).Memory() + (mode == "256x192x4 Giga" ? 6144 : 12544),
                                 v2.Streams->GetStream(0).Memory() + (mode == "256x192x4 Giga" ? 6912 : 14080));
    EXPECT_GT(attributes.size(), 4u) << "cells were written";
  }
}

// Grey: the cells use black, white and bright white only.
TEST(ZxGigascreenEngines, GreyUsesTheGreyColours) {
  auto photo = zxtest::LoadPhoto("chelsea.png", 256, 192);
  TResult result = Convert("256x192x4 MultiGiga 8x2", *photo,
                           [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(TPxPaletteMode::Gray); });
  EXPECT_TRUE(result.Options->UseAsGrayPalette());
  const std::vector<uint8_t> file = Bytes(result.Streams->GetStream(0));
  const TLayout layout = LayoutOf("mg2");
  std::set<int32_t> colours;
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      const auto [a, b] = Shows(file, layout, x, y);
      colours.insert(a == 8 ? 0 : a);
      colours.insert(b == 8 ? 0 : b);
    }
  for (int32_t c : colours)
    EXPECT_TRUE(c == 0 || c == 7 || c == 15) << c;
  EXPECT_GE(colours.size(), 2u);
}

// The ".mg1" walk: 3456 cells; a share of the error waits for the cells the walk reaches later, is added
// inside the current cell, and is dropped in finished cells.
namespace {

class TWalkImage : public TPxZxSpectrumMultiGigascreen1Image {
public:
  using TPxZxSpectrumMultiGigascreen1Image::CellX;
  using TPxZxSpectrumMultiGigascreen1Image::CellY;
  using TPxZxSpectrumMultiGigascreen1Image::CurrentCellHeight;
  using TPxZxSpectrumMultiGigascreen1Image::TPxZxSpectrumMultiGigascreen1Image;
};

} // namespace

TEST(ZxGigascreenEngines, Mg1WalkOrder) {
  using T = TPxCellShareTarget;
  struct Row {
    int32_t CellX, CellY, Height;
    bool Mirror;
    int32_t X, Y;
    T Target;
  } rows[] = {
      // Side cell (7, 0): the 8 x 1 cells of column 8 come later, its own pixels now, the next cell row later.
      {7, 0, 8, false, 64, 5, T::LaterCell},
      {7, 0, 8, false, 60, 5, T::Pixel},
      {7, 0, 8, false, 50, 8, T::LaterCell},
      {7, 0, 8, false, 55, 3, T::Dropped},
      // 8 x 1 cell of column 8 on line 3: the next line and the side columns right come later, the side
      // cells left are finished.
      {8, 3, 1, false, 64, 4, T::LaterCell},
      {8, 3, 1, false, 72, 3, T::LaterCell},
      {8, 3, 1, false, 63, 4, T::Dropped},
      {8, 3, 1, false, 65, 3, T::Pixel},
      {8, 7, 1, false, 63, 8, T::LaterCell},
      // Side cell (24, 0): the 8 x 1 cells of column 23 are finished.
      {24, 0, 8, false, 191, 2, T::Dropped},
      {24, 0, 8, false, 192, 2, T::Pixel},
      {24, 0, 8, false, 200, 2, T::LaterCell},
      // A mirrored row: scan column 8 is screen column 23 (scan x 64 is screen x 191); the scan columns 0..7
      // (screen 24..31) are finished, the scan columns 24..31 (screen 0..7) still to come.
      {8, 11, 1, true, 64, 11, T::Pixel},
      {8, 11, 1, true, 72, 11, T::LaterCell},
      {8, 11, 1, true, 63, 12, T::Dropped},
      {8, 11, 1, true, 193, 12, T::LaterCell},
  };
  TWalkImage image(8, 8, TBitmap32(256, 192));
  for (const Row &r : rows) {
    image.CellX = r.CellX;
    image.CellY = r.CellY;
    image.CurrentCellHeight = r.Height;
    image.SetMirror(r.Mirror);
    EXPECT_EQ(image.ShareTarget(r.X, r.Y), r.Target)
        << "cell " << r.CellX << "," << r.CellY << " to " << r.X << "," << r.Y << (r.Mirror ? " mirrored" : "");
  }

  auto photo = zxtest::LoadPhoto("fruits.jpg", 256, 192);
  TResult result =
      Convert("256x192x4 MultiGiga 8x1", *photo, [](TPxDestEngineOptions &AOptions) { AOptions.SetLightnessFix(10); });
  EXPECT_EQ(result.ProgressTotal, 3456);
  EXPECT_EQ(result.ProgressDone, 3456);
  EXPECT_EQ(result.Options->LightnessFix(), 10) << "left as it was";
}

namespace {

// Pixel (0, 0) as BeforeConvert finds it, and how often it runs.
class TMg1StartProbe : public TPxZxSpectrumMultiGigascreen1Image {
public:
  using TPxZxSpectrumMultiGigascreen1Image::TPxZxSpectrumMultiGigascreen1Image;
  int Calls = 0;
  TPxLinRGBColor Seen{-1, -1, -1};

  void BeforeConvert() override {
    ++Calls;
    Seen = GetPixels(0, 0)->GetLinRGB();
    TPxZxSpectrumMultiGigascreen1Image::BeforeConvert();
  }
};

} // namespace

// The ".mg1" walk starts otherwise than Convert: the fixes are applied to the picture and stay in the
// options, the picture is made grey, and only then does BeforeConvert limit its luminance.
TEST(ZxGigascreenEngines, Mg1StartKeepsTheFixesAndLimitsTheGreyPicture) {
  TBitmap32 picture(256, 192);
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t x = 0; x < 256; ++x)
      picture.SetPixel(x, y, 0xFFC02020u);
  TPxImage expected(picture);
  expected.ApplyLightnessSaturation(30, -40);
  expected.MakeGray();
  const TPxLinRGBColor grey = expected.GetPixels(0, 0)->GetLinRGB();

  auto options = ZxEngine("256x192x4 MultiGiga 8x1").CreateOptions();
  options->SetPaletteMode(TPxPaletteMode::Gray);
  options->SetColorUsage(TPxColorUsage::DarkOnly);
  options->SetLightnessFix(30);
  options->SetSaturationFix(-40);
  options->BuildZxGigaMixPalette(false);
  options->SetUseAsGrayPalette(true);
  std::vector<uint8_t> file(static_cast<size_t>(ZxMghFileSize(1)));
  TPxZxSpectrumMultiGigascreen1Screen screen(file.data(), options->GetPalette(), 0);
  TMg1StartProbe image(8, 8, picture);
  image.Convert(nullptr, *options, nullptr, &screen);
  EXPECT_EQ(image.Calls, 1);
  EXPECT_EQ(image.Seen, grey);
  EXPECT_EQ(options->LightnessFix(), 30);
  EXPECT_EQ(options->SaturationFix(), -40);
}

TEST(ZxGigascreenEngines, RefusedPicturesAndCancel) {
  TBitmap32 small(256, 191);
  std::atomic<uint8_t> cancel{1};
  auto photo = zxtest::LoadPhoto("fruits.jpg", 256, 192);
  for (std::string_view mode : {"256x192x4 B/W Giga", "256x192x4 Giga", "256x192x4 MultiGiga 8x4",
                                "256x192x4 MultiGiga 8x2", "256x192x4 MultiGiga 8x1"}) {
    EXPECT_THROW(Convert(mode, small), Exception) << mode;
    EXPECT_THROW(Convert(
                     mode, *photo, [](TPxDestEngineOptions &) {}, &cancel),
                 EAbort)
        << mode;
  }
}

// The candidate search on the pool gives the files and previews of the serial one.
TEST(ZxGigascreenEngineThreads, SameFilesWithOneAndFourProcessors) {
  auto photo = zxtest::LoadPhoto("astronaut.png", 256, 192);
  for (std::string_view mode : {"256x192x4 Giga", "256x192x4 MultiGiga 8x1"}) {
    std::vector<uint8_t> files[2];
    std::vector<int32_t> previews[2];
    for (int run = 0; run < 2; ++run) {
      SetProcessorCount(run == 0 ? 1 : 4);
      TResult result = Convert(mode, *photo);
      files[run] = Bytes(result.Streams->GetStream(0));
      for (int32_t y = 0; y < 192; ++y)
        for (int32_t x = 0; x < 256; ++x)
          previews[run].push_back(result.Preview->GetPixel(x, y));
    }
    SetProcessorCount(0);
    EXPECT_EQ(files[0], files[1]) << mode;
    EXPECT_EQ(previews[0], previews[1]) << mode;
  }
}
