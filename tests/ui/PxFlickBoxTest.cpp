// The flicker preview: the box's frames, their order refresh by refresh (stepped by hand, never timed),
// its pacing while shown, and the main window's "Show flickering images" command over a result with
// and without frames, also over a real two-frame mode.
#include "PxControlsFlickBox.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "MainFormUnit.h"
#include "PxBitmaps.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxImageViews.h"
#include "PxSettingsStore.h"
#include "TBitmap32.h"
#include "UiTestSupport.h"
#include "WindowTestSupport.h"

namespace {

const uint32_t CColors[] = {0xFF0000, 0x0000FF, 0x00FF00};
const uint32_t CPreviewColor = 0x800080;

// The display's refresh rate as the test wants it; the screen's report again afterwards.
class TRefreshRate {
public:
  explicit TRefreshRate(double AHz) { PxOverrideDisplayRefreshRate(AHz); }
  ~TRefreshRate() { PxOverrideDisplayRefreshRate(std::nullopt); }
};

void Fill(TPxBitmap &ABitmap, uint32_t AColor) {
  for (int32_t y = 0; y < ABitmap.Height(); ++y)
    for (int32_t x = 0; x < ABitmap.Width(); ++x)
      ABitmap.SetPixel(x, y, static_cast<int32_t>(AColor));
}

// Frames of AWidth x AHeight, frame i in CColors[i].
std::unique_ptr<TPxBitmapList> SolidFrames(int32_t ACount, int32_t AWidth, int32_t AHeight) {
  TPxBitmap24 owner(AWidth, AHeight);
  for (int32_t i = 0; i < ACount; ++i)
    Fill(owner.AddFrame(nullptr), CColors[i]);
  return owner.ExtractFrames();
}

uint32_t Rgb(const QImage &AImage, int AX, int AY) {
  return AImage.pixel(AX, AY) & 0xFFFFFF;
}

// A 64 x 48 mode of pixels twice as wide as high whose preview is purple; with AFrames, the preview
// carries two frames, red then blue.
class TFlickerEngine final : public TPxDestEngineClass {
public:
  explicit TFlickerEngine(bool AFrames) : FFrames(AFrames) {}
  std::string_view PlatformName() const override { return "Test"; }
  std::string_view ModeName() const override { return FFrames ? "Flicker" : "Plain"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override { return PxCreateOptions<TOptions>(); }
  void DeclareUI(IPxPanelBuilder &, TPxDestEngineOptions &) const override {}
  std::unique_ptr<TPxBitmap> Convert(TPxCancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &) const override {
    auto preview = std::make_unique<TPxBitmap24>(ASource.Width(), ASource.Height());
    Fill(*preview, CPreviewColor);
    if (FFrames)
      for (int32_t i = 0; i < 2; ++i)
        Fill(preview->AddFrame(nullptr), CColors[i]);
    return preview;
  }

private:
  class TOptions : public TPxDestFixedSizeEngineOptions {
  public:
    using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
    TPxSize64 GetNativeSize() const override { return PxMakeSize(64, 48); }

  protected:
    void Create() override {
      TPxDestFixedSizeEngineOptions::Create();
      SetPixelAspect(17); // "2:1"
    }
  };
  bool FFrames;
};

} // namespace

TEST(FlickBox, ShowsTheFramesInTurnOneEachRefresh) {
  struct TCase {
    int32_t Frames;
    int32_t Refreshes;
    int32_t Shown;
  };
  // The loop wraps to the first frame after the last; a single frame is shown on every refresh.
  const TCase cases[] = {{2, 1, 0}, {2, 2, 1}, {2, 3, 0}, {2, 60, 1}, {1, 1, 0}, {1, 5, 0}, {3, 4, 0}, {3, 5, 1}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.Frames << " frames, " << c.Refreshes << " refreshes");
    const auto frames = SolidFrames(c.Frames, 4, 3);
    TPxFlickBox box(nullptr, 4, 3, *frames, 1);
    EXPECT_EQ(box.CurrentFrame(), -1);
    EXPECT_NE(Rgb(box.grab().toImage(), 1, 1), CColors[0]);
    for (int32_t i = 0; i < c.Refreshes; ++i)
      box.ShowNextFrame();
    EXPECT_EQ(box.CurrentFrame(), c.Shown);
    EXPECT_EQ(Rgb(box.grab().toImage(), 1, 1), CColors[c.Shown]);
  }
}

TEST(FlickBox, FramesOfThePictureSizeAreEnlargedOthersStretchedToCoverIt) {
  struct TPixel {
    int32_t X, Y;
    uint32_t Color;
  };
  struct TCase {
    const char *Name;
    int32_t FrameWidth;
    std::vector<TPixel> Expected;
  };
  // A 4 x 3 picture at zoom 2 (box 8 x 6), its frame marked at (1, 0): a frame of the picture's size is
  // enlarged by pixel repetition; one half as wide (the native frame of a picture widened by 2:1 pixels)
  // is stretched to the box.
  const TCase cases[] = {
      {"same size",
       4,
       {{2, 0, CColors[2]}, {3, 1, CColors[2]}, {1, 1, CColors[0]}, {4, 0, CColors[0]}, {2, 2, CColors[0]}}},
      {"half as wide",
       2,
       {{4, 0, CColors[2]}, {7, 1, CColors[2]}, {3, 0, CColors[0]}, {4, 2, CColors[0]}, {0, 5, CColors[0]}}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TPxBitmap24 owner(c.FrameWidth, 3);
    TPxBitmap &frame = owner.AddFrame(nullptr);
    Fill(frame, CColors[0]);
    frame.SetPixel(1, 0, static_cast<int32_t>(CColors[2]));
    const auto frames = owner.ExtractFrames();
    TPxFlickBox box(nullptr, 4, 3, *frames, 2);
    ASSERT_EQ(box.size(), QSize(8, 6));
    const TBitmap32 &shown = box.Frames().GetBitmap(0);
    ASSERT_EQ(shown.Width(), 8);
    ASSERT_EQ(shown.Height(), 6);
    for (const TPixel &p : c.Expected)
      EXPECT_EQ(shown.Pixel(p.X, p.Y) & 0xFFFFFF, p.Color) << p.X << "," << p.Y;
  }
}

TEST(FlickBox, IsPacedByTheDisplayRefreshOnlyWhileShown) {
  const TRefreshRate rate(50);
  const auto frames = SolidFrames(2, 4, 3);
  QWidget parent;
  auto *box = new TPxFlickBox(&parent, 4, 3, *frames, 1);
  EXPECT_EQ(box->Thread(), nullptr);
  parent.show();
  ASSERT_NE(box->Thread(), nullptr);
  EXPECT_EQ(box->Thread()->Period(), std::chrono::milliseconds(20));
  parent.hide();
  EXPECT_EQ(box->Thread(), nullptr);
  parent.show();
  EXPECT_NE(box->Thread(), nullptr);
  box->StopThread();
  EXPECT_EQ(box->Thread(), nullptr);
  // Freed while shown: the pacer goes first, the parent forgets the box.
  box->show();
  delete box;
  QApplication::processEvents();
}

TEST(FlickBox, AvailableOnlyWhereTheDisplayReportsARefreshRate) {
  {
    const TRefreshRate none(0);
    EXPECT_FALSE(DwmFlushAvailable());
  }
  const TRefreshRate rate(59.94);
  EXPECT_TRUE(DwmFlushAvailable());
  EXPECT_DOUBLE_EQ(PxDisplayRefreshRate(), 59.94);
}

TEST(FlickerPreview, TheCommandFollowsTheFramesAndTheDisplay) {
  TCollectedErrors errors;
  // The engine classes outlive the window's driver, as the registry's do.
  const TFlickerEngine plain(false), flicker(true);
  TPxMemorySettingsStore store;
  TMainForm form(store);
  form.show();
  form.OpenFile(PX_TEST_DATA "/pictures/coffee.png");
  TPxAction *command = form.FindAction("ShowFrames");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->shortcut(), QKeySequence("Ctrl+F"));
  EXPECT_EQ(command->text().toStdString(), "&Show flickering images");

  struct TCase {
    const TFlickerEngine *Engine;
    double Rate;
    bool Enabled;
  };
  // Frames and a display that paces them enable the command; either missing leaves it disabled, and a
  // command that cannot be used is never checked, even with the driver's flag on.
  const TCase cases[] = {{&plain, 60, false}, {&flicker, 60, true}, {&flicker, 0, false}, {&plain, 0, false}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.Engine->ModeName() << " at " << c.Rate << " Hz");
    const TRefreshRate rate(c.Rate);
    form.Dest().SetShowFrames(false);
    form.Dest().SetEngine(*c.Engine);
    ASSERT_TRUE(WaitForResult(form));
    form.UpdateActions();
    EXPECT_EQ(command->isEnabled(), c.Enabled);
    EXPECT_FALSE(command->isChecked());
    command->trigger();
    form.UpdateActions();
    EXPECT_EQ(form.Dest().GetShowFrames(), c.Enabled);
    EXPECT_EQ(command->isChecked(), c.Enabled);
    form.Dest().SetShowFrames(true);
    form.UpdateActions();
    EXPECT_EQ(command->isChecked(), c.Enabled);
    EXPECT_EQ(form.ResultView()->FlickBox() != nullptr, c.Enabled);
  }
  form.Dest().SetShowFrames(false);
  EXPECT_TRUE(errors.Messages.empty());
}

TEST(FlickerPreview, FramesAlternateOverTheResultAndTurningOffShowsTheResultAgain) {
  TCollectedErrors errors;
  const TRefreshRate rate(60);
  const TFlickerEngine flicker(true);
  TPxMemorySettingsStore store;
  TMainForm form(store);
  form.resize(900, 600);
  form.show();
  form.OpenFile(PX_TEST_DATA "/pictures/coffee.png");
  form.Dest().SetEngine(flicker);
  ASSERT_TRUE(WaitForResult(form));
  TPxDestImage &view = *form.ResultView();
  TPxAction &command = *form.FindAction("ShowFrames");
  // Inside the picture (64 x 48 shown 128 x 48 by its 2:1 pixels).
  const auto pictureColor = [&view] {
    const QPoint p = view.ImageToClient(QPoint(100, 20));
    return Rgb(view.viewport()->grab().toImage(), p.x(), p.y());
  };
  EXPECT_EQ(pictureColor(), CPreviewColor);

  form.UpdateActions();
  command.trigger();
  TPxFlickBox *box = view.FlickBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->FrameCount(), 2);
  EXPECT_EQ(box->geometry(), QRect(view.ImageToClient(QPoint(0, 0)), QSize(128, 48)));
  EXPECT_NE(box->Thread(), nullptr);
  box->StopThread(); // the test steps the refreshes itself
  for (int32_t refresh = 1; refresh <= 4; ++refresh) {
    box->ShowNextFrame();
    EXPECT_EQ(pictureColor(), CColors[(refresh - 1) % 2]) << "refresh " << refresh;
  }

  // A double click on the frames reaches the view below.
  QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(form.HideSource());

  // A new zoom is a new result: a new box of the new size, moved with the picture when it scrolls.
  form.resize(600, 500);
  form.FindAction("Zoom5")->trigger();
  ASSERT_TRUE(WaitForResult(form));
  box = view.FlickBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size(), QSize(640, 240));
  ASSERT_TRUE(view.HorzVisible());
  view.SetHorzPos(100);
  EXPECT_EQ(view.HorzPos(), 100);
  EXPECT_EQ(box->pos(), view.ImageToClient(QPoint(0, 0)));
  EXPECT_EQ(box->pos().x(), -100);
  form.resize(650, 450);
  QApplication::processEvents();
  EXPECT_EQ(box->pos(), view.ImageToClient(QPoint(0, 0)));

  form.UpdateActions();
  command.trigger();
  form.UpdateActions();
  EXPECT_FALSE(command.isChecked());
  EXPECT_EQ(view.FlickBox(), nullptr);
  EXPECT_EQ(pictureColor(), CPreviewColor);
  EXPECT_TRUE(errors.Messages.empty());
}

// The first real modes with frames: "256x192x4 Giga" in the main window enables the command, and the box
// shows the conversion's two frames in turn over the result.  With PX_SCREENSHOT_DIR set (a run on a real
// display such as Xvfb), the window is saved there at each frame.
TEST(FlickerPreview, GigascreenModeFlickersInTheWindow) {
  TCollectedErrors errors;
  const TRefreshRate rate(60);
  TPxMemorySettingsStore store;
  TMainForm form(store);
  form.resize(1000, 700);
  form.show();
  form.OpenFile(PX_TEST_DATA "/pictures/fruits.jpg");
  form.PlatformCombo()->setCurrentIndex(form.PlatformCombo()->findText("ZX Spectrum"));
  form.PlatformChanged();
  form.ScreenCombo()->setCurrentIndex(form.ScreenCombo()->findText("256x192x4 Giga"));
  form.ModeChanged();
  ASSERT_EQ(form.ScreenCombo()->currentText().toStdString(), "256x192x4 Giga");
  ASSERT_TRUE(WaitForResult(form));
  ASSERT_TRUE(form.Dest().HasFrames());
  const TPxBitmapList &frames = *form.Dest().Frames();
  ASSERT_EQ(frames.Count(), 2);

  TPxDestImage &view = *form.ResultView();
  TPxAction &command = *form.FindAction("ShowFrames");
  form.UpdateActions();
  EXPECT_TRUE(command.isEnabled());
  command.trigger();
  TPxFlickBox *box = view.FlickBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->FrameCount(), 2);
  box->StopThread(); // the test steps the refreshes itself

  // A pixel whose frames show different colours, and where it lies in the window.
  QPoint pixel(-1, -1);
  for (int32_t y = 0; y < frames.GetBitmap(0).Height() && pixel.x() < 0; ++y)
    for (int32_t x = 0; x < frames.GetBitmap(0).Width(); ++x)
      if (frames.GetBitmap(0).GetStdRGBPixel(x, y) != frames.GetBitmap(1).GetStdRGBPixel(x, y)) {
        pixel = QPoint(x, y);
        break;
      }
  ASSERT_GE(pixel.x(), 0);
  const QPoint at = view.ImageToClient(pixel);
  const char *shots = std::getenv("PX_SCREENSHOT_DIR");
  for (int32_t refresh = 0; refresh < 4; ++refresh) {
    box->ShowNextFrame();
    const TPxStdRGBColor expected = frames.GetBitmap(refresh % 2).GetStdRGBPixel(pixel.x(), pixel.y());
    EXPECT_EQ(Rgb(view.viewport()->grab().toImage(), at.x(), at.y()),
              (uint32_t(expected.R) << 16) | (uint32_t(expected.G) << 8) | expected.B)
        << "refresh " << refresh + 1;
    if (shots && refresh < 2)
      form.grab().save(QString::fromUtf8(shots) + QString("/giga-frame-%1.png").arg(refresh));
  }
  command.trigger();
  EXPECT_EQ(view.FlickBox(), nullptr);
  EXPECT_TRUE(errors.Messages.empty());
}

// A registered mode that makes frames: the Timex two-frame hi-res screen alternates its frames in the
// window, a pixel lit in one frame only changing colour at every refresh.
TEST(FlickerPreview, TimexHiResFramesAlternateInTheWindow) {
  TCollectedErrors errors;
  const TRefreshRate rate(60);
  const TPxDestEngineClass *engine = PxDestEngineRegistry().FindEngine("Timex", "512x192x2");
  ASSERT_NE(engine, nullptr);
  TPxMemorySettingsStore store;
  TMainForm form(store);
  form.resize(900, 600);
  form.show();
  form.OpenFile(PX_TEST_DATA "/pictures/coffee.png");
  form.Dest().SetShowFrames(false);
  form.Dest().SetEngine(*engine);
  ASSERT_TRUE(WaitForResult(form));
  ASSERT_TRUE(form.Dest().HasFrames());
  ASSERT_EQ(form.Dest().Frames()->Count(), 2);
  const TPxBitmap &first = form.Dest().Frames()->GetBitmap(0), &second = form.Dest().Frames()->GetBitmap(1);
  const auto frameColor = [](const TPxBitmap &AFrame, QPoint APixel) {
    const TPxStdRGBColor c = AFrame.GetStdRGBPixel(APixel.x(), APixel.y());
    return (uint32_t(c.R) << 16) | (uint32_t(c.G) << 8) | c.B;
  };

  TPxAction &command = *form.FindAction("ShowFrames");
  form.UpdateActions();
  ASSERT_TRUE(command.isEnabled());
  command.trigger();
  TPxDestImage &view = *form.ResultView();
  TPxFlickBox *box = view.FlickBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->FrameCount(), 2);
  box->StopThread(); // the test steps the refreshes itself
  // A pixel in sight that one frame lights and the other does not.  Hi-res pixels are half as wide as
  // high: native row y is shown on rows 2y and 2y + 1.
  QPoint flickering(-1, -1), at;
  for (int32_t y = 0; y < first.Height() && flickering.x() < 0; ++y)
    for (int32_t x = 0; x < first.Width() && flickering.x() < 0; ++x) {
      at = view.ImageToClient(QPoint(x, 2 * y));
      if (frameColor(first, {x, y}) != frameColor(second, {x, y}) && view.viewport()->rect().contains(at))
        flickering = QPoint(x, y);
    }
  ASSERT_GE(flickering.x(), 0) << "no pixel in sight lit in one frame only";
  for (int32_t refresh = 1; refresh <= 4; ++refresh) {
    box->ShowNextFrame();
    EXPECT_EQ(Rgb(view.viewport()->grab().toImage(), at.x(), at.y()),
              frameColor(refresh % 2 == 1 ? first : second, flickering))
        << "refresh " << refresh;
  }
  form.Dest().SetShowFrames(false);
  EXPECT_TRUE(errors.Messages.empty());
}
