// The conversion driver with fake engines whose conversions wait at a gate, so each test decides what
// happens while a run is in progress.  The ticks are called by hand, as the program's timers would.
#include "PxDest.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPicture.h"
#include "PxProgress.h"
#include "PxSource.h"
#include "TBitmap32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the fake engine's runs share with the test.
struct TGate {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Open = true;
  std::atomic<int> Started{0};
  std::atomic<int> Cancelled{0};
  std::atomic<bool> Throw{false};

  void Set(bool AOpen) {
    {
      std::lock_guard<std::mutex> lock(Lock);
      Open = AOpen;
    }
    Changed.notify_all();
  }
  // Waits until the gate opens; EAbort when the run is cancelled meanwhile.
  void Pass(TPxCancel ACancel) {
    std::unique_lock<std::mutex> lock(Lock);
    while (!Open) {
      if (ACancel->load(std::memory_order_relaxed)) {
        ++Cancelled;
        throw EAbort();
      }
      Changed.wait_for(lock, std::chrono::milliseconds(1));
    }
  }
};

// Reports (10, 5), waits at the gate, then makes a 24-bit preview whose pixel (0, 0) is the source's
// pixel (0, 0) and whose result palette number is the request's lightness fix (the test's marker).
class TGateEngine final : public TPxDestEngineClass {
public:
  TGateEngine(TGate &AGate, bool AFixedSize = false, int32_t APixelScale = 1)
      : FGate(AGate), FFixedSize(AFixedSize), FPixelScale(APixelScale) {}
  std::string_view PlatformName() const override { return "Test"; }
  std::string_view ModeName() const override { return "Gate"; }
  int32_t PixelScale() const override { return FPixelScale; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    if (FFixedSize)
      return PxCreateOptions<TFixedOptions>();
    return PxCreateOptions<TPxDestEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &, TPxDestEngineOptions &) const override {}
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &) const override {
    ++FGate.Started;
    AProgress.SetProgress(10, 5);
    FGate.Pass(ACancel);
    if (FGate.Throw)
      throw Exception("conversion failed");
    auto preview = std::make_unique<TPxBitmap24>(ASource.Width(), ASource.Height());
    preview->SetPixel(0, 0, static_cast<int32_t>(ASource.Pixel(0, 0) & 0xFFFFFF));
    AOptions.SetPaletteIndex(AOptions.LightnessFix());
    AOptions.SetSecondPaletteIndex(-1);
    AOptions.GetPalette().AddRGB(1, 2, 3);
    return preview;
  }

private:
  class TFixedOptions : public TPxDestFixedSizeEngineOptions {
  public:
    using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
    TPxSize64 GetNativeSize() const override { return PxMakeSize(32, 24); }
  };
  TGate &FGate;
  bool FFixedSize;
  int32_t FPixelScale;
};

// Records the notifications.
class TClient : public IPxDestClient, public IPxDestProgressClient {
public:
  void DestSourceChanged(int32_t, const TBitmap32 *ABitmap, bool) override { LastSource = ABitmap; }
  void DestResultChanged(TPxSize64 AAspect, int32_t AScale, const TBitmap32 *AResult, TPxBitmapList *, bool) override {
    LastAspect = AAspect;
    LastScale = AScale;
    if (AResult)
      ++Results;
  }
  void DestPaletteChanged(TPxPalette256 *APalette, int32_t AIndex1, int32_t AIndex2) override {
    Palettes.push_back(AIndex1);
    PaletteCount = APalette->GetCount();
    SecondIndex = AIndex2;
  }
  void DestResultFailed(const std::string &AMessage) override { Failures.push_back(AMessage); }
  void DestProgressChanged(int32_t ATotal, int32_t ADone) override { Progress.emplace_back(ATotal, ADone); }

  const TBitmap32 *LastSource = nullptr;
  TPxSize64 LastAspect = 0;
  int32_t LastScale = 0;
  int Results = 0;
  std::vector<int32_t> Palettes;
  int32_t PaletteCount = 0;
  int32_t SecondIndex = 0;
  std::vector<std::pair<int32_t, int32_t>> Progress;
  std::vector<std::string> Failures;
};

// A 40 x 30 picture, grey with a red top-left pixel.
TPxPicture TestPicture(int32_t AWidth = 40, int32_t AHeight = 30) {
  TPxPicture picture;
  picture.SetSize(AWidth, AHeight, 24);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x) {
      uint8_t *p = picture.ScanLine(y) + 3 * x;
      p[0] = p[1] = p[2] = 128;
    }
  return picture;
}

// Ticks as the timers would until both are off.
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

// Ticks until a conversion has started (the work thread is waiting at the closed gate).
void RunUntilConverting(TPxDest &ADest, TGate &AGate, int AStarted) {
  for (int i = 0; i < 20000 && AGate.Started < AStarted; ++i) {
    if (ADest.ResizeTimerEnabled())
      ADest.ResizeTick();
    if (ADest.WorkTimerEnabled())
      ADest.WorkTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(AGate.Started, AStarted);
}

// A request as the settings panel makes it: the options changed inside an update, then a restart.
void Request(TPxDest &ADest, int32_t AMarker) {
  {
    TPxOptionsUpdate update(*ADest.Options());
    ADest.Options()->SetLightnessFix(AMarker);
  }
  ADest.Restart(false);
}

struct DriverFixture : ::testing::Test {
  TGate Gate;
  TGateEngine Engine{Gate};
  TPxSource Source;
  TClient Client;
  TPxDest Dest;

  void SetUp() override {
    Dest.AddClient(&Client);
    Source.LoadFromPicture("test", TestPicture());
    Dest.SetSource(&Source);
    Dest.SetEngine(Engine);
  }
};

} // namespace

TEST_F(DriverFixture, ConvertsTheRegionAtTheOptionsSize) {
  RunToEnd(Dest);
  ASSERT_NE(Dest.Result(), nullptr);
  EXPECT_EQ(Dest.Options()->GetWidth(), 40); // the region's size, set with the engine
  EXPECT_EQ(Dest.Result()->Width(), 40);
  EXPECT_EQ(Dest.Result()->Height(), 30);
  EXPECT_EQ(Client.Results, 1);
  EXPECT_EQ(Client.PaletteCount, 1);
  EXPECT_EQ(Client.SecondIndex, -1);
  EXPECT_EQ(Dest.ResultPalette().GetCount(), 1);
  // Square pixels: no display copy, and the views get the resized picture itself.
  EXPECT_EQ(Dest.ResizedDisplay(), nullptr);
  EXPECT_EQ(Client.LastSource, Dest.Resized());
  EXPECT_EQ(Client.LastAspect, PxMakeSize(1, 1));
  EXPECT_EQ(Dest.Resized(), Source.RegionBitmap()) << "at its own size the region is converted as it is";
}

// The work thread reads the driver's resized picture, not a copy of its own: a new border colour while
// it runs fills a new picture, never the one being read.
TEST_F(DriverFixture, ABorderColourDuringARunFillsANewPicture) {
  {
    TPxOptionsUpdate update(*Dest.Options());
    Dest.Options()->SetHeight(40);
    Dest.Options()->SetPositionMode(TPxPositionMode::FitSourceInResult);
  }
  Dest.DropResized();
  Gate.Set(false);
  Dest.Restart(false);
  RunUntilConverting(Dest, Gate, 1);
  const TBitmap32 *read = Dest.Resized();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Pixel(0, 0), 0xFF000000u);
  Dest.SetBorderColor(0x123456);
  Dest.Options()->SetBorderColor(0x123456);
  EXPECT_NE(Dest.Resized(), read);
  EXPECT_EQ(read->Pixel(0, 0), 0xFF000000u) << "the picture being converted is left as it is";
  EXPECT_EQ(Dest.Resized()->Pixel(0, 0), 0xFF123456u);
  EXPECT_EQ(Client.LastSource, Dest.Resized());
  Gate.Set(true);
  RunToEnd(Dest);
  // With no run holding it, the picture is filled in place.
  read = Dest.Resized();
  Dest.SetBorderColor(0x654321);
  Dest.Options()->SetBorderColor(0x654321);
  EXPECT_EQ(Dest.Resized(), read);
  EXPECT_EQ(read->Pixel(0, 0), 0xFF654321u);
}

TEST_F(DriverFixture, QuickSecondChangeCancelsTheFirstRun) {
  Gate.Set(false);
  RunUntilConverting(Dest, Gate, 1);
  Request(Dest, 11);
  Request(Dest, 22);
  // The first run sees its cancel byte at the gate; the second starts once the first has ended.
  RunUntilConverting(Dest, Gate, 2);
  Gate.Set(true);
  RunToEnd(Dest);
  EXPECT_EQ(Gate.Started, 2);
  EXPECT_EQ(Gate.Cancelled, 1);
  EXPECT_EQ(Client.Palettes, std::vector<int32_t>{22});
  EXPECT_EQ(Client.Results, 1);
  EXPECT_TRUE(Client.Failures.empty()) << "a cancelled run is no failure";
}

TEST_F(DriverFixture, ChangedBorderColourDropsTheRunAndRunsAgain) {
  Gate.Set(false);
  RunUntilConverting(Dest, Gate, 1);
  // The settings panel's colour button: the driver's colour, then the options' own (here without the
  // restart, so only the colour check can reject the run).
  Dest.SetBorderColor(0x00FF00);
  Dest.Options()->SetBorderColor(0x00FF00);
  Gate.Set(true);
  RunToEnd(Dest);
  EXPECT_EQ(Gate.Started, 2);
  EXPECT_EQ(Gate.Cancelled, 0) << "the first run finishes";
  EXPECT_EQ(Client.Palettes.size(), 1u) << "only the second result is taken";
  ASSERT_NE(Dest.Result(), nullptr);
}

TEST_F(DriverFixture, StaleResultsAreDiscarded) {
  // A run that finished before anyone looked, made for an older request.
  Gate.Set(false);
  RunUntilConverting(Dest, Gate, 1);
  Gate.Set(true);
  while (!Dest.WorkFinished())
    std::this_thread::yield();
  Request(Dest, 5);
  RunToEnd(Dest);
  EXPECT_EQ(Client.Palettes, std::vector<int32_t>{5});

  // A region change while resizing or converting: the new region's result only.
  Client.Palettes.clear();
  Gate.Set(false);
  Request(Dest, 6);
  RunUntilConverting(Dest, Gate, 3);
  Source.SetRegion(TRect{0, 0, 20, 30});
  Gate.Set(true);
  RunToEnd(Dest);
  EXPECT_EQ(Client.Palettes, std::vector<int32_t>{6});
  EXPECT_EQ(Dest.Resized()->Width(), 40) << "the options keep their size; the region is resized into it";
}

TEST_F(DriverFixture, ProgressReachesTheClients) {
  Gate.Set(false);
  RunUntilConverting(Dest, Gate, 1);
  Dest.WorkTick();
  ASSERT_FALSE(Client.Progress.empty());
  EXPECT_EQ(Client.Progress.back(), std::make_pair(10, 5));
  const size_t sent = Client.Progress.size();
  Dest.WorkTick();
  EXPECT_EQ(Client.Progress.size(), sent) << "an unchanged pair is not sent again";
  Gate.Set(true);
  RunToEnd(Dest);
}

TEST_F(DriverFixture, AFailedConversionHasNoResultAndReportsItsMessage) {
  Gate.Throw = true;
  RunToEnd(Dest);
  EXPECT_EQ(Gate.Started, 1);
  EXPECT_EQ(Dest.Result(), nullptr);
  EXPECT_EQ(Dest.Streams(), nullptr);
  EXPECT_EQ(Client.Results, 0);
  EXPECT_TRUE(Client.Palettes.empty());
  EXPECT_EQ(Client.Failures, std::vector<std::string>{"conversion failed"});
  EXPECT_EQ(Dest.ResultError(), "conversion failed");
  TClient late;
  Dest.AddClient(&late);
  EXPECT_EQ(late.Failures, std::vector<std::string>{"conversion failed"}) << "registration tells the failure too";
  Dest.RemoveClient(&late);
  // The next request ends the failure; it is not run again before.
  Gate.Throw = false;
  Request(Dest, 1);
  EXPECT_EQ(Dest.ResultError(), "");
  RunToEnd(Dest);
  EXPECT_NE(Dest.Result(), nullptr);
  EXPECT_EQ(Gate.Started, 2);
  EXPECT_EQ(Client.Failures.size(), 1u);
}

TEST_F(DriverFixture, FinishedResizeOfAnOldPositionModeIsMadeAgain) {
  // A square target for a 4:3 region: "Fit result in source" crops, "Stretched" fills.
  {
    TPxOptionsUpdate update(*Dest.Options());
    Dest.Options()->SetWidth(30);
    Dest.Options()->SetHeight(30);
  }
  Dest.Restart(false);
  RunToEnd(Dest);
  EXPECT_EQ(Dest.ResizedRect(), (TRect{-5, 0, 35, 30}));
  // The mode changes while a resize for the old mode is under way; the panel drops the resized pictures
  // it knows of and restarts, and the resize in flight finishes afterwards.
  Dest.DropResized();
  Dest.Restart(false);
  {
    TPxOptionsUpdate update(*Dest.Options());
    Dest.Options()->SetPositionMode(TPxPositionMode::Stretched);
  }
  Dest.DropResized();
  Dest.Restart(false);
  RunToEnd(Dest);
  EXPECT_EQ(Dest.LastPositionMode(), TPxPositionMode::Stretched);
  EXPECT_EQ(Dest.ResizedRect(), (TRect{0, 0, 30, 30}));
}

TEST(Driver, EngineSizesZoomAndAspect) {
  TGate gate;
  TGateEngine fixed(gate, true, 4);
  TPxSource source;
  source.LoadFromPicture("test", TestPicture());
  TClient client;
  TPxDest dest;
  dest.AddClient(&client);
  dest.SetSource(&source);
  dest.SetEngine(fixed);
  // A fixed-size mode keeps its native size.
  EXPECT_EQ(dest.Options()->GetWidth(), 32);
  EXPECT_EQ(dest.Options()->GetHeight(), 24);
  RunToEnd(dest);
  EXPECT_EQ(dest.Scale(), 4);
  dest.SetZoom(0);
  EXPECT_EQ(dest.Zoom(), 1);
  dest.SetZoom(2);
  EXPECT_EQ(dest.Scale(), 8);
  EXPECT_EQ(client.LastScale, 8);

  // Pixel aspect 2:1 (pair 1, 2): a display copy twice as wide, and the clients get it.
  {
    TPxOptionsUpdate update(*dest.Options());
    dest.Options()->SetPixelAspect(17);
  }
  dest.Restart(false);
  RunToEnd(dest);
  ASSERT_NE(dest.ResizedDisplay(), nullptr);
  EXPECT_EQ(dest.ResizedDisplay()->Width(), 64);
  EXPECT_EQ(dest.ResizedDisplay()->Height(), 24);
  EXPECT_EQ(client.LastSource, dest.ResizedDisplay());
  EXPECT_EQ(client.LastAspect, PxMakeSize(1, 2));
  dest.SetIgnorePixelAspect(true);
  EXPECT_EQ(client.LastSource, dest.Resized());
  EXPECT_EQ(client.LastAspect, PxMakeSize(1, 1));
}

TEST(Driver, PlacesTheRegionByPositionMode) {
  const struct {
    double w, h;
    int32_t width, height;
    TPxPositionMode mode;
    TRect rect;
  } cases[] = {
      {40, 30, 30, 30, TPxPositionMode::Stretched, {0, 0, 30, 30}},
      {40, 30, 30, 30, TPxPositionMode::FitSourceInResult, {0, 4, 30, 26}},
      {40, 30, 30, 30, TPxPositionMode::FitResultInSource, {-5, 0, 35, 30}},
      // Centred and larger: cropped equally, the odd pixel lost on the right and bottom.
      {45, 33, 40, 30, TPxPositionMode::Centred, {-2, -1, 43, 32}},
      {20, 10, 40, 30, TPxPositionMode::Centred, {10, 10, 30, 20}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(PxPlaceRegion(c.w, c.h, c.width, c.height, c.mode), c.rect) << int(c.mode) << " " << c.w;
}

// The resize makes no picture of its own exactly when it would be a plain copy of the region: the
// same size placed over all of it (nothing resampled, no border).
TEST(Driver, ResizeMakesNoCopyOfAPictureAtItsOwnSize) {
  TBitmap32 source(6, 4);
  source.Clear(0xFF102030u);
  const struct {
    int32_t width, height;
    TPxSize64 aspect;
    TPxPositionMode mode;
    bool keeps;
  } cases[] = {
      {6, 4, PxMakeSize(1, 1), TPxPositionMode::Stretched, true},
      {6, 4, PxMakeSize(1, 1), TPxPositionMode::Centred, true},
      {6, 4, PxMakeSize(1, 1), TPxPositionMode::FitSourceInResult, true},
      {6, 4, PxMakeSize(1, 1), TPxPositionMode::FitResultInSource, true},
      {6, 4, PxMakeSize(2, 1), TPxPositionMode::Stretched, true}, // stretched over the whole picture all the same
      {6, 4, PxMakeSize(2, 1), TPxPositionMode::FitSourceInResult, false},
      {6, 4, PxMakeSize(1, 2), TPxPositionMode::Centred, false},
      {5, 4, PxMakeSize(1, 1), TPxPositionMode::Stretched, false},
      {6, 5, PxMakeSize(1, 1), TPxPositionMode::Centred, false},
  };
  for (const auto &c : cases) {
    TPxDestResizeJob job;
    job.Source = &source;
    job.Width = c.width;
    job.Height = c.height;
    job.Aspect = c.aspect;
    job.PositionMode = c.mode;
    job.Run();
    EXPECT_EQ(job.Resized == nullptr, c.keeps) << c.width << "x" << c.height << " mode " << int(c.mode);
    if (c.keeps) {
      EXPECT_EQ(job.ResizedRect, (TRect{0, 0, 6, 4}));
    }
  }
}

TEST(Driver, FillsTheBorderOutsideThePlacedRectangle) {
  TBitmap32 bitmap(4, 3);
  bitmap.Clear(0x00123456);
  FillOutsideRect(bitmap, TRect{1, 1, 3, 2}, 0xABCDEF);
  EXPECT_EQ(bitmap.Pixel(0, 0), 0xFFABCDEFu);
  EXPECT_EQ(bitmap.Pixel(3, 1), 0xFFABCDEFu);
  EXPECT_EQ(bitmap.Pixel(1, 1), 0xFF123456u);
  TBitmap32 whole(2, 2);
  whole.Clear(0x00123456);
  FillOutsideRect(whole, TRect{0, 0, 2, 2}, 0xABCDEF);
  EXPECT_EQ(whole.Pixel(0, 0), 0x00123456u) << "nothing is drawn for a rectangle covering the picture";
}

TEST_F(DriverFixture, PastedResultIsConvertedAgainWithoutFixes) {
  Request(Dest, 33);
  RunToEnd(Dest);
  ASSERT_EQ(Client.Palettes.back(), 33);
  // Another size is ignored; the result's own size and twice the resized size are taken.
  const uint32_t generation = Dest.WorkGeneration();
  Dest.PasteResult(TBitmap32(7, 7));
  EXPECT_EQ(Dest.WorkGeneration(), generation);
  TBitmap32 same(40, 30);
  same.Clear(0xFF0000FF);
  Dest.PasteResult(same);
  EXPECT_EQ(Dest.Result(), nullptr) << "the old result is dropped at once";
  RunToEnd(Dest);
  EXPECT_EQ(Client.Palettes.back(), 0) << "the run's lightness fix was 0";
  EXPECT_EQ(static_cast<uint32_t>(Dest.Result()->Pixel(0, 0)), 0xFF0000FFu);
  EXPECT_EQ(Dest.Options()->LightnessFix(), 33) << "the panel's options are untouched";
  TBitmap32 twice(80, 60);
  twice.Clear(0xFFFFFFFF);
  twice.SetPixel(0, 0, 0xFF000000);
  Dest.PasteResult(twice);
  RunToEnd(Dest);
  // One black and three white pixels: the linear mean 0.75 is sRGB 225.
  EXPECT_EQ(static_cast<uint32_t>(Dest.Result()->Pixel(0, 0)), 0xFFE1E1E1u);
}

TEST_F(DriverFixture, NewClientsAndBorderColour) {
  RunToEnd(Dest);
  TClient late;
  Dest.AddClient(&late);
  EXPECT_EQ(late.Results, 1) << "registration sends the resized picture";
  // A new border colour fills outside the placed rectangle at once and tells the views.
  {
    TPxOptionsUpdate update(*Dest.Options());
    Dest.Options()->SetHeight(40);
    Dest.Options()->SetPositionMode(TPxPositionMode::FitSourceInResult);
  }
  Dest.DropResized();
  Dest.Restart(false);
  RunToEnd(Dest);
  ASSERT_EQ(Dest.ResizedRect(), (TRect{0, 5, 40, 35}));
  late.LastSource = nullptr;
  Dest.SetBorderColor(0x123456);
  EXPECT_EQ(late.LastSource, Dest.Resized());
  EXPECT_EQ(Dest.Resized()->Pixel(0, 0), 0xFF123456u);
  Dest.RemoveClient(&late);
}

// A resize that cannot be made (a size above the picture limit) is raised once by ResizeTick and not made
// again for the same picture and settings; the views stop waiting; a workable size converts again.
TEST_F(DriverFixture, AFailedResizeIsRaisedOnceAndNotMadeAgain) {
  RunToEnd(Dest);
  const auto setWidth = [this](int32_t AWidth) {
    {
      TPxOptionsUpdate update(*Dest.Options());
      Dest.Options()->SetWidth(AWidth);
    }
    Dest.Restart(false);
  };
  setWidth(40000);
  std::vector<std::string> raised;
  for (int i = 0; i < 5000 && (Dest.ResizeTimerEnabled() || Dest.WorkTimerEnabled()); ++i) {
    try {
      if (Dest.ResizeTimerEnabled())
        Dest.ResizeTick();
      if (Dest.WorkTimerEnabled())
        Dest.WorkTick();
    } catch (const Exception &e) {
      raised.push_back(e.what());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(Dest.ResizeTimerEnabled()) << "the failed resize is made again and again";
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_NE(raised[0].find("40000 x 30"), std::string::npos) << raised[0];
  EXPECT_FALSE(Dest.Resizing());
  EXPECT_EQ(Client.LastSource, nullptr) << "the views stop waiting";
  EXPECT_EQ(Gate.Started, 1);

  // Another request with the same size: no new resize, nothing raised again.
  Request(Dest, 7);
  EXPECT_FALSE(Dest.Resizing());
  EXPECT_FALSE(Dest.ResizeTimerEnabled());
  EXPECT_NO_THROW(Dest.ResizeTick());

  setWidth(40);
  RunToEnd(Dest);
  EXPECT_NE(Dest.Result(), nullptr);
  EXPECT_EQ(Gate.Started, 2);
}

// The resize reads the source's own region picture instead of a copy made on the calling thread: the
// picture lives on with the resize after the source has let it go, until the resize is collected.
TEST_F(DriverFixture, TheResizeSharesTheSourcesRegionPicture) {
  ASSERT_TRUE(Dest.Resizing()) << "the fixture's engine choice starts a resize";
  const std::weak_ptr<const TBitmap32> region = Source.SharedRegionBitmap();
  ASSERT_FALSE(region.expired());
  Source.Close();
  EXPECT_FALSE(region.expired()) << "the resize holds the picture it reads";
  RunToEnd(Dest);
  EXPECT_TRUE(region.expired());
  EXPECT_EQ(Dest.Resized(), nullptr);
}
