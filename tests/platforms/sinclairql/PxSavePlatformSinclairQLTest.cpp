// The Sinclair QL screens of modes 4 and 8, the GD2 ".pic" modes 16, 32 and 33 (their colours, candidate
// levels and serpentine scan), the engines and panels, every written file reopened, and the file sizes of
// every mode as the developer tool converts.
#include "PxSavePlatformSinclairQL.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPlatformSinclairQL.h"
#include "PxStreams.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include <set>

namespace {

using TBytes = std::vector<uint8_t>;

const TPxDestEngineClass &QlMode(std::string_view AMode) {
  return RegisteredMode("Sinclair QL", AMode);
}

constexpr const char *Mode4 = "QL 4 512x256x2";
constexpr const char *Mode8 = "QL 8 256x256x3";
constexpr const char *Gd2Modes[] = {"GD2 16 512x480x8", "GD2 32 512x480x16", "GD2 33 512x480x16"};

} // namespace

// Mode 4: pixel x is bit 7 - x mod 8 of both bytes of word x div 8 (even byte green, odd byte red); the
// palette mode translates the value first.  Mirrored, x stands for 511 - x.
TEST(SinclairQLScreen, Mode4BitsAndTranslations) {
  struct Row {
    TPxPaletteMode Mode;
    int32_t X, Y;
    bool Mirror;
    int32_t Value;
    int32_t Byte;
    uint8_t Even, Odd;
  } rows[] = {
      {TPxPaletteMode::Color, 0, 0, false, 1, 0, 0x80, 0x00},
      {TPxPaletteMode::Color, 9, 2, false, 2, 258, 0x00, 0x40},
      {TPxPaletteMode::Color, 511, 255, false, 3, 32766, 0x01, 0x01},
      {TPxPaletteMode::Color, 0, 0, true, 3, 126, 0x01, 0x01},
      {TPxPaletteMode::BlackWhite, 3, 0, false, 1, 0, 0x10, 0x10},
      {TPxPaletteMode::GrayGreen, 3, 0, false, 1, 0, 0x10, 0x00},
      {TPxPaletteMode::GrayGreen, 3, 0, false, 2, 0, 0x10, 0x10},
      {TPxPaletteMode::GrayRed, 3, 0, false, 1, 0, 0x00, 0x10},
      {TPxPaletteMode::GrayRed, 3, 0, false, 2, 0, 0x10, 0x10},
  };
  for (const Row &r : rows) {
    TBytes memory(QlScreenSize, 0);
    TPxSinclairQL4Screen screen(memory.data(), r.Mode);
    screen.SetMirror(r.Mirror);
    screen.SetPixel(r.X, r.Y, r.Value);
    TBytes expected(QlScreenSize, 0);
    expected[size_t(r.Byte)] = r.Even;
    expected[size_t(r.Byte) + 1] = r.Odd;
    EXPECT_EQ(memory, expected) << PxPaletteModeName(r.Mode) << " x " << r.X << " value " << r.Value;
    screen.SetPixel(r.X, r.Y, 0);
    EXPECT_EQ(memory, TBytes(QlScreenSize, 0));
  }
}

// Mode 8: pixel x in word x div 4 at b = 7 - 2 (x mod 4): G at bit b of the even byte, R at b and B at
// b - 1 of the odd byte; the flash bits (the even byte's bits b - 1) always stay 0.
TEST(SinclairQLScreen, Mode8BitsAndFlashBits) {
  struct Row {
    TPxPaletteMode Mode;
    int32_t X;
    bool Mirror;
    int32_t Value;
    int32_t Byte;
    uint8_t Even, Odd;
  } rows[] = {
      {TPxPaletteMode::Color, 1, false, 5, 0, 0x00, 0x30}, // magenta: R bit 5, B bit 4
      {TPxPaletteMode::Color, 0, false, 2, 0, 0x80, 0x00}, // green
      {TPxPaletteMode::Color, 255, false, 7, 126, 0x02, 0x03},
      {TPxPaletteMode::Color, 255, true, 6, 0, 0x80, 0x80}, // yellow at x 0
      {TPxPaletteMode::BlackWhite, 6, false, 1, 2, 0x08, 0x0C},
  };
  for (const Row &r : rows) {
    TBytes memory(QlScreenSize, 0xAA);
    TPxSinclairQL8Screen screen(memory.data(), r.Mode);
    EXPECT_EQ(memory, TBytes(QlScreenSize, 0));
    screen.SetMirror(r.Mirror);
    screen.SetPixel(r.X, 0, r.Value);
    TBytes expected(QlScreenSize, 0);
    expected[size_t(r.Byte)] = r.Even;
    expected[size_t(r.Byte) + 1] = r.Odd;
    EXPECT_EQ(memory, expected) << "x " << r.X << " value " << r.Value;
  }
  // A whole white screen written: no flash bit anywhere.
  TBytes memory(QlScreenSize, 0);
  TPxSinclairQL8Screen screen(memory.data(), TPxPaletteMode::Color);
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x)
      screen.SetPixel(x, y, 7);
  for (size_t i = 0; i < memory.size(); i += 2) {
    ASSERT_EQ(memory[i], 0xAA) << i;
    ASSERT_EQ(memory[i + 1], 0xFF) << i;
  }
}

// The 256 mode-16 colours: bits G2 R2 B2 G1 R1 B1 G0 X, X the lowest bit of red and blue; the writer's
// linear palette shows the same bytes.
TEST(SinclairQLPic, Mode16Palette) {
  TPxPalette256 palette, linear;
  FillQlMode16Palette(palette);
  FillQlMode16PaletteLinear(linear);
  ASSERT_EQ(palette.GetCount(), 256);
  EXPECT_EQ(PaletteQuads(linear), PaletteQuads(palette));
  struct Row {
    uint8_t Value;
    uint32_t Quad;
  } rows[] = {{0x00, 0x000000}, {0xFF, 0xFFFFFF}, {0x02, 0x002400}, {0x01, 0x240024},
              {0x80, 0x009200}, {0x40, 0x920000}, {0x20, 0x000092}, {0x10, 0x004900},
              {0x08, 0x490000}, {0x04, 0x000049}, {0x53, 0xB66D24}};
  for (const Row &r : rows)
    EXPECT_EQ(palette.GetRGBQuad(r.Value), r.Quad) << int(r.Value);
}

// Sizes, the header of a 512 x 480 mode-32 picture and another mode's error.
TEST(SinclairQLPic, SizesAndHeader) {
  EXPECT_EQ(GetQlPicSize(512, 480, 16), 10 + 512 * 480);
  EXPECT_EQ(GetQlPicSize(512, 480, 32), 10 + 2 * 512 * 480);
  EXPECT_EQ(GetQlPicSize(512, 480, 33), 10 + 2 * 512 * 480);
  EXPECT_EQ(OSErrorCodeOf([] { GetQlPicSize(1, 1, 17); }), 87u);
  uint8_t header[10];
  std::fill_n(header, 10, uint8_t(0xEE));
  InitQlPicHeader(header, 512, 480, 32);
  EXPECT_EQ(TBytes(header, header + 10), (TBytes{0x4A, 0xFC, 0x02, 0x00, 0x01, 0xE0, 0x04, 0x00, 0x20, 0x00}));
  InitQlPicHeader(header, 100, 50, 16);
  EXPECT_EQ(TBytes(header, header + 10), (TBytes{0x4A, 0xFC, 0x00, 100, 0x00, 50, 0x00, 100, 16, 0x00}));
}

// Candidates in order: red outermost, blue innermost, the upper level of each pair first; both levels the
// same at 0, at 1 and for mode 33 outside a group's range; the lower level first of an enclosing pair.
TEST(SinclairQLPic, CandidateOrderAndLevelPairs) {
  const double *t5 = PxLevelTable5Bit(), *t6 = PxLevelTable6Bit();
  const auto levels = [](bool AMode33, const TPxLinRGBColor &AColor) {
    TQlLevels c[16];
    const int32_t n = QlTrueColorCandidates(AMode33, AColor, c);
    std::vector<std::vector<int>> out;
    for (int32_t i = 0; i < n; ++i)
      out.push_back({c[i].R, c[i].G, c[i].B});
    return out;
  };
  using L = std::vector<std::vector<int>>;
  // Between levels: red 3/4 of 5 bits, green 10/11 of 6 bits, blue 0/1.
  const double red = (t5[3] + t5[4]) / 2, green = (t6[10] + t6[11]) / 2, blue = t5[1] / 2;
  EXPECT_EQ(levels(false, {red, green, blue}),
            (L{{4, 11, 1}, {4, 11, 0}, {4, 10, 1}, {4, 10, 0}, {3, 11, 1}, {3, 11, 0}, {3, 10, 1}, {3, 10, 0}}));
  // At 0 and at 1 both levels equal; on an exact level the enclosing pair below it.
  EXPECT_EQ(levels(false, {0, 1, t5[7]}),
            (L{{0, 63, 7}, {0, 63, 6}, {0, 63, 7}, {0, 63, 6}, {0, 63, 7}, {0, 63, 6}, {0, 63, 7}, {0, 63, 6}}));
  // Mode 33: even levels first, then odd; 0 lies below the odd group (both 1), 1 above the even (both 62).
  const L mode33 = levels(true, {0, 1, t6[20]});
  ASSERT_EQ(mode33.size(), 16u);
  EXPECT_EQ(mode33[0], (std::vector<int>{0, 62, 20}));
  EXPECT_EQ(mode33[1], (std::vector<int>{0, 62, 18}));
  EXPECT_EQ(mode33[7], (std::vector<int>{0, 62, 18}));
  EXPECT_EQ(mode33[8], (std::vector<int>{1, 63, 21}));
  EXPECT_EQ(mode33[9], (std::vector<int>{1, 63, 19}));
  EXPECT_EQ(OSErrorCodeOf([&] { levels(false, {std::nan(""), 0, 0}); }), 87u);
}

// Every colour the 16-bit modes can write decodes to the levels the preview shows: the word read back as
// the reader reads it gives the sRGB bytes of the chosen linear levels.
TEST(SinclairQLPic, EveryWrittenColourDecodesToItsLevels) {
  const double *t5 = PxLevelTable5Bit(), *t6 = PxLevelTable6Bit();
  for (bool mode33 : {false, true}) {
    const double *rb = mode33 ? t6 : t5;
    const int32_t rbCount = mode33 ? 64 : 32;
    int32_t wrong = 0;
    for (int32_t r = 0; r < rbCount; ++r)
      for (int32_t g = 0; g < 64; ++g)
        for (int32_t b = 0; b < rbCount; ++b) {
          // Mode 33 candidates always share the low bit.
          if (mode33 && ((r ^ g) & 1 || (r ^ b) & 1))
            continue;
          const TQlLevels levels{uint8_t(r), uint8_t(g), uint8_t(b)};
          const uint16_t stored = QlTrueColorWord(mode33, levels);
          // The little-endian screen stores the low byte first.
          const uint8_t first = uint8_t(stored), second = uint8_t(stored >> 8);
          const TPxStdRGBColor read =
              mode33 ? QlMode33Color(uint16_t(first << 8 | second)) : QlMode32Color(uint16_t(second << 8 | first));
          const TPxStdRGBColor shown{LinearToSRGBByte(rb[r]), LinearToSRGBByte(t6[g]), LinearToSRGBByte(rb[b])};
          if (read.R != shown.R || read.G != shown.G || read.B != shown.B)
            ++wrong;
        }
    EXPECT_EQ(wrong, 0) << (mode33 ? "mode 33" : "mode 32");
  }
  EXPECT_EQ(QlTrueColorWord(true, {0, 0, 0}), 0x0000);
  EXPECT_EQ(QlTrueColorWord(true, {63, 63, 63}), 0xFFFF);
}

TEST(SinclairQLEngine, OptionsAndPanels) {
  struct Row {
    const char *Mode;
    int32_t Width, Height;
    bool Editable;
    uint8_t Aspect;
    std::vector<std::string> Calls;
  } rows[] = {
      {Mode4,
       512,
       256,
       false,
       7,
       {"AddPositionControls(0x480)", "AddPaletteSeparator()", "AddPaletteModeControls(0x400D)",
        "AddDitheringControls(0, 0)"}},
      {Mode8,
       256,
       256,
       false,
       13,
       {"AddPositionControls(0x2400)", "AddPaletteSeparator()", "AddPaletteModeControls(0x4001)",
        "AddDitheringControls(0, 0)"}},
      {Gd2Modes[0],
       512,
       480,
       true,
       10,
       {"AddDimensionControls(1)", "AddPositionControls(0x0)", "AddDitheringControls(0, 0)"}},
      {Gd2Modes[2],
       512,
       480,
       true,
       10,
       {"AddDimensionControls(1)", "AddPositionControls(0x0)", "AddDitheringControls(0, 0)"}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Mode);
    auto options = QlMode(r.Mode).CreateOptions();
    EXPECT_EQ(options->GetWidth(), r.Width);
    EXPECT_EQ(options->GetHeight(), r.Height);
    EXPECT_EQ(options->PixelAspect(), r.Aspect);
    EXPECT_EQ(options->ErrorDiffusion(), 90);
    options->SetWidth(100);
    EXPECT_EQ(options->GetWidth(), r.Editable ? 100 : r.Width);
    TRecordingPanelBuilder builder;
    QlMode(r.Mode).DeclareUI(builder, *options);
    EXPECT_EQ(builder.Calls, r.Calls);
  }
  EXPECT_EQ(QlMode(Mode4).CreateOptions()->PaletteMode(), TPxPaletteMode::Color);
  EXPECT_EQ(OSErrorCodeOf([] {
              ConvertWithMode(QlMode(Mode4), TestPattern(512, 256),
                              [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(TPxPaletteMode::Gray); });
            }),
            87u);
  EXPECT_EQ(OSErrorCodeOf([] {
              ConvertWithMode(QlMode(Mode8), TestPattern(256, 256), [](TPxDestEngineOptions &AOptions) {
                AOptions.SetPaletteMode(TPxPaletteMode::GrayGreen);
              });
            }),
            87u);
}

// A light picture in "Black/white" is white in both bytes, never green or red alone.
TEST(SinclairQLEngine, BlackWhiteIsWhite) {
  TConversion four =
      ConvertWithMode(QlMode(Mode4), FilledPicture(512, 256, 0xFFFFFFFF),
                      [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(TPxPaletteMode::BlackWhite); });
  EXPECT_EQ(StreamBytes(*four.Streams, "scr4"), TBytes(QlScreenSize, 0xFF));
  TConversion eight =
      ConvertWithMode(QlMode(Mode8), FilledPicture(256, 256, 0xFFFFFFFF),
                      [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(TPxPaletteMode::BlackWhite); });
  TBytes expected;
  for (int i = 0; i < QlScreenSize / 2; ++i)
    expected.insert(expected.end(), {0xAA, 0xFF});
  EXPECT_EQ(StreamBytes(*eight.Streams, "scr8"), expected);
}

// Without diffusion the scan direction cannot change a pixel: serpentine on and off give the same file.
TEST(SinclairQLEngine, SerpentineScanMirrorsOnce) {
  for (const char *mode : {Gd2Modes[1], Gd2Modes[2]}) {
    TBytes files[2];
    std::unique_ptr<TPxBitmap> previews[2];
    for (int serpentine = 0; serpentine < 2; ++serpentine) {
      TConversion c = ConvertWithMode(QlMode(mode), TestPattern(37, 9), [&](TPxDestEngineOptions &AOptions) {
        AOptions.SetWidth(37);
        AOptions.SetHeight(9);
        AOptions.SetErrorDiffusion(0);
        AOptions.SetSerpentineScanning(serpentine != 0);
      });
      files[serpentine] = StreamBytes(*c.Streams, "pic");
      previews[serpentine] = std::move(c.Preview);
    }
    EXPECT_EQ(files[0].size(), size_t(10 + 2 * 37 * 9)) << mode;
    EXPECT_EQ(files[0], files[1]) << mode;
    EXPECT_EQ(CompareColors(*previews[0], *previews[1]), "") << mode;
  }
}

// Every file opens again: the same indices and palette for the colour modes of the screens and mode 16,
// the same colours for the greys, black and white, and the 24-bit modes.
TEST(SinclairQLEngine, WrittenFilesReopen) {
  struct Row {
    const char *Mode;
    TPxPaletteMode PaletteMode;
    int32_t Width, Height;
    bool Indices;
    const char *Reader;
  } rows[] = {
      {Mode4, TPxPaletteMode::Color, 512, 256, true, "TPxSinclairQL4Engine"},
      {Mode4, TPxPaletteMode::GrayGreen, 512, 256, false, "TPxSinclairQL4Engine"},
      {Mode4, TPxPaletteMode::GrayRed, 512, 256, false, "TPxSinclairQL4Engine"},
      {Mode4, TPxPaletteMode::BlackWhite, 512, 256, false, "TPxSinclairQL4Engine"},
      {Mode8, TPxPaletteMode::Color, 256, 256, true, "TPxSinclairQL8Engine"},
      {Mode8, TPxPaletteMode::BlackWhite, 256, 256, false, "TPxSinclairQL8Engine"},
      {Gd2Modes[0], TPxPaletteMode::Color, 61, 17, true, "TPxSinclairQLPICEngine"},
      {Gd2Modes[1], TPxPaletteMode::Color, 61, 17, false, "TPxSinclairQLPICEngine"},
      {Gd2Modes[2], TPxPaletteMode::Color, 61, 17, false, "TPxSinclairQLPICEngine"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.Mode << " " << PxPaletteModeName(r.PaletteMode));
    TConversion c =
        ConvertWithMode(QlMode(r.Mode), TestPattern(r.Width, r.Height), [&](TPxDestEngineOptions &AOptions) {
          AOptions.SetWidth(r.Width);
          AOptions.SetHeight(r.Height);
          AOptions.SetPaletteMode(r.PaletteMode);
        });
    ASSERT_TRUE(c.Streams);
    const std::string extension = c.Streams->GetExtension(0);
    std::unique_ptr<TPxBitmap> read =
        ReopenWith("x." + extension, StreamBytes(c.Streams->GetStream(0)), r.Reader, ptRGB888);
    ASSERT_TRUE(read);
    EXPECT_EQ(CompareReopened(*c.Preview, *read, {.StoredValues = true, .Values = r.Indices}), "");
    if (r.Indices) {
      EXPECT_EQ(PaletteQuads(read->Palette()), PaletteQuads(c.Preview->Palette()));
    }
  }
}

// The developer tool's conversion: the native sizes, and ".pic" pictures at 100 x 50.
TEST(SinclairQLTool, FileSizesOfEveryMode) {
  EXPECT_EQ(ToolConversionSizes("Sinclair QL", Mode4, {}, "fruits.jpg"),
            (std::map<std::string, uintmax_t>{{"scr4", 32768}}));
  EXPECT_EQ(ToolConversionSizes("Sinclair QL", Mode8, {{"PaletteMode", "0"}}, "astronaut.png"),
            (std::map<std::string, uintmax_t>{{"scr8", 32768}}));
  const uintmax_t sizes[] = {10 + 100 * 50, 10 + 2 * 100 * 50, 10 + 2 * 100 * 50};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ToolConversionSizes("Sinclair QL", Gd2Modes[i], {{"Width", "100"}, {"Height", "50"}}, "coffee.png"),
              (std::map<std::string, uintmax_t>{{"pic", sizes[i]}}))
        << Gd2Modes[i];
}

// The options given as the tool's "FIELD=VALUE" texts: a ".pic" of the size asked for.
TEST(SinclairQLTool, ConvertsWithOptionTexts) {
  EXPECT_EQ(CheckNativeFiles(ConvertTestPicture("Sinclair QL", Gd2Modes[2], {"Width=100", "Height=50"}, "chelsea.png"),
                             {{"pic", 10 + 2 * 100 * 50}}),
            "");
}
