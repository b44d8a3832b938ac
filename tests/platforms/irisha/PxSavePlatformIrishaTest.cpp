// The two Irisha engines: options, panels, the screen bytes of flat pictures, and every file reopened
// through the registered readers.
#include "PxSavePlatformIrisha.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxStreams.h"
#include "RecordingPanelBuilder.h"
#include "TBitmap32.h"
#include "TempFolder.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

namespace {

using TBytes = std::vector<uint8_t>;

// What one screen mode must show. Position is the exact panel call expected, and FileSize is the
// bare bitmap at eight pixels a byte: 320 / 8 * 200 = 8000, with no room for a header.
struct TMode {
  const char *Name;
  int32_t Width;
  uint8_t Aspect;
  const char *Position;
  size_t FileSize;
};

const TMode Modes[] = {{"320x200x1", 320, 8, "AddPositionControls(0x500)", 8000},
                       {"640x200x1", 640, 0, "AddPositionControls(0x403)", 16000}};

} // namespace

TEST(IrishaEngines, OptionsAndPanels) {
  for (const TMode &m : Modes) {
    const TPxDestEngineClass &engine = RegisteredMode("Irisha", m.Name);
    auto options = engine.CreateOptions();
    EXPECT_EQ(options->GetWidth(), m.Width) << m.Name;
    EXPECT_EQ(options->GetHeight(), 200) << m.Name;
    // The setter is called without an error expected; the width simply stays that of the mode.
    options->SetWidth(100);
    EXPECT_EQ(options->GetWidth(), m.Width) << m.Name << ": fixed";
    EXPECT_EQ(options->PixelAspect(), m.Aspect) << m.Name;
    EXPECT_EQ(options->ErrorDiffusion(), 100) << m.Name;
    TRecordingPanelBuilder builder;
    engine.DeclareUI(builder, *options);
    EXPECT_EQ(builder.Calls, (std::vector<std::string>{m.Position, "AddDitheringControls(0, 0)"})) << m.Name;
  }
}

// White sets every bit, black none; a picture opens again with the preview's colours and values.
TEST(IrishaEngines, ScreensAndReopenedFiles) {
  for (const TMode &m : Modes) {
    SCOPED_TRACE(m.Name);
    const TPxDestEngineClass &engine = RegisteredMode("Irisha", m.Name);
    // Flat black and white need no dithering, so every byte of the screen must be the same.
    for (auto [color, fill] : {std::pair{0xFFFFFFFFu, uint8_t{0xFF}}, std::pair{0xFF000000u, uint8_t{0x00}}}) {
      TConversion c = ConvertWithMode(engine, FilledPicture(m.Width, 200, color));
      ASSERT_TRUE(c.Streams);
      // Exactly one stream is required before stream 0 is read.
      ASSERT_EQ(c.Streams->Count(), 1);
      EXPECT_EQ(c.Streams->GetExtension(0), "pic");
      EXPECT_EQ(StreamBytes(c.Streams->GetStream(0)), TBytes(m.FileSize, fill));
    }
    TConversion c = ConvertWithMode(engine, TestPattern(m.Width, 200));
    std::string reader;
    // The reader's name is checked too, because a raw screen has no signature and another reader
    // could take a file of the same size. Indices and colours are compared separately, as swapped
    // indices with a swapped palette would look the same.
    std::unique_ptr<TPxBitmap> read = ReopenFirst("picture.pic", StreamBytes(c.Streams->GetStream(0)), ptAuto, &reader);
    ASSERT_TRUE(read);
    EXPECT_EQ(reader, "TPxIrishaEngine");
    EXPECT_EQ(CompareIndices(*c.Preview, *read), "");
    EXPECT_EQ(CompareColors(*c.Preview, *read), "");
  }
}

// The file sizes of both modes as the developer tool converts a photo.
TEST(IrishaTool, FileSizesOfEveryMode) {
  // The whole map is compared, so an additional output file would fail the test as surely as a
  // wrong size.
  for (const TMode &m : Modes)
    EXPECT_EQ(ToolConversionSizes("Irisha", m.Name, {}, "astronaut.png"),
              (std::map<std::string, uintmax_t>{{"pic", m.FileSize}}))
        << m.Name;
}
