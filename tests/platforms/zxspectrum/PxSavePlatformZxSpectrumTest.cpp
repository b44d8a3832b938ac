/*
 * Checks the ZX Spectrum writers from end to end: pictures go through an engine, and the resulting
 * preview and file bytes are compared with values computed here. ZxEngine looks an engine up in a
 * registered list, Convert runs it with edited default options, and TResult hands back preview,
 * streams and options together. MakeExactPicture supplies pictures with known cell pairs and ink
 * pixels, so bitmap bits and attributes can be predicted one by one. Other tests use photos, flat
 * colours or checkerboards, and cover panels, defaults, refused sizes, cancelling and the
 * processor count.
 */
#include "PxSavePlatformZxSpectrum.h"

#include "PxBitmaps.h"
#include "PxCellPalette.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformZxSpectrum.h"
#include "PxProgress.h"
#include "PxSavePlatformZxSpectrumCommonEngines.h"
#include "PxSavePlatformZxSpectrumCommonImage.h"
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

// Builds the engine list on the first call and keeps it in a static, so the returned reference
// stays usable after the call and later tests share one registration. An unknown mode name throws
// instead of handing a null engine to the test.
const TPxDestEngineClass &ZxEngine(std::string_view AMode) {
  static const TPxDestEngineList list = [] {
    TPxDestEngineList result;
    RegisterPlatformZxSpectrum(result);
    return result;
  }();
  const TPxDestEngineClass *engine = list.FindEngine("ZX Spectrum", AMode);
  if (!engine)
    throw Exception("no mode " + std::string(AMode));
  return *engine;
}

struct TResult {
  std::unique_ptr<TPxBitmap> Preview;
  std::unique_ptr<TPxStreamList> Streams;
  // Kept after the conversion because tests read the palette and the cell height from it.
  std::unique_ptr<TPxDestEngineOptions> Options;
};

// Converts with the engine's default options changed by AEdit.
template <class TEdit>
TResult Convert(const TPxDestEngineClass &AEngine, const TBitmap32 &APicture, TEdit AEdit,
                const std::atomic<uint8_t> *ACancel = nullptr) {
  TResult result;
  result.Options = AEngine.CreateOptions();
  {
    // The inner block ends the update before Convert reads the options, so AEdit's changes are
    // made as one group and are complete by then.
    TPxOptionsUpdate update(*result.Options);
    AEdit(*result.Options);
  }
  TPxDestProgress progress;
  result.Preview = AEngine.Convert(ACancel, APicture, nullptr, nullptr, *result.Options, progress, result.Streams);
  return result;
}

// A separate overload is needed because TEdit cannot be deduced from a default argument. The empty
// edit leaves the engine's defaults as they are.
TResult Convert(const TPxDestEngineClass &AEngine, const TBitmap32 &APicture) {
  return Convert(AEngine, APicture, [](TPxDestEngineOptions &) {});
}

// Copies the stream, so the bytes outlive the TResult that owns it; the thread test depends on
// this when it compares two runs.
std::vector<uint8_t> Bytes(TPxStream &AStream) {
  return std::vector<uint8_t>(AStream.Memory(), AStream.Memory() + AStream.GetSize());
}

// Packs as 0xAARRGGBB with full alpha, so {0xBC, 0, 0} gives 0xFFBC0000. The alpha must be 0xFF
// for results to compare equal with opaque picture pixels.
TColor32 Color32(TPxStdRGBColor C) {
  return 0xFF000000u | (uint32_t(C.R) << 16) | (uint32_t(C.G) << 8) | C.B;
}

// Every cell pair the colour usage "Dark and bright" offers: dark with dark, bright with bright.
std::vector<std::pair<int, int>> ZxPairs() {
  // Gives 28 pairs per half, 56 in all. The first index is lower in each pair, and callers take it
  // as the paper, so the order inside a pair matters as much as its members.
  std::vector<std::pair<int, int>> pairs;
  for (int base : {0, 8})
    for (int i = base; i < base + 8; ++i)
      for (int j = i + 1; j < base + 8; ++j)
        pairs.emplace_back(i, j);
  return pairs;
}

// A picture the screen can show exactly: each 8 x ACellHeight cell uses the two colours of one pair, both
// in every pixel line of the cell.
struct TExactPicture {
  TBitmap32 Picture;
  std::vector<std::pair<int, int>> CellPairs; // row-major
  std::vector<uint8_t> Ink;                   // per pixel: 1 where the ink colour is
};

// AWidth must be a multiple of 8 and AHeight a multiple of ACellHeight. Otherwise the divisions
// below drop the partial cells, and pixels in them would get the number of another cell or one
// past the end of CellPairs.
TExactPicture MakeExactPicture(int32_t AWidth, int32_t AHeight, int32_t ACellHeight) {
  TPxPalette256 zx;
  FillZxSpectrumPalette(zx, ptColoredLinear);
  const auto pairs = ZxPairs();
  TExactPicture result{TBitmap32(AWidth, AHeight), {}, std::vector<uint8_t>(size_t(AWidth) * AHeight)};
  const int32_t columns = AWidth / 8, rows = AHeight / ACellHeight;
  // Stepping by 7 alone would come back to pair 0 after eight cells, as 7 x 8 = 56; k / 5 shifts
  // the sequence. Cell 0 gets (0, 1), cell 1 gets pair 7, which is (1, 2), and cell 5 gets pair
  // 36, the bright (9, 11).
  for (int32_t k = 0; k < columns * rows; ++k)
    result.CellPairs.push_back(pairs[(size_t(k) * 7 + size_t(k) / 5) % pairs.size()]);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x) {
      // Row-major cell number. With 32 columns and cells 8 lines high, pixel (17, 9) lies in cell
      // 1 x 32 + 2 = 34.
      const int32_t k = (y / ACellHeight) * columns + x / 8;
      const bool ink = (x * 5 + y * 3 + k) % 4 < 2;
      const auto [paper, inkColour] = result.CellPairs[k];
      result.Ink[size_t(y) * AWidth + x] = ink;
      result.Picture.SetPixel(x, y, Color32(zx.GetStdRGB(ink ? inkColour : paper)));
    }
  return result;
}

// Paper goes to bits 3 to 5, ink to bits 0 to 2, and bit 6 is set if either colour is 8 or above.
// One bright bit serves both colours: (9, 14) gives 0x08 | 0x06 | 0x40 = 0x4E, and (2, 5) gives
// 0x15.
uint8_t ExpectedAttribute(std::pair<int, int> APair) {
  const auto [paper, ink] = APair;
  return static_cast<uint8_t>(((paper & 7) << 3) | (ink & 7) | ((paper > 7 || ink > 7) ? 0x40 : 0));
}

// Counts differing pixels rather than stopping at the first, so a failure shows its extent. The
// loop follows the picture's size, so the preview must be at least as large, and the picture must
// be opaque because alpha is compared too.
int32_t PreviewMismatches(const TPxBitmap &APreview, const TBitmap32 &APicture) {
  int32_t mismatches = 0;
  for (int32_t y = 0; y < APicture.Height(); ++y)
    for (int32_t x = 0; x < APicture.Width(); ++x)
      mismatches += Color32(APreview.GetStdRGBPixel(x, y)) != APicture.Pixel(x, y);
  return mismatches;
}

} // namespace

// Pins the positions of the first three modes, whereas ZxEngine finds modes by name and would not
// notice a changed order.
TEST(ZxSpectrumEngines, RegistrationOrder) {
  TPxDestEngineList list;
  RegisterPlatformZxSpectrum(list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetPlatformName(0), "ZX Spectrum");
  const TPxDestSubTypes &modes = list.GetSubTypes(0);
  ASSERT_EQ(modes.Count(), 8);
  EXPECT_EQ(modes.GetModeName(0), "256x192x4");
  EXPECT_EQ(modes.GetModeName(1), "256x192x4 Multicolor 8x1");
  EXPECT_EQ(modes.GetModeName(2), "256x192x4 Multicolor 8x2");
  for (int i = 0; i < modes.Count(); ++i)
    EXPECT_EQ(modes.GetEngineClass(i).PixelScale(), 1);
}

TEST(ZxSpectrumEngines, SettingsPanels) {
  using V = std::vector<std::string>;
  // Palette modes: bit 0 "Black/white", bit 1 "Gray", bit 14 "Сolor".
  const V standard{"AddPositionControls(0x0)", "AddZxPaletteControls(0x4003)", "AddColorUsageControls(1)",
                   "AddDitheringControls(0, 1)"};
  // 0x4002 is 0x4003 without bit 0, so the multicolour panels do not offer black and white.
  const V multicolour{"AddPositionControls(0x0)", "AddZxPaletteControls(0x4002)", "AddColorUsageControls(1)",
                      "AddDitheringControls(1, 1)"};
  struct Row {
    // The interlaced row binds a temporary engine to this reference. Brace initialisation of an
    // aggregate extends the temporary's life to that of the array; giving Row a constructor would
    // end that and leave the reference dangling.
    const TPxDestEngineClass &Engine;
    V Expected;
  } rows[] = {
      {ZxEngine("256x192x4"), standard},
      {ZxEngine("256x192x4 Multicolor 8x1"), multicolour},
      {ZxEngine("256x192x4 Multicolor 8x2"), multicolour},
      {TPxZxSpectrumMultiColor1InterlacedEngine(), multicolour},
  };
  for (const Row &r : rows) {
    auto options = r.Engine.CreateOptions();
    TRecordingPanelBuilder builder;
    r.Engine.DeclareUI(builder, *options);
    EXPECT_EQ(builder.Calls, r.Expected) << r.Engine.ModeName();
  }

  // The colour usage is offered only while "Сolor" is chosen.
  struct TControls final : IPxPanelControls {
    // Starts at neither 0 nor 1, so an engine that never sets the control fails the comparison for
    // both expected states.
    int Enabled = -1;
    bool HasControl(TPxPanelControl AControl) const override { return AControl == TPxPanelControl::ColorUsageCombo; }
    void SetControlEnabled(TPxPanelControl AControl, bool AEnabled) override {
      if (AControl == TPxPanelControl::ColorUsageCombo)
        Enabled = AEnabled;
    }
    void SetControlVisible(TPxPanelControl, bool) override {}
    void SetControlAlert(TPxPanelControl, bool) override {}
  };
  // Black and white is tried on the multicolour modes too, although their panels leave it out: the
  // control's state must follow the palette mode alone.
  for (std::string_view mode : {"256x192x4", "256x192x4 Multicolor 8x2", "256x192x4 Multicolor 8x1"})
    for (TPxPaletteMode paletteMode : {TPxPaletteMode::BlackWhite, TPxPaletteMode::Gray, TPxPaletteMode::Color}) {
      auto options = ZxEngine(mode).CreateOptions();
      options->SetPaletteMode(paletteMode);
      TControls controls;
      ZxEngine(mode).UpdateControlStates(controls, *options);
      EXPECT_EQ(controls.Enabled, paletteMode == TPxPaletteMode::Color) << mode << " " << int(paletteMode);
    }
}

TEST(ZxSpectrumEngines, OptionDefaults) {
  struct Row {
    std::string_view Mode;
    int32_t CellHeight;
    TPxDitherMethod Dither;
    // Expected value of both error limits, inside the block and at its boundary.
    bool Limits;
  } rows[] = {
      {"256x192x4", 8, TPxDitherMethod::FloydSteinberg, true},
      {"256x192x4 Multicolor 8x1", 1, static_cast<TPxDitherMethod>(2), false},
      {"256x192x4 Multicolor 8x2", 2, static_cast<TPxDitherMethod>(2), false},
  };
  for (const Row &r : rows) {
    auto options = ZxEngine(r.Mode).CreateOptions();
    SCOPED_TRACE(std::string(r.Mode));
    EXPECT_EQ(options->GetWidth(), 256);
    EXPECT_EQ(options->GetHeight(), 192);
    options->SetWidth(300); // fixed size
    EXPECT_EQ(options->GetWidth(), 256);
    EXPECT_EQ(options->GetCellWidth(), 8);
    EXPECT_EQ(options->GetCellHeight(), r.CellHeight);
    EXPECT_EQ(options->PaletteType(), ptColoredLinear);
    EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color);
    EXPECT_EQ(options->ErrorDiffusion(), 90);
    EXPECT_EQ(options->DitherMethod(), r.Dither);
    EXPECT_EQ(options->LimitErrorInsideBlock(), r.Limits);
    EXPECT_EQ(options->LimitErrorAtBlockBoundary(), r.Limits);
    EXPECT_EQ(options->GetPalette().GetCount(), 16);
  }
  // Built directly instead of through ZxEngine. Its picture has 384 lines, two for each of the 192
  // screen lines.
  auto interlaced = TPxZxSpectrumMultiColor1InterlacedEngine().CreateOptions();
  EXPECT_EQ(interlaced->GetHeight(), 384);
  EXPECT_EQ(interlaced->PixelAspect(), 17);
  EXPECT_EQ(interlaced->NativePixelAspect(), 17);
}

// Each cell holds just two colours, both taken from the palette, so the conversion has no colour
// error to spread and must reproduce the picture pixel for pixel under either cell method.
TEST(ZxSpectrumEngines, ExactPictureGivesEqualPreviewAndFile) {
  struct Row {
    std::string_view Mode;
    int32_t CellHeight;
    const char *Extension;
    // 6144 bitmap bytes plus 32 attributes per cell row: 24 rows give 768 and 6912 in total, 96
    // rows give 3072 and 9216, 192 rows give 6144 and 12288.
    int64_t Size;
  } rows[] = {
      {"256x192x4", 8, "scr", 6912},
      {"256x192x4 Multicolor 8x1", 1, "mlt", 12288},
      {"256x192x4 Multicolor 8x2", 2, "ifl", 9216},
  };
  for (const Row &r : rows)
    for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
      SCOPED_TRACE(testing::Message() << r.Mode << " method " << int(method));
      const TExactPicture exact = MakeExactPicture(256, 192, r.CellHeight);
      TResult result = Convert(ZxEngine(r.Mode), exact.Picture,
                               [method](TPxDestEngineOptions &AOptions) { AOptions.SetCellMethod(method); });
      ASSERT_TRUE(result.Preview);
      EXPECT_EQ(PreviewMismatches(*result.Preview, exact.Picture), 0);
      ASSERT_TRUE(result.Streams);
      TPxStream &stream = result.Streams->GetStream(0);
      EXPECT_EQ(stream.Extension(), r.Extension);
      // Must stop the test on a mismatch, since the loops below index the memory up to this size.
      ASSERT_EQ(stream.GetSize(), r.Size);
      const uint8_t *bytes = stream.Memory();
      // The preview cannot tell paper from ink. These counts can: if the writer swapped the two
      // colours of a cell, the picture would look the same but its bits and attribute would
      // differ.
      int32_t wrongBits = 0, wrongAttributes = 0;
      for (int32_t y = 0; y < 192; ++y)
        for (int32_t x = 0; x < 256; ++x) {
          // The leftmost pixel is the highest bit: x = 10 is in byte 1 of the line under mask
          // 0x20. Bitmap lines are found through ZxLineAddress, while the attributes below lie in
          // plain row order, so row 3, column 4 is byte 6144 + 96 + 4 = 6244.
          const bool bit = bytes[ZxLineAddress(y) + x / 8] & (0x80 >> (x % 8));
          wrongBits += bit != bool(exact.Ink[size_t(y) * 256 + x]);
        }
      for (int32_t row = 0; row < 192 / r.CellHeight; ++row)
        for (int32_t column = 0; column < 32; ++column)
          wrongAttributes += bytes[6144 + row * 32 + column] != ExpectedAttribute(exact.CellPairs[row * 32 + column]);
      EXPECT_EQ(wrongBits, 0);
      EXPECT_EQ(wrongAttributes, 0);
    }
}

TEST(ZxSpectrumEngines, AttributeEncodings) {
  // Each colour usage on a checkerboard: black and bright white, or bright blue (9) and bright yellow (14).
  struct Row {
    TPxColorUsage Usage;
    TPxStdRGBColor First, Second;
    // The distinct attributes in the file. 0x47 is paper 0 and ink 7 with the bright bit, 0x07 the
    // same without it, and 0x4E is paper 1 and ink 6 with it, that is colours 9 and 14.
    std::set<int> Attributes;
    std::set<uint32_t> PreviewColors;
  } rows[] = {
      {TPxColorUsage::DarkAndBright, {0, 0, 0}, {255, 255, 255}, {0x47}, {0x000000, 0xFFFFFF}},
      {TPxColorUsage::DarkOnly, {0, 0, 0}, {255, 255, 255}, {0x07}, {0x000000, 0xBCBCBC}},
      // The dark white shown bright: bright bit set, preview colours 8 and 15.
      {TPxColorUsage::DarkOnlyForceBright, {0, 0, 0}, {255, 255, 255}, {0x47}, {0x000000, 0xFFFFFF}},
      {TPxColorUsage::BrightOnly, {0, 0, 255}, {255, 255, 0}, {0x4E}, {0x0000FF, 0xFFFF00}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "usage " << int(r.Usage));
    TBitmap32 picture(256, 192);
    // The checkerboard puts both colours in every cell, so all 768 cells should agree on a single
    // attribute.
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t x = 0; x < 256; ++x)
        picture.SetPixel(x, y, Color32((x + y) % 2 ? r.Second : r.First));
    TResult result = Convert(ZxEngine("256x192x4"), picture, [&r](TPxDestEngineOptions &AOptions) {
      AOptions.SetColorUsage(r.Usage);
      AOptions.SetCellMethod(TPxCellMethod::V2);
    });
    const std::vector<uint8_t> bytes = Bytes(result.Streams->GetStream(0));
    std::set<int> attributes(bytes.begin() + 6144, bytes.end());
    std::set<uint32_t> colors;
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t x = 0; x < 256; ++x)
        colors.insert(Color32(result.Preview->GetStdRGBPixel(x, y)) & 0xFFFFFF);
    EXPECT_EQ(attributes, r.Attributes);
    EXPECT_EQ(colors, r.PreviewColors);
  }

  // A cell of one colour takes the one-colour candidate (i, i) with V1, and every pixel stays paper.
  TBitmap32 red(256, 192);
  // 0xBC0000 is the dark red, colour 2. As paper and ink alike it gives 2 x 8 + 2 = 0x12, in each
  // of the 32 x 24 = 768 cells.
  red.Clear(0xFFBC0000);
  TResult flat = Convert(ZxEngine("256x192x4"), red);
  const std::vector<uint8_t> flatBytes = Bytes(flat.Streams->GetStream(0));
  EXPECT_EQ(std::count(flatBytes.begin(), flatBytes.begin() + 6144, 0), 6144);
  EXPECT_EQ(std::count(flatBytes.begin() + 6144, flatBytes.end(), 0x12), 768);

  // The encoding itself, for cell palettes of any list: paper 1 with bright ink 14.
  TPxPalette256 zx;
  FillZxSpectrumPalette(zx, ptColoredLinear);
  TBitmap32 tiny(8, 8);
  TPxSpectrumZxColorImage image(8, 8, tiny);
  std::vector<uint8_t> memory(6912);
  TPxZxSpectrumColorScreen screen(memory.data());
  // A dark paper with a bright ink, a pair that ZxPairs never yields. The bright bit belongs to
  // the whole cell, so ink 14 alone is enough to set it.
  TPxCellPaperIncPalette cell(zx, 1, 14);
  image.EncodeCellAttribute(&screen, 2, 0, &cell);
  EXPECT_EQ(memory[6146], 0x4E);
  // With a null screen nothing may be written, so byte 6147 keeps the zero the vector started
  // with.
  image.EncodeCellAttribute(nullptr, 3, 0, &cell);
  EXPECT_EQ(memory[6147], 0);
}

TEST(ZxSpectrumEngines, GrayUsesBlackWhiteAndBrightWhite) {
  auto photo = zxtest::LoadPhoto("coffee.png", 256, 192);
  for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
    TResult result = Convert(ZxEngine("256x192x4"), *photo, [method](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteMode(TPxPaletteMode::Gray);
      AOptions.SetCellMethod(method);
    });
    const std::vector<uint8_t> bytes = Bytes(result.Streams->GetStream(0));
    ASSERT_EQ(bytes.size(), 6912u);
    // (0, 0), (7, 7), (15, 15), (0, 7), (8, 15).
    const std::set<int> allowed{0x00, 0x3F, 0x7F, 0x07, 0x47};
    // The list is strict about form: an all-black cell must be 0x00 and not the bright 0x40, and
    // black with white must have black as paper, so 0x38 fails as well.
    for (size_t i = 6144; i < bytes.size(); ++i)
      ASSERT_TRUE(allowed.count(bytes[i])) << "attribute " << i << " = " << std::hex << int(bytes[i]);
    EXPECT_TRUE(result.Options->UseAsGrayPalette());
    TPxPalette256 &palette = result.Options->GetPalette();
    // Read after the conversion: the working palette is down to four entries, although the colour
    // modes start with 16.
    ASSERT_EQ(palette.GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
      const TPxStdRGBColor c = palette.GetStdRGB(i);
      EXPECT_TRUE(c.R == c.G && c.G == c.B) << i;
    }
  }
}

TEST(ZxSpectrumEngines, BlackAndWhiteWritesTheBitmapAlone) {
  struct Row {
    TColor32 Color;
    // Ink marks the dark pixels, so a white picture gives zero bytes and a black one 0xFF. The
    // 6144 bytes are 192 lines of 32, with no attributes after them.
    uint8_t Byte;
  } rows[] = {{0xFFFFFFFF, 0x00}, {0xFF000000, 0xFF}};
  for (const Row &r : rows) {
    TBitmap32 picture(256, 192);
    picture.Clear(r.Color);
    TResult result = Convert(ZxEngine("256x192x4"), picture, [](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteMode(TPxPaletteMode::BlackWhite);
    });
    ASSERT_EQ(result.Streams->Count(), 1);
    EXPECT_EQ(result.Streams->GetExtension(0), "scr");
    const std::vector<uint8_t> bytes = Bytes(result.Streams->GetStream(0));
    ASSERT_EQ(bytes.size(), 6144u);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), r.Byte), 6144);
  }
  // Dark pixels set their bit, in the ZX line order.
  TBitmap32 picture(256, 192);
  picture.Clear(0xFFFFFFFF);
  picture.SetPixel(0, 1, 0xFF000000);
  TResult result = Convert(ZxEngine("256x192x4"), picture, [](TPxDestEngineOptions &AOptions) {
    AOptions.SetPaletteMode(TPxPaletteMode::BlackWhite);
    AOptions.SetErrorDiffusion(0);
  });
  const std::vector<uint8_t> bytes = Bytes(result.Streams->GetStream(0));
  EXPECT_EQ(bytes[256], 0x80);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), 6143);
}

TEST(ZxSpectrumEngines, MulticolourWritesLinearCopy) {
  const TExactPicture exact = MakeExactPicture(256, 192, 1);
  TResult result = Convert(ZxEngine("256x192x4 Multicolor 8x1"), exact.Picture);
  ASSERT_EQ(result.Streams->Count(), 2);
  EXPECT_EQ(result.Streams->GetExtension(0), "mlt");
  EXPECT_EQ(result.Streams->GetExtension(1), "mc");
  const std::vector<uint8_t> mlt = Bytes(result.Streams->GetStream(0)), mc = Bytes(result.Streams->GetStream(1));
  ASSERT_EQ(mlt.size(), 12288u);
  ASSERT_EQ(mc.size(), 12288u);
  // The second file holds the same bitmap with its lines in reading order: bytes 32 to 63 of "mc"
  // must equal bytes 256 to 287 of "mlt". The attributes are identical in both.
  for (int line = 0; line < 192; ++line)
    ASSERT_TRUE(std::equal(mc.begin() + line * 32, mc.begin() + line * 32 + 32, mlt.begin() + ZxLineAddress(line)))
        << line;
  EXPECT_TRUE(std::equal(mc.begin() + 6144, mc.end(), mlt.begin() + 6144));
}

TEST(ZxSpectrumEngines, InterlacedMulticolourExactPicture) {
  const TExactPicture exact = MakeExactPicture(256, 384, 1);
  TPxZxSpectrumMultiColor1InterlacedEngine engine;
  EXPECT_EQ(engine.ModeName(), "256x192x4 Multicolor 8x1 Interlaced");
  TResult result = Convert(engine, exact.Picture);
  ASSERT_EQ(result.Streams->Count(), 1);
  EXPECT_EQ(result.Streams->GetExtension(0), "lce");
  const std::vector<uint8_t> bytes = Bytes(result.Streams->GetStream(0));
  ASSERT_EQ(bytes.size(), 24576u);
  EXPECT_EQ(PreviewMismatches(*result.Preview, exact.Picture), 0);
  int32_t wrong = 0;
  for (int32_t y = 0; y < 384; ++y) {
    const size_t half = 12288 * size_t(y % 2);
    for (int32_t x = 0; x < 256; ++x)
      wrong +=
          bool(bytes[half + ZxLineAddress(y / 2) + x / 8] & (0x80 >> (x % 8))) != bool(exact.Ink[size_t(y) * 256 + x]);
    for (int32_t column = 0; column < 32; ++column)
      wrong +=
          bytes[half + 6144 + ZxLineAddress(y / 2) + column] != ExpectedAttribute(exact.CellPairs[y * 32 + column]);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(ZxSpectrumEngines, PictureOfAnotherSizeIsRefused) {
  // Options that took a larger size from another object (Assign copies sizes) must not write past the file.
  TPxZxSpectrumMultiColor1InterlacedEngine interlaced;
  auto other = PxCreateOptions<TPxDestEngineOptions>();
  other->SetWidth(512);
  other->SetHeight(384);
  auto options = interlaced.CreateOptions();
  options->Assign(*other);
  // Confirms that Assign got past the fixed size, which SetWidth on these options would not.
  // Without it the throw below could come from a mere mismatch between picture and options.
  ASSERT_EQ(options->GetWidth(), 512);
  TBitmap32 wide(512, 384);
  TPxDestProgress progress;
  std::unique_ptr<TPxStreamList> streams;
  EXPECT_THROW(interlaced.Convert(nullptr, wide, nullptr, nullptr, *options, progress, streams), Exception);

  // One line short, while the options stay at 256 x 192. Colour and black and white are both
  // tried, so each palette mode has to refuse it.
  TBitmap32 picture(256, 191);
  EXPECT_THROW(Convert(ZxEngine("256x192x4"), picture), Exception);
  EXPECT_THROW(Convert(ZxEngine("256x192x4"), picture,
                       [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(TPxPaletteMode::BlackWhite); }),
               Exception);
}

TEST(ZxSpectrumEngines, CancelRaisesAbort) {
  const TExactPicture exact = MakeExactPicture(256, 192, 8);
  // Set before the conversion starts, so the engine has to notice it by itself and leave through
  // EAbort under both cell methods.
  std::atomic<uint8_t> cancel{1};
  for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2})
    EXPECT_THROW(Convert(
                     ZxEngine("256x192x4"), exact.Picture,
                     [method](TPxDestEngineOptions &AOptions) { AOptions.SetCellMethod(method); }, &cancel),
                 EAbort);
}

TEST(ZxSpectrumEngines, EveryModeConvertsEveryPhoto) {
  struct Mode {
    std::string_view Name;
    // In stream order, as the loop below compares extension and size by index.
    std::vector<std::pair<std::string, int64_t>> Files;
  } modes[] = {
      {"256x192x4", {{"scr", 6912}}},
      {"256x192x4 Multicolor 8x1", {{"mlt", 12288}, {"mc", 12288}}},
      {"256x192x4 Multicolor 8x2", {{"ifl", 9216}}},
  };
  for (const char *name : {"astronaut.png", "baboon.jpg", "chelsea.png", "coffee.png", "fruits.jpg"}) {
    auto photo = zxtest::LoadPhoto(name, 256, 192);
    for (const Mode &mode : modes)
      for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
        SCOPED_TRACE(testing::Message() << name << ", " << mode.Name << ", method " << int(method));
        TResult result = Convert(ZxEngine(mode.Name), *photo,
                                 [method](TPxDestEngineOptions &AOptions) { AOptions.SetCellMethod(method); });
        ASSERT_TRUE(result.Preview);
        EXPECT_EQ(result.Preview->Width(), 256);
        EXPECT_EQ(result.Preview->Height(), 192);
        ASSERT_EQ(result.Streams->Count(), static_cast<int32_t>(mode.Files.size()));
        for (size_t i = 0; i < mode.Files.size(); ++i) {
          EXPECT_EQ(result.Streams->GetExtension(int32_t(i)), mode.Files[i].first);
          EXPECT_EQ(result.Streams->GetStream(int32_t(i)).GetSize(), mode.Files[i].second);
        }
        // The preview shows what the file holds: paper and ink of each pixel's attribute.
        TPxPalette256 zx;
        FillZxSpectrumPalette(zx, ptColoredLinear);
        const uint8_t *bytes = result.Streams->GetStream(0).Memory();
        const int32_t cellHeight = result.Options->GetCellHeight();
        int32_t wrong = 0;
        for (int32_t y = 0; y < 192; ++y)
          for (int32_t x = 0; x < 256; ++x) {
            // The cell height turns a pixel line into an attribute row: with height 2, pixel (40,
            // 21) uses row 10, column 5, byte 6144 + 320 + 5 = 6469.
            const uint8_t attr = bytes[6144 + (y / cellHeight) * 32 + x / 8];
            const bool ink = bytes[ZxLineAddress(y) + x / 8] & (0x80 >> (x % 8));
            // The reverse of ExpectedAttribute: 0x4E gives ink 14 and paper 9. The bright bit
            // lifts both colours, so a preview that showed dark paper beside bright ink would be
            // counted as wrong.
            const int colour = (ink ? attr & 7 : (attr >> 3) & 7) + ((attr & 0x40) ? 8 : 0);
            wrong += result.Preview->GetStdRGBPixel(x, y) != zx.GetStdRGB(colour);
          }
        EXPECT_EQ(wrong, 0);
      }
  }
}

// The conversion's parallel paths give the same file and preview as the serial ones, in colour and in grey.
TEST(ZxSpectrumEngineThreads, SameFileWithOneAndFourProcessors) {
  auto photo = zxtest::LoadPhoto("fruits.jpg", 256, 192);
  for (std::string_view mode : {"256x192x4", "256x192x4 Multicolor 8x2", "256x192x4 Multicolor 8x1"})
    for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2})
      for (bool grey : {false, true}) {
        std::vector<uint8_t> files[2];
        std::vector<TPxStdRGBColor> previews[2];
        for (int run = 0; run < 2; ++run) {
          // Has to come before Convert, so that run 0 works with one processor and run 1 with four
          // on otherwise equal input.
          SetProcessorCount(run == 0 ? 1 : 4);
          TResult result = Convert(ZxEngine(mode), *photo, [method, grey](TPxDestEngineOptions &AOptions) {
            AOptions.SetCellMethod(method);
            if (grey)
              AOptions.SetPaletteMode(TPxPaletteMode::Gray);
          });
          files[run] = Bytes(result.Streams->GetStream(0));
          for (int32_t y = 0; y < 192; ++y)
            for (int32_t x = 0; x < 256; ++x)
              previews[run].push_back(result.Preview->GetStdRGBPixel(x, y));
        }
        // The count would outlast this test, so it is set to 0 after the two runs instead of
        // staying at 4.
        SetProcessorCount(0);
        EXPECT_EQ(files[0], files[1]) << mode << " method " << int(method) << (grey ? " grey" : "");
        // Compared as a plain bool, so a failure does not print two lists of 49152 colours.
        EXPECT_TRUE(previews[0] == previews[1]) << mode << " method " << int(method) << (grey ? " grey" : "");
      }
}
