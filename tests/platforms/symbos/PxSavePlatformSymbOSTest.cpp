// The SymbOS palettes, the ".sgx" tiles of the 2-bit and 4-bit planes (splits, pixel codes, odd widths),
// the engine with its options and panel, every written file reopened, and the file sizes as the developer
// tool converts (the mode's name is empty).
#include "PxSavePlatformSymbOS.h"
#include "ExpectRaises.h"

#include "Classes.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPlatformSymbOS.h"
#include "PxStreams.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

namespace {

using TBytes = std::vector<uint8_t>;

const TPxDestEngineClass &SymbOSMode() {
  return RegisteredMode("SymbOS", "");
}

template <class TScreen> TBytes Sgx(const TScreen &AScreen) {
  TMemoryStream stream;
  AScreen.WriteSgx(stream);
  const uint8_t *bytes = stream.Memory();
  return TBytes(bytes, bytes + stream.GetSize());
}

// The tiles of a file as (width, height) per tile row, read from their headers.
std::vector<std::vector<std::pair<int, int>>> Tiles(const TBytes &AFile, bool AFourBit) {
  std::vector<std::vector<std::pair<int, int>>> rows(1);
  size_t at = 0;
  for (;;) {
    const uint8_t b = AFile.at(at);
    if (b == 0)
      break;
    if (b == 0xFF) {
      rows.emplace_back();
      at += 3;
    } else if (AFourBit) {
      const int perLine = AFile.at(at + 2) | AFile.at(at + 3) << 8, width = AFile.at(at + 4) | AFile.at(at + 5) << 8,
                height = AFile.at(at + 6) | AFile.at(at + 7) << 8;
      rows.back().push_back({width, height});
      at += 8 + size_t(perLine) * size_t(height);
    } else {
      rows.back().push_back({AFile.at(at + 1), AFile.at(at + 2)});
      at += 3 + size_t(b) * AFile.at(at + 2);
    }
  }
  EXPECT_EQ(at + 3, AFile.size());
  return rows;
}

} // namespace

TEST(SymbOSPalette, LevelsByPaletteType) {
  TPxPalette256 palette;
  FillSymbOSGrayPalette(palette);
  EXPECT_EQ(PaletteQuads(palette), (std::vector<uint32_t>{0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF}));
  FillSymbOSPalette(palette, ptColoredMSX);
  ASSERT_EQ(palette.GetCount(), 16);
  EXPECT_EQ(palette.GetRGBQuad(0), 0xFFFF92u);
  EXPECT_EQ(palette.GetRGBQuad(6), 0x9292FFu);
  FillSymbOSPalette(palette, ptColoredCPC);
  EXPECT_EQ(palette.GetRGBQuad(14), 0xFF8888u);
  FillSymbOSPalette(palette, ptColoredLinear);
  EXPECT_EQ(palette.GetRGBQuad(13), 0xBCBCBCu);
  EXPECT_EQ(palette.GetRGBQuad(1), 0x000000u);
  // Another palette type: code 86 with a text of our own.
  if (const auto e = ExpectOSError([&] { FillSymbOSPalette(palette, ptRGB888); }, 86u)) {
    EXPECT_EQ(e->Message().find("password"), std::string::npos) << e->Message();
  }
}

// Pixel values 0..3 of one 2-bit byte: 0 high bit only, 1 both, 2 low bit only, 3 neither; unused pixels
// at the end of a line are 0 bits.
TEST(SymbOSTiles, TwoBitPixelCodes) {
  TPxSymbOSScreen2 screen(6, 1);
  for (int32_t x = 0; x < 6; ++x)
    screen.SetPixel(x, 0, x % 4);
  EXPECT_EQ(Sgx(screen), (TBytes{2, 6, 1, 0xC6, 0xC4, 0, 0, 0}));
  // Two colours: any non-zero value is stored as 3.
  TPxSymbOSScreen2 two(4, 1);
  two.TwoColors = true;
  for (int32_t x = 0; x < 4; ++x)
    two.SetPixel(x, 0, x == 0 ? 0 : 1);
  EXPECT_EQ(Sgx(two), (TBytes{1, 4, 1, 0x80, 0, 0, 0}));
}

// Tiles: 2-bit at most 252 x 255, 4-bit at most 508 x 100, cut from the left and the top; a separator
// between tile rows, the end marker last.
TEST(SymbOSTiles, Splits) {
  using TRows = std::vector<std::vector<std::pair<int, int>>>;
  struct Row {
    int32_t Width, Height;
    bool FourBit;
    TRows Expected;
  } rows[] = {
      {252, 255, false, {{{252, 255}}}}, {253, 3, false, {{{252, 3}, {1, 3}}}}, {5, 256, false, {{{5, 255}}, {{5, 1}}}},
      {508, 100, true, {{{508, 100}}}},  {509, 2, true, {{{508, 2}, {2, 2}}}},  {6, 101, true, {{{6, 100}}, {{6, 1}}}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.Width << " x " << r.Height << (r.FourBit ? " 4-bit" : " 2-bit"));
    TBytes file;
    if (r.FourBit) {
      TPxSymbOSScreen4 screen(r.Width, r.Height);
      file = Sgx(screen);
    } else {
      TPxSymbOSScreen2 screen(r.Width, r.Height);
      file = Sgx(screen);
    }
    EXPECT_EQ(Tiles(file, r.FourBit), r.Expected);
    EXPECT_EQ(int64_t(file.size()), GetSgxSize(r.Width, r.Height, r.FourBit ? 4 : 2));
  }
  // One 252 x 255 tile: 3 header bytes, 63 x 255 bytes, the end marker.
  TPxSymbOSScreen2 screen(252, 255);
  EXPECT_EQ(Sgx(screen).size(), size_t(3 + 63 * 255 + 3));
}

// 4-bit: the left pixel in the high nibble; the low nibble of a picture's odd last pixel stays 0.
TEST(SymbOSTiles, FourBitBytes) {
  TPxSymbOSScreen4 screen(3, 1);
  screen.SetPixel(0, 0, 1);
  screen.SetPixel(1, 0, 0xA);
  screen.SetPixel(2, 0, 0xF);
  EXPECT_EQ(Sgx(screen), (TBytes{0x40, 5, 2, 0, 4, 0, 1, 0, 0x1A, 0xF0, 0, 0, 0}));
}

// "Сolor" makes an odd width even, also when the mode or the palette type changes to it.
TEST(SymbOSEngine, OptionsAndOddWidths) {
  auto options = SymbOSMode().CreateOptions();
  EXPECT_EQ(options->PaletteType(), ptColoredLinear);
  EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color);
  EXPECT_EQ(options->ErrorDiffusion(), 90);
  EXPECT_EQ(options->GetPalette().GetCount(), 16);
  options->SetWidth(321);
  EXPECT_EQ(options->GetWidth(), 322);
  options->SetPaletteMode(TPxPaletteMode::BlackWhite);
  options->SetWidth(321);
  EXPECT_EQ(options->GetWidth(), 321);
  options->SetPaletteMode(TPxPaletteMode::Color);
  EXPECT_EQ(options->GetWidth(), 322);
  options->SetPaletteMode(TPxPaletteMode::Gray);
  options->SetWidth(17);
  options->SetPaletteType(ptColoredMSX);
  EXPECT_EQ(options->GetWidth(), 17);
  options->UpdatePalette();
  EXPECT_EQ(PaletteQuads(options->GetPalette()), (std::vector<uint32_t>{0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF}));
  TRecordingPanelBuilder builder;
  SymbOSMode().DeclareUI(builder, *options);
  EXPECT_EQ(builder.Calls, (std::vector<std::string>{"AddPositionControls(0x20402)", "AddDimensionControls(0)",
                                                     "AddPaletteSeparator()", "AddCustomPaletteCombo([27 37 38], 37)",
                                                     "AddPaletteModeControls(0x4003)", "AddResultPalette(16, 1, 1)",
                                                     "AddDitheringControls(0, 0)"}));
  // A palette type or mode SymbOS has not: code 86.
  EXPECT_EQ(OSErrorCodeOf([] {
              auto o = SymbOSMode().CreateOptions();
              o->SetPaletteType(ptRGB888);
              o->SetPaletteMode(TPxPaletteMode::Color);
              o->UpdatePalette();
            }),
            86u);
  EXPECT_EQ(OSErrorCodeOf([] {
              auto o = SymbOSMode().CreateOptions();
              o->SetPaletteMode(TPxPaletteMode::GrayGreen);
              o->UpdatePalette();
            }),
            86u);
}

// In black and white, dark pixels are value 0 (high bit) and light ones value 3 (no bit).
TEST(SymbOSEngine, BlackWhiteCodes) {
  TBitmap32 picture = FilledPicture(8, 8, 0xFF000000);
  for (int32_t x = 4; x < 8; ++x)
    for (int32_t y = 0; y < 8; ++y)
      picture.SetPixel(x, y, 0xFFFFFFFF);
  TConversion c = ConvertWithMode(SymbOSMode(), picture, [](TPxDestEngineOptions &AOptions) {
    AOptions.SetPaletteMode(TPxPaletteMode::BlackWhite);
    AOptions.SetWidth(8);
    AOptions.SetHeight(8);
  });
  TBytes expected = {2, 8, 8};
  for (int y = 0; y < 8; ++y)
    expected.insert(expected.end(), {0xF0, 0x00});
  expected.insert(expected.end(), {0, 0, 0});
  EXPECT_EQ(StreamBytes(*c.Streams, "sgx"), expected);
}

// Every file opens again: grey and colour with the same indices and palette (the reader in the writer's
// palette type), black and white with the same colours; sizes across tile borders.
TEST(SymbOSEngine, WrittenFilesReopen) {
  struct Row {
    TPxPaletteMode Mode;
    TPxPaletteType Type;
    int32_t Width, Height;
    bool Indices;
  } rows[] = {
      {TPxPaletteMode::Color, ptColoredLinear, 510, 101, true},
      {TPxPaletteMode::Color, ptColoredMSX, 40, 30, true},
      {TPxPaletteMode::Color, ptColoredCPC, 40, 30, true},
      {TPxPaletteMode::Gray, ptColoredLinear, 253, 256, true},
      {TPxPaletteMode::BlackWhite, ptColoredLinear, 33, 9, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << PxPaletteModeName(r.Mode) << " " << int(r.Type) << " " << r.Width);
    TConversion c = ConvertWithMode(SymbOSMode(), TestPattern(r.Width, r.Height), [&](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteMode(r.Mode);
      AOptions.SetPaletteType(r.Type);
      AOptions.SetWidth(r.Width);
      AOptions.SetHeight(r.Height);
    });
    const TBytes file = StreamBytes(*c.Streams, "sgx");
    EXPECT_EQ(int64_t(file.size()), GetSgxSize(r.Width, r.Height, r.Mode == TPxPaletteMode::Color ? 4 : 2));
    std::unique_ptr<TPxBitmap> read = ReopenWith("x.sgx", file, "TPxSymbOS4Engine", r.Type);
    ASSERT_TRUE(read);
    EXPECT_EQ(CompareReopened(*c.Preview, *read, {.StoredValues = true, .Values = r.Indices}), "");
    if (r.Indices) {
      EXPECT_EQ(PaletteQuads(read->Palette()), PaletteQuads(c.Preview->Palette()));
    }
  }
}

// The developer tool finds the mode by its empty name; the file's size follows the tile rule.
TEST(SymbOSTool, FileSizes) {
  EXPECT_EQ(ToolConversionSizes("SymbOS", "", {{"Width", "321"}, {"Height", "200"}}, "fruits.jpg"),
            (std::map<std::string, uintmax_t>{{"sgx", uintmax_t(GetSgxSize(322, 200, 4))}}));
  EXPECT_EQ(
      ToolConversionSizes("SymbOS", "", {{"PaletteMode", "1"}, {"Width", "300"}, {"Height", "260"}}, "coffee.png"),
      (std::map<std::string, uintmax_t>{{"sgx", uintmax_t(GetSgxSize(300, 260, 2))}}));
  EXPECT_EQ(CheckNativeFiles(ConvertTestPicture("SymbOS", "", {"Width=100", "Height=60"}, "chelsea.png"),
                             {{"sgx", uintmax_t(GetSgxSize(100, 60, 4))}}),
            "");
}
