// The Okean-240 palette sets, ".oks" screens, the automatic palette search on one and several processors,
// the four engines with every file they write reopened, the driver's palette number and the developer
// tool.
#include "PxSavePlatformOkean240.h"
#include "ExpectRaises.h"

#include "PxBitmaps.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxObservers.h"
#include "PxPalette.h"
#include "PxPicture.h"
#include "PxPlatformOkean240.h"
#include "PxProgress.h"
#include "PxSource.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "TempFolder.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

namespace {

const TPxDestEngineClass &OkeanMode(std::string_view AMode) {
  return RegisteredMode("Okean-240", AMode);
}

std::vector<uint32_t> SetColors(int32_t ASet) {
  TPxPalette256 palette;
  FillOkeanPalette(ASet, palette);
  return PaletteQuads(palette);
}

// Runs the engine's conversion of APicture with its default options changed by AEdit on AProcessors.
TConversion ConvertOn(int32_t AProcessors, std::string_view AMode, const TBitmap32 &APicture,
                      const std::function<void(TPxDestEngineOptions &)> &AEdit = {}) {
  SetProcessorCount(AProcessors);
  TConversion c = ConvertWithMode(OkeanMode(AMode), APicture, AEdit);
  SetProcessorCount(0);
  return c;
}

} // namespace

TEST(OkeanPalettes, SetsAndMixes) {
  const std::vector<std::vector<uint32_t>> sets = {
      {},
      {0x000000, 0xFF0000, 0x00FF00, 0x0000FF},
      {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF},
      {0xFF0000, 0x00FF00, 0x00FFFF, 0xFFFF00},
      {0x000000, 0xFF0000, 0xFF00FF, 0xFFFFFF},
      {0x000000, 0xFF0000, 0xFFFF00, 0x0000FF},
      {0x000000, 0x0000FF, 0x00FF00, 0xFFFF00},
      {0x00FF00, 0xFFFFFF, 0xFFFF00, 0x0000FF},
  };
  for (int32_t set = 0; set <= OkeanSetCount; ++set)
    EXPECT_EQ(SetColors(set), sets[set]) << set;
  EXPECT_THROW(SetColors(8), Exception);

  // Entry 4a + b mixes a of the first frame and b of the second in linear light; mirrored mixes and those
  // beyond the luminance limit are excluded.
  TPxPalette256 mix;
  BuildOkeanMixPalette(4, 100, mix);
  ASSERT_EQ(mix.GetCount(), 16);
  EXPECT_EQ(mix.GetRGBQuad(0 * 4 + 3), mix.GetRGBQuad(3 * 4 + 0));
  EXPECT_EQ(mix.GetRGBQuad(0 * 4 + 3), 0xBCBCBCu);
  EXPECT_FALSE(mix.GetPColor(0 * 4 + 3)->Excluded);
  EXPECT_TRUE(mix.GetPColor(3 * 4 + 0)->Excluded);
  BuildOkeanMixPalette(4, 50, mix);
  EXPECT_TRUE(mix.GetPColor(0 * 4 + 3)->Excluded);  // black and white differ by the whole scale
  EXPECT_FALSE(mix.GetPColor(0 * 4 + 1)->Excluded); // black and red by its luminance, 0.21
  BuildOkeanMixPalette(0, 100, mix);
  EXPECT_EQ(mix.GetCount(), 0);
}

// Pixel x of line 5 with the value given, plain and mirrored: the bytes it sets (the colour files also
// hold their palette number in the last byte).
TEST(OkeanScreens, AddressesOfTheFourScreens) {
  enum TKind { Color, Giga, Mono, Mono2 };
  struct Row {
    TKind Kind;
    int32_t X;
    bool Mirror;
    int32_t Value;
    std::vector<std::pair<int32_t, uint8_t>> Bytes;
  } rows[] = {
      {Color, 0, false, 3, {{5, 0x01}, {256 + 5, 0x01}}},
      {Color, 7, false, 1, {{5, 0x80}}},
      {Color, 8, false, 3, {{512 + 5, 0x01}, {768 + 5, 0x01}}},
      {Color, 255, false, 2, {{31 * 512 + 256 + 5, 0x80}}},
      {Color, 0, true, 3, {{31 * 512 + 5, 0x80}, {31 * 512 + 256 + 5, 0x80}}},
      {Color, 255, true, 1, {{5, 0x01}}},
      // The mix 4a + b: a in the first screen, b in the second.
      {Giga, 8, false, 9, {{768 + 5, 0x01}, {16384 + 512 + 5, 0x01}}},
      {Giga, 7, false, 15, {{5, 0x80}, {256 + 5, 0x80}, {16384 + 5, 0x80}, {16384 + 256 + 5, 0x80}}},
      {Giga, 255, true, 4, {{5, 0x01}}},
      {Mono, 0, false, 1, {{5, 0x01}}},
      {Mono, 7, false, 1, {{5, 0x80}}},
      {Mono, 8, false, 1, {{256 + 5, 0x01}}},
      {Mono, 511, false, 1, {{63 * 256 + 5, 0x80}}},
      {Mono, 0, true, 1, {{63 * 256 + 5, 0x80}}},
      // Bit 0 to the first screen, bit 1 to the second.
      {Mono2, 8, false, 1, {{256 + 5, 0x01}}},
      {Mono2, 8, false, 2, {{16384 + 256 + 5, 0x01}}},
      {Mono2, 511, true, 3, {{5, 0x01}, {16384 + 5, 0x01}}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << r.Kind << ", x " << r.X << (r.Mirror ? " mirrored" : ""));
    std::unique_ptr<TPxData> screen;
    std::vector<uint8_t> bytes;
    switch (r.Kind) {
    case Color:
      bytes.assign(TPxOkean1Screen::GetFileSize(), 0);
      screen = std::make_unique<TPxOkean1Screen>(bytes.data(), 6);
      break;
    case Giga:
      bytes.assign(TPxOkean2Screen::GetFileSize(), 0);
      screen = std::make_unique<TPxOkean2Screen>(bytes.data(), 6);
      break;
    case Mono:
      bytes.assign(TPxOkeanMonoScreen::GetFileSize(), 0);
      screen = std::make_unique<TPxOkeanMonoScreen>(bytes.data());
      break;
    case Mono2:
      bytes.assign(TPxOkeanMono2Screen::GetFileSize(), 0);
      screen = std::make_unique<TPxOkeanMono2Screen>(bytes.data());
      break;
    }
    std::vector<uint8_t> expected(bytes.size(), 0);
    if (r.Kind == Color || r.Kind == Giga)
      expected.back() = 6;
    ASSERT_EQ(bytes, expected);
    screen->SetMirror(r.Mirror);
    screen->SetPixel(r.X, 5, r.Value);
    for (auto [at, byte] : r.Bytes)
      expected[at] = byte;
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(screen->GetPixel(r.X, 5), r.Value);
    screen->SetPixel(r.X, 5, 0);
    EXPECT_EQ(screen->GetPixel(r.X, 5), 0);
  }
  EXPECT_EQ(TPxOkean1Screen::GetFileSize(), 16385);
  EXPECT_EQ(TPxOkean2Screen::GetFileSize(), 32769);
  EXPECT_EQ(TPxOkeanMonoScreen::GetFileSize(), 16384);
  EXPECT_EQ(TPxOkeanMono2Screen::GetFileSize(), 32768);
}

TEST(OkeanEngines, OptionsAndPanels) {
  struct Row {
    const char *Mode;
    int32_t Width;
    uint8_t Aspect;
    int32_t Diffusion;
    std::vector<std::string> Panel;
  } rows[] = {
      {"256x256x2",
       256,
       13,
       90,
       {"AddPositionControls(0x0)", "AddCustomControl(TPxOkeanPaletteCombo)",
        "AddCustomControlValues(PaletteIndex, 0, 7)", "AddPaletteModeControls(0x4001)", "AddResultPalette(4, 1, 1)",
        "AddPaletteIndexLabel()", "AddDitheringControls(0, 0)"}},
      {"256x256x4 Gigascreen",
       256,
       13,
       90,
       {"AddPositionControls(0x0)", "AddCustomControl(TPxOkeanPaletteCombo)",
        "AddCustomControlValues(PaletteIndex, 0, 7)", "AddPaletteModeControls(0x4002)", "AddResultPalette(4, 4, 1)",
        "AddPaletteIndexLabel()", "AddMaxFlickeringControls()", "AddDitheringControls(0, 0)"}},
      {"512x256x1", 512, 7, 100, {"AddPositionControls(0x0)", "AddDitheringControls(0, 0)"}},
      {"512x256x2 Gigascreen", 512, 7, 100, {"AddPositionControls(0x0)", "AddDitheringControls(0, 0)"}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Mode);
    auto options = OkeanMode(r.Mode).CreateOptions();
    EXPECT_EQ(options->GetWidth(), r.Width);
    EXPECT_EQ(options->GetHeight(), 256);
    options->SetWidth(100);
    EXPECT_EQ(options->GetWidth(), r.Width);
    EXPECT_EQ(options->PixelAspect(), r.Aspect);
    EXPECT_EQ(options->ErrorDiffusion(), r.Diffusion);
    TRecordingPanelBuilder builder;
    OkeanMode(r.Mode).DeclareUI(builder, *options);
    EXPECT_EQ(builder.Calls, r.Panel);
  }
  // The colour modes: "Сolor", "Auto", no second number; a chosen set fills the working palette, the
  // two-frame mode with its mixes within the flickering limit.
  for (const char *mode : {"256x256x2", "256x256x4 Gigascreen"}) {
    auto options = OkeanMode(mode).CreateOptions();
    EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color);
    EXPECT_EQ(options->PaletteIndex(), 0);
    EXPECT_EQ(options->SecondPaletteIndex(), -1);
    EXPECT_EQ(options->GetPalette().GetCount(), 0);
    {
      TPxOptionsUpdate update(*options);
      options->SetPaletteIndex(6);
      options->SetMaxFlickering(40);
    }
    TPxPalette256 expected;
    if (std::string_view(mode) == "256x256x2")
      FillOkeanPalette(6, expected);
    else
      BuildOkeanMixPalette(6, 40, expected);
    EXPECT_EQ(PaletteQuads(options->GetPalette()), PaletteQuads(expected)) << mode;
    EXPECT_EQ(dynamic_cast<TPxOkeanEngineOptions &>(*options).Gigascreen(), expected.GetCount() == 16);
  }
}

// Each mode writes one ".oks" of its size; the colour files end with the hardware number of the set used,
// which the options' PaletteIndex reports.  A chosen set runs no search.
TEST(OkeanEngines, FileSizesAndPaletteNumbers) {
  struct Row {
    const char *Mode;
    TPxPaletteMode PaletteMode;
    int32_t Index;
    size_t Size;
    int32_t LastByte; // -1: none
  } rows[] = {
      {"256x256x2", TPxPaletteMode::Color, 5, 16385, 4},
      {"256x256x2", TPxPaletteMode::BlackWhite, 0, 16385, 3},
      {"256x256x2", TPxPaletteMode::BlackWhite, 7, 16385, 6},
      {"256x256x4 Gigascreen", TPxPaletteMode::Color, 1, 32769, 0},
      {"256x256x4 Gigascreen", TPxPaletteMode::Gray, 0, 32769, 3},
      {"512x256x1", TPxPaletteMode::Color, 0, 16384, -1},
      {"512x256x2 Gigascreen", TPxPaletteMode::Color, 0, 32768, -1},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.Mode << " " << PxPaletteModeName(r.PaletteMode) << " " << r.Index);
    const int32_t width = std::string_view(r.Mode).substr(0, 3) == "512" ? 512 : 256;
    auto options = OkeanMode(r.Mode).CreateOptions();
    {
      TPxOptionsUpdate update(*options);
      options->SetPaletteMode(r.PaletteMode);
      options->SetPaletteIndex(r.Index);
    }
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    auto preview =
        OkeanMode(r.Mode).Convert(nullptr, TestPattern(width, 256), nullptr, nullptr, *options, progress, streams);
    ASSERT_TRUE(preview && streams);
    ASSERT_EQ(streams->Count(), 1);
    EXPECT_EQ(streams->GetStream(0).Extension(), "oks");
    const std::vector<uint8_t> file = StreamBytes(streams->GetStream(0));
    ASSERT_EQ(file.size(), r.Size);
    if (r.LastByte >= 0) {
      EXPECT_EQ(file.back(), r.LastByte);
      EXPECT_EQ(options->PaletteIndex(), r.LastByte);
      EXPECT_EQ(options->SecondPaletteIndex(), -1);
    }
    int32_t total = 0, done = 0;
    progress.GetProgress(total, done);
    EXPECT_EQ(total, 0) << "no search";
  }
  // "Black/white" with "Auto" takes set 4 and uses its black and white.
  TConversion bw = ConvertWithMode(OkeanMode("256x256x2"), TestPattern(256, 256), [](TPxDestEngineOptions &AOptions) {
    AOptions.SetPaletteMode(TPxPaletteMode::BlackWhite);
  });
  std::set<int32_t> used;
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x)
      used.insert(bw.Preview->GetPixel(x, y));
  EXPECT_EQ(used, (std::set<int32_t>{0, 3}));
  // Palette modes the panels do not offer.
  for (auto [mode, palette] :
       {std::pair{"256x256x2", TPxPaletteMode::Gray}, std::pair{"256x256x4 Gigascreen", TPxPaletteMode::BlackWhite}})
    ExpectOSError(
        [mode = mode, palette = palette] {
          ConvertWithMode(OkeanMode(mode), TestPattern(256, 256),
                          [&](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(palette); });
        },
        87u, nullptr, mode);
}

// "Auto" keeps the set of least squared error, the lower set on equal errors, also when the equal sets lie
// in different jobs: one, two and seven processors give the same file.
TEST(OkeanSearch, AutoOnOneTwoAndSevenProcessors) {
  struct Row {
    const char *Mode;
    uint32_t Color;
    int32_t Set; // 0: the pattern, checked against the errors of every set
  } rows[] = {
      {"256x256x2", 0xFF000000, 1},            // every set with black fits exactly
      {"256x256x2", 0xFFFFFFFF, 2},            // sets 2, 4 and 7 hold white
      {"256x256x2", 0xFFFFFF00, 3},            // sets 3, 5, 6 and 7 hold yellow
      {"256x256x2", 0xFFFF00FF, 4},            // only set 4 holds magenta
      {"256x256x4 Gigascreen", 0xFF000000, 1}, //
      {"256x256x4 Gigascreen", 0xFFFFFFFF, 2}, //
      {"256x256x2", 0, 0},
      {"256x256x4 Gigascreen", 0, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.Mode << " " << std::hex << r.Color);
    const TBitmap32 picture = r.Set ? FilledPicture(256, 256, r.Color) : TestPattern(256, 256);
    int32_t expected = r.Set;
    if (expected == 0) {
      // The least error of the sets, each tried alone.
      auto options = OkeanMode(r.Mode).CreateOptions();
      TPxImage image(picture);
      image.CacheLinearAndLuminance();
      TPxPalette256 work;
      double least = 0;
      for (int32_t set = 1; set <= OkeanSetCount; ++set) {
        double error = 0;
        if (std::string_view(r.Mode) == "256x256x2")
          FindBestOkeanPalette(nullptr, image, set, set, nullptr, *options, work, error);
        else
          FindBestOkeanMixPalette(nullptr, image, set, set, nullptr, *options, work, error);
        if (expected == 0 || error < least) {
          least = error;
          expected = set;
        }
      }
    }
    std::vector<uint8_t> first;
    for (int32_t processors : {1, 2, 7}) {
      TConversion c = ConvertOn(processors, r.Mode, picture);
      const std::vector<uint8_t> file = StreamBytes(c.Streams->GetStream(0));
      EXPECT_EQ(file.back(), expected - 1) << processors << " processors";
      EXPECT_EQ(c.Options->PaletteIndex(), expected - 1);
      if (first.empty())
        first = file;
      else
        EXPECT_TRUE(file == first) << processors << " processors";
    }
  }
  // An empty range finds nothing.
  auto options = OkeanMode("256x256x2").CreateOptions();
  TPxImage image(FilledPicture(256, 256, 0xFF000000));
  TPxPalette256 work;
  double error = 1;
  EXPECT_EQ(FindBestOkeanPalette(nullptr, image, 3, 2, nullptr, *options, work, error), -1);
  EXPECT_EQ(error, 0);
}

TEST(OkeanSearch, ProgressCountsTheSevenSets) {
  for (int32_t processors : {1, 3}) {
    SetProcessorCount(processors);
    auto options = OkeanMode("256x256x2").CreateOptions();
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    OkeanMode("256x256x2").Convert(nullptr, TestPattern(256, 256), nullptr, nullptr, *options, progress, streams);
    SetProcessorCount(0);
    int32_t total = 0, done = 0;
    progress.GetProgress(total, done);
    EXPECT_EQ(total, 7);
    EXPECT_EQ(done, 7);
  }
}

// Every file reopens in our readers with the preview's indices and palette; the monochrome files with its
// colours; the two-frame monochrome file holds the second preview frame first.
TEST(OkeanEngines, WrittenFilesReopen) {
  struct Row {
    const char *Mode;
    TPxPaletteMode PaletteMode;
    int32_t Index;
    const char *Reader;
  } rows[] = {
      {"256x256x2", TPxPaletteMode::Color, 0, "TPxOkean240SourceEngine"},
      {"256x256x2", TPxPaletteMode::Color, 3, "TPxOkean240SourceEngine"},
      {"256x256x2", TPxPaletteMode::BlackWhite, 0, "TPxOkean240SourceEngine"},
      {"256x256x4 Gigascreen", TPxPaletteMode::Color, 0, "TPxOkean240ExSourceEngine"},
      {"256x256x4 Gigascreen", TPxPaletteMode::Gray, 7, "TPxOkean240ExSourceEngine"},
      {"512x256x1", TPxPaletteMode::Color, 0, "TPxOkean240BWSourceEngine"},
      {"512x256x2 Gigascreen", TPxPaletteMode::Color, 0, "TPxOkean240BWExSourceEngine"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.Mode << " " << PxPaletteModeName(r.PaletteMode) << " " << r.Index);
    const int32_t width = std::string_view(r.Mode).substr(0, 3) == "512" ? 512 : 256;
    TConversion c = ConvertWithMode(OkeanMode(r.Mode), TestPattern(width, 256), [&](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteMode(r.PaletteMode);
      AOptions.SetPaletteIndex(r.Index);
    });
    std::string reader;
    std::unique_ptr<TPxBitmap> read =
        ReopenFirst("picture.oks", StreamBytes(c.Streams->GetStream(0)), ptRGB888, &reader);
    ASSERT_TRUE(read);
    EXPECT_EQ(reader, r.Reader);
    const int32_t frames = c.Preview->Frames() ? c.Preview->Frames()->Count() : 0;
    ASSERT_EQ(read->Frames() ? read->Frames()->Count() : 0, frames);
    if (width == 256) {
      // A two-frame pixel may be stored with its frames swapped (the flicker map chooses which frame shows
      // the brighter half): the mix entry read back is then the mirrored one, of the same colour.
      EXPECT_EQ(frames ? CompareColors(*c.Preview, *read) : CompareIndices(*c.Preview, *read), "");
      EXPECT_EQ(PaletteQuads(read->Palette()), PaletteQuads(c.Preview->Palette()));
      for (int32_t f = 0; f < frames; ++f) {
        EXPECT_EQ(CompareIndices(c.Preview->Frames()->GetBitmap(f), read->Frames()->GetBitmap(f)), "") << f;
        EXPECT_EQ(PaletteQuads(read->Frames()->GetBitmap(f).Palette()),
                  PaletteQuads(c.Preview->Frames()->GetBitmap(f).Palette()));
      }
    } else {
      EXPECT_EQ(CompareColors(*c.Preview, *read), "");
      for (int32_t f = 0; f < frames; ++f)
        EXPECT_EQ(CompareColors(c.Preview->Frames()->GetBitmap(1 - f), read->Frames()->GetBitmap(f)), "") << f;
    }
  }
}

namespace {

// Records the palette numbers the driver reports.
class TPaletteNumbers : public IPxDestClient {
public:
  void DestSourceChanged(int32_t, const TBitmap32 *, bool) override {}
  void DestResultChanged(TPxSize64, int32_t, const TBitmap32 *, TPxBitmapList *, bool) override {}
  void DestPaletteChanged(TPxPalette256 *, int32_t AIndex1, int32_t AIndex2) override {
    Numbers.emplace_back(AIndex1, AIndex2);
  }
  std::vector<std::pair<int32_t, int32_t>> Numbers;
};

void RunToEnd(TPxDest &ADest) {
  for (int i = 0; i < 20000 && (ADest.ResizeTimerEnabled() || ADest.WorkTimerEnabled()); ++i) {
    if (ADest.ResizeTimerEnabled())
      ADest.ResizeTick();
    if (ADest.WorkTimerEnabled())
      ADest.WorkTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(ADest.ResizeTimerEnabled() || ADest.WorkTimerEnabled()) << "the driver did not come to rest";
}

} // namespace

// The search writes its set into the conversion's copy of the options only: the panel's options stay on
// "Auto", so the next run searches again, and the label learns the number from the driver.
TEST(OkeanEngines, TwoAutoRunsLeaveTheOptionsOnAuto) {
  TPxPicture picture;
  picture.SetSize(256, 256, 24);
  for (int32_t y = 0; y < 256; ++y)
    std::fill(picture.ScanLine(y), picture.ScanLine(y) + 3 * 256, 0xFF); // white: set 2
  TPxSource source;
  source.LoadFromPicture("white", picture);
  TPxDest dest;
  TPaletteNumbers client;
  dest.AddClient(&client);
  dest.SetSource(&source);
  dest.SetEngine(OkeanMode("256x256x2"));
  RunToEnd(dest);
  ASSERT_NE(dest.Result(), nullptr);
  EXPECT_EQ(dest.Options()->PaletteIndex(), 0);
  dest.Restart(false);
  RunToEnd(dest);
  EXPECT_EQ(dest.Options()->PaletteIndex(), 0);
  ASSERT_GE(client.Numbers.size(), 2u);
  for (auto [first, second] : client.Numbers) {
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, -1);
  }
}

TEST(OkeanTool, ColourFileAndItsPaletteNumber) {
  const TPictureRun run =
      ConvertTestPicture("Okean-240", "256x256x4 Gigascreen", {"PaletteIndex=6"}, TestPictureNames().front());
  ASSERT_EQ(CheckNativeFiles(run, {{"oks", 32769}}), "");
  const std::vector<uint8_t> &bytes = run.Files.at("oks");
  EXPECT_EQ(bytes.back(), 5);
}
