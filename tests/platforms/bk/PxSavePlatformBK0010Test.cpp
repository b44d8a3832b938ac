#include "PxSavePlatformBK0010.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxEngineRegistry.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPlatformBK0010.h"
#include "PxProgress.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "RecordingPanelBuilder.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

constexpr const char *Platform = "BK-0011";

// A conversion of the platform's mode AMode with its default options changed by AEdit.
TConversion Convert(std::string_view AMode, const TBitmap32 &APicture,
                    const std::function<void(TPxDestEngineOptions &)> &AEdit = {}) {
  return ConvertWithMode(RegisteredMode(Platform, AMode), APicture, AEdit);
}

// ---- Screens: where a pixel value lands in the file ----

struct TPixelCase {
  int32_t X, Y;
  bool Mirror;
  int32_t Value;
  int32_t Offset; // changed byte
  uint8_t Byte;   // its value afterwards
  uint8_t Other;  // the byte at Offset + AFrame (second frame), two-frame screens only
};

// A colour pixel X lies in the little-endian word X / 8 of its line, bits 2 (X % 8) and up: the leftmost
// pixel of a word in its lowest bits.  Mirrored rows count X from the right.
TEST(BkScreens, ColourWordBitsWithMirroredRows) {
  const TPixelCase cases[] = {
      {0, 0, false, 3, 0, 0x03, 0}, {3, 0, false, 1, 0, 0x40, 0},
      {4, 0, false, 2, 1, 0x02, 0}, {7, 0, false, 3, 1, 0xC0, 0},
      {8, 0, false, 1, 2, 0x01, 0}, {0, 1, false, 2, 64, 0x02, 0},
      {0, 0, true, 3, 63, 0xC0, 0}, {6, 255, true, 1, 255 * 64 + 62, 0x04, 0},
  };
  for (const TPixelCase &c : cases) {
    std::vector<uint8_t> file(TPxBK1Screen::FileSize);
    TPxBK1Screen screen(file.data(), 9);
    screen.SetMirror(c.Mirror);
    screen.SetPixel(c.X, c.Y, c.Value);
    EXPECT_EQ(file[c.Offset], c.Byte) << c.X << ", " << c.Y << (c.Mirror ? " mirrored" : "");
    EXPECT_EQ(screen.GetPixel(c.X, c.Y), c.Value);
    EXPECT_EQ(file[BkScreenSize], 9) << "palette byte";
    // The word view: pixel i of a word in bits 2i..2i+1.
    const int32_t x = c.Mirror ? 255 - c.X : c.X, word = c.Y * 64 + (x / 8) * 2;
    EXPECT_EQ(((file[word] | (file[word + 1] << 8)) >> (2 * (x % 8))) & 3, c.Value);
  }
}

// A black-and-white pixel X is bit X % 16 of the little-endian word X / 16.
TEST(BkScreens, MonoWordBitsWithMirroredRows) {
  const TPixelCase cases[] = {
      {0, 0, false, 1, 0, 0x01, 0},    {9, 0, false, 1, 1, 0x02, 0}, {15, 0, false, 1, 1, 0x80, 0},
      {16, 2, false, 1, 130, 0x01, 0}, {0, 0, true, 1, 63, 0x80, 0}, {9, 255, true, 1, 255 * 64 + 62, 0x40, 0},
  };
  for (const TPixelCase &c : cases) {
    std::vector<uint8_t> file(TPxBKMonoScreen::FileSize);
    TPxBKMonoScreen screen(file.data());
    screen.SetMirror(c.Mirror);
    screen.SetPixel(c.X, c.Y, c.Value);
    EXPECT_EQ(file[c.Offset], c.Byte) << c.X << ", " << c.Y << (c.Mirror ? " mirrored" : "");
    EXPECT_EQ(screen.GetPixel(c.X, c.Y), 1);
    const int32_t x = c.Mirror ? 511 - c.X : c.X, word = c.Y * 64 + (x / 16) * 2;
    EXPECT_EQ(((file[word] | (file[word + 1] << 8)) >> (x % 16)) & 1, 1);
  }
}

// Two frames: the value splits into frame A (first 16384 bytes) and frame B (the next), and the colour
// screen stores its palette number twice.
TEST(BkScreens, TwoFramesSplitTheValue) {
  std::vector<uint8_t> colour(TPxBK2Screen::FileSize);
  TPxBK2Screen screen(colour.data(), 12);
  screen.SetPixel(1, 0, 4 * 2 + 3);
  EXPECT_EQ(colour[0], 0x08);
  EXPECT_EQ(colour[BkScreenSize], 0x0C);
  EXPECT_EQ(screen.GetPixel(1, 0), 11);
  EXPECT_EQ(colour[2 * BkScreenSize], 12);
  EXPECT_EQ(colour[2 * BkScreenSize + 1], 12);
  std::vector<uint8_t> mono(TPxBKMono2Screen::FileSize);
  TPxBKMono2Screen monoScreen(mono.data());
  monoScreen.SetMirror(true);
  monoScreen.SetPixel(0, 1, 2);
  monoScreen.SetPixel(1, 1, 1);
  EXPECT_EQ(mono[64 + 63], 0x80);
  EXPECT_EQ(mono[BkScreenSize + 64 + 63], 0x40);
  EXPECT_EQ(monoScreen.GetPixel(0, 1), 2);
}

// ---- Panel, palette texts ----

TEST(BkPanel, PaletteComboItems) {
  EXPECT_EQ(BkPaletteItemText(1), "Black/Blue/Green/Red (0)");
  EXPECT_EQ(BkPaletteItemText(6), "Black/White/White/White (5)");
  EXPECT_EQ(BkPaletteItemText(10), "Black/Green/Magenta/Red (9)");
  EXPECT_EQ(BkPaletteItemText(11), "Black/Green/Magenta/Red (10)");
  for (const char *mode : {"256x256x2", "256x256x4 Gigascreen"}) {
    const TPxDestEngineClass &engine = *PxDestEngineRegistry().FindEngine(Platform, mode);
    auto options = engine.CreateOptions();
    TRecordingPanelBuilder builder;
    engine.DeclareUI(builder, *options);
    std::vector<std::string> items;
    for (const std::string &call : builder.Calls)
      if (call.rfind("AddPaletteIndexItem", 0) == 0)
        items.push_back(call);
    ASSERT_EQ(items.size(), 17u) << mode;
    EXPECT_EQ(items[0], "AddPaletteIndexItem(Auto, -)");
    // Item 10 is palette number 10, shown with its stored number 9.
    EXPECT_EQ(items[10], "AddPaletteIndexItem(Black/Green/Magenta/Red (9), 4)");
    EXPECT_EQ(options->PaletteIndex(), 0) << "Auto";
    EXPECT_EQ(options->GetPalette().GetCount(), 0) << "Auto shows no palette";
  }
}

// ---- Conversions ----

// The preview of a 256 x 256 picture: fine detail in many colours.
const TBitmap32 &Detail() {
  static const TBitmap32 picture = TestPattern(256, 256);
  return picture;
}

TEST(BkAuto, SerialAndParallelSearchesAgree) {
  for (bool gigascreen : {false, true}) {
    TPxImage image(Detail());
    image.CacheLinearAndLuminance();
    auto options = PxDestEngineRegistry().FindEngine(Platform, "256x256x2")->CreateOptions();
    TPxDestProgress progress;
    const int32_t serial = BkFindBestPalette(nullptr, image, *options, progress, gigascreen);
    // The palette a plain search would choose: every palette dithered to its end, the least error, the
    // lower number on ties.  Searches drop palettes early once they cannot win.
    int32_t expected = 0;
    double least = 0;
    auto palette = std::make_unique<TPxPalette256>();
    for (int32_t number = 1; number <= 16; ++number) {
      if (gigascreen)
        FillBkMixPalette(number, options->MaxFlickering(), *palette);
      else
        FillBkPalette(number, *palette);
      std::unique_ptr<TPxImage> copy = TPxImage::CreateCopy(image);
      copy->FitLuminanceToPalette(*palette);
      copy->DitherInPlace(nullptr, *options, palette.get(), false);
      if (expected == 0 || copy->SquaredError() < least) {
        expected = number;
        least = copy->SquaredError();
      }
    }
    ASSERT_EQ(serial, expected) << (gigascreen ? "two frames" : "one frame");
    for (int32_t workers : {1, 3, 16}) {
      SetProcessorCount(workers);
      TPxDestProgress parallelProgress;
      EXPECT_EQ(BkFindBestPaletteParallel(nullptr, image, *options, parallelProgress, gigascreen), serial)
          << workers << " workers" << (gigascreen ? ", two frames" : "");
      int32_t total, done;
      parallelProgress.GetProgress(total, done);
      EXPECT_EQ(done, 16);
    }
    SetProcessorCount(0);
  }
  // The whole conversion writes the same file on one processor and on three.
  std::vector<uint8_t> files[2];
  for (int32_t i = 0; i < 2; ++i) {
    SetProcessorCount(i == 0 ? 1 : 3);
    files[i] = StreamBytes(*Convert("256x256x4 Gigascreen", Detail()).Streams, "bks");
  }
  SetProcessorCount(0);
  EXPECT_EQ(files[0], files[1]);
}

// A flat black picture fits every palette without error: the first wins, and palette number 1 (stored 0)
// also writes the load file and the bare screen.  Chosen by hand it does so too; no other palette does.
TEST(BkAuto, FlatPictureTakesPaletteOneAndWritesBinAndPic) {
  const TBitmap32 black = FilledPicture(256, 256, 0xFF000000u | 0x000000);
  for (int32_t chosen : {0, 1, 2}) {
    TConversion c = Convert("256x256x2", black, [&](TPxDestEngineOptions &o) { o.SetPaletteIndex(chosen); });
    const int32_t stored = chosen == 0 ? 0 : chosen - 1;
    EXPECT_EQ(c.Options->PaletteIndex(), stored) << chosen;
    const std::vector<uint8_t> bks = StreamBytes(*c.Streams, "bks");
    ASSERT_EQ(bks.size(), 16385u);
    EXPECT_EQ(bks[BkScreenSize], stored);
    if (stored != 0) {
      EXPECT_EQ(StreamExtensions(*c.Streams), std::vector<std::string>{"bks"}) << chosen;
      continue;
    }
    ASSERT_EQ(StreamExtensions(*c.Streams), (std::vector<std::string>{"bks", "bin", "pic"})) << chosen;
    const std::vector<uint8_t> bin = StreamBytes(*c.Streams, "bin"), pic = StreamBytes(*c.Streams, "pic");
    ASSERT_EQ(bin.size(), 16388u);
    ASSERT_EQ(pic.size(), 16384u);
    EXPECT_EQ(std::vector<uint8_t>(bin.begin(), bin.begin() + 4), (std::vector<uint8_t>{0x40, 0x00, 0x40, 0x00}));
    EXPECT_TRUE(std::equal(pic.begin(), pic.end(), bin.begin() + 4));
    EXPECT_TRUE(std::equal(pic.begin(), pic.end(), bks.begin()));
  }
}

// "Black/white" and "Gray" with "Auto" take palette number 5 (black, magenta, cyan, white; stored 4).
TEST(BkModes, TwoColourModesWithAutoUsePaletteFive) {
  const struct {
    const char *Mode;
    TPxPaletteMode PaletteMode;
    size_t Size;
  } cases[] = {{"256x256x2", TPxPaletteMode::BlackWhite, 16385}, {"256x256x4 Gigascreen", TPxPaletteMode::Gray, 32770}};
  for (const auto &row : cases) {
    TConversion c = Convert(row.Mode, Detail(), [&](TPxDestEngineOptions &o) { o.SetPaletteMode(row.PaletteMode); });
    EXPECT_EQ(c.Options->PaletteIndex(), 4) << row.Mode;
    const std::vector<uint8_t> bks = StreamBytes(*c.Streams, "bks");
    ASSERT_EQ(bks.size(), row.Size);
    EXPECT_EQ(bks.back(), 4);
    EXPECT_EQ(StreamExtensions(*c.Streams), std::vector<std::string>{"bks"});
  }
  TConversion c =
      Convert("256x256x2", Detail(), [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::BlackWhite); });
  EXPECT_EQ(c.Preview->Palette().GetRGBQuad(1), 0xFF00FFu);
  EXPECT_EQ(c.Preview->Palette().GetRGBQuad(3), 0xFFFFFFu);
  // A mode the engine does not offer.
  for (const char *mode : {"256x256x2", "256x256x4 Gigascreen"})
    EXPECT_EQ(OSErrorCodeOf([&] {
                Convert(mode, Detail(), [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::Custom); });
              }),
              87u)
        << mode;
}

// A picture brighter than a grey-like palette's lightest colour is darkened by the difference, in percent
// of the picture's brightest luminance; a black picture (brightest 0) is left alone.
TEST(BkGrayLike, DarkeningFitsTheBrightestPixel) {
  EXPECT_EQ(BkGrayLikeLightnessFix(0, 1.0, 0.25), -75);
  EXPECT_EQ(BkGrayLikeLightnessFix(10, 0.5, 0.25), -40);
  EXPECT_EQ(BkGrayLikeLightnessFix(10, 0.2, 0.25), 10) << "darker than the palette";
  EXPECT_EQ(BkGrayLikeLightnessFix(-5, 0.0, 0.25), -5) << "black picture";
  for (uint32_t color : {0xFFFFFFu, 0x000000u}) {
    TConversion c = Convert("256x256x2", FilledPicture(256, 256, 0xFF000000u | color),
                            [](TPxDestEngineOptions &o) { o.SetPaletteIndex(7); });
    EXPECT_TRUE(c.Options->UseAsGrayPalette());
    EXPECT_EQ(c.Options->LightnessFix(), 0) << "applied once";
    EXPECT_EQ(StreamBytes(*c.Streams, "bks")[BkScreenSize], 6);
    // White reaches the lightest red, black stays black.
    EXPECT_EQ(c.Preview->GetPixel(100, 100), color ? 3 : 0);
  }
}

// ---- Files reopened through the registered readers ----

TEST(BkRoundTrip, EveryFileOpensWithThePreviewedPicture) {
  const TBitmap32 wide = TestPattern(512, 256);
  const struct {
    const char *Mode;
    std::function<void(TPxDestEngineOptions &)> Set;
    const char *Extension;
    const char *Reader;
    bool Indices;
  } cases[] = {
      {"256x256x2", {}, "bks", "TPxBK0010BKSSourceEngine", true},
      {"256x256x2", [](TPxDestEngineOptions &o) { o.SetPaletteIndex(1); }, "bks", "TPxBK0010BKSSourceEngine", true},
      {"256x256x2", [](TPxDestEngineOptions &o) { o.SetPaletteIndex(1); }, "bin", "TPxBK0010BINSourceEngine", true},
      {"256x256x2", [](TPxDestEngineOptions &o) { o.SetPaletteIndex(1); }, "pic", "TPxBK0010PICSourceEngine", true},
      {"256x256x2", [](TPxDestEngineOptions &o) { o.SetPaletteIndex(8); }, "bks", "TPxBK0010BKSSourceEngine", true},
      {"256x256x2",
       [](TPxDestEngineOptions &o) {
         o.SetPaletteMode(TPxPaletteMode::BlackWhite);
         o.SetPaletteIndex(16);
       },
       "bks", "TPxBK0010BKSSourceEngine", true},
      // Two frames: the preview holds the pair before the frames' order was chosen, the file the pair in
      // that order; both show the same mix, and the frames are compared value by value.
      {"256x256x4 Gigascreen", {}, "bks", "TPxBK0010BKSExSourceEngine", false},
      {"256x256x4 Gigascreen", [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::Gray); }, "bks",
       "TPxBK0010BKSExSourceEngine", false},
      {"512x256x1", {}, "bks", "TPxBK0010BKSBWSourceEngine", true},
      {"512x256x1", {}, "bin", "TPxBK0010BINBWSourceEngine", true},
      // The three-level preview against the reader's four pair mixes: the colours are the test.
      {"512x256x2 Gigascreen", {}, "bks", "TPxBK0010BKSBWExSourceEngine", false},
  };
  for (const auto &row : cases) {
    const bool mono = std::string(row.Mode).rfind("512", 0) == 0;
    TConversion c = Convert(row.Mode, mono ? wide : Detail(), row.Set);
    const std::string what = std::string(row.Mode) + " ." + row.Extension;
    std::unique_ptr<TPxBitmap> read =
        ReopenWith(std::string("picture.") + row.Extension, StreamBytes(*c.Streams, row.Extension), row.Reader,
                   c.Options->PaletteType());
    ASSERT_TRUE(read) << what;
    EXPECT_EQ(CompareReopened(*c.Preview, *read, {.StoredValues = true, .Values = row.Indices}), "") << what;
  }
}

// ---- A test picture by the developer tool's steps ----

TEST(BkTestPictures, FileSizesOfEveryMode) {
  const struct {
    const char *Mode;
    std::vector<std::string> Options;
    std::map<std::string, uintmax_t> Files;
  } cases[] = {
      {"256x256x2", {"PaletteIndex=2"}, {{"bks", 16385}}},
      {"256x256x2", {"PaletteIndex=1"}, {{"bin", 16388}, {"bks", 16385}, {"pic", 16384}}},
      {"256x256x2", {"PaletteMode=0", "PaletteIndex=3"}, {{"bks", 16385}}},
      {"256x256x4 Gigascreen", {}, {{"bks", 32770}}},
      {"256x256x4 Gigascreen", {"PaletteMode=1"}, {{"bks", 32770}}},
      {"512x256x1", {}, {{"bin", 16388}, {"bks", 16384}}},
      {"512x256x2 Gigascreen", {}, {{"bks", 32768}}},
  };
  for (const auto &row : cases)
    EXPECT_EQ(CheckNativeFiles(ConvertTestPicture(Platform, row.Mode, row.Options, "fruits.jpg"), row.Files), "")
        << row.Mode;
}

} // namespace
