// The BBC Micro screen layouts and pixel bits, the five mode writers, their fixed palettes, every written
// file reopened, and the file sizes through the developer tool.
#include "PxSavePlatformBBCMicro.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformBBCMicro.h"
#include "PxStreams.h"
#include "RecordingPanelBuilder.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

const TPxBbcMicroMode &ModeNumber(int32_t ANumber) {
  for (const TPxBbcMicroMode &m : BbcMicroModes)
    if (m.Number == ANumber)
      return m;
  throw std::runtime_error("no BBC Micro mode " + std::to_string(ANumber));
}

const TPxDestEngineClass &Engine(int32_t ANumber) {
  return RegisteredMode("BBC Micro", ModeNumber(ANumber).ModeName);
}

} // namespace

// One pixel set on a blank screen: the byte it lands in and the bits it sets.
TEST(BBCMicroScreen, PixelAddressesAndBits) {
  struct Row {
    int32_t Mode, X, Y, Color;
    bool Mirror;
    int32_t Byte;
    uint8_t Value;
  } rows[] = {
      {0, 8, 0, 1, false, 8, 0x80},
      {0, 0, 1, 1, false, 1, 0x80},
      {0, 0, 8, 1, false, 640, 0x80},
      {0, 7, 0, 1, false, 0, 0x01},
      {0, 0, 0, 1, true, 632, 0x01}, // x 639
      {1, 0, 0, 2, false, 0, 0x80},
      {1, 1, 0, 3, false, 0, 0x44},
      {1, 3, 0, 1, false, 0, 0x01},
      {1, 4, 9, 3, false, 8 + 640 + 1, 0x88},
      {2, 0, 0, 1, false, 0, 0x02}, // red at an even x: bit 1
      {2, 1, 0, 1, false, 0, 0x01}, // at an odd x: bit 0
      {2, 2, 0, 4, false, 8, 0x20},
      {2, 3, 0, 7, false, 8, 0x15},
      {2, 159, 255, 6, false, 79 * 8 + 31 * 640 + 7, 0x14},
      {4, 319, 255, 1, false, 10239, 0x01},
      {4, 8, 8, 1, false, 8 + 320, 0x80},
      {5, 159, 255, 3, false, 10239, 0x11},
      {5, 0, 0, 3, true, 39 * 8, 0x11}, // x 159
  };
  for (const Row &r : rows) {
    const TPxBbcMicroMode &mode = ModeNumber(r.Mode);
    std::vector<uint8_t> memory(static_cast<size_t>(mode.FileSize));
    TPxBBCMicroScreen screen(mode, memory.data());
    screen.SetMirror(r.Mirror);
    screen.SetPixel(r.X, r.Y, r.Color);
    std::vector<uint8_t> expected(memory.size());
    expected[static_cast<size_t>(r.Byte)] = r.Value;
    EXPECT_EQ(memory, expected) << "mode " << r.Mode << " (" << r.X << ", " << r.Y << ")";
  }
}

// Every colour at every place of a byte reads back, the neighbours kept; mode 2 reads no bits 7 and 6.
TEST(BBCMicroScreen, PixelBitsReadBack) {
  for (const TPxBbcMicroMode &mode : BbcMicroModes) {
    const int32_t colors = mode.Number == 2 ? 8 : 1 << mode.BitsPerPixel;
    for (int32_t at = 0; at < BbcMicroPixelsPerByte(mode); ++at)
      for (int32_t color = 0; color < colors; ++color)
        for (uint8_t start : {uint8_t{0x00}, uint8_t{0xFF}}) {
          const uint8_t byte = BbcMicroSetPixel(mode, start, at, color);
          ASSERT_EQ(BbcMicroPixel(mode, byte, at), color) << mode.ModeName << " " << at;
          for (int32_t other = 0; other < BbcMicroPixelsPerByte(mode); ++other)
            if (other != at) {
              ASSERT_EQ(BbcMicroPixel(mode, byte, other), BbcMicroPixel(mode, start, other)) << mode.ModeName;
            }
        }
  }
  const TPxBbcMicroMode &mode2 = ModeNumber(2);
  for (int byte = 0; byte < 64; ++byte)
    for (int32_t at : {0, 1})
      ASSERT_EQ(BbcMicroPixel(mode2, static_cast<uint8_t>(byte | 0xC0), at),
                BbcMicroPixel(mode2, static_cast<uint8_t>(byte), at));
}

TEST(BBCMicroEngine, OptionsAndPanels) {
  struct Row {
    int32_t Mode, Width;
    uint8_t Aspect;
    size_t FileSize;
  } rows[] = {{0, 640, 1, 20480}, {1, 320, 10, 20480}, {2, 160, 17, 20480}, {4, 320, 10, 10240}, {5, 160, 17, 10240}};
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  const TPxDestSubTypes &modes = registry.GetSubTypes(registry.IndexOf("BBC Micro"));
  ASSERT_EQ(modes.Count(), 5);
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row &r = rows[i];
    EXPECT_EQ(modes.GetModeName(static_cast<int32_t>(i)), ModeNumber(r.Mode).ModeName);
    auto options = Engine(r.Mode).CreateOptions();
    EXPECT_EQ(options->GetWidth(), r.Width);
    EXPECT_EQ(options->GetHeight(), 256);
    options->SetWidth(100);
    EXPECT_EQ(options->GetWidth(), r.Width);
    EXPECT_EQ(options->PixelAspect(), r.Aspect);
    EXPECT_EQ(options->PaletteType(), ptAuto);
    TRecordingPanelBuilder builder;
    Engine(r.Mode).DeclareUI(builder, *options);
    // No aspect list of the mode's own: the panel offers what the options' aspect gives.
    EXPECT_EQ(builder.Calls, (std::vector<std::string>{"AddPositionControls(0x0)", "AddDitheringControls(0, 0)"}));
    EXPECT_EQ(ModeNumber(r.Mode).FileSize, static_cast<int32_t>(r.FileSize));
  }
}

// Flat pictures fill the screen with one byte; the palette options are not consulted.
TEST(BBCMicroEngine, FlatColoursAndFixedPalettes) {
  struct Row {
    int32_t Mode;
    uint32_t Color;
    uint8_t Byte;
    std::vector<uint32_t> Palette;
  } rows[] = {
      {1, 0xFFFFFF00, 0xF0, {0x000000, 0xFF0000, 0xFFFF00, 0xFFFFFF}},
      {1, 0xFFFF0000, 0x0F, {0x000000, 0xFF0000, 0xFFFF00, 0xFFFFFF}},
      {5, 0xFFFFFFFF, 0xFF, {0x000000, 0xFF0000, 0xFFFF00, 0xFFFFFF}},
      {2, 0xFF0000FF, 0x30, {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF}},
      {2, 0xFFFF00FF, 0x33, {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF}},
      {0, 0xFFFFFFFF, 0xFF, {}},
      {4, 0xFF000000, 0x00, {}},
  };
  for (const Row &r : rows) {
    const TPxBbcMicroMode &mode = ModeNumber(r.Mode);
    TConversion c =
        ConvertWithMode(Engine(r.Mode), FilledPicture(mode.Width, 256, r.Color), [](TPxDestEngineOptions &AOptions) {
          AOptions.SetPaletteType(ptColoredLinear);
          AOptions.SetPaletteMode(TPxPaletteMode::Gray);
        });
    ASSERT_TRUE(c.Streams);
    EXPECT_EQ(StreamExtensions(*c.Streams), std::vector<std::string>{std::string(mode.Extension)});
    const std::vector<uint8_t> file = StreamBytes(c.Streams->GetStream(0));
    EXPECT_EQ(file, std::vector<uint8_t>(static_cast<size_t>(mode.FileSize), r.Byte)) << mode.ModeName;
    if (!r.Palette.empty()) {
      EXPECT_EQ(PaletteQuads(c.Options->GetPalette()), r.Palette) << mode.ModeName;
    }
  }
}

// Every mode's file reopens through the registry in its own reader: the same indices and colours.
TEST(BBCMicroEngine, WrittenFilesReopen) {
  for (const TPxBbcMicroMode &mode : BbcMicroModes) {
    SCOPED_TRACE(mode.ModeName);
    TConversion c = ConvertWithMode(Engine(mode.Number), TestPattern(mode.Width, 256));
    std::string reader;
    std::unique_ptr<TPxBitmap> read =
        ReopenFirst("picture.as" + std::to_string(mode.Number), StreamBytes(c.Streams->GetStream(0)), ptAuto, &reader);
    ASSERT_TRUE(read);
    EXPECT_EQ(reader, "TPxBBCMicro" + std::to_string(mode.Number) + "Engine");
    EXPECT_EQ(CompareColors(*c.Preview, *read), "");
    if (mode.BitsPerPixel > 1) {
      EXPECT_EQ(CompareIndices(*c.Preview, *read), "");
      EXPECT_EQ(PaletteQuads(read->Palette()), PaletteQuads(c.Preview->Palette()));
    }
  }
}

// The file sizes of every mode as the developer tool converts a photo, and of a portrait.
TEST(BBCMicroTool, FileSizesOfEveryMode) {
  for (const TPxBbcMicroMode &mode : BbcMicroModes)
    EXPECT_EQ(ToolConversionSizes("BBC Micro", std::string(mode.ModeName), {}, "fruits.jpg"),
              (std::map<std::string, uintmax_t>{{std::string(mode.Extension), uintmax_t(mode.FileSize)}}));
  EXPECT_EQ(CheckNativeFiles(ConvertTestPicture("BBC Micro", "2 160x256x4", {}, "astronaut.png"), {{"bb2", 20480}}),
            "");
}
