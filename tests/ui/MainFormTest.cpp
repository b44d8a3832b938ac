#include "MainFormUnit.h"
#include "MainFormUnitAbout.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <utility>

#include <QTest>
#include <gtest/gtest.h>

#include "Classes.h"
#include "PxBatch.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxImageViews.h"
#include "PxPalette.h"
#include "PxPaletteControls.h"
#include "PxPicture.h"
#include "PxProgress.h"
#include "PxSaving.h"
#include "PxSettings.h"
#include "PxSettingsPanel.h"
#include "PxSettingsStore.h"
#include "PxSource.h"
#include "ReducedPicture.h"
#include "SpecialFiles.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "TempFolder.h"
#include "UiTestSupport.h"
#include "WindowTestSupport.h"
#include "zorvShellFormExControls.h"

namespace fs = std::filesystem;

// Sizes print as "796 x 796" in failures, not as their bytes.
void PrintTo(const QSize &ASize, std::ostream *AStream) {
  *AStream << ASize.width() << " x " << ASize.height();
}

namespace {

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

const char *const CPhoto = PX_TEST_DATA "/pictures/coffee.png";

// Answers every file dialog with Answer ("" cancels) and keeps the requests.
class TFileDialogs {
public:
  TFileDialogs() {
    PxSetFileDialogRunner([this](QWidget *, const TPxFileDialogRequest &ARequest) {
      Requests.push_back(ARequest);
      return Answer;
    });
  }
  ~TFileDialogs() { PxSetFileDialogRunner(nullptr); }
  QString Answer;
  std::vector<TPxFileDialogRequest> Requests;
};

// Runs every modal form through Drive instead of a modal loop.
class TModalForms {
public:
  explicit TModalForms(std::function<void(TzorvShellBaseUIForm &)> ADrive) {
    FPrevious = SetModalRunner([this, ADrive](TzorvShellBaseUIForm &AForm) {
      ++Shown;
      ADrive(AForm);
    });
  }
  ~TModalForms() { SetModalRunner(std::move(FPrevious)); }
  int Shown = 0;

private:
  TzorvModalRunner FPrevious;
};

// A mode whose every conversion fails with the engine's own message.
class TFailingEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "Test"; }
  std::string_view ModeName() const override { return "Failing"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxDestEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &, TPxDestEngineOptions &) const override {}
  std::unique_ptr<TPxBitmap> Convert(TPxCancel, const TBitmap32 &, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &) const override {
    throw Exception("Too many colors");
  }
};

// A mode whose conversion runs until it is cancelled (EAbort) or let go (then it fails), after reporting
// (Total, Done) when Total is set: a long conversion that ends only when the test says so.
class TSlowEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "Test"; }
  std::string_view ModeName() const override { return "Slow"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxDestEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &, TPxDestEngineOptions &) const override {}
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &) const override {
    ++Runs;
    if (Total > 0)
      AProgress.SetProgress(Total, Done);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Release && std::chrono::steady_clock::now() < end) {
      if (ACancel->load() != 0)
        throw EAbort();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    throw Exception("Let go");
  }
  std::atomic<int32_t> Total{0}, Done{0};
  mutable std::atomic<int> Runs{0};
  std::atomic<bool> Release{false};
};

// A view of the driver that raises when the result palette arrives.
class TRaisingClient : public IPxDestClient {
public:
  void DestSourceChanged(int32_t, const TBitmap32 *, bool) override {}
  void DestResultChanged(TPxSize64, int32_t, const TBitmap32 *, TPxBitmapList *, bool) override {}
  void DestPaletteChanged(TPxPalette256 *, int32_t, int32_t) override { throw Exception("palette client failed"); }
};

// A menu's items: "-" for a separator, the command's name, or the caption of the window's own items.
std::vector<std::string> ActionNames(const QMenu *AMenu) {
  std::vector<std::string> names;
  for (const QAction *action : AMenu->actions())
    names.push_back(action->isSeparator()            ? "-"
                    : action->objectName().isEmpty() ? action->text().toStdString()
                                                     : action->objectName().toStdString());
  return names;
}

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
  form.SaveNative(0, folder.Path("window.scr"));
  const std::string command = std::string("'") + PX_PXTOOL + "' convert -p 'ZX Spectrum' -m '256x192x4' '" + CPhoto +
                              "' '" + folder.Path("tool") + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string saved = ReadFile(folder.Path("window.scr"));
  EXPECT_EQ(saved.size(), 6912u);
  EXPECT_EQ(saved, ReadFile(folder.Path("tool.scr")));

  form.SavePicture(TPxPictureFormat::pfPNG, folder.Path("window.png"));
  EXPECT_TRUE(fs::exists(folder.Path("window.png")));
  EXPECT_TRUE(errors.Messages.empty());
}

// The colours of a saved picture file, row by row.
std::vector<uint32_t> SavedColors(const std::string &AFileName, int32_t &AWidth, int32_t &AHeight) {
  TFileStream stream(AFileName, TFileMode::fmOpenRead);
  TPxPicture picture;
  LoadPicture(stream, picture);
  AWidth = picture.Width();
  AHeight = picture.Height();
  std::vector<uint32_t> colors;
  for (int32_t y = 0; y < picture.Height(); ++y)
    for (int32_t x = 0; x < picture.Width(); ++x) {
      if (picture.Indexed()) {
        colors.push_back(picture.Colors().at(picture.PixelIndex(x, y)));
      } else {
        const uint8_t *p = picture.ScanLine(y) + static_cast<ptrdiff_t>(x) * (picture.BitsPerPixel() / 8);
        colors.push_back(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
      }
    }
  return colors;
}

// Pixels (x, y) where a 32-bit picture differs from the saved colours; "" when none does.
std::string Differences(const std::vector<uint32_t> &ASaved, int32_t AWidth, int32_t AHeight, int32_t APictureWidth,
                        int32_t APictureHeight, const std::function<uint32_t(int32_t, int32_t)> &APixel) {
  if (AWidth != APictureWidth || AHeight != APictureHeight)
    return "size " + std::to_string(APictureWidth) + " x " + std::to_string(APictureHeight) + ", saved " +
           std::to_string(AWidth) + " x " + std::to_string(AHeight);
  int64_t count = 0;
  std::string first;
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x)
      if ((APixel(x, y) & 0xFFFFFF) != ASaved[static_cast<size_t>(y) * AWidth + x] && count++ == 0)
        first = " first at " + std::to_string(x) + "," + std::to_string(y);
  return count == 0 ? std::string() : std::to_string(count) + " pixels differ" + first;
}

// Every registered mode, as modes of platforms yet to come will be: the 32-bit result the views show and
// Copy puts on the clipboard is the saved preview, pixel for pixel.
TEST(MainForm, EveryModeShowsAndCopiesTheResultItSaves) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm form(store);
  form.show();
  form.OpenFile(CPhoto);
  TTempFolder folder;
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  int modes = 0;
  for (int32_t p = 0; p < registry.Count(); ++p)
    for (int32_t m = 0; m < registry.GetSubTypes(p).Count(); ++m) {
      const QString platform = QString::fromStdString(registry.GetPlatformName(p));
      const QString mode = QString::fromStdString(registry.GetSubTypes(p).GetModeName(m));
      const std::string name = (platform + " / " + mode).toStdString();
      Choose(form, platform, mode);
      ASSERT_EQ(form.ScreenCombo()->currentText(), mode) << name;
      ASSERT_TRUE(WaitForResult(form)) << name;
      const std::string file = folder.Path(std::to_string(modes++) + ".png");
      form.SavePicture(TPxPictureFormat::pfPNG, file);
      int32_t w = 0, h = 0;
      const std::vector<uint32_t> saved = SavedColors(file, w, h);

      const TBitmap32 *shown = form.Dest().Result();
      ASSERT_NE(shown, nullptr) << name;
      EXPECT_EQ(Differences(saved, w, h, shown->Width(), shown->Height(),
                            [&](int32_t x, int32_t y) { return shown->Pixel(x, y); }),
                "")
          << name << ": the view's picture";

      QApplication::clipboard()->clear();
      form.UpdateActions();
      form.FindAction("Copy")->trigger();
      const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
      EXPECT_EQ(Differences(saved, w, h, copied.width(), copied.height(),
                            [&](int32_t x, int32_t y) { return static_cast<uint32_t>(copied.pixel(x, y)); }),
                "")
          << name << ": the copied picture";
    }
  EXPECT_GE(modes, 6);
  EXPECT_TRUE(errors.Messages.empty());
}

TEST(MainForm, DecodesAPictureUnderTheBusyCursorAndKeepsTheOpenOneWhenItFails) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm form(store);
  form.show();
  form.OpenFile(CPhoto);
  Choose(form, "ZX Spectrum", "256x192x4");
  ASSERT_TRUE(WaitForResult(form));

  // The decoding waits until a timer of the window's thread has fired, which it can only while the
  // window goes on handling events; the timer sees the busy cursor (work in the background).
  const std::function<void(const std::function<void()> &)> busy = form.Source().OnDecode;
  ASSERT_TRUE(busy);
  std::atomic<bool> fired{false};
  bool waitCursor = false;
  int decodes = 0;
  form.Source().OnDecode = [&](const std::function<void()> &ADecode) {
    ++decodes;
    fired = false;
    QTimer::singleShot(0, &form, [&] {
      waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
      fired = true;
    });
    busy([&] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!fired && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ADecode();
    });
  };
  form.OpenFile(PX_TEST_DATA "/pictures/chelsea.png");
  EXPECT_EQ(decodes, 1);
  EXPECT_TRUE(fired);
  EXPECT_TRUE(waitCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  ASSERT_NE(form.Source().Bitmap(), nullptr);
  EXPECT_EQ(form.Source().Bitmap()->Width(), 451);
  EXPECT_EQ(form.windowTitle().toStdString(), "chelsea.png - Pixtrel");
  ASSERT_TRUE(WaitForResult(form));

  // A cut file fails without touching the open picture, the views or the title; the cursor is back.
  TTempFolder folder;
  const std::string photo = ReadFile(CPhoto);
  std::ofstream(folder.Path("cut.png"), std::ios::binary) << photo.substr(0, photo.size() / 2);
  const TBitmap32 *open = form.Source().Bitmap();
  EXPECT_THROW(form.OpenFile(folder.Path("cut.png")), Exception);
  EXPECT_EQ(decodes, 2);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(form.Source().Bitmap(), open);
  EXPECT_EQ(form.windowTitle().toStdString(), "chelsea.png - Pixtrel");
  EXPECT_NE(form.Dest().ResultBitmap(), nullptr);
  EXPECT_NE(form.ResultView()->ScaledPicture(), nullptr);
  EXPECT_NE(form.SourceView()->ScaledPicture(), nullptr);
}

// A picture past the working size opens as its reduced copy, and the label above the source says so with
// both sizes; the next picture of its own size takes the plain label back.  A GIF read as its first frame
// of a larger screen, or a picture whose data ends early, says so too.
TEST(MainForm, APictureReadReducedSaysSoAboveTheSource) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm form(store);
  form.show();
  EXPECT_EQ(form.SourceLabel()->text().toStdString(), "Source");
  TTempFolder folder;
  WritePictureReadReduced(folder.Path("big.png"));
  form.OpenFile(folder.Path("big.png"));
  EXPECT_EQ(form.SourceLabel()->text().toStdString(), "Source (read reduced from 8193 x 4096 to 4097 x 2048 pixels)");
  EXPECT_EQ(form.windowTitle().toStdString(), "big.png - Pixtrel");
  form.OpenFile(CPhoto);
  EXPECT_EQ(form.SourceLabel()->text().toStdString(), "Source");
  WriteGifFrameOfLargerScreen(folder.Path("less.gif"));
  form.OpenFile(folder.Path("less.gif"));
  EXPECT_EQ(form.SourceLabel()->text().toStdString(),
            "Source (read as its first frame, 4 x 4 of the 16384 x 16384 screen)");
  WritePictureEndingEarly(folder.Path("cut.jpg"));
  form.OpenFile(folder.Path("cut.jpg"));
  EXPECT_EQ(form.SourceLabel()->text().toStdString(),
            "Source (read from JPEG data that ends early: the rest of the picture is grey)");
  EXPECT_TRUE(errors.Messages.empty());
}

// The note above the source view is read whole however long it is: in a window as wide as the largest of
// a 1366 x 768 screen (a task bar of 40 lines; the tests' screen keeps the window at its minimum height,
// a little taller), without and with the file list of an opened folder, which narrows the views, every
// line of the label's text lies within the label, and the views lie below it.  The last text, longer
// than any reader's note today, is put on the label by hand and laid out by a resize.
TEST(MainForm, TheNoteAboveTheSourceIsReadWholeAndTheViewsLieBelowIt) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm form(store);
  form.show();
  QApplication::processEvents();
  const QSize size = QSize(1366, 768 - 40) - (form.frameGeometry().size() - form.geometry().size());
  form.resize(size);
  QApplication::processEvents();
  TTempFolder folder;
  WritePictureEndingEarly(folder.Path("cut.jpg"));
  WritePictureEndingAtOnce(folder.Path("joined.bmp"));
  const struct {
    const char *File; // nullptr: Text is put on the label by hand
    std::string Text;
  } cases[] = {
      {"cut.jpg", "Source (read from JPEG data that ends early: the rest of the picture is grey)"},
      {"joined.bmp", "Source (read reduced from 8193 x 4096 to 4097 x 2048 pixels, from BMP data that ends early: the "
                     "rest of the picture is the first colour of its table)"},
      {nullptr, "Source (read reduced from 32768 x 16384 to 4682 x 2341 pixels, from MAG data that ends early: the "
                "rest of the picture is its first colour; its palette holds 16 colours of which the file stores 8: "
                "the other 8 are black, and the picture is shown in them)"},
  };
  QListWidget *list = form.findChild<QListWidget *>();
  ASSERT_NE(list, nullptr);
  for (const bool withList : {false, true}) {
    if (withList)
      form.SourceFiles().LoadFolder(folder.Path()); // File > Open folder
    for (const auto &c : cases) {
      const std::string name = std::string(c.File ? c.File : "by hand") + (withList ? ", file list" : "");
      if (!c.File) {
        form.resize(size - QSize(1, 0));
        QApplication::processEvents();
        form.SourceLabel()->setText(QString::fromStdString(c.Text));
        form.resize(size);
        QApplication::processEvents();
      } else if (withList) {
        const QList<QListWidgetItem *> items = list->findItems(c.File, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name;
        list->setCurrentItem(items.front());
        QApplication::processEvents(); // the list opens its file once its own signal has ended
      } else
        form.OpenFile(folder.Path(c.File));
      ASSERT_EQ(list->isVisible(), withList) << name;
      const QLabel *label = form.SourceLabel();
      EXPECT_EQ(label->text().toStdString(), c.Text) << name;
      const QRect room = label->contentsRect();
      const QRect text = label->fontMetrics().boundingRect(
          QRect(0, 0, room.width(), 1 << 16), int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0),
          label->text());
      EXPECT_LE(text.width(), room.width()) << name;
      EXPECT_LE(text.height(), room.height()) << name;
      const QRect source = form.SourceView()->geometry(), result = form.ResultView()->geometry();
      EXPECT_LT(label->geometry().bottom(), source.top()) << name;
      EXPECT_LT(source.bottom(), result.top()) << name;
      EXPECT_LT(result.bottom(), form.centralWidget()->height()) << name;
      EXPECT_GT(source.height(), 0) << name;
      EXPECT_EQ(source.height(), result.height()) << name; // the views scroll together
      if (withList) {
        EXPECT_FALSE(label->geometry().intersects(list->geometry())) << name;
      }
    }
  }
  EXPECT_TRUE(errors.Messages.empty());
}

// A note above the source takes its lines from the views, never from the window: the window keeps the
// size and minimum it opened with, and asks the window manager for the same minimum, once shown and
// through a note of one line, a longer note and the plain label again.  Its frame becomes known once it
// is shown (offscreen at once; on X11 later, by the first note's layout), and the tests' screen holds
// the window at its minimum height, so a minimum that rose with the frame would grow the window.
TEST(MainForm, ANoteAboveTheSourceLeavesTheWindowsSizeAndMinimumAsTheyOpened) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm form(store);
  const QSize minimum = form.minimumSize(), size = form.size();
  ASSERT_EQ(size.height(), minimum.height());
  form.show();
  QApplication::processEvents();
  const int oneLine = form.SourceLabel()->height();
  TTempFolder folder;
  WritePictureEndingEarly(folder.Path("cut.jpg"));
  WritePictureEndingAtOnce(folder.Path("joined.bmp"));
  const struct {
    std::string File, Text; // File empty: the window just shown
  } cases[] = {
      {"", "Source"},
      {folder.Path("cut.jpg"), "Source (read from JPEG data that ends early: the rest of the picture is grey)"},
      {folder.Path("joined.bmp"), "Source (read reduced from 8193 x 4096 to 4097 x 2048 pixels, from BMP data that "
                                  "ends early: the rest of the picture is the first colour of its table)"},
      {CPhoto, "Source"},
  };
  for (const auto &c : cases) {
    const std::string name = c.File.empty() ? "shown" : PxExtractFileName(c.File);
    if (!c.File.empty()) {
      form.OpenFile(c.File);
      QApplication::processEvents();
    }
    ASSERT_EQ(form.SourceLabel()->text().toStdString(), c.Text) << name;
    if (c.Text != "Source") {
      EXPECT_GT(form.SourceLabel()->height(), oneLine) << name; // the note wraps
    }
    EXPECT_EQ(form.minimumSize(), minimum) << name;
    ASSERT_NE(form.windowHandle(), nullptr);
    EXPECT_EQ(form.windowHandle()->minimumSize(), minimum) << name;
    EXPECT_EQ(form.size(), size) << name;
  }
  EXPECT_TRUE(errors.Messages.empty());
}

// One picture, mode and options give the same file in the window, its batch runner and pxtool's convert
// and batch: a photo of 3:2 in a 4:3 screen, where fitting it in and cutting it to size differ.
TEST(MainForm, WindowBatchAndToolConvertAPhotoToTheSameBytes) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm form(store);
  form.show();
  form.OpenFile(CPhoto);
  Choose(form, "ZX Spectrum", "256x192x4");
  ASSERT_TRUE(WaitForResult(form));
  TTempFolder folder;
  form.SaveNative(0, folder.Path("window.scr"));
  {
    TPxBatchThread batch({CPhoto}, "-", folder.Path("runner"), form.Dest().Engine()->Class(), *form.Dest().Options(),
                         TPxBatchFormat::bfNative);
    batch.WaitFor();
    EXPECT_EQ(batch.PopLog(), "coffee.png: OK");
  }
  fs::create_directories(folder.Path("in"));
  fs::copy_file(CPhoto, folder.Path("in/coffee.png"));
  const std::string tool = std::string("'") + PX_PXTOOL + "' ";
  ASSERT_EQ(std::system((tool + "convert -p 'ZX Spectrum' -m 256x192x4 '" + CPhoto + "' '" + folder.Path("tool") +
                         "' > /dev/null")
                            .c_str()),
            0);
  ASSERT_EQ(std::system((tool + "batch -p 'ZX Spectrum' -m 256x192x4 -f native '" + folder.Path("in") + "' '" +
                         folder.Path("toolbatch") + "' > /dev/null")
                            .c_str()),
            0);
  const std::string window = ReadFile(folder.Path("window.scr"));
  ASSERT_EQ(window.size(), 6912u);
  EXPECT_TRUE(ReadFile(folder.Path("runner/coffee.scr")) == window) << "batch runner";
  EXPECT_TRUE(ReadFile(folder.Path("tool.scr")) == window) << "pxtool convert";
  EXPECT_TRUE(ReadFile(folder.Path("toolbatch/coffee.scr")) == window) << "pxtool batch";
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

// A failed conversion's message stands where the result would be, until the next request.
TEST(ImageViews, AFailedConversionShowsItsMessageInPlaceOfTheResult) {
  TFailingEngine engine;
  TPxPicture picture;
  picture.SetSize(40, 30, 24);
  TPxSource source;
  source.LoadFromPicture("test", picture);
  TPxDest dest;
  dest.SetSource(&source);
  TPxDestImage view(nullptr);
  view.resize(300, 200);
  view.SetDest(&dest);
  dest.SetEngine(engine);
  Settle(dest);
  EXPECT_EQ(view.Failure().toStdString(), "Too many colors");
  EXPECT_FALSE(view.Busy());
  EXPECT_EQ(view.ScaledPicture(), nullptr);
  // The checkerboard alone has no dark pixel; the message's letters are black.
  view.PrepareBuffer();
  int dark = 0;
  for (int y = 0; y < view.Buffer().height(); ++y)
    for (int x = 0; x < view.Buffer().width(); ++x)
      dark += qGray(view.Buffer().pixel(x, y)) < 0x80;
  EXPECT_GT(dark, 20);

  dest.Restart(false);
  EXPECT_TRUE(view.Failure().isEmpty());
  EXPECT_TRUE(view.Busy());
  view.SetDest(nullptr);
}

// An error raised while the window's timers run the driver is shown, never passed through Qt's loop.
namespace {

// The columns of the view's last painted buffer that hold a bluish pixel (the bar's fill; the checkerboard,
// the notice and its text are grey, white and black): first and last, (-1, -1) for none.
std::pair<int, int> FilledColumns(const TPxDestImage &AView) {
  const QImage &b = AView.Buffer();
  int first = -1, last = -1;
  for (int x = 0; x < b.width(); ++x)
    for (int y = 0; y < b.height(); ++y) {
      const QRgb c = b.pixel(x, y);
      if (qBlue(c) > qRed(c) + 40) {
        first = first < 0 ? x : first;
        last = x;
        break;
      }
    }
  return {first, last};
}

} // namespace

// A conversion that runs longer than a moment shows a progress bar under the wait notice: the core's
// (done, total) when it reports them, else a block that keeps moving.  Meanwhile a new setting cancels the
// run and starts another, and closing the picture ends the work.
TEST(ImageViews, ALongConversionShowsItsProgressAndGivesWayToANewSettingOrClose) {
  TSlowEngine engine;
  TPxPicture picture;
  picture.SetSize(40, 30, 24);
  TPxSource source;
  source.LoadFromPicture("test", picture);
  TPxDest dest;
  dest.SetSource(&source);
  TPxDestImage view(nullptr);
  view.resize(300, 200);
  view.show();
  view.SetDest(&dest);
  // The driver's ticks and the view's own clock, until AReady (false after 30 s).
  const auto run = [&](const std::function<bool()> &AReady) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      dest.ResizeTick();
      dest.WorkTick();
      if (AReady())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };

  // No reports: the notice alone at first, then a block a quarter of the bar long that moves.
  dest.SetEngine(engine);
  ASSERT_TRUE(run([&] { return dest.Converting(); }));
  EXPECT_TRUE(view.Busy());
  ASSERT_TRUE(run([&] { return view.ProgressShown(); }));
  view.PrepareBuffer();
  const std::pair<int, int> block = FilledColumns(view);
  ASSERT_GE(block.first, 0);
  ASSERT_TRUE(run([&] {
    view.PrepareBuffer();
    return FilledColumns(view).first != block.first;
  }));
  EXPECT_EQ(engine.Runs, 1);

  // A new setting while it runs: the run is cancelled and a new one reports 40 of 100 steps, which the
  // bar shows from its left end, about two fifths long.
  engine.Total = 100;
  engine.Done = 40;
  dest.Restart(false);
  ASSERT_TRUE(run([&] { return engine.Runs == 2 && view.ProgressPosition() == 40; }));
  ASSERT_TRUE(run([&] { return view.ProgressShown(); }));
  view.PrepareBuffer();
  const std::pair<int, int> bar = FilledColumns(view);
  ASSERT_GE(bar.first, 0);
  // The notice is the text's width and 100 pixels wide; the bar lies 4 pixels inside it.
  const int inner = QFontMetrics(view.font()).horizontalAdvance("Please, wait...") + 100 - 8;
  EXPECT_NEAR(bar.first, (view.Buffer().width() - inner - 8) / 2 + 4, 2) << "the fill starts at the bar's left end";
  EXPECT_NEAR(bar.second - bar.first + 1, 0.4 * inner, 0.1 * inner);
  view.PrepareBuffer();
  EXPECT_EQ(FilledColumns(view), bar) << "a bar of reported progress stands still";

  // Closing the picture ends the work: no result, no notice, no further run.
  source.Close();
  ASSERT_TRUE(run([&] { return !dest.Converting(); }));
  EXPECT_FALSE(view.Busy());
  EXPECT_FALSE(view.ProgressShown());
  view.PrepareBuffer();
  EXPECT_EQ(FilledColumns(view).first, -1);
  EXPECT_EQ(engine.Runs, 2);
  engine.Release = true;
  view.SetDest(nullptr);
}

// A load that takes long shows itself in both views after a moment; meanwhile the window goes on
// working: a setting may change (the open picture converts again), the picture may be closed or another
// one opened, and the newest of these wins over the load.
TEST(MainForm, ALongLoadShowsItselfAndGivesWayToTheUser) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm form(store);
  form.show();
  form.OpenFile(CPhoto);
  Choose(form, "ZX Spectrum", "256x192x4");
  ASSERT_TRUE(WaitForResult(form));
  const std::function<void(const std::function<void()> &)> background = form.Source().OnDecode;
  // Each decoding waits until the test has done, inside the load, what a user does meanwhile.
  std::function<void()> meanwhile;
  bool loadingShown = false;
  form.Source().OnDecode = [&](const std::function<void()> &ADecode) {
    std::atomic<bool> go{false};
    loadingShown = false;
    QTimer::singleShot(0, &form, [&] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!form.ResultView()->Loading() && std::chrono::steady_clock::now() < end)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
      loadingShown = form.ResultView()->Loading() && form.SourceView()->Loading();
      meanwhile();
      go = true;
    });
    background([&] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!go && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ADecode();
    });
  };
  const char *const other = PX_TEST_DATA "/pictures/chelsea.png";

  // Another mode while the picture loads: the open one converts in it at once; the loaded one follows.
  meanwhile = [&] {
    Choose(form, "ZX Spectrum", "256x192x4 Multicolor 8x2");
    ASSERT_TRUE(WaitForResult(form));
    EXPECT_EQ(form.Source().Name(), "coffee.png");
  };
  form.OpenFile(other);
  EXPECT_TRUE(loadingShown);
  EXPECT_EQ(form.Source().Name(), "chelsea.png");
  EXPECT_FALSE(form.ResultView()->Loading());
  EXPECT_FALSE(form.SourceView()->Loading());
  ASSERT_TRUE(WaitForResult(form));

  // Close while a picture loads: the load is dropped, nothing is open.
  meanwhile = [&] {
    form.UpdateActions();
    ASSERT_TRUE(form.FindAction("Close")->isEnabled());
    form.FindAction("Close")->trigger();
  };
  EXPECT_THROW(form.OpenFile(CPhoto), EAbort);
  EXPECT_TRUE(loadingShown);
  EXPECT_EQ(form.Source().Bitmap(), nullptr);
  EXPECT_EQ(form.windowTitle().toStdString(), "Pixtrel");
  EXPECT_FALSE(form.ResultView()->Loading());

  // A picture pasted while another loads is the one that stays open.
  meanwhile = [&] {
    TPxPicture pasted;
    pasted.SetSize(64, 48, 24);
    form.Source().LoadFromPicture("Unnamed", pasted);
  };
  EXPECT_THROW(form.OpenFile(other), EAbort);
  ASSERT_NE(form.Source().Bitmap(), nullptr);
  EXPECT_EQ(form.Source().Bitmap()->Width(), 64);
  EXPECT_EQ(form.Source().Name(), "Unnamed");
  form.Source().OnDecode = background;
  EXPECT_TRUE(errors.Messages.empty());
}

TEST(MainForm, ErrorsRaisedInTheDriversTicksAreShown) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm form(store);
  form.OpenFile(CPhoto);
  Choose(form, "ZX Spectrum", "256x192x4");
  ASSERT_TRUE(WaitForResult(form));
  TRaisingClient client;
  form.Dest().AddClient(&client);
  // A new run, collected by the work timer, whose result palette the client refuses.
  form.Dest().Restart(false);
  EXPECT_TRUE(WaitForResult(form));
  form.Dest().RemoveClient(&client);
  EXPECT_EQ(errors.Messages, std::vector<std::string>{"palette client failed"});
}

TEST(MainForm, NeverSmallerThanItsMinimumNorThanTheRightColumn) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm form(store);
  form.show();
  std::unique_ptr<TzorvShellUI> ui = TzorvShellUI::Create(&form, 0, 0);
  // 122 x 129 character widths (the height is counted in widths too), cut to what the screen offers.
  const QSize full(ui->CharWidths(122), ui->CharWidths(129));
  ASSERT_NE(ui->CharWidths(129), ui->CharHeights(129));
  EXPECT_EQ(PxMinimumWindowSize(*ui, QSize(4000, 3000)), full);
  EXPECT_EQ(PxMinimumWindowSize(*ui, QSize()), full);
  EXPECT_EQ(PxMinimumWindowSize(*ui, QSize(700, 500)), QSize(std::min(full.width(), 700), 500));
  // A 1366 x 768 screen whose task bar takes 40 lines, with a frame of 30 lines of title and border: the
  // window and its frame fit.
  EXPECT_EQ(PxMinimumWindowSize(*ui, QSize(1366, 728), QSize(8, 30)),
            QSize(std::min(full.width(), 1358), std::min(full.height(), 698)));
  // The shown window and its frame fit in the screen.
  QApplication::processEvents();
  const QSize available = form.screen()->availableGeometry().size();
  const QSize frame = form.frameGeometry().size() - form.geometry().size();
  ASSERT_GT(frame.height(), 0);
  EXPECT_LE(form.frameGeometry().height(), available.height());
  EXPECT_LE(form.frameGeometry().width(), available.width());
  // The frame counts no less than the style's, which the window opened with before its frame was known.
  const QSize expected = full.boundedTo(available - frame.expandedTo(PxStyleFrameExtent(form)));
  EXPECT_EQ(form.minimumSize(), expected);
  form.resize(100, 100);
  EXPECT_GE(form.width(), expected.width());
  EXPECT_GE(form.height(), expected.height());
  // However narrow the window, the right column keeps two margins plus 360 pixels.
  ASSERT_NE(form.SettingsPanel(), nullptr);
  EXPECT_GE(form.SettingsPanel()->width(), 2 * ui->MarginX() + 360);
}

namespace {

// The lowest bottom edge of the panel's shown controls, in the coordinates of AArea.
int32_t LowestControlBottom(const TPxDestEngineUIEx &APanel, const QWidget &AArea) {
  int32_t bottom = 0;
  for (const QWidget *control : APanel.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (control->isVisibleTo(&APanel))
      bottom = std::max(bottom, control->mapTo(&AArea, QPoint(0, control->height())).y());
  return bottom;
}

void SendWheel(QWidget *AWidget, int ADelta) {
  const QPointF at(AWidget->width() / 2.0, AWidget->height() / 2.0);
  QWheelEvent wheel(at, AWidget->mapToGlobal(at), QPoint(), QPoint(0, ADelta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(AWidget, &wheel);
}

} // namespace

// A window of a 1366 x 768 screen (a task bar of 40 lines, the frame around the window): the panels of
// the tallest modes run past the window's bottom, and every panel's last control is reached by the
// scroll bar; the wheel scrolls the panel, also over a combo that has no focus, which keeps its value.
TEST(MainForm, PanelsTallerThanTheWindowScrollToTheirLastControl) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm form(store);
  form.show();
  QApplication::processEvents();
  const QSize frame = form.frameGeometry().size() - form.geometry().size();
  form.resize(QSize(1366, 768 - 40) - frame);
  QApplication::processEvents();
  QScrollArea *area = form.SettingsScroll();
  ASSERT_NE(area, nullptr);
  QScrollBar *bar = area->verticalScrollBar();
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  int tall = 0;
  for (int32_t p = 0; p < registry.Count(); ++p)
    for (int32_t m = 0; m < registry.GetSubTypes(p).Count(); ++m) {
      const QString platform = QString::fromStdString(registry.GetPlatformName(p));
      const QString mode = QString::fromStdString(registry.GetSubTypes(p).GetModeName(m));
      const std::string name = (platform + " / " + mode).toStdString();
      Choose(form, platform, mode);
      TPxDestEngineUIEx *panel = form.SettingsPanel();
      ASSERT_NE(panel, nullptr) << name;
      QWidget *viewport = area->viewport();
      EXPECT_LE(area->geometry().bottom(), form.centralWidget()->height()) << name;
      bar->setValue(0);
      if (LowestControlBottom(*panel, *viewport) <= viewport->height()) {
        EXPECT_FALSE(bar->isVisible()) << name;
        continue;
      }
      ++tall;
      EXPECT_TRUE(bar->isVisible()) << name;
      bar->setValue(bar->maximum());
      EXPECT_LE(LowestControlBottom(*panel, *viewport), viewport->height()) << name;
      EXPECT_GE(panel->width(), 360) << name;
    }
  EXPECT_GT(tall, 0);

  // The wheel over the panel reaches its scroll area's viewport (a real wheel event passes up to it from
  // the label or background under the mouse); over a combo without focus it scrolls the panel too.
  Choose(form, "Vector-06C", "");
  TPxDestEngineUIEx *panel = form.SettingsPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(bar->isVisible()) << "Vector-06C is not taller than the window";
  bar->setValue(0);
  SendWheel(area->viewport(), -120);
  EXPECT_GT(bar->value(), 0);
  QComboBox *combo = panel->findChild<QComboBox *>();
  ASSERT_NE(combo, nullptr);
  ASSERT_FALSE(combo->hasFocus());
  const int index = combo->currentIndex();
  bar->setValue(0);
  SendWheel(combo, -120);
  EXPECT_EQ(combo->currentIndex(), index);
  EXPECT_GT(bar->value(), 0);
  for (int i = 0; i < 100 && bar->value() < bar->maximum(); ++i)
    SendWheel(area->viewport(), -120);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_LE(LowestControlBottom(*panel, *area->viewport()), area->viewport()->height());
  EXPECT_TRUE(errors.Messages.empty());
}

TEST(MainForm, SourceViewShowsTheDisplaySizeOfNonSquarePixels) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm form(store);
  form.show();
  form.OpenFile(CPhoto);
  Choose(form, "Common", "Palette");
  TPxDest &dest = form.Dest();
  // Pixels twice as wide as high ("2:1", width factor 1, height factor 2).
  dest.Options()->BeginUpdate();
  dest.Options()->SetPixelAspect(17);
  dest.Options()->EndUpdate();
  ASSERT_EQ(dest.Options()->GetPixelAspectRatio(), PxMakeSize(1, 2));
  dest.DropResized();
  dest.Restart(false);
  ASSERT_TRUE(WaitForResult(form));
  ASSERT_NE(dest.Resized(), nullptr);
  ASSERT_NE(dest.ResizedDisplay(), nullptr);
  const int32_t w = dest.Resized()->Width(), h = dest.Resized()->Height();
  const TBitmap32 *source = form.SourceView()->ScaledPicture();
  const TBitmap32 *result = form.ResultView()->ScaledPicture();
  ASSERT_TRUE(source && result);
  EXPECT_EQ(source->Width(), 2 * w);
  EXPECT_EQ(source->Height(), h);
  EXPECT_EQ(result->Width(), source->Width());
  EXPECT_EQ(result->Height(), source->Height());

  // Native pixels shown square: both views at the native size; at zoom 2 both doubled.
  form.UpdateActions();
  form.FindAction("NativePAR")->trigger();
  form.UpdateActions();
  EXPECT_FALSE(form.FindAction("NativePAR")->isChecked());
  EXPECT_EQ(form.SourceView()->ScaledPicture()->Width(), w);
  EXPECT_EQ(form.ResultView()->ScaledPicture()->Width(), w);
  form.FindAction("Zoom2")->trigger();
  EXPECT_EQ(form.SourceView()->ScaledPicture()->Width(), 2 * w);
  EXPECT_EQ(form.SourceView()->ScaledPicture()->Height(), 2 * h);
  EXPECT_TRUE(errors.Messages.empty());
}

// A shown window whose file dialogs answer from dialogs.Answer.
class MainFormCommands : public testing::Test {
protected:
  void SetUp() override { form.show(); }
  TCollectedErrors errors;
  TFileDialogs dialogs;
  TTempFolder folder;
  TPxMemorySettingsStore store;
  TMainForm form{store};
};

TEST_F(MainFormCommands, SavePaletteFollowsTheResultGridOfTheMode) {
  QAction *save = form.FindAction("SavePalette");

  // An editable grid (a library palette can be chosen) offers opening and saving a palette.
  Choose(form, "Common", "Palette");
  ASSERT_NE(form.SettingsPanel()->ResultPalette, nullptr);
  EXPECT_EQ(form.SavePaletteControl(), form.SettingsPanel()->ResultPalette);
  ASSERT_NE(TMainForm::PopupMenu(form.SavePaletteControl()), nullptr);
  EXPECT_EQ(ActionNames(TMainForm::PopupMenu(form.SavePaletteControl())),
            (std::vector<std::string>{"OpenPalette", "SavePalette"}));
  form.SavePaletteControl()->SetPalette(nullptr);
  form.UpdateActions();
  EXPECT_FALSE(save->isEnabled()); // an empty grid has nothing to save

  // A mode without a grid: the old grid went with its panel and took the link along.
  Choose(form, "Common", "B/W");
  EXPECT_EQ(form.SettingsPanel()->ResultPalette, nullptr);
  EXPECT_EQ(form.SavePaletteControl(), nullptr);
  form.UpdateActions();
  EXPECT_FALSE(save->isEnabled());

  // A read-only grid offers saving only; after a conversion it holds the result's colours.
  form.OpenFile(CPhoto);
  Choose(form, "ZX Spectrum", "256x192x4");
  ASSERT_TRUE(WaitForResult(form));
  TPxDestPalette *grid = form.SavePaletteControl();
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->ReadOnly());
  EXPECT_EQ(ActionNames(TMainForm::PopupMenu(grid)), (std::vector<std::string>{"SavePalette"}));
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), grid->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(grid, &click);
  EXPECT_TRUE(TMainForm::PopupMenu(grid)->isVisible());
  TMainForm::PopupMenu(grid)->hide();
  form.UpdateActions();
  ASSERT_GT(grid->Palette().GetCount(), 0);
  EXPECT_TRUE(save->isEnabled());
  EXPECT_FALSE(save->isCheckable());

  // Cancelling writes nothing and keeps the folder; OK writes the grid's colours as a JASC palette.
  store.WriteString("PalettePath", "/palettes/");
  save->trigger();
  ASSERT_EQ(dialogs.Requests.size(), 1u);
  EXPECT_TRUE(dialogs.Requests[0].Save);
  EXPECT_EQ(dialogs.Requests[0].Folder.toStdString(), "/palettes/");
  EXPECT_EQ(dialogs.Requests[0].DefaultSuffix.toStdString(), "pal");
  EXPECT_TRUE(dialogs.Requests[0].Filter.contains("(*.pal)"));
  EXPECT_EQ(store.ReadString("PalettePath"), "/palettes/");
  dialogs.Answer = QString::fromStdString(folder.Path("result.pal"));
  save->trigger();
  EXPECT_EQ(store.ReadString("PalettePath"), folder.Path(""));
  TPxPalette256 written;
  written.LoadFromFile(folder.Path("result.pal"));
  ASSERT_EQ(written.GetCount(), grid->Palette().GetCount());
  for (int i = 0; i < written.GetCount(); ++i)
    EXPECT_EQ(written.GetRGBQuad(i), grid->Palette().GetRGBQuad(i)) << i;
  EXPECT_TRUE(ReadFile(folder.Path("result.pal")).starts_with("JASC-PAL\r\n"));
  EXPECT_TRUE(errors.Messages.empty());
}

TEST_F(MainFormCommands, SaveCommandsProposeThePictureNameAndRememberTheFolder) {
  form.OpenFile(CPhoto);
  Choose(form, "ZX Spectrum", "256x192x4");
  ASSERT_TRUE(WaitForResult(form));
  form.UpdateActions();
  store.WriteString("Path", "/pictures/");

  form.FindAction("SaveAsNative0")->trigger(); // cancelled
  ASSERT_EQ(dialogs.Requests.size(), 1u);
  const TPxFileDialogRequest &native = dialogs.Requests[0];
  EXPECT_EQ(native.FileName.toStdString(), "coffee.scr");
  EXPECT_EQ(native.Folder.toStdString(), "/pictures/");
  EXPECT_EQ(native.Filter.toStdString(), "ZX Spectrum image (*.scr)");
  EXPECT_EQ(native.DefaultSuffix.toStdString(), "scr");
  EXPECT_EQ(store.ReadString("Path"), "/pictures/");

  dialogs.Answer = QString::fromStdString(folder.Path("shot.png"));
  form.FindAction("SaveAsPng")->trigger();
  ASSERT_EQ(dialogs.Requests.size(), 2u);
  EXPECT_EQ(dialogs.Requests[1].FileName.toStdString(), "coffee.png");
  EXPECT_EQ(dialogs.Requests[1].DefaultSuffix.toStdString(), "png");
  EXPECT_TRUE(fs::exists(folder.Path("shot.png")));
  EXPECT_EQ(store.ReadString("Path"), folder.Path(""));
  EXPECT_TRUE(errors.Messages.empty());
}

// Open's "Images" filter takes every name File > Open folder and the batch take, .jpeg too, and each of
// them has one entry of its format besides.
TEST_F(MainFormCommands, OpenListsEveryPictureFileTheFolderListTakes) {
  form.FindAction("Open")->trigger(); // cancelled
  ASSERT_EQ(dialogs.Requests.size(), 1u);
  const QStringList filters = dialogs.Requests[0].Filter.split(";;");
  // A filter's masks: "Images (*.bmp *.png)" -> {"*.bmp", "*.png"}.
  const auto masks = [](const QString &AFilter) {
    const qsizetype open = AFilter.lastIndexOf('(');
    return AFilter.mid(open + 1, AFilter.size() - open - 2).split(' ');
  };
  ASSERT_TRUE(filters.front().startsWith("Images (")) << filters.front().toStdString();
  EXPECT_EQ(masks(filters.back()), QStringList{"*.*"});
  for (const char *name : {"a.bmp", "b.png", "c.jpg", "d.jpeg", "e.gif"}) {
    ASSERT_TRUE(IsImageFileName(name)) << name;
    EXPECT_TRUE(QDir::match(masks(filters.front()), name)) << name;
    EXPECT_EQ(std::count_if(filters.begin() + 1, filters.end() - 1,
                            [&](const QString &AFilter) { return QDir::match(masks(AFilter), name); }),
              1)
        << name;
  }
  EXPECT_TRUE(errors.Messages.empty());
}

// Save onto a named pipe or a socket (chosen in the dialog, the overwrite prompt answered) shows why it
// cannot and leaves the special file and the folder as they were.
TEST_F(MainFormCommands, SaveRefusesATargetThatIsNoOrdinaryFile) {
  form.OpenFile(CPhoto);
  Choose(form, "ZX Spectrum", "256x192x4");
  ASSERT_TRUE(WaitForResult(form));
  form.UpdateActions();
  const std::string pipe = folder.Path("pipe.scr"), socket = folder.Path("socket.png");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const TSocketFile listening(socket);
  const struct {
    const char *Action;
    std::string Target, Kind;
  } cases[] = {{"SaveAsNative0", pipe, "a named pipe"}, {"SaveAsPng", socket, "a socket"}};
  for (const auto &c : cases) {
    errors.Messages.clear();
    dialogs.Answer = QString::fromStdString(c.Target);
    form.FindAction(c.Action)->trigger();
    EXPECT_EQ(errors.Messages,
              std::vector<std::string>{"Cannot create file \"" + c.Target + "\". It is " + c.Kind + ", not a file"})
        << c.Action;
  }
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_TRUE(fs::is_socket(socket));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
}

// A result whose mode left its native files out keeps "Save as" of the first of them, which says why
// instead of asking for a name; with a native file it saves as before.
TEST_F(MainFormCommands, NativeSaveSaysWhyNoNativeFileWasWritten) {
  form.OpenFile(CPhoto);
  Choose(form, "Vector-06C", "256x256x4");
  ASSERT_TRUE(WaitForResult(form));
  form.Dest().BeginUpdate();
  form.Dest().Options()->SetWidth(194);
  form.Dest().Options()->SetHeight(194);
  form.Dest().EndUpdate();
  ASSERT_TRUE(WaitForResult(form));
  ASSERT_EQ(form.Dest().Result()->Width(), 194);
  form.UpdateActions();
  QAction *save = form.FindAction("SaveAsNative0");
  EXPECT_TRUE(save->isVisible());
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(save->text().toStdString(), "Save as &SPR...");
  EXPECT_FALSE(form.FindAction("SaveAsNative1")->isVisible());
  save->trigger();
  EXPECT_TRUE(dialogs.Requests.empty());
  EXPECT_EQ(errors.Messages, std::vector<std::string>{"No native file was written: the .spr file needs 256 x 256 "
                                                      "pixels, not 194 x 194; the .rmb file needs a width that is a "
                                                      "multiple of 8, not 194"});
  // A width of whole bytes writes the ".rmb" file: the command is its own again.
  form.Dest().BeginUpdate();
  form.Dest().Options()->SetWidth(192);
  form.Dest().EndUpdate();
  ASSERT_TRUE(WaitForResult(form));
  form.UpdateActions();
  EXPECT_EQ(save->text().toStdString(), "Save as &RMB...");
}

TEST(MainForm, MenusAndPopUpMenusHoldTheirCommandsInOrder) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm form(store);
  using TNames = std::vector<std::string>;
  const TNames natives{"SaveAsNative0", "SaveAsNative1", "SaveAsNative2", "SaveAsNative3", "SaveAsNative4"};
  const auto join = [](TNames AFirst, const TNames &ARest) {
    AFirst.insert(AFirst.end(), ARest.begin(), ARest.end());
    return AFirst;
  };
  const struct {
    const char *Title;
    TNames Items;
  } menus[] = {
      {"File", {"Open", "Paste", "-", "OpenFolder", "-", "Close", "-", "BatchConvert"}},
      {"Result", join({"SelectRegion", "-", "OpenPalette", "SavePalette", "-", "Copy", "ResultPaste", "-", "SaveAsBmp",
                       "SaveAsPng", "SaveAsGif"},
                      natives)},
      {"View", {"&Hide source", "NativePAR", "ShowFrames", "-", "Zoom1", "Zoom2", "Zoom3", "Zoom4", "Zoom5"}},
      {"Help", {"About"}},
  };
  const QList<QAction *> bar = form.menuBar()->actions();
  ASSERT_EQ(bar.size(), static_cast<qsizetype>(std::size(menus)));
  for (size_t i = 0; i < std::size(menus); ++i) {
    EXPECT_EQ(bar[i]->text().toStdString(), menus[i].Title);
    ASSERT_NE(bar[i]->menu(), nullptr) << menus[i].Title;
    EXPECT_EQ(ActionNames(bar[i]->menu()), menus[i].Items) << menus[i].Title;
  }
  QAction *hide = bar[2]->menu()->actions().front();
  EXPECT_EQ(hide->shortcut(), QKeySequence("Ctrl+H"));
  EXPECT_TRUE(hide->isCheckable());
  form.ToggleHideSource();
  EXPECT_TRUE(hide->isChecked());

  ASSERT_NE(TMainForm::PopupMenu(form.SourceView()), nullptr);
  EXPECT_EQ(ActionNames(TMainForm::PopupMenu(form.SourceView())),
            (TNames{"Open", "Paste", "SelectRegion", "-", "Close"}));
  // A right click on the picture opens it.
  form.show();
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
  QApplication::sendEvent(form.SourceView()->viewport(), &click);
  EXPECT_TRUE(TMainForm::PopupMenu(form.SourceView())->isVisible());
  TMainForm::PopupMenu(form.SourceView())->hide();
  ASSERT_NE(TMainForm::PopupMenu(form.ResultView()), nullptr);
  EXPECT_EQ(ActionNames(TMainForm::PopupMenu(form.ResultView())),
            join({"Copy", "ResultPaste", "-", "SaveAsBmp", "SaveAsPng", "SaveAsGif"}, natives));
}

TEST(AboutBox, TextsLinksAndDonationField) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm form(store);
  std::string instruction, caption;
  TModalForms modal([&](TzorvShellBaseUIForm &AForm) {
    auto &about = dynamic_cast<TAboutForm &>(AForm);
    caption = about.windowTitle().toStdString();
    instruction = about.Instruction();
    EXPECT_EQ(about.WebLink()->Url().toString().toStdString(), TAboutForm::WebAddress);
    EXPECT_EQ(about.WebLink()->Caption().toStdString(), TAboutForm::WebAddress);
    EXPECT_EQ(about.MailLink()->Url().toString().toStdString(), std::string("mailto:") + TAboutForm::MailAddress);
    EXPECT_EQ(about.MailLink()->Caption().toStdString(), TAboutForm::MailAddress);
    EXPECT_EQ(about.WebLink()->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(about.DonateLabel()->Caption().toStdString(), "Donate Bitcoin:");
    EXPECT_EQ(about.DonateEdit()->text().toStdString(), TAboutForm::DonationAddress);
    EXPECT_TRUE(about.DonateEdit()->isReadOnly());
    // As wide as the content, below the links and one separator.
    EXPECT_EQ(about.DonateEdit()->x(), about.SeparatorLeft());
    EXPECT_EQ(about.DonateEdit()->width(), about.SeparatorWidth());
    EXPECT_GT(about.DonateEdit()->y(), about.MailLink()->y() + about.MailLink()->height());
    EXPECT_GE(about.Separators().size(), 1u);
    EXPECT_NE(about.Icon(), nullptr);
    ASSERT_EQ(about.GetButtonCount(), 1);
    EXPECT_TRUE(about.GetButton(0)->isDefault());
    EXPECT_TRUE(about.GetButton(0)->Cancel());
    EXPECT_EQ(about.GetButton(0)->ModalResult(), mrOk);
    AForm.SetModalResult(mrOk);
  });
  form.ShowAbout();
  EXPECT_EQ(modal.Shown, 1);
  EXPECT_EQ(caption, "About");
  EXPECT_EQ(instruction, "Pixtrel " + ProductVersion());
  EXPECT_FALSE(ProductVersion().empty());
}
