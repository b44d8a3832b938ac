#include "MainFormUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <QTest>
#include <gtest/gtest.h>

#include "PxDest.h"
#include "PxImageViews.h"
#include "PxSettingsPanel.h"
#include "PxSettingsStore.h"
#include "PxSource.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "UiTestSupport.h"

namespace fs = std::filesystem;

namespace {

class TTempFolder {
public:
  TTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "pxwindow.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("no temporary folder");
    FPath = pattern;
  }
  ~TTempFolder() {
    std::error_code ec;
    fs::remove_all(FPath, ec);
  }
  std::string File(const std::string &AName) const { return (FPath / AName).string(); }

private:
  fs::path FPath;
};

std::string ReadFile(const std::string &AName) {
  std::ifstream in(AName, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A store whose writes fail, as a read-only settings file does.
class TFailingStore : public TPxMemorySettingsStore {
public:
  void WriteString(const std::string &, const std::string &) override { throw EOSError(5); }
};

void Choose(TMainForm &AForm, const QString &APlatform, const QString &AMode) {
  AForm.PlatformCombo()->setCurrentIndex(AForm.PlatformCombo()->findText(APlatform));
  AForm.PlatformChanged();
  if (!AMode.isEmpty()) {
    AForm.ScreenCombo()->setCurrentIndex(AForm.ScreenCombo()->findText(AMode));
    AForm.ModeChanged();
  }
}

// Runs the window's own timers until the driver has a result and is idle.
bool WaitForResult(TMainForm &AForm) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (AForm.Dest().ResultBitmap() && !AForm.Dest().ResizeTimerEnabled() && !AForm.Dest().WorkTimerEnabled())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

const char *const CPhoto = PX_TEST_DATA "/pictures/coffee.png";

} // namespace

TEST(MainForm, ConvertsAPhotoThroughItsTimersAndSavesTheSameScreenFileAsTheTool) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm form(store);
  form.show();
  form.OpenFile(CPhoto);
  EXPECT_EQ(form.windowTitle().toStdString(), "coffee.png - Pixtrel");
  Choose(form, "ZX Spectrum", "256x192x4");
  ASSERT_TRUE(WaitForResult(form));
  ASSERT_NE(form.ResultView()->ScaledPicture(), nullptr);
  EXPECT_EQ(form.ResultView()->ScaledPicture()->Width(), 256);
  EXPECT_FALSE(form.ResultView()->Busy());

  form.UpdateActions();
  EXPECT_EQ(form.FindAction("SaveAsNative0")->text().toStdString(), "Save as &SCR...");
  EXPECT_TRUE(form.FindAction("SaveAsNative0")->isVisible());
  EXPECT_FALSE(form.FindAction("SaveAsNative1")->isVisible());
  EXPECT_FALSE(form.FindAction("SaveAsNative1")->isEnabled());
  EXPECT_EQ(form.FindAction("SaveAsNative0")->shortcut(), QKeySequence("Ctrl+S"));

  TTempFolder folder;
  form.SaveNative(0, folder.File("window.scr"));
  const std::string command = std::string("'") + PX_PXTOOL + "' convert -p 'ZX Spectrum' -m '256x192x4' '" + CPhoto +
                              "' '" + folder.File("tool") + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string saved = ReadFile(folder.File("window.scr"));
  EXPECT_EQ(saved.size(), 6912u);
  EXPECT_EQ(saved, ReadFile(folder.File("tool.scr")));

  form.SavePicture(TPxPictureFormat::pfPNG, folder.File("window.png"));
  EXPECT_TRUE(fs::exists(folder.File("window.png")));
  EXPECT_TRUE(errors.Messages.empty());
}

TEST(MainForm, RestoresTheLastPlatformAndModeAndFallsBackToTheFirst) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  {
    TMainForm form(store);
    EXPECT_EQ(form.PlatformCombo()->currentIndex(), 0);
    EXPECT_EQ(form.PlatformCombo()->itemText(0).toStdString(), "Common");
    EXPECT_EQ(form.ScreenCombo()->currentIndex(), 0);
    Choose(form, "ZX Spectrum", "8x1 multicolor");
    EXPECT_EQ(store.ReadString("LastPlatform"), "ZX Spectrum");
  }
  {
    TMainForm form(store);
    EXPECT_EQ(form.PlatformCombo()->currentText().toStdString(), "ZX Spectrum");
    EXPECT_EQ(form.ScreenCombo()->currentText().toStdString(), store.ReadString("LastMode"));
    ASSERT_NE(form.Dest().Engine(), nullptr);
  }
  store.WriteString("LastPlatform", "No such machine");
  store.WriteString("LastMode", "No such mode");
  TMainForm form(store);
  EXPECT_EQ(form.PlatformCombo()->currentIndex(), 0);
  EXPECT_EQ(form.ScreenCombo()->currentIndex(), 0);
}

TEST(MainForm, APlatformChangeStandsWhenTheSettingsCannotBeWritten) {
  TCollectedErrors errors;
  TFailingStore store;
  TMainForm form(store);
  errors.Messages.clear();
  Choose(form, "ZX Spectrum", "");
  EXPECT_EQ(form.PlatformCombo()->currentText().toStdString(), "ZX Spectrum");
  ASSERT_NE(form.SettingsPanel(), nullptr);
  ASSERT_NE(form.Dest().Engine(), nullptr);
  // The engine converting is the new platform's first mode, and both failed writes were reported.
  EXPECT_EQ(form.ScreenCombo()->currentIndex(), 0);
  EXPECT_EQ(errors.Messages.size(), 2u);
}

TEST(MainForm, ActionRulesWithoutAndWithAPicture) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm form(store);
  form.UpdateActions();
  for (const char *name :
       {"Close", "Copy", "SaveAsBmp", "SaveAsPng", "SaveAsGif", "SaveAsNative0", "Zoom1", "SavePalette", "ShowFrames"})
    EXPECT_FALSE(form.FindAction(name)->isEnabled()) << name;
  EXPECT_TRUE(form.FindAction("Open")->isEnabled());
  EXPECT_TRUE(form.FindAction("OpenPalette")->isEnabled());
  EXPECT_EQ(form.FindAction("Open")->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_EQ(form.FindAction("SaveAsBmp")->shortcut(), QKeySequence("Ctrl+Shift+S"));
  EXPECT_EQ(form.FindAction("SaveAsPng")->text().toStdString(), "Save as &PNG...");

  form.OpenFile(CPhoto);
  Choose(form, "ZX Spectrum", "256x192x4");
  ASSERT_TRUE(WaitForResult(form));
  form.UpdateActions();
  EXPECT_TRUE(form.FindAction("Close")->isEnabled());
  EXPECT_TRUE(form.FindAction("SaveAsGif")->isEnabled());
  EXPECT_TRUE(form.FindAction("Zoom1")->isChecked());
  EXPECT_FALSE(form.FindAction("Zoom2")->isChecked());
  form.FindAction("Zoom2")->trigger();
  form.UpdateActions();
  EXPECT_TRUE(form.FindAction("Zoom2")->isChecked());
  EXPECT_FALSE(form.FindAction("Zoom1")->isChecked());
  ASSERT_TRUE(WaitForResult(form));
  EXPECT_EQ(form.ResultView()->ScaledPicture()->Width(), 512);

  QTest::mouseDClick(form.ResultView()->viewport(), Qt::LeftButton);
  EXPECT_TRUE(form.HideSource());
  EXPECT_FALSE(form.SourceView()->isVisibleTo(&form));
  form.FindAction("Close")->trigger();
  form.UpdateActions();
  EXPECT_FALSE(form.FindAction("Close")->isEnabled());
  EXPECT_EQ(form.windowTitle().toStdString(), "Pixtrel");
  EXPECT_TRUE(errors.Messages.empty());
}

TEST(ImageViews, ScrollBarsCentreNewContentAndKeepTheRelativePosition) {
  // 512 x 384 content in 400 x 300 with 17-pixel bars: both bars, centred in what the bars leave.
  TPxScrollState s = PxComputeScrollState(400, 300, 512, 384, 17, 17, -1, -1);
  EXPECT_TRUE(s.NeedV && s.NeedH);
  EXPECT_EQ(s.PageH, 383);
  EXPECT_EQ(s.PageV, 283);
  EXPECT_EQ(s.PosH, (512 - 383) / 2);
  EXPECT_EQ(s.PosV, (384 - 283) / 2);
  // A horizontal bar that makes a vertical one necessary.
  s = PxComputeScrollState(400, 300, 500, 290, 17, 17, -1, -1);
  EXPECT_TRUE(s.NeedH && s.NeedV);
  // Zoom 2 -> 3 keeps the relative position.
  s = PxComputeScrollState(400, 300, 768, 576, 17, 17, 0.25, 0.5);
  EXPECT_EQ(s.PosV, 144);
  EXPECT_EQ(s.PosH, 384);
  // Content that fits gets no bars.
  s = PxComputeScrollState(400, 300, 256, 192, 17, 17, -1, -1);
  EXPECT_FALSE(s.NeedH || s.NeedV);
}

TEST(ImageViews, WheelStepsKeepOnlyPartialRemainders) {
  const struct {
    int32_t Delta, Amount, Remainder, Steps, RemainderAfter;
  } cases[] = {{120, 24, 0, 24, 0}, {60, 24, 0, 12, 0}, {-120, 24, 0, -24, 0}, {10, 24, 0, 2, 0},
               {3, 24, 0, 0, 3},    {3, 24, 3, 1, 1},   {120, 0, 50, 0, 0}};
  for (const auto &c : cases) {
    int32_t remainder = c.Remainder;
    EXPECT_EQ(PxWheelStep(c.Delta, c.Amount, remainder), c.Steps) << c.Delta << " " << c.Amount;
    EXPECT_EQ(remainder, c.RemainderAfter) << c.Delta << " " << c.Amount;
  }
}

TEST(ImageViews, ScrollingOneViewScrollsTheOther) {
  TPxMemorySettingsStore store;
  TCollectedErrors errors;
  TMainForm form(store);
  form.resize(1000, 700);
  form.show();
  form.OpenFile(CPhoto);
  Choose(form, "ZX Spectrum", "256x192x4");
  ASSERT_TRUE(WaitForResult(form));
  form.UpdateActions();
  form.FindAction("Zoom4")->trigger();
  ASSERT_TRUE(WaitForResult(form));
  QApplication::processEvents();
  TPxDestImage &result = *form.ResultView();
  TPxDestOriginalImage &source = *form.SourceView();
  ASSERT_NE(result.ScaledPicture(), nullptr);
  EXPECT_EQ(result.ScaledPicture()->Width(), 1024) << result.viewport()->width() << "x" << result.viewport()->height();
  ASSERT_TRUE(result.HorzVisible());
  ASSERT_TRUE(source.HorzVisible());
  result.horizontalScrollBar()->setValue(10);
  EXPECT_EQ(source.HorzPos(), 10);
  source.verticalScrollBar()->setValue(7);
  EXPECT_EQ(result.VertPos(), 7);
  // The picture starts at minus the scroll position.
  EXPECT_EQ(result.ImageToClient(QPoint(0, 0)), QPoint(-10, -7));
  EXPECT_EQ(result.ClientToImage(QPoint(0, 0)), QPoint(10, 7));
}

// Writes a picture of the window with a converted photo when PX_WINDOW_SHOT names a PNG file.
TEST(MainForm, WindowPicture) {
  const char *shot = std::getenv("PX_WINDOW_SHOT");
  if (!shot)
    GTEST_SKIP() << "PX_WINDOW_SHOT not set";
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm form(store);
  form.resize(1200, 760);
  form.show();
  form.OpenFile(PX_TEST_DATA "/pictures/astronaut.png");
  Choose(form, "ZX Spectrum", "256x192x4");
  ASSERT_TRUE(WaitForResult(form));
  QApplication::processEvents();
  ASSERT_TRUE(form.grab().save(shot));
}
