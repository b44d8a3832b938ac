// The UKNC header, its check, the run-length code, the plane screen and the "640x288x3" engine, and every
// file it writes reopened through the registered readers.
#include "PxSavePlatformUKNC.h"
#include "ExpectRaises.h"

#include "Classes.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPlatformUKNC.h"
#include "PxStreams.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

using TBytes = std::vector<uint8_t>;

// The mode is looked up by platform and mode name, so the engine tests use the entry that
// registration made and not a class named directly.
const TPxDestEngineClass &UkncMode() {
  return RegisteredMode("UKNC", "640x288x3");
}

// Low byte first: 0x80, 0x02 gives 0x0280 = 640. Nothing checks the length, so the caller must
// make sure that AOffset + 1 lies inside the data.
uint16_t Word(const uint8_t *AData, size_t AOffset) {
  return static_cast<uint16_t>(AData[AOffset] | (AData[AOffset + 1] << 8));
}

// The array is not cleared before the call, so the zero bytes that Layout expects have to be
// written by InitUkncPcxHeader itself.
TBytes Header(int32_t AWidth, int32_t AHeight) {
  uint8_t header[UkncPcxHeaderSize];
  InitUkncPcxHeader(header, AWidth, AHeight);
  return TBytes(header, header + UkncPcxHeaderSize);
}

// One encoder takes all the lines, as it would for a picture. The flush after each line ends the
// pending run there, so {7}, {7} gives 7, 7 and not 0xC2, 7; without the last flush the end of the
// data could be missing from the result.
TBytes Encode(const std::vector<TBytes> &ALines) {
  TBytes out;
  TPxUkncRunEncoder encoder(out);
  for (const TBytes &line : ALines) {
    for (uint8_t byte : line)
      encoder.PutByte(byte);
    encoder.FlushRun();
  }
  return out;
}

} // namespace

TEST(UkncPcxHeader, Layout) {
  struct Row {
    int32_t Width, Height;
    // Bytes of one plane's line, the width divided by 8 and rounded up: 9 pixels need 2 bytes, 640
    // need 80.
    uint16_t BytesPerLine;
  } rows[] = {{8, 8, 1}, {9, 10, 2}, {640, 288, 80}};
  // The eight primaries R, G, B with index bits red 4, green 2, blue 1, then eight zero entries.
  const uint8_t palette[24] = {0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF,
                               0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF};
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.Width << " x " << r.Height);
    const TBytes h = Header(r.Width, r.Height);
    EXPECT_EQ((TBytes{h[0], h[1], h[2], h[3]}), (TBytes{0x0A, 3, 1, 1}));
    EXPECT_EQ(Word(h.data(), 4), 0);
    EXPECT_EQ(Word(h.data(), 6), 0);
    // The window holds the last column and row, both inclusive, so a width of 640 is stored as
    // 639. Words 12 and 14 stay at the full screen size whatever the picture's size.
    EXPECT_EQ(Word(h.data(), 8), r.Width - 1);
    EXPECT_EQ(Word(h.data(), 10), r.Height - 1);
    EXPECT_EQ(Word(h.data(), 12), 640);
    EXPECT_EQ(Word(h.data(), 14), 288);
    EXPECT_EQ(std::memcmp(h.data() + 16, palette, sizeof(palette)), 0);
    EXPECT_EQ(TBytes(h.begin() + 40, h.begin() + 64), TBytes(24, 0));
    EXPECT_EQ(h[64], 0x46);
    EXPECT_EQ(h[65], 3);
    EXPECT_EQ(Word(h.data(), 66), r.BytesPerLine);
    EXPECT_EQ(Word(h.data(), 68), 2);
    EXPECT_EQ(TBytes(h.begin() + 70, h.begin() + 74), (TBytes{0x10, 0x32, 0x54, 0x76}));
    // Comparing up to the end also fixes the header's length: 74 + 54 = 128 bytes.
    EXPECT_EQ(TBytes(h.begin() + 74, h.end()), TBytes(54, 0));
    EXPECT_TRUE(CheckUkncPcxHeader(h.data(), h.size()));
  }
}

TEST(UkncPcxHeader, CheckRefusesEveryOtherForm) {
  // The base header has x 0..8, y 0..9 and 2 bytes per line. Each row below changes one field of a
  // fresh copy, so a refusal comes from that change and not from an earlier row.
  const TBytes good = Header(9, 10);
  struct Row {
    const char *What;
    size_t Offset;
    std::vector<uint8_t> Bytes;
  } rows[] = {
      {"marker", 0, {0x0B}},
      {"version 5", 1, {5}},
      {"no run-length code", 2, {0}},
      {"2 bits per pixel", 3, {2}},
      {"reserved byte 0", 64, {0}},
      {"1 plane", 65, {1}},
      {"4 planes", 65, {4}},
      {"palette kind 1", 68, {1, 0}},
      {"x max below x min", 4, {5, 0}},
      {"y max below y min", 6, {10, 0}},
      {"x max 640", 8, {0x80, 0x02}},
      {"y max 288", 10, {0x20, 0x01}},
      {"x min 640", 4, {0x80, 0x02}},
      {"resolution 320", 12, {0x40, 0x01}},
      {"resolution 200", 14, {200, 0}},
      {"bytes per line 1", 66, {1, 0}},
      {"bytes per line 3", 66, {3, 0}},
  };
  for (const Row &r : rows) {
    TBytes header = good;
    // The copy has no bounds check: a new row's offset plus its bytes must stay within the 128
    // bytes of the header.
    std::copy(r.Bytes.begin(), r.Bytes.end(), header.begin() + static_cast<ptrdiff_t>(r.Offset));
    EXPECT_FALSE(CheckUkncPcxHeader(header.data(), header.size())) << r.What;
  }
  // Neither the palette nor the bytes from 70 on count; a window away from 0, 0 does.
  TBytes other = good;
  other[16] = 0x12;
  other[100] = 0x34;
  EXPECT_TRUE(CheckUkncPcxHeader(other.data(), other.size()));
  TBytes moved = good;
  // The width has to come from max - min + 1 = 9, which still fits the stored 2 bytes per line.
  // Taken from the max alone it would be 109 pixels, or 14 bytes.
  moved[4] = 100; // x 100..108: still 9 pixels
  moved[8] = 108;
  EXPECT_TRUE(CheckUkncPcxHeader(moved.data(), moved.size()));
  EXPECT_FALSE(CheckUkncPcxHeader(good.data(), good.size() - 1));
  // The length must be tested before any byte is read, as there is no data behind the pointer
  // here.
  EXPECT_FALSE(CheckUkncPcxHeader(nullptr, 0));
}

// A run is 0xC0 plus its count, then the byte, so a count ends at 63 (0xFF). A single byte below
// 0xC0 stands for itself; one from 0xC0 up would be read as a count and needs a run of 1. The 80
// zeros split into 63 + 17, giving 0xFF, 0, 0xD1, 0.
TEST(UkncRunEncoder, PlaneLines) {
  struct Row {
    const char *What;
    std::vector<TBytes> Lines;
    TBytes Expected;
  } rows[] = {
      {"literals", {{1, 2, 3}}, {1, 2, 3}},
      {"a pair", {{5, 5}}, {0xC2, 5}},
      {"a pair among literals", {{1, 7, 7, 2}}, {1, 0xC2, 7, 2}},
      {"63 in one run", {TBytes(63, 0)}, {0xFF, 0}},
      {"64: a run and a literal", {TBytes(64, 0)}, {0xFF, 0, 0}},
      {"the 63 split", {TBytes(80, 0)}, {0xFF, 0, 0xD1, 0}},
      {"two full runs", {TBytes(126, 9)}, {0xFF, 9, 0xFF, 9}},
      {"a lone 0xC5", {{0xC5}}, {0xC1, 0xC5}},
      {"a lone 0xC0 and 0xFF", {{0xC0, 0xFF}}, {0xC1, 0xC0, 0xC1, 0xFF}},
      {"a lone 0x3F", {{0x3F}}, {0x3F}},
      {"0xC5 twice", {{0xC5, 0xC5}}, {0xC2, 0xC5}},
      {"runs stop at the line end", {{7}, {7}}, {7, 7}},
      {"long runs too", {TBytes(40, 0), TBytes(40, 0)}, {0xE8, 0, 0xE8, 0}},
  };
  for (const Row &r : rows)
    EXPECT_EQ(Encode(r.Lines), r.Expected) << r.What;
}

TEST(UkncPcxScreen, PlaneBitsAndMirror) {
  // A pixel lies in byte y * 9 + plane * 3 + x / 8, at bit x % 8 counted from the lowest. Three
  // planes of 3 bytes make a row of 9, and 4 rows make 36.
  TPxUKNCPCXScreen screen(20, 4, false); // 3 bytes per plane line
  ASSERT_EQ(screen.PlaneBytesPerLine(), 3);
  ASSERT_EQ(screen.BufferSize(), 3 * 3 * 4);
  const uint8_t *bits = screen.Bits();
  screen.SetPixel(0, 0, 5); // planes 0 and 2, bit 0 of byte 0
  EXPECT_EQ(bits[0], 0x01);
  EXPECT_EQ(bits[3], 0x00);
  EXPECT_EQ(bits[6], 0x01);
  screen.SetPixel(9, 1, 2); // row 1 starts at 9; plane 1 is 3 bytes on; x 9 is bit 1 of byte 1
  EXPECT_EQ(bits[9 + 3 + 1], 0x02);
  // Storing 0 must clear the bit set just before; a SetPixel that only ORs bits in would fail
  // here.
  screen.SetPixel(9, 1, 0);
  EXPECT_EQ(bits[9 + 3 + 1], 0x00);
  screen.SetMirror(true);
  screen.SetPixel(0, 3, 7); // the last pixel of the row: x 19, bit 3 of byte 2
  for (int plane = 0; plane < 3; ++plane)
    EXPECT_EQ(bits[27 + 3 * plane + 2], 0x08) << plane;
  // Reading is mirrored too: x 19 now means column 0, which is still 0. An unmirrored read would
  // return the 7 just stored.
  EXPECT_EQ(screen.GetPixel(19, 3), 0);

  // With the last argument true, 1 and 6 both set all three planes. Bits 3 and 4 give 0x08 + 0x10
  // = 0x18, and at 8 pixels a plane line is a single byte, so the plane number is the byte's
  // index.
  TPxUKNCPCXScreen white(8, 1, true);
  white.SetPixel(3, 0, 1);
  white.SetPixel(4, 0, 6);
  for (int plane = 0; plane < 3; ++plane)
    EXPECT_EQ(white.Bits()[plane], 0x18) << plane;
}

TEST(UkncEngine, OptionsAndPanel) {
  auto options = UkncMode().CreateOptions();
  EXPECT_EQ(options->GetWidth(), 640);
  EXPECT_EQ(options->GetHeight(), 288);
  EXPECT_EQ(options->GetMaxSize(), PxMakeSize(640, 288));
  EXPECT_EQ(options->GetMinSize(), PxMakeSize(8, 8));
  EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::GRB);
  EXPECT_EQ(options->PixelAspect(), 7);
  EXPECT_EQ(options->ErrorDiffusion(), 90);
  options->SetWidth(320); // the size can be edited
  EXPECT_EQ(options->GetWidth(), 320);
  TRecordingPanelBuilder builder;
  UkncMode().DeclareUI(builder, *options);
  // The vectors are compared element by element, so the order of the controls counts as well as
  // their arguments.
  EXPECT_EQ(builder.Calls, (std::vector<std::string>{"AddDimensionControls(1)", "AddPositionControls(0x488)",
                                                     "AddPaletteSeparator()", "AddPaletteModeControls(0xC0001)",
                                                     "AddGrayPaletteCheckBox()", "AddDitheringControls(0, 0)"}));
}

TEST(UkncEngine, BlackPictureAndWhiteForAll) {
  // Every plane line of 80 zero bytes: a run of 63 and one of 17.
  TConversion black = ConvertWithMode(UkncMode(), FilledPicture(640, 288, 0xFF000000));
  ASSERT_TRUE(black.Streams);
  ASSERT_EQ(black.Streams->Count(), 1);
  EXPECT_EQ(black.Streams->GetExtension(0), "pcx");
  const TBytes file = StreamBytes(black.Streams->GetStream(0));
  // 288 rows of 3 planes, each plane line packed to 4 bytes: 288 * 3 * 4 = 3456. Runs that went on
  // across line ends would need far fewer bytes.
  ASSERT_EQ(file.size(), UkncPcxHeaderSize + 3456);
  EXPECT_EQ(TBytes(file.begin(), file.begin() + 128), Header(640, 288));
  for (size_t at = 128; at < file.size(); at += 4)
    ASSERT_EQ(TBytes(file.begin() + at, file.begin() + at + 4), (TBytes{0xFF, 0, 0xD1, 0})) << at;

  // "Black/white" stores colour numbers 0 and 7 only: the three planes of a row are equal.
  TConversion bw = ConvertWithMode(UkncMode(), TestPattern(200, 90), [](TPxDestEngineOptions &AOptions) {
    AOptions.SetWidth(200);
    AOptions.SetHeight(90);
    AOptions.SetPaletteMode(TPxPaletteMode::BlackWhite);
  });
  // The preview holds 0 and 1, while the file needs 0 and 7. The screen's third argument makes
  // that change, so the preview's pixels can be passed on as they are.
  TPxUKNCPCXScreen expected(200, 90, true);
  std::set<int32_t> values;
  for (int32_t y = 0; y < 90; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      values.insert(bw.Preview->GetPixel(x, y));
      expected.SetPixel(x, y, bw.Preview->GetPixel(x, y));
    }
  EXPECT_EQ(values, (std::set<int32_t>{0, 1}));
  TPxStream written("pcx");
  expected.WritePcx(written);
  // Comparing whole files ties the header, the packing and the pixels to the preview at once.
  EXPECT_EQ(StreamBytes(bw.Streams->GetStream(0)), StreamBytes(written));
}

TEST(UkncEngine, PictureBeyondTheScreenIsRefused) {
  // Each pair passes one limit by a single pixel and keeps the other side small, so width and
  // height are tested apart.
  for (auto [width, height] : {std::pair{641, 10}, std::pair{10, 289}}) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (const auto e =
            ExpectRaises<Exception>([&] { ConvertWithMode(UkncMode(), TestPattern(width, height)); }, nullptr, size)) {
      // The message has to name the limit as well as the refused size; it is looked at only when
      // ExpectRaises hands back an exception.
      EXPECT_NE(std::string(e->what()).find("640 x 288"), std::string::npos) << e->what();
    }
  }
}

// Every palette mode's file opens again: "GRB" with the preview's indices and palette; "RGB" with the same
// indices (the reader shows the header's palette as GRB, so red and green trade places); "Black/white",
// whose preview is a plain 1-bit picture, with the same colours.
TEST(UkncEngine, WrittenFilesReopen) {
  struct Row {
    TPxPaletteMode Mode;
    int32_t Width, Height;
  } rows[] = {{TPxPaletteMode::GRB, 640, 288},
              {TPxPaletteMode::GRB, 37, 21},
              {TPxPaletteMode::RGB, 100, 30},
              {TPxPaletteMode::BlackWhite, 33, 17}};
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << PxPaletteModeName(r.Mode) << " " << r.Width << " x " << r.Height);
    TConversion c = ConvertWithMode(UkncMode(), TestPattern(r.Width, r.Height), [&](TPxDestEngineOptions &AOptions) {
      AOptions.SetWidth(r.Width);
      AOptions.SetHeight(r.Height);
      AOptions.SetPaletteMode(r.Mode);
    });
    std::string reader;
    std::unique_ptr<TPxBitmap> read =
        ReopenFirst("picture.pcx", StreamBytes(c.Streams->GetStream(0)), ptColoredLinear, &reader);
    ASSERT_TRUE(read);
    EXPECT_EQ(reader, "TPxUKNCEngine");
    switch (r.Mode) {
    case TPxPaletteMode::GRB:
      EXPECT_EQ(CompareIndices(*c.Preview, *read), "");
      // The loop below indexes both palettes by this one count, so a difference has to stop the
      // test here.
      ASSERT_EQ(read->Palette().GetCount(), c.Preview->Palette().GetCount());
      for (int i = 0; i < read->Palette().GetCount(); ++i)
        EXPECT_EQ(read->Palette().GetRGBQuad(i), c.Preview->Palette().GetRGBQuad(i)) << i;
      break;
    case TPxPaletteMode::RGB:
      EXPECT_EQ(CompareIndices(*c.Preview, *read), "");
      // Colours 0, 1, 6 and 7 look the same in both orders, so the swap has to be tested on one of
      // 2 to 5. Index 2 is green in the preview and red once reopened.
      EXPECT_EQ(c.Preview->Palette().GetRGBQuad(2), 0x00FF00u);
      EXPECT_EQ(read->Palette().GetRGBQuad(2), 0xFF0000u);
      break;
    // Indices cannot be compared here: white is 1 in the preview and 7 in the file.
    default: EXPECT_EQ(CompareColors(*c.Preview, *read), "");
    }
  }
}

// Every test picture in every palette mode: the header's window follows the options' width and height;
// a size beyond the screen fails.
TEST(UkncTestPictures, EveryModeConvertsEveryTestPicture) {
  const std::pair<int32_t, int32_t> sizes[] = {{640, 288}, {123, 45}, {9, 10}, {320, 200}};
  int run = 0;
  for (const char *mode : {"0", "18", "19"})
    for (const std::string &picture : TestPictureNames()) {
      // The counter runs on from one mode to the next, so the four sizes take turns over all the
      // conversions. Unless the number of pictures is a multiple of 4, a picture meets another
      // size in the next mode.
      const auto [width, height] = sizes[run++ % std::size(sizes)];
      const TPictureRun converted = ConvertTestPicture(
          "UKNC", "640x288x3",
          {std::string("PaletteMode=") + mode, "Width=" + std::to_string(width), "Height=" + std::to_string(height)},
          picture);
      ASSERT_EQ(converted.Error, "") << picture;
      // Exactly one file is required before begin() is dereferenced below.
      ASSERT_EQ(converted.Files.size(), 1u) << picture;
      const std::vector<uint8_t> &file = converted.Files.begin()->second;
      EXPECT_EQ(converted.Files.begin()->first, "pcx");
      // This stops the test before the header bytes are read, and a header with no picture data
      // after it fails too.
      ASSERT_GT(file.size(), size_t(UkncPcxHeaderSize)) << picture;
      EXPECT_TRUE(CheckUkncPcxHeader(file.data(), file.size()));
      EXPECT_EQ(Word(file.data(), 8), width - 1) << picture;
      EXPECT_EQ(Word(file.data(), 10), height - 1) << picture;
    }
  // Here the width set in the options is what goes beyond the screen, where
  // PictureBeyondTheScreenIsRefused uses a picture that is too large.
  EXPECT_NE(ConvertTestPicture("UKNC", "640x288x3", {"Width=641"}, TestPictureNames()[0]).Error, "");
}
