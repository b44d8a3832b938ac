// The Scorpion GMX screens (the 640 file's fill bytes, the 160 file's pending pair), both engines with
// their options and panel, cell method V2 on one and several processors, every written file reopened, and
// the file sizes as the developer tool converts.
#include "PxSavePlatformScorpionGMX.h"
#include "ExpectRaises.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPlatformScorpionGMX.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using TBytes = std::vector<uint8_t>;

const TPxDestEngineClass &GmxMode(std::string_view AMode) {
  return RegisteredMode("Scorpion GMX", AMode);
}

const TBytes GmxSignature = {'G', 'M', 'X', 0x0F, 0};

TBytes Slice(const TBytes &ABytes, size_t AFrom, size_t ACount) {
  return TBytes(ABytes.begin() + std::ptrdiff_t(AFrom), ABytes.begin() + std::ptrdiff_t(AFrom + ACount));
}

} // namespace

// A new 640 file: 16384 zero bytes, 16384 bytes of 71; attributes addressed per 8 x 1 cell, the column
// mirrored while the flag is set.
TEST(ScorpionGMXScreen, Layout640) {
  TBytes memory(Gmx640FileSize, 0xEE);
  TPxScorpionGMX640Screen screen(memory.data());
  EXPECT_EQ(Slice(memory, 0, 16384), TBytes(16384, 0));
  EXPECT_EQ(Slice(memory, 16384, 16384), TBytes(16384, 71));
  screen.SetAttr(3, 2, 0x15);
  EXPECT_EQ(memory[16384 + 2 * 80 + 3], 0x15);
  screen.SetMirror(true);
  screen.SetAttr(3, 2, 0x2A);
  EXPECT_EQ(memory[16384 + 2 * 80 + 76], 0x2A);
  EXPECT_EQ(screen.GetAttr(3, 2), 0x2A);
  screen.SetPixel(0, 1, 1);
  EXPECT_EQ(memory[80 + 79], 0x01);
}

// The 160 file: the header, then pairs written from the attribute and the pending pixels, the low nibble
// always the physically left pixel.  Mirrored, scan column 1 of a pair is its left pixel.
TEST(ScorpionGMXScreen, PendingPairs160) {
  TBytes memory(Gmx160FileSize, 0xEE);
  TPxScorpionGMX160Screen screen(memory.data(), false);
  EXPECT_EQ(Slice(memory, 0, 5), GmxSignature);
  EXPECT_EQ(Slice(memory, 5, 123 + 16000), TBytes(123 + 16000, 0));
  // Attribute: ink 2 (red), paper 5 (cyan), bright.
  constexpr int32_t attr = 0x40 | (5 << 3) | 2;
  struct Row {
    bool Mirror;
    int32_t First, Second; // the pixels of scan columns 2c and 2c + 1
    uint8_t Pending, Byte;
  } rows[] = {
      {false, 0, 0, 0x00, 0x40 | 5 << 3 | 5}, {false, 1, 0, 0x01, 0x40 | 2 << 3 | 5},
      {false, 0, 1, 0x10, 0x40 | 5 << 3 | 2}, {false, 1, 1, 0x11, 0x40 | 2 << 3 | 2},
      {true, 1, 0, 0x10, 0x40 | 5 << 3 | 2},  {true, 0, 1, 0x01, 0x40 | 2 << 3 | 5},
      {true, 1, 1, 0x11, 0x40 | 2 << 3 | 2},
  };
  for (const Row &r : rows) {
    screen.SetMirror(r.Mirror);
    screen.SetPixel(6, 3, r.First);
    screen.SetPixel(7, 3, r.Second);
    EXPECT_EQ(screen.PendingPair(), r.Pending) << r.First << r.Second << (r.Mirror ? " mirrored" : "");
    screen.SetAttr(3, 3, attr);
    // Scan cell 3 is cell 76 mirrored.
    EXPECT_EQ(memory[size_t(Gmx160PairAt(r.Mirror ? 76 : 3, 3))], r.Byte) << r.First << r.Second;
  }
  EXPECT_EQ(memory[size_t(Gmx160PairAt(3, 3))] & 0x80, 0);
  // Reading back, or a pending value that no pixels make, is an internal error with its text.
  for (const auto &action :
       std::vector<std::function<void()>>{[&] { screen.GetPixel(0, 0); }, [&] { screen.GetAttr(0, 0); },
                                          [&] {
                                            screen.SetMirror(false);
                                            screen.SetPixel(0, 0, 2);
                                            screen.SetAttr(0, 0, attr);
                                          }}) {
    ExpectRaises<Exception>(action, "Internal error");
  }
}

TEST(ScorpionGMXEngine, OptionsAndPanel) {
  struct Row {
    const char *Mode;
    int32_t Width;
    uint8_t Aspect;
    TPxDitherMethod Method;
    int32_t CellWidth;
  } rows[] = {{"640x200x4", 640, 1, TPxDitherMethod::JarvisJudiceNinke, 8},
              {"160x200x4", 160, 17, TPxDitherMethod::FloydSteinberg, 2}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Mode);
    auto options = GmxMode(r.Mode).CreateOptions();
    options->SetWidth(320);
    options->SetHeight(100);
    EXPECT_EQ(options->GetWidth(), r.Width);
    EXPECT_EQ(options->GetHeight(), 200);
    EXPECT_EQ(options->PixelAspect(), r.Aspect);
    EXPECT_EQ(options->PaletteType(), ptColoredLinear);
    EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color);
    EXPECT_FALSE(options->LimitErrorInsideBlock());
    EXPECT_FALSE(options->LimitErrorAtBlockBoundary());
    EXPECT_EQ(options->DitherMethod(), r.Method);
    EXPECT_EQ(options->ErrorDiffusion(), 90);
    EXPECT_EQ(options->GetCellWidth(), r.CellWidth);
    EXPECT_EQ(options->GetCellHeight(), 1);
    EXPECT_EQ(options->GetPalette().GetCount(), 16);
    TRecordingPanelBuilder builder;
    GmxMode(r.Mode).DeclareUI(builder, *options);
    EXPECT_EQ(builder.Calls, (std::vector<std::string>{"AddPositionControls(0x0)", "AddZxPaletteControls(0x4003)",
                                                       "AddColorUsageControls(1)", "AddDitheringControls(1, 1)"}));
    TBlockLimitBoxes boxes;
    options->SetPaletteMode(TPxPaletteMode::BlackWhite);
    GmxMode(r.Mode).UpdateControlStates(boxes, *options);
    EXPECT_EQ(boxes.Inside, 0);
    options->SetPaletteMode(TPxPaletteMode::Gray);
    GmxMode(r.Mode).UpdateControlStates(boxes, *options);
    EXPECT_EQ(boxes.Boundary, 1);
  }
}

// "Black/white": the 640 file keeps its fill and attributes of 71; every 160 pair is 7 or 0 per field with
// the bright bit.
TEST(ScorpionGMXEngine, BlackWhiteFiles) {
  const auto blackWhite = [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(TPxPaletteMode::BlackWhite); };
  const TBytes wide =
      StreamBytes(*ConvertWithMode(GmxMode("640x200x4"), TestPattern(640, 200), blackWhite).Streams, "c");
  ASSERT_EQ(wide.size(), size_t(Gmx640FileSize));
  EXPECT_EQ(Slice(wide, 16000, 384), TBytes(384, 0));
  EXPECT_EQ(Slice(wide, 16384, 16384), TBytes(16384, 71));
  const TBytes narrow =
      StreamBytes(*ConvertWithMode(GmxMode("160x200x4"), TestPattern(160, 200), blackWhite).Streams, "c");
  ASSERT_EQ(narrow.size(), size_t(Gmx160FileSize));
  EXPECT_EQ(Slice(narrow, 0, 5), GmxSignature);
  EXPECT_EQ(Slice(narrow, 5, 123), TBytes(123, 0));
  std::set<uint8_t> values(narrow.begin() + GmxHeaderSize, narrow.end());
  EXPECT_EQ(values, (std::set<uint8_t>{0x40, 0x47, 0x78, 0x7F}));
}

// Colour: a pair of one colour stores it in both fields; "Dark only but force set bright bit" sets bit 6
// of every attribute and of every pair.
TEST(ScorpionGMXEngine, ColourPairsAndForcedBright) {
  TConversion red = ConvertWithMode(GmxMode("160x200x4"), FilledPicture(160, 200, 0xFFFF0000));
  const TBytes file = StreamBytes(*red.Streams, "c");
  std::set<uint8_t> pairs(file.begin() + GmxHeaderSize, file.end());
  ASSERT_EQ(pairs.size(), 1u);
  const uint8_t pair = *pairs.begin();
  EXPECT_EQ((pair >> 3) & 7, pair & 7);
  EXPECT_EQ(pair & 7, 2);
  for (const char *mode : {"640x200x4", "160x200x4"}) {
    SCOPED_TRACE(mode);
    TConversion c = ConvertWithMode(
        GmxMode(mode), TestPattern(GmxMode(mode).CreateOptions()->GetWidth(), 200),
        [](TPxDestEngineOptions &AOptions) { AOptions.SetColorUsage(TPxColorUsage::DarkOnlyForceBright); });
    const TBytes bytes = StreamBytes(*c.Streams, "c");
    const size_t first = bytes.size() == size_t(Gmx640FileSize) ? size_t(Gmx640AttributeOffset) : size_t(GmxHeaderSize);
    size_t dark = 0;
    for (size_t i = first; i < bytes.size(); ++i)
      dark += (bytes[i] & 0x40) == 0;
    EXPECT_EQ(dark, 0u);
  }
}

// Cell method V2 writes its cells under one lock in bands: the same file on one and on several processors.
TEST(ScorpionGMXEngine, CellMethodV2OnOneAndSeveralProcessors) {
  for (const char *mode : {"640x200x4", "160x200x4"}) {
    const int32_t width = GmxMode(mode).CreateOptions()->GetWidth();
    TBytes files[2];
    for (int i = 0; i < 2; ++i) {
      SetProcessorCount(i == 0 ? 1 : 4);
      files[i] = StreamBytes(
          *ConvertWithMode(GmxMode(mode), TestPattern(width, 200),
                           [](TPxDestEngineOptions &AOptions) { AOptions.SetCellMethod(TPxCellMethod::V2); })
               .Streams,
          "c");
    }
    SetProcessorCount(0);
    EXPECT_EQ(files[0], files[1]) << mode;
  }
}

// Every file opens again: colour with the same indices and palette in every colour model, grey and
// black and white with the same colours.
TEST(ScorpionGMXEngine, WrittenFilesReopen) {
  struct Row {
    const char *Mode;
    TPxPaletteMode PaletteMode;
    TPxPaletteType Type;
    TPxColorUsage Usage;
    const char *Reader;
  } rows[] = {
      {"640x200x4", TPxPaletteMode::Color, ptColoredLinear, TPxColorUsage::DarkAndBright, "TPxScorpiorGMX640Engine"},
      {"640x200x4", TPxPaletteMode::Color, ptPulsar, TPxColorUsage::DarkOnlyForceBright, "TPxScorpiorGMX640Engine"},
      {"640x200x4", TPxPaletteMode::BlackWhite, ptColoredLinear, TPxColorUsage::DarkAndBright,
       "TPxScorpiorGMX640Engine"},
      {"160x200x4", TPxPaletteMode::Color, ptColoredLinear, TPxColorUsage::DarkAndBright, "TPxScorpiorGMX160Engine"},
      {"160x200x4", TPxPaletteMode::Color, ptAlone, TPxColorUsage::DarkOnly, "TPxScorpiorGMX160Engine"},
      {"160x200x4", TPxPaletteMode::BlackWhite, ptColoredLinear, TPxColorUsage::DarkAndBright,
       "TPxScorpiorGMX160Engine"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.Mode << " " << PxPaletteModeName(r.PaletteMode) << " " << int(r.Type));
    const int32_t width = GmxMode(r.Mode).CreateOptions()->GetWidth();
    TConversion c = ConvertWithMode(GmxMode(r.Mode), TestPattern(width, 200), [&](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteMode(r.PaletteMode);
      AOptions.SetPaletteType(r.Type);
      AOptions.SetColorUsage(r.Usage);
    });
    std::unique_ptr<TPxBitmap> read = ReopenWith("x.c", StreamBytes(*c.Streams, "c"), r.Reader, r.Type);
    ASSERT_TRUE(read);
    const bool colour = r.PaletteMode == TPxPaletteMode::Color;
    EXPECT_EQ(CompareReopened(*c.Preview, *read, {.StoredValues = true, .Values = colour}), "");
    if (colour) {
      EXPECT_EQ(PaletteQuads(read->Palette()), PaletteQuads(c.Preview->Palette()));
    }
  }
  // Grey: the file's colours are ZX colours 0, 7, 8 and 15, shown as their greys in the preview.
  TConversion gray = ConvertWithMode(GmxMode("640x200x4"), TestPattern(640, 200), [](TPxDestEngineOptions &AOptions) {
    AOptions.SetPaletteMode(TPxPaletteMode::Gray);
  });
  std::unique_ptr<TPxBitmap> read =
      ReopenWith("x.c", StreamBytes(*gray.Streams, "c"), "TPxScorpiorGMX640Engine", ptColoredLinear);
  ASSERT_TRUE(read);
  EXPECT_EQ(CompareReopened(*gray.Preview, *read, {.StoredValues = true}), "");
}

TEST(ScorpionGMXTool, FileSizesOfEveryMode) {
  EXPECT_EQ(ToolConversionSizes("Scorpion GMX", "640x200x4", {}, "fruits.jpg"),
            (std::map<std::string, uintmax_t>{{"c", 32768}}));
  EXPECT_EQ(ToolConversionSizes("Scorpion GMX", "160x200x4", {{"PaletteMode", "0"}}, "astronaut.png"),
            (std::map<std::string, uintmax_t>{{"c", 16128}}));
}
