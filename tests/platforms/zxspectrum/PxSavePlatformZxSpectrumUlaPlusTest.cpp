// The ULAplus writer: options and panel, the 17-colour layout and its two-colour attributes, the palette
// bytes, the reduced and the quantising paths, whole conversions of photos (the file shows what the
// preview shows) and the same files on 1, 2 and 8 processors.
#include "PxSavePlatformZxSpectrumUlaPlusModes.h"

#include "ExpectRaises.h"
#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformTimex.h"
#include "PxPlatformZxSpectrumUlaPlus.h"
#include "PxProgress.h"
#include "PxSavePlatformZxSpectrumUlaPlusQuantization.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "ZxWriterFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <vector>

namespace {

using C = TPxStdRGBColor;

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid after the call. A name that isn't registered throws here, which lets callers use the
// result without a check.
const TPxDestEngineClass &UlaPlusEngine(std::string_view AMode) {
  static const TPxDestEngineList list = [] {
    TPxDestEngineList result;
    RegisterPlatformZxSpectrumUlaPlus(result);
    return result;
  }();
  const TPxDestEngineClass *engine = list.FindEngine("ZX Spectrum UlaPlus", AMode);
  if (!engine)
    throw Exception("no mode " + std::string(AMode));
  return *engine;
}

// The lookup in UlaPlusEngine goes by these texts, and RegistrationPanelAndOptions compares them
// with the registered mode names, so a renamed mode must be changed here too.
const std::string_view Mode8x8 = "256x192x8 (8x8)", Mode8x1 = "256x192x8 (8x1)";

// What one conversion leaves behind. Options is kept because the conversion changes it: tests read
// the final working palette, and the cleared lightness and saturation fixes, from there.
struct TResult {
  std::unique_ptr<TPxBitmap> Preview;
  std::unique_ptr<TPxStreamList> Streams;
  std::unique_ptr<TPxDestEngineOptions> Options;
  TPxDestProgress Progress;
  std::vector<uint8_t> File;
};

// AEdit changes fresh default options, then the engine converts APicture with them. Exceptions
// from the engine pass through to the caller, which CancelRaisesAbort relies on.
template <class TEdit>
std::unique_ptr<TResult> Convert(std::string_view AMode, const TBitmap32 &APicture, TEdit AEdit,
                                 const std::atomic<uint8_t> *ACancel = nullptr) {
  auto result = std::make_unique<TResult>();
  const TPxDestEngineClass &engine = UlaPlusEngine(AMode);
  result->Options = engine.CreateOptions();
  {
    // The inner block must close before the conversion starts: palettes are rebuilt when the
    // update ends, not while it is open, so converting inside it would use the palette of the
    // default options.
    TPxOptionsUpdate update(*result->Options);
    AEdit(*result->Options);
  }
  result->Preview =
      engine.Convert(ACancel, APicture, nullptr, nullptr, *result->Options, result->Progress, result->Streams);
  TPxStream &stream = result->Streams->GetStream(0);
  // The bytes are copied so that tests can index the file as a vector, with the size telling
  // FileColor which layout it has.
  result->File.assign(stream.Memory(), stream.Memory() + stream.GetSize());
  return result;
}

// Alpha is always 255, so {219, 255, 255} gives 0xFFDBFFFF. Comparisons with plain 0xRRGGBB values
// have to mask the top byte off first.
TColor32 Color32(C AColor) {
  return 0xFF000000u | (uint32_t(AColor.R) << 16) | (uint32_t(AColor.G) << 8) | AColor.B;
}

// The colour the file shows at (X, Y): the pixel's bit takes the ink or paper of its attribute's CLUT, whose
// codes the last 64 bytes hold, each CLUT's inks before its papers.
C FileColor(const std::vector<uint8_t> &AFile, TPxPaletteType AType, int32_t X, int32_t Y) {
  // Only the two ULAplus file sizes are expected: any size other than the standard screen's is
  // read as the 8x1 layout, so check the size before trusting a colour from here.
  const bool standard = AFile.size() == size_t(UlaPlusScreenFileSize);
  // The standard screen has one attribute per 8 x 8 cell, so pixel (20, 10) reads byte 6144 + 32 +
  // 2 = 6178. The 8x1 file has one for each pixel line of a cell.
  const uint8_t attr = AFile[standard ? 6144 + 32 * (Y / 8) + X / 8 : TimexHiColorAttrAddress(Y, X / 8)];
  // The leftmost pixel of a byte is its top bit: X = 9 tests mask 0x40 of the second byte in the
  // line.
  const bool ink = AFile[ZxLineAddress(Y) + X / 8] & (0x80 >> (X % 8));
  // Bits 6-7 pick the CLUT, bits 3-5 the paper and bits 0-2 the ink. Attribute 0x5F is CLUT 1,
  // paper 3, ink 7, so ink is read at 16 + 7 = 23 and paper at 16 + 8 + 3 = 27.
  const int32_t position = 16 * (attr >> 6) + (ink ? attr & 7 : 8 + ((attr >> 3) & 7));
  return UlaPlusColorToRgb(AFile[AFile.size() - 64 + position], AType);
}

// Pixels where the file and the preview show different colours.
int32_t FileMismatches(const TResult &AResult) {
  int32_t wrong = 0;
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t x = 0; x < 256; ++x)
      wrong += FileColor(AResult.File, AResult.Options->PaletteType(), x, y) != AResult.Preview->GetStdRGBPixel(x, y);
  return wrong;
}

// Pixels where the preview differs from APicture.
int32_t PreviewMismatches(const TPxBitmap &APreview, const TBitmap32 &APicture) {
  // Whole 32-bit values are compared, and Color32 makes the preview's side opaque, so APicture
  // must have alpha 255 everywhere. Pictures from CellPicture do.
  int32_t wrong = 0;
  for (int32_t y = 0; y < APicture.Height(); ++y)
    for (int32_t x = 0; x < APicture.Width(); ++x)
      wrong += Color32(APreview.GetStdRGBPixel(x, y)) != APicture.Pixel(x, y);
  return wrong;
}

// ACount distinct colours of the v1.1 palette, spread over its codes.
std::vector<C> UlaPlusColors(int32_t ACount) {
  // 97 is odd, so multiplying by it modulo 256 repeats no code for counts up to 256: the codes run
  // 13, 110, 207, 48 and so on. A longer list begins with the shorter one, and the colours come in
  // no order of lightness.
  std::vector<C> colors;
  for (int32_t i = 0; i < ACount; ++i)
    colors.push_back(UlaPlusColorToRgb(static_cast<uint8_t>((i * 97 + 13) & 0xFF), ptV11));
  return colors;
}

// A picture whose cell k (8 x ACellHeight, row-major) shows colours AColors[APair(k).first] and
// [.second] on a checkerboard.
template <class TPair> TBitmap32 CellPicture(const std::vector<C> &AColors, int32_t ACellHeight, TPair APair) {
  // APair may return the same index twice, which makes the cell flat. With ACellHeight 1 a cell is
  // eight pixels of one line, and the alternation still shows both colours in it.
  TBitmap32 picture(256, 192);
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      // With cells 8 high, pixel (20, 10) lies in cell 1 * 32 + 2 = 34, and as 20 + 10 is even it
      // takes the first colour.
      const auto [first, second] = APair((y / ACellHeight) * 32 + x / 8);
      picture.SetPixel(x, y, Color32(AColors[size_t((x + y) % 2 ? second : first)]));
    }
  return picture;
}

// Without AWithPlaceholders the excluded entries are left out, so positions in the result no
// longer match positions in the palette. Keep them in when the layout itself is being compared.
std::vector<C> Colors(TPxPalette256 &APalette, bool AWithPlaceholders = true) {
  std::vector<C> colors;
  for (int i = 0; i < APalette.GetCount(); ++i)
    if (AWithPlaceholders || !std::as_const(APalette).GetPColor(i)->Excluded)
      colors.push_back(APalette.GetStdRGB(i));
  return colors;
}

// The first steps of "Color (64 colors, slow)" at 8 x 8, as the engine runs them: the palette of the
// counting pass and, with ACount, the counting pass itself.
struct TCounting {
  // Options carries the working palette that PrepareQuantizationPalette fills and that the tests
  // later hand to the quantisation.
  std::unique_ptr<TPxDestEngineOptions> Options;
  TPxPalette256 Full;
  std::unique_ptr<TPxULAPlusQuantizationImage> Image;
  // Valid only after CountingPass ran with ACount, since Image is null otherwise. The pointers
  // lead to candidates reached through Image, so the TCounting must outlive their use.
  const std::vector<TPxULAPlusColor *> &Used() const { return Image->Candidates()->Used(); }
};

// Preparation and counting each get their own image over the same picture. The counting image is
// kept in the result, because its candidates hold the pixel counts.
std::unique_ptr<TCounting> CountingPass(const TBitmap32 &APicture, bool ACount = true) {
  auto counting = std::make_unique<TCounting>();
  counting->Options = UlaPlusEngine(Mode8x8).CreateOptions();
  counting->Options->SetPaletteMode(TPxPaletteMode::Color64);
  // Without dithering no error passes from cell to cell, so a cell is judged by its own colours
  // alone. The tests that predict which candidates survive need this.
  counting->Options->SetDitherMethod(TPxDitherMethod::None);
  FillUlaPlusPalette(counting->Full, ptV11);
  TPxULAPlusImage image(8, 8, APicture);
  PrepareQuantizationPalette(nullptr, image, counting->Full, *counting->Options);
  if (ACount) {
    counting->Image = std::make_unique<TPxULAPlusQuantizationImage>(8, 8, APicture);
    counting->Image->Convert(nullptr, *counting->Options, nullptr, nullptr);
  }
  return counting;
}

} // namespace

TEST(UlaPlusEngines, RegistrationPanelAndOptions) {
  TPxDestEngineList list;
  RegisterPlatformZxSpectrumUlaPlus(list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetPlatformName(0), "ZX Spectrum UlaPlus");
  ASSERT_EQ(list.GetSubTypes(0).Count(), 2);
  EXPECT_EQ(list.GetSubTypes(0).GetModeName(0), Mode8x8);
  EXPECT_EQ(list.GetSubTypes(0).GetModeName(1), Mode8x1);

  // Palette types v1.0, v1.1, v1.1 (Gray); modes 1, 10, 12 and 20.
  const std::vector<std::string> panel{"AddPositionControls(0x0)",
                                       "AddPaletteSeparator()",
                                       "AddCustomPaletteCombo([49 50 51], 50)",
                                       "AddPaletteModeControls(0x101402)",
                                       "AddResultPalette(16, 16, 1)",
                                       "AddFixedPaletteControlsOfClass(TPxFixedPaletteComboBox, 17, 1)",
                                       "AddDitheringControls(0, 1)"};
  // The modes differ in cell height, default dithering and the two error limits; all the other
  // defaults are checked as common to both.
  struct Row {
    std::string_view Mode;
    int32_t CellHeight;
    TPxDitherMethod Dither;
    bool Limits;
  } rows[] = {{Mode8x8, 8, TPxDitherMethod::FloydSteinberg, true}, {Mode8x1, 1, TPxDitherMethod(2), false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.Mode));
    const TPxDestEngineClass &engine = UlaPlusEngine(r.Mode);
    auto options = engine.CreateOptions();
    TRecordingPanelBuilder builder;
    engine.DeclareUI(builder, *options);
    // The recorded calls are compared as a whole list, so an added control or a changed order
    // fails as well as a wrong argument.
    EXPECT_EQ(builder.Calls, panel);
    EXPECT_EQ(options->GetWidth(), 256);
    EXPECT_EQ(options->GetHeight(), 192);
    EXPECT_EQ(options->GetCellHeight(), r.CellHeight);
    EXPECT_EQ(options->PaletteType(), ptV11);
    EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color17);
    EXPECT_EQ(options->ErrorDiffusion(), 80);
    EXPECT_EQ(options->DitherMethod(), r.Dither);
    EXPECT_EQ(options->LimitErrorInsideBlock(), r.Limits);
    EXPECT_EQ(options->LimitErrorAtBlockBoundary(), r.Limits);
    EXPECT_TRUE(engine.CanEditCustomPalette(*options));
    TPxPalette256 custom;
    // The engine receives this by reference, and it is expected to be 0 still after the call.
    int32_t columns = 0;
    engine.FillCustomPalette(*options, custom, columns);
    EXPECT_EQ(custom.GetCount(), 256);
    EXPECT_EQ(columns, 0);
  }

  // The working palette before a conversion, and the master palette the fixed colours come from.
  struct TPalettes {
    // Each row starts from new options. Gray cuts the working palette to four entries for v1.1 but
    // leaves all 256 for the grey type, and the 64-colour mode has an empty master palette.
    TPxPaletteType Type;
    TPxPaletteMode Mode;
    int32_t Working, Master;
  } palettes[] = {
      {ptV11, TPxPaletteMode::Color17, 256, 256},  {ptV11, TPxPaletteMode::Gray, 4, 256},
      {ptV11Gray, TPxPaletteMode::Gray, 256, 256}, {ptV10, TPxPaletteMode::Custom, 256, 256},
      {ptV11, TPxPaletteMode::Color64, 256, 0},
  };
  for (const TPalettes &p : palettes) {
    auto options = UlaPlusEngine(Mode8x8).CreateOptions();
    {
      TPxOptionsUpdate update(*options);
      options->SetPaletteType(p.Type);
      options->SetPaletteMode(p.Mode);
      // 256 is the count of the default palette. For the Gray row this shows that the cut to 4
      // waits until the update goes out of scope.
      EXPECT_EQ(options->GetPalette().GetCount(), 256) << "nothing changes inside an update";
    }
    EXPECT_EQ(options->GetPalette().GetCount(), p.Working) << int(p.Type) << " mode " << int(p.Mode);
    EXPECT_EQ(options->GetMasterPalette().GetCount(), p.Master) << int(p.Type) << " mode " << int(p.Mode);
  }
}

TEST(UlaPlusLayout, ArrangePalette17OffersEveryPairInOneClut) {
  // The sizes lie on both sides of the limits: 1 has no pair at all, 9 is the most that one CLUT
  // can serve, 10 is the first to need more and 17 is the most allowed.
  for (int32_t n : {1, 2, 9, 10, 17}) {
    SCOPED_TRACE(testing::Message() << n << " colours");
    const std::vector<C> colors = UlaPlusColors(n);
    TPxPalette256 palette;
    for (const C &c : colors)
      palette.AddStdRGB(c);
    ArrangePalette17(palette);
    // One CLUT with papers 0-7 and inks 1-8 covers every pair a < b among nine colours. Beyond
    // that, CLUT 1 joins papers 0-7 with inks 9-16 and CLUT 2 joins papers 8-15 with inks 9-16,
    // hence 3 * 16 = 48 entries.
    ASSERT_EQ(palette.GetCount(), n <= 9 ? 16 : 48);
    // Every pair (a < b) in one CLUT, a among its papers and b among its inks.
    for (int32_t a = 0; a < n; ++a)
      for (int32_t b = a + 1; b < n; ++b) {
        bool found = false;
        for (int32_t k = 0; k < palette.GetCount() / 16 && !found; ++k)
          for (int32_t p = 0; p < 8 && !found; ++p)
            for (int32_t q = 0; q < 8 && !found; ++q) {
              const TPxColor &paper = *std::as_const(palette).GetPColor(16 * k + p);
              const TPxColor &ink = *std::as_const(palette).GetPColor(16 * k + 8 + q);
              // Placeholders are ruled out before the colours are compared, because an excluded
              // entry still has a colour that could match by chance.
              found = !paper.Excluded && !ink.Excluded && palette.GetStdRGB(16 * k + p) == colors[size_t(a)] &&
                      palette.GetStdRGB(16 * k + 8 + q) == colors[size_t(b)];
            }
        EXPECT_TRUE(found) << "pair " << a << ", " << b;
      }
    // Placeholders exactly where the layout has no colour; their bytes, and those of unused CLUTs, stay 0.
    for (int32_t i = 0; i < palette.GetCount(); ++i) {
      const int32_t block = i / 8;
      // The first colour number of each block of eight, papers and inks in turn for CLUTs 0, 1 and
      // 2. With n = 10, block 3 starts at colour 9, so entry 24 is real and entries 25 to 31 are
      // placeholders.
      const int32_t first = std::vector<int32_t>{0, 1, 0, 9, 8, 9}[size_t(block)];
      EXPECT_EQ(std::as_const(palette).GetPColor(i)->Excluded, first + i % 8 >= n) << "entry " << i;
    }
    TPxPalette256 full;
    FillUlaPlusPalette(full, ptV11);
    std::vector<uint8_t> bytes(64, 0xEE);
    std::fill(bytes.begin(), bytes.end(), 0);
    WriteUlaPlusPaletteBytes(palette, full, bytes.data());
    for (int32_t position = 0; position < 64; ++position) {
      // The file puts a CLUT's inks first and the working palette its papers, so the halves change
      // places within each 16. Byte 3 comes from entry 11, an ink, and byte 27 from entry 19, a
      // paper of CLUT 1.
      const int32_t entry = (position & ~15) | ((position + 8) & 15);
      const bool present = entry < palette.GetCount() && !std::as_const(palette).GetPColor(entry)->Excluded;
      // The byte is a colour code, which is the colour's index in the full palette of the type,
      // not its place in the working palette.
      EXPECT_EQ(bytes[size_t(position)], present ? full.ExactIndexOfStdRGB(palette.GetStdRGB(entry)) : 0)
          << "byte " << position;
    }
  }
  TPxPalette256 eighteen;
  for (const C &c : UlaPlusColors(18))
    eighteen.AddStdRGB(c);
  ExpectOSError([&] { ArrangePalette17(eighteen); }, 87u, nullptr, "18 colours");
}

TEST(UlaPlusLayout, PairAttributes) {
  // Colours A (dark) and B (light) of the 17-colour layout: the attribute every cell gets, the working
  // positions of A's and B's own colours, and whether B is the paper.
  struct Row {
    // The paper is always the lower of the two colour numbers. For 10 and 12 only CLUT 2 has both:
    // paper 10 - 8 = 2 and ink 12 - 9 = 3 give 0x80 + 0x10 + 3 = 0x93.
    int32_t A, B;
    uint8_t Attribute;
    // These follow the working order, papers first: in the row of 12 and 3, ink 3 of CLUT 1 is 16
    // + 8 + 3 = 27 and paper 3 is 16 + 3 = 19.
    int32_t PositionA, PositionB;
    bool Swap;
  } rows[] = {
      {0, 1, 0x00, 0, 8, false},     {3, 8, 0x1F, 3, 15, false},  {7, 16, 0x7F, 23, 31, false},
      {2, 9, 0x50, 18, 24, false},   {8, 9, 0x80, 32, 40, false}, {15, 16, 0xBF, 39, 47, false},
      {1, 0, 0x00, 8, 0, true},      {16, 7, 0x7F, 31, 23, true}, {12, 3, 0x5B, 27, 19, true},
      {10, 12, 0x93, 34, 43, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "colours " << r.A << ", " << r.B);
    for (int32_t cellHeight : {8, 1}) {
      std::vector<uint8_t> file(size_t(cellHeight == 8 ? UlaPlusScreenFileSize : UlaPlusHiColorFileSize));
      std::unique_ptr<TPxULAPlusScreen> screen;
      if (cellHeight == 8)
        screen = std::make_unique<TPxULAPlusScreen>(file.data());
      else
        screen = std::make_unique<TPxULAPlusExtendedScreen>(file.data());
      int32_t a = r.A, b = r.B;
      // The flag goes in with the wrong value, so a call that failed to set it would be noticed.
      bool swap = !r.Swap;
      // a and b go in as colour numbers from 0 to 16 and come out as positions in the working
      // palette; colours 7 and 16 become 23 and 31.
      FillPairAttributes(*screen, cellHeight, a, b, swap);
      EXPECT_EQ(a, r.PositionA);
      EXPECT_EQ(b, r.PositionB);
      EXPECT_EQ(swap, r.Swap);
      // All the bytes between the 6144 of the bitmap and the 64 of the palette are attributes, and
      // each must have the value; 6208 is the sum of those two parts.
      EXPECT_EQ(std::count(file.begin() + 6144, file.end() - 64, r.Attribute), std::ptrdiff_t(file.size() - 6208));
    }
  }
  std::vector<uint8_t> file(UlaPlusScreenFileSize);
  TPxULAPlusScreen screen(file.data());
  // A colour paired with itself has no place in the layout, as no CLUT has the same colour among
  // its papers and its inks, and 17 is one past the last colour number.
  for (const auto &[first, second] : {std::pair{0, 0}, {16, 16}, {0, 17}}) {
    int32_t a = first, b = second;
    bool swap = false;
    ExpectOSError([&] { FillPairAttributes(screen, 8, a, b, swap); }, 87u, nullptr, "colours " + std::to_string(first));
  }
}

TEST(UlaPlusLayout, TwoColourConversionShowsTheSameColoursInFileAndPreview) {
  // Through the engine: "Gray" with 16 fixed colours, none of them grey, leaves room for one grey only;
  // black, the end the fixed colours serve worst, becomes colour 16, and the picture is drawn with it and
  // the lightest fixed colour, 3.  Those two share only CLUT 1, with colour 3 as paper: the swapped fit.
  const std::vector<C> fixed{{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {219, 255, 255}, {255, 0, 255}, {0, 255, 255},
                             {255, 255, 0}, {255, 0, 109}, {109, 255, 0}, {0, 109, 255},   {255, 109, 0}, {0, 255, 109},
                             {109, 0, 255}, {255, 73, 0},  {73, 255, 0},  {73, 0, 255}};
  TBitmap32 picture(256, 192);
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      // Each line runs through all 256 greys, since x alone covers the whole range, and the 3 * y
      // shifts the ramp from line to line.
      const auto v = static_cast<uint8_t>((x + 3 * y) & 0xFF);
      picture.SetPixel(x, y, Color32({v, v, v}));
    }
  for (std::string_view mode : {Mode8x8, Mode8x1}) {
    SCOPED_TRACE(std::string(mode));
    auto result = Convert(mode, picture, [&fixed](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteMode(TPxPaletteMode::Gray);
      for (const C &c : fixed)
        AOptions.GetFixedPalette().AddStdRGB(c);
    });
    EXPECT_EQ(result->Options->GetPalette().GetCount(), 48);
    EXPECT_EQ(FileMismatches(*result), 0);
    std::set<uint32_t> shown;
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t x = 0; x < 256; ++x)
        shown.insert(Color32(result->Preview->GetStdRGBPixel(x, y)) & 0xFFFFFF);
    EXPECT_EQ(shown, (std::set<uint32_t>{0x000000, 0xDBFFFF}));
    // Every attribute: CLUT 1, paper 3 (colour 3), ink 7 (colour 16 = 9 + 7).
    const size_t attributes = result->File.size() - 6144 - 64;
    EXPECT_EQ(std::count(result->File.begin() + 6144, result->File.end() - 64, 0x5F), std::ptrdiff_t(attributes));
  }

  // The screen's mapping refuses any other value.
  std::vector<uint8_t> file(UlaPlusScreenFileSize);
  TPxULAPlusScreen screen(file.data());
  // The last two arguments are the two values a pixel may have. With the second flag false, value
  // 9 sets the bit and value 5 clears it.
  screen.SetMapping(true, false, 5, 9);
  screen.SetPixel(0, 0, 9);
  screen.SetPixel(1, 0, 5);
  EXPECT_EQ(file[0], 0x80);
  ExpectOSError([&] { screen.SetPixel(2, 0, 6); }, 87u, nullptr, "an unmapped value");
  // With the second flag true the roles change: 9 now clears pixel 0, which was set before, and 5
  // sets pixel 1, so the byte goes from 0x80 to 0x40.
  screen.SetMapping(true, true, 5, 9);
  screen.SetPixel(0, 0, 9);
  screen.SetPixel(1, 0, 5);
  EXPECT_EQ(file[0], 0x40);
}

TEST(UlaPlusLayout, AttributeOfEachCandidateKind) {
  TPxPalette256 working;
  for (const C &c : UlaPlusColors(17))
    working.AddStdRGB(c);
  // The rows index the arranged palette, so this must come first: 37 is 2 * 16 + 5, a paper of
  // CLUT 2, and 45 is 2 * 16 + 8 + 5, an ink of the same CLUT.
  ArrangePalette17(working);
  // The picture is never drawn on, because the attribute follows from the candidate's indexes and
  // not from any pixels.
  TBitmap32 tiny(256, 192);
  TPxULAPlusImage image(8, 8, tiny);
  std::vector<uint8_t> file(UlaPlusHiColorFileSize);
  TPxULAPlusExtendedScreen screen(file.data());
  struct Row {
    // A single colour has -1 as its second index. The half of the CLUT in which Index1 lies
    // decides whether it goes to the paper or the ink bits; the other field is 0.
    int32_t Index1, Index2;
    bool Single;
    uint8_t PaperInc;
    uint8_t Attribute;
  } rows[] = {
      {37, 45, false, 0, 0xAD}, // CLUT 2, paper 5, ink 5
      {5, -1, true, 1, 0x28},   // a paper colour alone: paper 5, ink 0
      {29, -1, true, 0, 0x45},  // an ink colour alone: CLUT 1, ink 5, paper 0
  };
  for (const Row &r : rows) {
    TPxCellPaperIncPalette cell(working, r.Index1, r.Index2, r.Single, r.PaperInc);
    // The buffer is shared by the rows, but their attributes all differ, so a call that wrote
    // nothing would leave the previous value and fail.
    image.EncodeCellAttribute(&screen, 0, 8, &cell);
    // The 8x1 attribute of pixel line 8 lies at 6144 + 32.
    EXPECT_EQ(file[6144 + 32], r.Attribute) << r.Index1;
  }
  // Entry 5 belongs to CLUT 0 and entry 24 to CLUT 1. An attribute has a single CLUT field, so
  // such a pair can't be written.
  TPxCellPaperIncPalette spanning(working, 5, 24);
  ExpectOSError([&] { image.EncodeCellAttribute(&screen, 0, 0, &spanning); }, 87u, nullptr, "a pair of two CLUTs");
}

TEST(UlaPlusReduced, ExactPicturesComeOutExactly) {
  // Up to 17 colours with two per cell: every pair has a CLUT, so preview and file are the picture.
  struct Row {
    std::string_view Mode;
    int32_t CellHeight;
    int32_t Colors;
    int32_t WorkingCount;
  } rows[] = {{Mode8x8, 8, 9, 16}, {Mode8x8, 8, 17, 48}, {Mode8x1, 1, 17, 48}, {Mode8x1, 1, 5, 16}};
  for (const Row &r : rows)
    for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
      SCOPED_TRACE(testing::Message() << r.Mode << ", " << r.Colors << " colours, method " << int(method));
      const std::vector<C> colors = UlaPlusColors(r.Colors);
      // The two numbers sometimes meet, so flat cells are tested as well: with 9 colours, cell 7
      // gives 7 and (49 + 2 + 1) % 9 = 7, while cell 1 gives 1 and 8.
      const TBitmap32 picture = CellPicture(colors, r.CellHeight, [&](int32_t k) {
        return std::pair{k % r.Colors, (k * 7 + k / 3 + 1) % r.Colors};
      });
      auto result = Convert(r.Mode, picture, [method](TPxDestEngineOptions &AOptions) {
        AOptions.SetCellMethod(method);
        // Dithering would spread the error of one pixel to others; without it, a picture the
        // palette can show must come out unchanged.
        AOptions.SetDitherMethod(TPxDitherMethod::None);
      });
      EXPECT_EQ(result->Options->GetPalette().GetCount(), r.WorkingCount);
      EXPECT_EQ(PreviewMismatches(*result->Preview, picture), 0);
      EXPECT_EQ(FileMismatches(*result), 0);
      // At most 9 colours use CLUT 0 alone: the palette bytes of CLUTs 1 to 3 stay 0.
      if (r.Colors <= 9) {
        EXPECT_EQ(std::count(result->File.end() - 48, result->File.end(), 0), 48);
      }
      int32_t total = 0, done = 0;
      result->Progress.GetProgress(total, done);
      // One step per cell: 768 for cells 8 high and 6144 for cells 1 high.
      EXPECT_EQ(total, 32 * 192 / r.CellHeight);
      EXPECT_EQ(done, total);
    }
}

TEST(UlaPlusReduced, GreyModesAndTypes) {
  auto photo = zxtest::LoadPhoto("coffee.png", 256, 192);
  struct Row {
    TPxPaletteType Type;
    TPxPaletteMode Mode;
  } rows[] = {{ptV11, TPxPaletteMode::Gray},
              {ptV10, TPxPaletteMode::Gray},
              {ptV11Gray, TPxPaletteMode::Gray},
              {ptV11Gray, TPxPaletteMode::Color17}};
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "type " << int(r.Type) << " mode " << int(r.Mode));
    auto result = Convert(Mode8x8, *photo, [&r](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteType(r.Type);
      AOptions.SetPaletteMode(r.Mode);
    });
    // The grey type makes even the 17-colour mode count as grey, which is the last row.
    EXPECT_TRUE(result->Options->UseAsGrayPalette());
    EXPECT_EQ(FileMismatches(*result), 0);
    // Only greys: the type's four exact greys, or the greys of the grey type's colours.
    for (const C &c : Colors(result->Options->GetPalette(), false))
      EXPECT_TRUE(c.R == c.G && c.G == c.B) << int(c.R) << " " << int(c.G) << " " << int(c.B);
    // The grey type is left out because its colours are not limited to the few greys that
    // BuildUlaPlusGrayPalette gives.
    if (r.Type != ptV11Gray) {
      TPxPalette256 greys;
      BuildUlaPlusGrayPalette(greys, r.Type);
      for (const C &c : Colors(result->Options->GetPalette(), false))
        EXPECT_GE(greys.IndexOfStdRGB(c), 0);
    }
  }

  // The grey type's palette bytes name the first code of each grey.
  TPxPalette256 full, working;
  FillUlaPlusPalette(full, ptV11Gray);
  // The six greys become entries 0 to 5, the papers of CLUT 0, and so land in bytes 8 to 13 of the
  // file's order.
  for (uint8_t v : {0, 76, 109, 182, 220, 255})
    working.AddStdRGB({v, v, v});
  std::vector<uint8_t> bytes(64);
  WriteUlaPlusPaletteBytes(working, full, bytes.data());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 14),
            (std::vector<uint8_t>{0x00, 0x03, 0x4F, 0xB3, 0xDC, 0xFF}));
  // A colour that is no ULAplus colour of the type cannot be written.
  working.AddStdRGB({1, 2, 3});
  ExpectRaises<Exception>([&] { WriteUlaPlusPaletteBytes(working, full, bytes.data()); }, "Internal error");
}

TEST(UlaPlusReduced, LightnessFixIsAppliedOnce) {
  // Cells of six flat colours, no dithering: a fix applied once equals the picture lightened beforehand.
  const std::vector<C> colors{{0, 0, 0}, {120, 40, 40}, {40, 150, 60}, {60, 60, 200}, {200, 180, 90}, {90, 90, 90}};
  const TBitmap32 picture = CellPicture(colors, 8, [](int32_t k) { return std::pair{k % 6, k % 6}; });
  // The values 30 and 20 must stay equal to the fixes set in the options below, or the comparison
  // of files means nothing.
  const auto lightened = [](const TBitmap32 &APicture, int32_t ATimes) {
    TPxImage image(APicture);
    for (int32_t i = 0; i < ATimes; ++i)
      image.ApplyLightnessSaturation(30, 20);
    return image.ToBitmap32();
  };
  const auto noDither = [](TPxDestEngineOptions &AOptions) { AOptions.SetDitherMethod(TPxDitherMethod::None); };
  for (std::string_view mode : {Mode8x8, Mode8x1}) {
    SCOPED_TRACE(std::string(mode));
    auto fixed = Convert(mode, picture, [&](TPxDestEngineOptions &AOptions) {
      noDither(AOptions);
      AOptions.SetLightnessFix(30);
      AOptions.SetSaturationFix(20);
    });
    auto once = Convert(mode, *lightened(picture, 1), noDither);
    auto twice = Convert(mode, *lightened(picture, 2), noDither);
    EXPECT_EQ(fixed->File, once->File);
    // This shows that the picture can tell one application from two; without it, the equality
    // above could hold even for a doubled fix.
    EXPECT_NE(fixed->File, twice->File);
    // The conversion leaves both fixes at 0 in the options it was given, so they can't be read
    // back from there afterwards.
    EXPECT_EQ(fixed->Options->LightnessFix(), 0);
    EXPECT_EQ(fixed->Options->SaturationFix(), 0);
  }
}

TEST(UlaPlusQuantization, FewColoursSkipQuantisation) {
  // The counting pass starts from the picture's own colours when there are at most 64 of them.
  for (int32_t n : {40, 64, 65}) {
    SCOPED_TRACE(testing::Message() << n << " colours");
    const std::vector<C> colors = UlaPlusColors(n);
    // Neighbouring colours are paired, and 768 cells are more than enough for each of the n
    // colours to appear.
    const TBitmap32 picture = CellPicture(colors, 8, [n](int32_t k) { return std::pair{k % n, (k + 1) % n}; });
    const auto counting = CountingPass(picture, false);
    TPxPalette256 &work = counting->Options->GetPalette();
    // With 65 colours the palette has to be reduced to 64; with 40 it keeps 40 and isn't filled
    // up.
    ASSERT_EQ(work.GetCount(), std::min(n, 64));
    std::set<uint32_t> expected, got;
    for (const C &c : colors)
      expected.insert(Color32(c) & 0xFFFFFF);
    for (int i = 0; i < work.GetCount(); ++i) {
      got.insert(work.GetRGBQuad(i));
      if (i > 0) {
        EXPECT_LE(work.GetLinGray(i - 1), work.GetLinGray(i)) << "sorted by luminance at " << i;
      }
    }
    if (n <= 64) {
      EXPECT_EQ(got, expected);
    } else {
      EXPECT_NE(got, expected);
    }
  }
}

TEST(UlaPlusQuantization, PairsSitInTheirClutsSets) {
  // Four families of six colours; every cell pairs two colours of one family, so four CLUTs can hold
  // every pair without reducing a set.
  const std::vector<C> colors = UlaPlusColors(24);
  const TBitmap32 picture = CellPicture(colors, 8, [](int32_t k) {
    // j differs from i because the shift runs from 1 to 5 modulo 6. Cell 29 is family 1 with i = 1
    // and j = (1 + 1 + 1) % 6 = 3, so it shows colours 7 and 9. Six colours fit in eight papers
    // and in eight inks, so no set has to lose any.
    const int32_t family = k % 4, i = (k / 4) % 6, j = (i + 1 + (k / 24) % 5) % 6;
    return std::pair{6 * family + i, 6 * family + j};
  });
  const auto counting = CountingPass(picture);
  const std::vector<TPxULAPlusColor *> &used = counting->Used();
  ASSERT_GT(used.size(), size_t(TPxULAPlusQuantization::MaxDealtCandidates));
  // The counting pass has to drop some candidates: pairs across two families appear in no cell.
  EXPECT_LT(used.size(), size_t(counting->Image->Candidates()->Count()));
  for (const TPxULAPlusColor *color : used)
    EXPECT_GT(color->Count1 + color->Count2, 0);
  // The quantisation works on the candidates of the counting pass, so counting has to stay alive
  // until the last check of the clusters.
  TPxULAPlusQuantization quantization(nullptr, counting->Full, used);
  TPxPalette256 &work = counting->Options->GetPalette();
  quantization.Run(work);
  ASSERT_EQ(work.GetCount(), 64);
  int32_t checked = 0;
  for (int32_t k = 0; k < 4; ++k) {
    const TPxULAPlusCluster &cluster = quantization.GetCluster(k);
    EXPECT_LE(cluster.PaperCount(), 8);
    EXPECT_LE(cluster.InkCount(), 8);
    // The CLUT's block of the working palette: its papers, then its inks, by luminance.
    for (int32_t i = 0; i < cluster.PaperCount(); ++i)
      EXPECT_EQ(work.GetStdRGB(16 * k + i), cluster.PaperSet().GetStdRGB(i));
    for (int32_t i = 0; i < cluster.InkCount(); ++i)
      EXPECT_EQ(work.GetStdRGB(16 * k + 8 + i), cluster.InkSet().GetStdRGB(i));
    EXPECT_FALSE(cluster.Reduced()) << "CLUT " << k;
    for (int32_t m = 0; m < cluster.MemberCount(); ++m) {
      const TPxULAPlusColor *member = cluster.GetPalette(m);
      // A single is satisfied by either set, but a pair needs its first colour among the papers
      // and its second among the inks of the same CLUT, or no attribute could show both.
      if (member->Single()) {
        EXPECT_TRUE(cluster.PaperHolds(member->Std1) || cluster.InkHolds(member->Std1));
      } else {
        EXPECT_TRUE(cluster.PaperHolds(member->Std1)) << "CLUT " << k << " member " << m;
        EXPECT_TRUE(cluster.InkHolds(member->Std2)) << "CLUT " << k << " member " << m;
      }
      ++checked;
    }
  }
  // Empty clusters would pass the loops above without a single check, so at least one member must
  // have been seen.
  EXPECT_GT(checked, 0);
}

TEST(UlaPlusQuantization, UniformCellsOfFortyColoursFinish) {
  // No cell needs a pair, so only singles survive the counting pass; they are spread over the CLUTs.
  const std::vector<C> colors = UlaPlusColors(40);
  const TBitmap32 picture = CellPicture(colors, 8, [](int32_t k) { return std::pair{k % 40, k % 40}; });
  const auto counting = CountingPass(picture);
  const std::vector<TPxULAPlusColor *> &used = counting->Used();
  // One single candidate for each colour, and no pairs.
  ASSERT_EQ(used.size(), 40u);
  for (const TPxULAPlusColor *color : used)
    EXPECT_TRUE(color->Single());

  // This time the whole engine runs, with its default dithering, since only the palette mode is
  // set.
  auto result = Convert(Mode8x8, picture,
                        [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(TPxPaletteMode::Color64); });
  EXPECT_EQ(result->Options->GetPalette().GetCount(), 64);
  EXPECT_EQ(FileMismatches(*result), 0);
  int32_t total = 0, done = 0;
  result->Progress.GetProgress(total, done);
  // The 64-colour path counts its 32 * 24 = 768 cells three times over, while the reduced path
  // counts each cell once.
  EXPECT_EQ(total, 3 * 768);
  EXPECT_EQ(done, total);
}

TEST(UlaPlusQuantization, CancelRaisesAbort) {
  auto photo = zxtest::LoadPhoto("fruits.jpg", 256, 192);
  // The flag is already raised when the conversion starts, and both the quantising and the reduced
  // path must notice it and leave by EAbort.
  std::atomic<uint8_t> cancel{1};
  for (TPxPaletteMode mode : {TPxPaletteMode::Color64, TPxPaletteMode::Color17})
    EXPECT_THROW(
        Convert(
            Mode8x8, *photo, [mode](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(mode); }, &cancel),
        EAbort);
}

TEST(UlaPlusEngines, EveryModeConvertsPhotos) {
  struct Row {
    std::string_view Mode;
    TPxPaletteMode PaletteMode;
    TPxPaletteType Type;
    int32_t Size;
  } rows[] = {
      {Mode8x8, TPxPaletteMode::Color17, ptV11, UlaPlusScreenFileSize},
      {Mode8x8, TPxPaletteMode::Color64, ptV11, UlaPlusScreenFileSize},
      {Mode8x8, TPxPaletteMode::Color64, ptV11Gray, UlaPlusScreenFileSize},
      {Mode8x8, TPxPaletteMode::Custom, ptV10, UlaPlusScreenFileSize},
      {Mode8x1, TPxPaletteMode::Color17, ptV10, UlaPlusHiColorFileSize},
      {Mode8x1, TPxPaletteMode::Gray, ptV11, UlaPlusHiColorFileSize},
  };
  for (const char *name : {"baboon.jpg", "chelsea.png"}) {
    auto photo = zxtest::LoadPhoto(name, 256, 192);
    for (const Row &r : rows) {
      SCOPED_TRACE(testing::Message() << name << ", " << r.Mode << ", mode " << int(r.PaletteMode) << ", type "
                                      << int(r.Type));
      auto result = Convert(r.Mode, *photo, [&r](TPxDestEngineOptions &AOptions) {
        AOptions.SetPaletteMode(r.PaletteMode);
        AOptions.SetPaletteType(r.Type);
        TPxColorSet set{};
        // Every third code, 0 to 255, makes 86 colours. The set is given in all rows, but only the
        // custom row is checked against it.
        for (int32_t code = 0; code < 256; code += 3)
          set[size_t(code)] = 1;
        AOptions.SetCustomColorSet1(set);
      });
      ASSERT_EQ(result->Streams->Count(), 1);
      EXPECT_EQ(result->Streams->GetExtension(0), "scr");
      // The size has to be right before the pixels are compared, because FileColor chooses the
      // layout by it; so a wrong size ends the test.
      ASSERT_EQ(result->File.size(), size_t(r.Size));
      EXPECT_EQ(result->Preview->Width(), 256);
      EXPECT_EQ(result->Preview->Height(), 192);
      EXPECT_EQ(FileMismatches(*result), 0);
      // Four CLUTs of 16 entries are the most a file can hold.
      EXPECT_LE(result->Options->GetPalette().GetCount(), 64);
      if (r.PaletteMode == TPxPaletteMode::Custom) {
        TPxPalette256 full;
        FillUlaPlusPalette(full, r.Type);
        for (const C &c : Colors(result->Options->GetPalette(), false))
          EXPECT_EQ(full.ExactIndexOfStdRGB(c) % 3, 0) << "a colour outside the custom set";
      }
    }
  }
}

TEST(UlaPlusEngineThreads, SameFilesOnOneTwoAndEightProcessors) {
  auto photo = zxtest::LoadPhoto("fruits.jpg", 256, 192);
  struct Row {
    std::string_view Mode;
    TPxPaletteMode PaletteMode;
    TPxCellMethod Method;
  } rows[] = {{Mode8x8, TPxPaletteMode::Color64, TPxCellMethod::V1},
              {Mode8x8, TPxPaletteMode::Color64, TPxCellMethod::V2},
              {Mode8x8, TPxPaletteMode::Color17, TPxCellMethod::V1},
              {Mode8x1, TPxPaletteMode::Color17, TPxCellMethod::V2}};
  for (const Row &r : rows) {
    std::vector<uint8_t> files[3];
    std::vector<C> previews[3];
    const int32_t processors[3] = {1, 2, 8};
    for (int32_t run = 0; run < 3; ++run) {
      // The setting belongs to the process and not to the conversion, so it stays in force until
      // it is changed again.
      SetProcessorCount(processors[run]);
      auto result = Convert(r.Mode, *photo, [&r](TPxDestEngineOptions &AOptions) {
        AOptions.SetPaletteMode(r.PaletteMode);
        AOptions.SetCellMethod(r.Method);
      });
      files[run] = result->File;
      for (int32_t y = 0; y < 192; ++y)
        for (int32_t x = 0; x < 256; ++x)
          previews[run].push_back(result->Preview->GetStdRGBPixel(x, y));
    }
    // Put back before the comparisons, so later tests don't run with the 8 processors of the last
    // run.
    SetProcessorCount(0);
    for (int32_t run = 1; run < 3; ++run) {
      EXPECT_EQ(files[0], files[run]) << r.Mode << " mode " << int(r.PaletteMode) << " on " << processors[run];
      // Compared as a plain truth value, so a failure reports the mode and the processor count and
      // not two lists of 49152 colours.
      EXPECT_TRUE(previews[0] == previews[run])
          << r.Mode << " mode " << int(r.PaletteMode) << " on " << processors[run];
    }
  }
}

TEST(UlaPlusEngineThreads, ClusteringOfAllCandidatesIsTheSameOnOneTwoAndEightProcessors) {
  // Every single and pair of 64 colours drew pixels: enough candidates for the pool's steps.
  TPxPalette256 colors, full;
  for (const C &c : UlaPlusColors(64))
    colors.AddStdRGB(c);
  FillUlaPlusPalette(full, ptV11);
  TPxULAPlusPreparePaletteList list(colors);
  // 64 singles and 64 * 63 / 2 = 2016 pairs make 2080 candidates.
  ASSERT_EQ(list.Count(), 2080);
  for (int32_t i = 0; i < list.Count(); ++i) {
    auto &color = static_cast<TPxULAPlusColor &>(list.GetPalette(i));
    // The counts vary but are at least 1, so RemoveUnused drops nothing. Candidate 3 would get 1 +
    // 111 % 101 = 11 here and, as a pair, 1 + 159 % 89 = 71 below; a single has no second colour
    // to count.
    color.Count1 = 1 + (i * 37) % 101;
    color.Count2 = color.Single() ? 0 : 1 + (i * 53) % 89;
  }
  list.RemoveUnused();
  ASSERT_EQ(list.Used().size(), 2080u);
  std::vector<C> palettes[3];
  const int32_t processors[3] = {1, 2, 8};
  for (int32_t run = 0; run < 3; ++run) {
    SetProcessorCount(processors[run]);
    // All three runs use the same candidate objects, so equal palettes also require that a run
    // leaves nothing in them that would change the next.
    TPxULAPlusQuantization quantization(nullptr, full, list.Used());
    TPxPalette256 working;
    quantization.Run(working);
    // Placeholders are included, so the comparison covers all 64 positions and not just the
    // colours in use.
    palettes[run] = Colors(working);
  }
  SetProcessorCount(0);
  ASSERT_EQ(palettes[0].size(), 64u);
  EXPECT_EQ(palettes[0], palettes[1]);
  EXPECT_EQ(palettes[0], palettes[2]);
}
