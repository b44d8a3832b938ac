// The batch dialog: its poll of the batch thread, the enabling of its inputs and buttons, the folders it
// keeps, its layout, and the main window's command that opens it.
#include "PxBatchConvertForm.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "MainFormUnit.h"
#include "PxBatch.h"
#include "PxBitmaps.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxProgress.h"
#include "PxSettingsStore.h"
#include "PxSource.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "TempFolder.h"
#include "UiTestSupport.h"
#include "zorvShellForm.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Ends in a slash, so a picture's file name is appended directly.
const std::string Pictures = PX_TEST_DATA "/pictures/";

// A folder of pictures: a copy of a test picture under each name, or the given bytes.
void MakeFolder(const std::string &AFolder,
                std::initializer_list<std::pair<const char *, const char *>> APicturesByName,
                std::initializer_list<std::pair<const char *, std::string>> AFilesByName = {}) {
  // Creates missing parents as well. The folder has to exist before either loop runs: copy_file
  // throws without it, and an ofstream would fail silently and leave the file out.
  fs::create_directories(AFolder);
  for (const auto &[name, picture] : APicturesByName)
    fs::copy_file(Pictures + picture, AFolder + "/" + name);
  // Written in binary so that line ends and picture bytes arrive unchanged on every platform.
  for (const auto &[name, bytes] : AFilesByName)
    std::ofstream(AFolder + "/" + name, std::ios::binary) << bytes;
}

// Returns the first ACount bytes, or fewer when the file is shorter: gcount() cuts the buffer to
// what was really read. A missing file gives an empty string, so a comparison with a signature
// fails instead of matching zero bytes.
std::string ReadBytes(const std::string &AName, size_t ACount) {
  std::ifstream in(AName, std::ios::binary);
  std::string bytes(ACount, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(ACount));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// Directory iteration has no fixed order, hence the sort. A missing folder gives an empty list, so
// a check for "nothing written" holds whether or not the batch got as far as creating the folder.
std::vector<std::string> SortedNames(const std::string &AFolder) {
  std::vector<std::string> names;
  if (fs::exists(AFolder))
    for (const auto &entry : fs::directory_iterator(AFolder))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Splitting an empty text would give one empty line, so an empty memo is handled apart and yields
// no lines at all.
std::vector<std::string> LogLines(const TPxBatchConvertForm &AForm) {
  std::vector<std::string> lines;
  const QString text = AForm.LogMemo()->toPlainText();
  if (!text.isEmpty())
    for (const QString &line : text.split('\n'))
      lines.push_back(line.toStdString());
  return lines;
}

// Polls for up to 60 seconds, so a stuck thread fails the test instead of hanging it. It runs no
// events, so the dialog's own timer cannot tick meanwhile. The last reading is what counts, even
// one taken just after the deadline.
bool WaitFinished(const TPxBatchThread &AThread) {
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!AThread.Finished() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(2ms);
  return AThread.Finished();
}

// Lets the batch's conversions through one at a time, so the test sees each file in work.
struct TTurnstile {
  // Guards both counters, which the batch thread and the test thread share.
  std::mutex Lock;
  std::condition_variable Changed;
  // Runs that have reached the turnstile so far; it never goes down.
  int Entered = 0;
  // The highest turn that may leave. It is a running total: with Allowed at 1, the first run
  // passes and the second waits.
  int Allowed = 0;

  // Counts the run, then waits for its turn; EAbort when the run is cancelled meanwhile.
  void Pass(TPxCancel ACancel) {
    std::unique_lock<std::mutex> lock(Lock);
    // The turn is taken and announced under the lock, so when WaitEntered(n) returns, run n is
    // inside Pass and stays there until Allow or a cancel.
    const int turn = ++Entered;
    Changed.notify_all();
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (Allowed < turn) {
      if (ACancel->load(std::memory_order_relaxed))
        throw EAbort();
      if (std::chrono::steady_clock::now() > end)
        throw Exception("the test never let the conversion through");
      // A cancel only sets the atomic flag and does not notify Changed, so the wait is cut into 1
      // ms slices to notice it soon.
      Changed.wait_for(lock, 1ms);
    }
  }
  void Allow(int ACount) {
    {
      std::lock_guard<std::mutex> lock(Lock);
      // Sets the total and does not add to it: Allow(1) followed by Allow(2) lets two runs
      // through, not three.
      Allowed = ACount;
    }
    Changed.notify_all();
  }
  bool WaitEntered(int ACount) {
    std::unique_lock<std::mutex> lock(Lock);
    // The predicate is checked before waiting, so a run that entered earlier is not missed. False
    // means that 60 seconds went by without it.
    return Changed.wait_for(lock, 60s, [&] { return Entered >= ACount; });
  }
};

// Reports half of its work done, waits at the turnstile and gives a 24-bit preview.
class TTurnstileEngine final : public TPxDestEngineClass {
public:
  // Keeps a reference only, so the tests declare the turnstile before the engine and it is
  // destroyed after it.
  explicit TTurnstileEngine(TTurnstile &ATurnstile) : FTurnstile(ATurnstile) {}
  std::string_view PlatformName() const override { return "Test"; }
  std::string_view ModeName() const override { return "Turnstile"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxDestEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &, TPxDestEngineOptions &) const override {}
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &) const override {
    // Must come before Pass: once the test sees the run entered, the half is already reported and
    // the next tick can show it.
    AProgress.SetProgress(2, 1);
    FTurnstile.Pass(ACancel);
    // Only the size matters here; the tests look at the files' names and signatures, not at their
    // pixels.
    return std::make_unique<TPxBitmap24>(ASource.Width(), ASource.Height());
  }

private:
  TTurnstile &FTurnstile;
};

// A well-formed one-colour text palette. Stored under a .png name, it is listed with the pictures
// but cannot be loaded as one.
const std::string JascPalette = "JASC-PAL\r\n0100\r\n1\r\n0 0 0\r\n";

// A store whose writes fail, as a read-only settings file does.
class TFailingStore : public TPxMemorySettingsStore {
public:
  // Only writing fails; reading still works, so the dialog can open and fill its edits before the
  // error comes.
  void WriteString(const std::string &, const std::string &) override { throw EOSError(5); }
};

} // namespace

// The batch thread is held at the turnstile while TimerTick is called by hand, so each tick sees a
// known state. No events are processed, so the real 500 ms timer cannot add a tick of its own.
TEST(BatchConvertForm, ThePollShowsTheFileInWorkItsProgressAndTheLogUpToTheEnd) {
  TCollectedErrors errors;
  TTempFolder folder;
  const std::string in = folder.Path("in"), out = folder.Path("out");
  MakeFolder(in, {{"a.png", "foo3x5x4indexed.png"}, {"c.gif", "no_time_for_that_tiny.gif"}}, {{"b.png", JascPalette}});
  // The order of these locals matters: the form, created last, is destroyed first and so ends its
  // run while the engine, the turnstile and the destination still exist.
  TTurnstile turnstile;
  TTurnstileEngine engine(turnstile);
  TPxDest dest;
  dest.SetEngine(engine);
  TPxSourceFiles files;
  files.LoadFolder(in); // sorted: a.png, b.png, c.gif
  TPxMemorySettingsStore store;
  // "BatchPath" is left unset, so the destination edit falls back to this folder.
  store.WriteString("Path", "/elsewhere");
  auto form = CreateForm<TPxBatchConvertForm>(files, dest, store);
  // With the main window's folder open there is no source row.
  EXPECT_EQ(form->SourceEdit(), nullptr);
  EXPECT_EQ(form->SourceButton(), nullptr);
  EXPECT_EQ(form->DestEdit()->text().toStdString(), "/elsewhere");
  form->DestEdit()->setText(QString::fromStdString(out));
  form->FormatCombo()->setCurrentIndex(0); // BMP
  EXPECT_TRUE(form->ConvertButton()->isEnabled());
  EXPECT_EQ(form->Timer(), nullptr);

  form->Convert();
  // The inputs are locked for the length of the run, while Cancel has to stay usable.
  for (QWidget *input : std::initializer_list<QWidget *>{form->DestEdit(), form->DestButton(), form->FormatCombo(),
                                                         form->ConvertButton()})
    EXPECT_FALSE(input->isEnabled());
  EXPECT_TRUE(form->CancelButton()->isEnabled());
  ASSERT_NE(form->Timer(), nullptr);
  EXPECT_TRUE(form->Timer()->isActive());
  EXPECT_EQ(form->Timer()->interval(), 500);
  // The destination is kept under its own key. "Path" stays as it was, since without a source row
  // there is no new source folder to store.
  EXPECT_EQ(store.ReadString("BatchPath"), out);
  EXPECT_EQ(store.ReadString("Path"), "/elsewhere");

  // Each step: the files let through, the conversion in work, then what one tick shows.
  const struct {
    // Both count engine runs, not files: b.png never enters the engine, so c.gif, the third file,
    // is run 2.
    int Allowed, InWork;
    const char *Status;
    // Each file takes 100 of the bar's 300 units. The first step is 0 finished files plus half of
    // one, 50; the second is 2 finished files, the failed one included, plus half, 250.
    int Position;
    std::vector<std::string> Log;
  } steps[] = {
      {0, 1, "1 of 3", 50, {}},
      // b.png is no picture: it fails without reaching the engine, and c.gif is in work.
      {1, 2, "3 of 3", 250, {"a.png: OK", in + "/b.png: Unknown image type"}},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.Status);
    turnstile.Allow(step.Allowed);
    // Without this wait the tick could come before the thread has reached the file and would show
    // the step before.
    ASSERT_TRUE(turnstile.WaitEntered(step.InWork));
    form->TimerTick();
    EXPECT_EQ(form->StatusLabel()->text().toStdString(), step.Status);
    EXPECT_EQ(form->ProgressBar()->maximum(), 300);
    EXPECT_EQ(form->ProgressBar()->value(), step.Position);
    EXPECT_EQ(LogLines(*form), step.Log);
    EXPECT_EQ(form->CancelButton()->text().toStdString(), "Cancel");
  }

  // Frees c.gif, the second and last run, so the thread can come to its end.
  turnstile.Allow(2);
  ASSERT_TRUE(WaitFinished(*form->Thread()));
  // The dialog learns of the end only by polling: this tick turns Cancel into Close, clears the
  // status, fills the bar, stops the timer and brings the remaining log lines.
  form->TimerTick();
  EXPECT_EQ(form->CancelButton()->text().toStdString(), "Close");
  EXPECT_TRUE(form->StatusLabel()->text().isEmpty());
  EXPECT_EQ(form->ProgressBar()->value(), 300);
  EXPECT_FALSE(form->Timer()->isActive());
  EXPECT_EQ(LogLines(*form), (std::vector<std::string>{"a.png: OK", in + "/b.png: Unknown image type", "c.gif: OK",
                                                       "Done: 2 files written, 1 failed"}));
  EXPECT_EQ(SortedNames(out), (std::vector<std::string>{"a.bmp", "c.bmp"}));
  // The signature shows that the format chosen in the combo was written, not just its extension.
  EXPECT_EQ(ReadBytes(out + "/a.bmp", 2), "BM");

  // One run per dialog.
  TPxBatchThread *thread = form->Thread();
  // A second call after the end must neither replace the thread nor unlock the button.
  form->Convert();
  EXPECT_EQ(form->Thread(), thread);
  EXPECT_FALSE(form->ConvertButton()->isEnabled());
  EXPECT_TRUE(errors.Messages.empty());
}

// Runs the whole path as a user would: typed folders, a real click, a registered engine and the
// dialog's own timer. The file list is empty, so the dialog has a source row and lists the folder
// itself.
TEST(BatchConvertForm, ConvertsAFolderWithTheModesEngineAndLogsAnUnreadablePictureAsItGoesOn) {
  TCollectedErrors errors;
  TTempFolder folder;
  // Neither "out" nor "out/new" exists yet; the batch has to create both.
  const std::string in = folder.Path("in"), out = folder.Path("out/new");
  MakeFolder(
      in, {{"a.png", "foo3x5x4indexed.png"}, {"tiny.gif", "no_time_for_that_tiny.gif"}, {"c.png", "palette_color.png"}},
      {{"notes.txt", "not listed"}, {"broken.png", ReadBytes(Pictures + "palette_color.png", 60)}});
  TPxDest dest;
  dest.SetEngine(*PxDestEngineRegistry().FindEngine("Common", "B/W"));
  TPxSourceFiles files;
  TPxMemorySettingsStore store;
  auto form = CreateForm<TPxBatchConvertForm>(files, dest, store);
  ASSERT_NE(form->SourceEdit(), nullptr);
  // The starting choice is the last of the four items, after BMP, PNG and GIF at 0 to 2.
  EXPECT_EQ(form->FormatCombo()->currentText().toStdString(), "Native");
  // The blanks around the folder must be trimmed before it is used and stored, as the check of
  // "Path" below shows.
  form->SourceEdit()->setText(QString::fromStdString("  " + in + " "));
  form->DestEdit()->setText(QString::fromStdString(out));
  form->FormatCombo()->setCurrentIndex(1); // PNG
  QTest::mouseClick(form->ConvertButton(), Qt::LeftButton);
  EXPECT_FALSE(form->SourceEdit()->isEnabled());
  EXPECT_FALSE(form->SourceButton()->isEnabled());
  EXPECT_EQ(store.ReadString("Path"), in);
  EXPECT_EQ(store.ReadString("BatchPath"), out);

  // The dialog's own timer polls the thread until it reads "Close".
  const auto end = std::chrono::steady_clock::now() + 120s;
  // Processing events is what lets the dialog's timer fire. The deadline keeps a batch that never
  // ends from blocking the suite.
  while (form->CancelButton()->text() != "Close" && std::chrono::steady_clock::now() < end)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_EQ(form->CancelButton()->text().toStdString(), "Close");
  EXPECT_TRUE(form->StatusLabel()->text().isEmpty());
  EXPECT_EQ(form->ProgressBar()->value(), form->ProgressBar()->maximum());

  std::vector<std::string> log = LogLines(*form);
  // One line for each of the four listed pictures, and the closing total.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log.back(), "Done: 3 files written, 1 failed");
  // Taken off before the sort, since "Done" would otherwise land among the file lines.
  log.pop_back();
  // Sorting frees the checks from the order of the files. The failure line begins with a full path
  // and the others with a lower-case name, so the failure comes first.
  std::sort(log.begin(), log.end());
  // rfind with position 0 tests for a prefix; the wording of the loader's message is left open.
  EXPECT_EQ(log[0].rfind(in + "/broken.png: ", 0), 0u) << log[0];
  EXPECT_NE(log[0], in + "/broken.png: OK");
  EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()),
            (std::vector<std::string>{"a.png: OK", "c.png: OK", "tiny.gif: OK"}));
  // The source extension is replaced, so tiny.gif becomes tiny.png, and the broken picture leaves
  // no file behind.
  EXPECT_EQ(SortedNames(out), (std::vector<std::string>{"a.png", "c.png", "tiny.png"}));
  for (const char *name : {"a.png", "c.png", "tiny.png"})
    EXPECT_EQ(ReadBytes(out + "/" + name, 4), "\x89PNG") << name;
  EXPECT_TRUE(errors.Messages.empty());
}

// Nothing here calls Allow, so the first conversion can end only through the cancel, which makes
// Pass throw EAbort.
TEST(BatchConvertForm, EnterStartsEscClosesAndClosingCancelsTheFileInWork) {
  TCollectedErrors errors;
  TTempFolder folder;
  const std::string in = folder.Path("in"), out = folder.Path("out");
  MakeFolder(in, {{"a.png", "foo3x5x4indexed.png"}, {"b.png", "foo3x5x4indexed.png"}});
  TTurnstile turnstile;
  TTurnstileEngine engine(turnstile);
  TPxDest dest;
  dest.SetEngine(engine);
  TPxSourceFiles files;
  TPxMemorySettingsStore store;
  store.WriteString("Path", in);
  store.WriteString("BatchPath", out);
  auto form = CreateForm<TPxBatchConvertForm>(files, dest, store);
  EXPECT_EQ(form->SourceEdit()->text().toStdString(), in);
  EXPECT_EQ(form->DestEdit()->text().toStdString(), out);

  // The key goes to the form and not to the button, which checks that Convert is the default
  // button.
  QTest::keyClick(form.get(), Qt::Key_Return);
  ASSERT_NE(form->Thread(), nullptr);
  // Makes sure a conversion is really under way before the dialog is closed.
  ASSERT_TRUE(turnstile.WaitEntered(1));
  EXPECT_FALSE(form->ConvertButton()->isEnabled());

  const TzorvModalRunner previous =
      SetModalRunner([](TzorvShellBaseUIForm &AForm) { QTest::keyClick(&AForm, Qt::Key_Escape); });
  const int32_t result = form->ShowModal();
  // The runner outlives this test, so the previous one has to be put back for the tests that
  // follow.
  SetModalRunner(previous);
  EXPECT_EQ(result, mrCancel);
  // The form's end cancels the conversion in work; neither it nor the next file writes anything.
  form.reset();
  // Still 1: b.png was not started after the cancel. The abort is no error either, so no message
  // was collected.
  EXPECT_EQ(turnstile.Entered, 1);
  EXPECT_TRUE(SortedNames(out).empty());
  EXPECT_TRUE(errors.Messages.empty());
}

// A folder that does not exist acts as one without pictures: the run ends normally, and not even
// the "Done" line is logged.
TEST(BatchConvertForm, AMissingSourceFolderFinishesAtOnceWithAnEmptyLog) {
  TTempFolder folder;
  TPxDest dest;
  dest.SetEngine(*PxDestEngineRegistry().FindEngine("Common", "B/W"));
  TPxSourceFiles files;
  TPxMemorySettingsStore store;
  auto form = CreateForm<TPxBatchConvertForm>(files, dest, store);
  form->SourceEdit()->setText(QString::fromStdString(folder.Path("missing")));
  form->DestEdit()->setText(QString::fromStdString(folder.Path("out")));
  form->Convert();
  ASSERT_TRUE(WaitFinished(*form->Thread()));
  form->TimerTick();
  EXPECT_EQ(form->CancelButton()->text().toStdString(), "Close");
  EXPECT_TRUE(form->StatusLabel()->text().isEmpty());
  // Compared with the maximum and not with a number, as there are no files to derive one from.
  EXPECT_EQ(form->ProgressBar()->value(), form->ProgressBar()->maximum());
  EXPECT_TRUE(form->LogMemo()->toPlainText().isEmpty());
}

// The folders are stored before the thread and the timer are created. A failing write therefore
// gives one message and leaves no half-started run, and the user can edit the folders and try
// again.
TEST(BatchConvertForm, ASettingsStoreThatCannotBeWrittenLeavesTheDialogReadyToEdit) {
  TCollectedErrors errors;
  TPxDest dest;
  dest.SetEngine(*PxDestEngineRegistry().FindEngine("Common", "B/W"));
  TPxSourceFiles files;
  TFailingStore store;
  auto form = CreateForm<TPxBatchConvertForm>(files, dest, store);
  form->ConvertButton()->click();
  EXPECT_EQ(errors.Messages.size(), 1u);
  EXPECT_EQ(form->Thread(), nullptr);
  EXPECT_EQ(form->Timer(), nullptr);
  for (QWidget *input : std::initializer_list<QWidget *>{form->SourceEdit(), form->DestEdit(), form->FormatCombo(),
                                                         form->ConvertButton()})
    EXPECT_TRUE(input->isEnabled());
}

// Checks the positions against the UI's own margins and gaps, so it holds for any font. QRect's
// right() and bottom() name the last pixel inside, which is why 1 is added to get the edge.
TEST(BatchConvertForm, LayoutWithAndWithoutTheSourceRow) {
  TTempFolder folder;
  MakeFolder(folder.Path("in"), {{"a.png", "foo3x5x4indexed.png"}});
  TPxDest dest;
  dest.SetEngine(*PxDestEngineRegistry().FindEngine("Common", "B/W"));
  TPxMemorySettingsStore store;
  store.WriteString("Path", "/pictures");
  for (const bool sourceRow : {true, false}) {
    SCOPED_TRACE(sourceRow ? "source row" : "no source row");
    TPxSourceFiles files;
    // A loaded folder is what removes the source row; an empty list keeps it.
    if (!sourceRow)
      files.LoadFolder(folder.Path("in"));
    auto form = CreateForm<TPxBatchConvertForm>(files, dest, store);
    ASSERT_EQ(form->SourceEdit() != nullptr, sourceRow);
    EXPECT_EQ(form->windowTitle().toStdString(), "Batch convert");
    EXPECT_EQ(form->FormatCombo()->count(), 4);
    EXPECT_EQ(form->FormatCombo()->itemText(2).toStdString(), "GIF");
    // "BatchPath" is empty: the destination starts at "Path".
    EXPECT_EQ(form->DestEdit()->text().toStdString(), "/pictures");

    TzorvShellUI &ui = form->GetUI();
    EXPECT_EQ(form->width(), ui.CharWidths(80));
    EXPECT_EQ(form->height(), ui.CharHeights(30));
    const int mx = ui.MarginX(), my = ui.MarginY(), rowGap = ui.UnrelatedGapY(), right = form->width() - mx;
    // Whichever row comes first must start at the top margin.
    QPushButton *first = sourceRow ? form->SourceButton() : form->DestButton();
    EXPECT_EQ(first->y(), my);
    EXPECT_EQ(form->DestButton()->geometry().right() + 1, right);
    if (sourceRow) {
      EXPECT_EQ(form->DestButton()->y(), form->SourceButton()->geometry().bottom() + 1 + rowGap);
      EXPECT_EQ(form->SourceEdit()->x(), form->DestEdit()->x());
    }
    // SourceEdit() is null without the source row and is skipped.
    for (QLineEdit *edit : {form->SourceEdit(), form->DestEdit()}) {
      if (edit) {
        EXPECT_EQ(edit->geometry().right() + 1 + ui.RelatedGapX(), form->DestButton()->x());
      }
    }
    EXPECT_EQ(form->FormatCombo()->x(), form->DestEdit()->x());
    EXPECT_GT(form->FormatCombo()->y(), form->DestEdit()->geometry().bottom());
    // Only the rows' captions have a buddy; other labels, such as the status line, may lie
    // elsewhere.
    for (QLabel *label : form->findChildren<QLabel *>()) {
      if (label->buddy()) {
        EXPECT_EQ(label->x(), mx) << label->text().toStdString();
        EXPECT_LE(label->geometry().right(), form->DestEdit()->x()) << label->text().toStdString();
      }
    }
    EXPECT_EQ(form->StatusLabel()->y(), form->FormatCombo()->geometry().bottom() + 1 + 2 * rowGap);
    EXPECT_EQ(form->StatusLabel()->width(), right - mx);
    EXPECT_EQ(form->ProgressBar()->y(), form->StatusLabel()->geometry().bottom() + 1 + ui.LabelGapY());
    // The buttons hang from the bottom right corner and the rows from the top, so the log below
    // takes the height left between them.
    EXPECT_EQ(form->CancelButton()->geometry().right() + 1, right);
    EXPECT_EQ(form->CancelButton()->geometry().bottom() + 1, form->height() - my);
    EXPECT_EQ(form->ConvertButton()->geometry().right() + 1 + ui.RelatedGapX(), form->CancelButton()->x());
    EXPECT_EQ(form->ConvertButton()->y(), form->CancelButton()->y());
    EXPECT_EQ(form->ConvertButton()->width(), form->CancelButton()->width());
    EXPECT_EQ(form->LogMemo()->y(), form->ProgressBar()->geometry().bottom() + 1 + rowGap);
    EXPECT_EQ(form->LogMemo()->geometry().bottom() + 1 + rowGap, form->CancelButton()->y());
  }
}

TEST(BatchConvertForm, TheMainWindowsFileMenuOpensItModally) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm window(store);
  // Brings the actions' enabled state up to date before it is checked.
  window.UpdateActions();
  TPxAction *action = window.FindAction("BatchConvert");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text().toStdString(), "&Batch convert...");
  EXPECT_TRUE(action->isEnabled());
  // The first menu of the bar; the command must be its last entry, set off by a separator.
  const QList<QAction *> file = window.menuBar()->actions().value(0)->menu()->actions();
  ASSERT_GE(file.size(), 2);
  EXPECT_EQ(file.back(), action);
  EXPECT_TRUE(file[file.size() - 2]->isSeparator());

  std::string shown;
  // Replaces the modal loop and notes which dialog came up. For any other form `shown` stays empty
  // and the check below fails.
  const TzorvModalRunner previous = SetModalRunner([&](TzorvShellBaseUIForm &AForm) {
    if (auto *form = dynamic_cast<TPxBatchConvertForm *>(&AForm))
      shown = form->windowTitle().toStdString() + (form->SourceEdit() ? " with source" : "");
    // Set for whatever form arrives, so that ShowModal can end.
    AForm.SetModalResult(mrCancel);
  });
  action->trigger();
  SetModalRunner(previous);
  // No folder is open in the new window, so the dialog offers its source row.
  EXPECT_EQ(shown, "Batch convert with source");
  EXPECT_TRUE(errors.Messages.empty());
}
