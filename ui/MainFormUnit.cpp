/*
 * Builds the main window and carries commands between the open picture (FSource), the conversion
 * (FDest) and the settings store. A file, paste or drop goes into FSource, whose client callbacks
 * refresh the file list, labels and title; the chosen platform and mode select the engine and
 * settings panel for FDest, and results leave through the copy and save actions. Actions read
 * their state through stored closures polled by a timer, and the menus find them by name, so they
 * are made first. Decoding runs on a worker thread under a nested event loop, so a second load can
 * start inside a first; a generation counter discards the overtaken one. ArrangeControls places
 * the controls by hand and has to run after a change of size, visibility, label text or panel.
 */
#include "MainFormUnit.h"
#include "MainFormUnitAbout.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <thread>

#include "LoadScrFormUnit.h"
#include "PxBatchConvertForm.h"
#include "PxBitmaps.h"
#include "PxControlsFlickBox.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxImageViews.h"
#include "PxPalette.h"
#include "PxPaletteControls.h"
#include "PxPaletteList.h"
#include "PxPicture.h"
#include "PxSettings.h"
#include "PxSettingsPanel.h"
#include "PxSettingsStore.h"
#include "PxSource.h"
#include "PxStreams.h"
#include "RegionFormUnit.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "zorvShellBaseExtension.h"
#include "zorvShellBaseExtensionFilters.h"
#include "zorvShellForm.h"
#include "zorvShellFormExControls.h"

namespace {

// Stands alone in the window title while the open picture has no name, and follows the name and a
// dash otherwise.
const char *const CAppName = "Pixtrel";
// How long a load runs before the views say so: quick loads do not flash the notice.
constexpr int CLoadingDelay = 300;

// Strings on the std side are UTF-8 throughout this unit; ToQ is the inverse.
std::string ToStd(const QString &AText) {
  return AText.toUtf8().toStdString();
}
// The length is passed on, so the text does not have to end at its first zero byte.
QString ToQ(const std::string &AText) {
  return QString::fromUtf8(AText.c_str(), static_cast<int>(AText.size()));
}

// The extension chain of a stream and its companions: "SCR/PAL"; an empty extension is "RAW".
std::string ExtensionChain(const TPxStream &AStream) {
  std::string chain = AStream.Extension().empty() ? "RAW" : AStream.Extension();
  // Depth first: a companion's own companions follow it before its next sibling. A stream A with
  // companions B (which has C) and D gives "A/B/C/D".
  for (int32_t i = 0; i < AStream.SubStreamCount(); ++i)
    chain += "/" + ExtensionChain(AStream.GetSubStream(i));
  // The parameter is unsigned because toupper is undefined for negative values, which a plain char
  // of a non-ASCII byte can have.
  std::transform(chain.begin(), chain.end(), chain.begin(), [](unsigned char c) { return std::toupper(c); });
  return chain;
}

// A picture from the clipboard or a drop as the open picture's input.
TPxPicture PictureFromImage(const QImage &AImage) {
  // RGB32 fixes four bytes per pixel, which the row copy below relies on. Rows are copied one at a
  // time through ScanLine, so the two pictures need not agree in row order or padding.
  const QImage image = AImage.convertToFormat(QImage::Format_RGB32);
  TPxPicture picture;
  picture.SetSize(image.width(), image.height(), 32);
  for (int y = 0; y < image.height(); ++y)
    std::copy_n(image.constScanLine(y), static_cast<size_t>(image.width()) * 4, picture.ScanLine(y));
  return picture;
}

// The local paths among the URLs, in their order; a folder counts as a path too. Null data or
// nothing but web links gives an empty list, which lets CanAccept and AcceptMime fall back to
// image data.
std::vector<std::string> LocalFiles(const QMimeData *AData) {
  std::vector<std::string> files;
  if (AData && AData->hasUrls())
    for (const QUrl &url : AData->urls())
      if (url.isLocalFile())
        files.push_back(ToStd(url.toLocalFile()));
  return files;
}

// When set, it answers the file dialogs of this unit and those asked for through PxRunFileDialog;
// while empty, a real QFileDialog is shown. The folder picker of "Open folder" does not pass
// through it.
TPxFileDialogRunner GFileDialogRunner;

// Returns an empty string when the dialog is cancelled, and the callers take that as the sign to
// do nothing.
QString RunFileDialog(QWidget *AOwner, const TPxFileDialogRequest &ARequest) {
  if (GFileDialogRunner)
    return GFileDialogRunner(AOwner, ARequest);
  QFileDialog dialog(AOwner, {}, ARequest.Folder, ARequest.Filter);
  dialog.setAcceptMode(ARequest.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(ARequest.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // Qt appends the suffix only to a name typed without one; the open requests leave it empty.
  dialog.setDefaultSuffix(ARequest.DefaultSuffix);
  if (!ARequest.FileName.isEmpty())
    dialog.selectFile(ARequest.FileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return {};
  return dialog.selectedFiles().front();
}

// The folder of a chosen file with a trailing delimiter, as the settings keep it.
std::string FolderOf(const QString &AFileName) {
  return ToStd(QFileInfo(AFileName).absolutePath()) + "/";
}

} // namespace

// The smallest window the layout needs, cut down to what fits on the screen inside the frame. If
// the layout needs 850 by 900 and the screen offers 1920 by 900 with a frame of 8 by 32, the room
// is 1912 by 868 and the minimum becomes 850 by 868. An empty AAvailable means that no screen is
// known and leaves the minimum uncut; the floor of 1 by 1 covers a frame larger than the screen.
QSize PxMinimumWindowSize(const TzorvShellUI &AUI, const QSize &AAvailable, const QSize &AFrame) {
  const QSize minimum(AUI.CharWidths(122), AUI.CharWidths(129));
  if (AAvailable.isEmpty())
    return minimum;
  return minimum.boundedTo((AAvailable - AFrame).expandedTo(QSize(1, 1)));
}

// Runs AWork on a thread of its own and returns only when it has finished, while a nested event
// loop keeps the window responding. Call it on the GUI thread. User input is still delivered
// during the wait, so commands, and this function itself, can be entered again before it returns;
// callers must expect their state to have changed.
void PxRunInBackground(const std::function<void()> &AWork) {
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // A destructor restores the cursor, so it also happens when the work's exception is rethrown. Qt
  // stacks override cursors, so nested runs each take back their own.
  struct TRestore {
    ~TRestore() { QApplication::restoreOverrideCursor(); }
  } restore;
  QEventLoop loop;
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      AWork();
    } catch (...) {
      error = std::current_exception();
    }
    // The quit is queued to the loop's thread instead of called directly: work that ends before
    // exec has started would otherwise quit a loop that is not running yet, and exec would then
    // wait for good.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // The loop may also end early (the program quits): the work is waited for all the same.
  loop.exec();
  // The thread refers to the locals loop and error, so it must have ended before they go. The join
  // also orders its write to error before the read below, which is why no lock is needed.
  worker.join();
  if (error)
    std::rethrow_exception(error);
}

void PxSetFileDialogRunner(TPxFileDialogRunner ARunner) {
  GFileDialogRunner = std::move(ARunner);
}

// Gives other units the same dialog path as this one, including an installed runner.
QString PxRunFileDialog(QWidget *AOwner, const TPxFileDialogRequest &ARequest) {
  return RunFileDialog(AOwner, ARequest);
}

// ---- Actions ----

TPxAction::TPxAction(QObject *AOwner, const QString &ACaption, const QKeySequence &AShortcut) : QAction(AOwner) {
  setText(ACaption);
  setShortcut(AShortcut);
  connect(this, &QAction::triggered, this, [this] { Execute(); });
}

// Pulls the state from the closures. A missing GetEnabled means enabled; the other missing
// closures leave their property alone. setCheckable comes before setChecked because Qt ignores a
// check on an action that is not checkable. A click on a checkable action flips its mark by
// itself, and the next Update sets it back to the real state: choosing "Zoom x2" at zoom 2 clears
// the mark only until then.
void TPxAction::Update() {
  const bool enabled = !GetEnabled || GetEnabled();
  setEnabled(enabled);
  if (GetChecked) {
    setCheckable(true);
    setChecked(GetChecked());
  }
  if (GetVisible)
    setVisible(GetVisible());
  if (GetCaption)
    setText(GetCaption());
}

// GetEnabled is asked again because the shown state is only as fresh as the last Update, and a
// shortcut can arrive in between. DoExecute may therefore rely on its condition at the start.
// Errors derived from std::exception become a message here, since Qt does not support exceptions
// passing through its signal delivery.
void TPxAction::Execute() {
  if (GetEnabled && !GetEnabled())
    return;
  try {
    if (DoExecute)
      DoExecute();
  } catch (const std::exception &e) {
    PxShowException(qobject_cast<QWidget *>(parent()), e);
  }
}

// ---- Main window ----

TMainForm::TMainForm(IPxSettingsStore &AStore, QWidget *AParent) : QMainWindow(AParent), FStore(AStore) {
  setWindowTitle(CAppName);
  setAcceptDrops(true);
  FClient = new QWidget(this);
  FClient->setAutoFillBackground(true);
  setCentralWidget(FClient);

  FSourceFiles = std::make_unique<TPxSourceFiles>();
  FSource = std::make_unique<TPxSource>();
  FSourceFiles->SetSource(FSource.get());
  // While FSource loads, this hook opens the import dialog over the main window and hands back
  // what the user imported.
  FSource->OnImport = [this](TPxLoadSource &ASource, TPxSourceEngineList &AEngines) {
    return PxExecuteImportDialog(this, ASource, AEngines);
  };
  // A large photo takes seconds to decode: the window stays usable meanwhile and shows that it loads.
  FSource->OnDecode = [this](const std::function<void()> &ADecode) { DecodeInBackground(ADecode); };
  FDest = std::make_unique<TPxDest>(&PxPaletteLibrary());
  FDest->SetSource(FSource.get());

  FFilesLabel = new QLabel("Files", FClient);
  FFileList = new QListWidget(FClient);
  FFilesLabel->hide();
  FFileList->hide();
  // The load runs after the list's own signal has ended: the list may change while the picture loads.
  connect(
      FFileList, &QListWidget::currentRowChanged, this,
      [this](int ARow) {
        // Delivery is queued, so the list may have shrunk since the row was chosen; a row of -1
        // means that nothing is current.
        if (ARow < 0 || ARow >= static_cast<int>(FSourceFiles->Files().size()))
          return;
        // A copy, not a reference: events handled during the load can replace the file list.
        const std::string name = FSourceFiles->Files()[ARow];
        try {
          FSource->LoadFromFile(name);
        } catch (const std::exception &e) {
          PxShowException(this, e);
        }
      },
      Qt::QueuedConnection);

  FScrollGroup = std::make_unique<TPxBaseDestImageScroll>();
  FSourceLabel = new QLabel("Source", FClient);
  FSourceLabel->setWordWrap(true);
  FSourceView = new TPxDestOriginalImage(FClient);
  FSourceView->SetDest(FDest.get());
  FSourceView->SetScrollGroup(FScrollGroup.get());
  FResultLabel = new QLabel("Result", FClient);
  FResultView = new TPxDestImage(FClient);
  FResultView->SetDest(FDest.get());
  FResultView->SetScrollGroup(FScrollGroup.get());
  // Mouse events of a scrolling view arrive at its viewport, so the filter for the double click
  // that hides the source sits there.
  FResultView->viewport()->installEventFilter(this);

  FRightPanel = new QWidget(FClient);
  FParametersLabel = new QLabel("Parameters", FRightPanel);
  FCommonSeparator = new TPxSeparator(FRightPanel);
  FCommonSeparator->SetCaption("Common");

  const TPxDestEngineList &registry = PxDestEngineRegistry(); // sorted once when it is made
  FPlatformLabel = new QLabel("&Platform:", FRightPanel);
  FPlatformCombo = new TzorvShellComboBox(FRightPanel);
  FPlatformLabel->setBuddy(FPlatformCombo);
  // Items are added in registry order, so a combo index can be used directly as a platform index;
  // PlatformChanged relies on this too.
  for (int32_t i = 0; i < registry.Count(); ++i)
    FPlatformCombo->addItem(ToQ(registry.GetPlatformName(i)));
  FPlatformCombo->setMaxVisibleItems(std::max(1, registry.Count()));
  // The stored name has to match a whole entry including its case. A name that is absent or no
  // longer registered gives -1, and the first platform is taken; the mode below is restored in the
  // same way.
  const int platform =
      FPlatformCombo->findText(ToQ(FStore.ReadString("LastPlatform")), Qt::MatchFixedString | Qt::MatchCaseSensitive);
  FPlatformCombo->setCurrentIndex(platform >= 0 ? platform : 0);

  FScreenLabel = new QLabel("&Screen:", FRightPanel);
  FScreenCombo = new TzorvShellComboBox(FRightPanel);
  FScreenLabel->setBuddy(FScreenCombo);
  // The mode's panel scrolls when the window is too low for it (scroll bar and mouse wheel).
  FPanelScroll = new QScrollArea(FRightPanel);
  FPanelScroll->setFrameShape(QFrame::NoFrame);
  FPanelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // ArrangeControls sizes the host itself, so the scroll area must not stretch it.
  FPanelScroll->setWidgetResizable(false);
  FPanelHost = new QWidget;
  FPanelScroll->setWidget(FPanelHost);
  if (FPlatformCombo->currentIndex() >= 0) {
    const TPxDestSubTypes &modes = registry.GetSubTypes(FPlatformCombo->currentIndex());
    for (int32_t i = 0; i < modes.Count(); ++i)
      FScreenCombo->addItem(ToQ(modes.GetModeName(i)));
    FScreenCombo->setMaxVisibleItems(std::max(1, modes.Count()));
  }
  const int mode =
      FScreenCombo->findText(ToQ(FStore.ReadString("LastMode")), Qt::MatchFixedString | Qt::MatchCaseSensitive);
  FScreenCombo->setCurrentIndex(mode >= 0 ? mode : 0);
  FScreenCombo->setEnabled(FScreenCombo->count() > 1);
  // activated is sent for a choice by the user but not when code sets the index, so filling the
  // combos starts no conversion; the constructor calls ModeChanged itself once everything exists.
  connect(FPlatformCombo, &QComboBox::activated, this, [this] { PlatformChanged(); });
  connect(FScreenCombo, &QComboBox::activated, this, [this] { ModeChanged(); });

  // FDest only tells which of its two tick methods it wants called, through flags that
  // TimersChanged reads; the timers themselves belong to the window.
  FResizeTimer = new QTimer(this);
  FResizeTimer->setInterval(100);
  connect(FResizeTimer, &QTimer::timeout, this, [this] { DriverTick(&TPxDest::ResizeTick); });
  FWorkTimer = new QTimer(this);
  FWorkTimer->setInterval(100);
  connect(FWorkTimer, &QTimer::timeout, this, [this] { DriverTick(&TPxDest::WorkTick); });
  FDest->OnTimersChanged = [this] { TimersChanged(); };

  CreateActions();
  FSourceFiles->AddClient(this);
  FSource->AddClient(this);
  CreateMenus();

  FActionTimer = new QTimer(this);
  FActionTimer->setInterval(200);
  connect(FActionTimer, &QTimer::timeout, this, [this] { UpdateActions(); });
  FActionTimer->start();
  FLoadingTimer = new QTimer(this);
  FLoadingTimer->setSingleShot(true);
  FLoadingTimer->setInterval(CLoadingDelay);
  // FLoads is asked again when the delay has run out, so a load that has ended by then shows no
  // notice.
  connect(FLoadingTimer, &QTimer::timeout, this, [this] { ShowLoading(FLoads > 0); });

  UpdateMinimumSize();
  const QSize room = RoomOnScreen();
  resize(room.isEmpty() ? QSize(1100, 720) : QSize(1100, 720).boundedTo(room));
  // Has to come last: it binds the palette menus made in CreateMenus, refreshes the actions and
  // lays out the controls with the first settings panel.
  ModeChanged();
}

// Links are cut before their targets go. Clearing the callback keeps FDest from starting or
// stopping timers during the teardown, and the panel goes while FDest still exists. The two views
// are child widgets that Qt deletes only after this form's own members are gone, so they must let
// go of FDest and the scroll group here.
TMainForm::~TMainForm() {
  FDest->OnTimersChanged = nullptr;
  FSettingsPanel.reset();
  FSource->RemoveClient(this);
  FSourceFiles->RemoveClient(this);
  FSourceView->SetDest(nullptr);
  FResultView->SetDest(nullptr);
  FSourceView->SetScrollGroup(nullptr);
  FResultView->SetScrollGroup(nullptr);
  FDest.reset();
}

QComboBox *TMainForm::PlatformCombo() const {
  return FPlatformCombo;
}
QComboBox *TMainForm::ScreenCombo() const {
  return FScreenCombo;
}

// A timer is touched only when its state differs from the wish: start on a running QTimer begins
// its interval anew, so frequent notices could put off the tick again and again.
void TMainForm::TimersChanged() {
  if (FDest->ResizeTimerEnabled() != FResizeTimer->isActive())
    FDest->ResizeTimerEnabled() ? FResizeTimer->start() : FResizeTimer->stop();
  if (FDest->WorkTimerEnabled() != FWorkTimer->isActive())
    FDest->WorkTimerEnabled() ? FWorkTimer->start() : FWorkTimer->stop();
}

// Runs one of FDest's tick methods for both timers. Whatever is thrown ends here as a message,
// because nothing may pass from a timer slot into Qt's event loop; what is not a std::exception is
// shown as an internal error.
void TMainForm::DriverTick(void (TPxDest::*ATick)()) {
  try {
    (FDest.get()->*ATick)();
  } catch (const std::exception &e) {
    PxShowException(this, e);
  } catch (...) {
    PxShowException(this, Exception("Internal error"));
  }
}

void TMainForm::PlatformChanged() {
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  const int platform = FPlatformCombo->currentIndex();
  if (platform < 0)
    return;
  {
    // Keeps the refill from reporting its passing indexes; the one real change is made by the
    // ModeChanged call below.
    const QSignalBlocker block(FScreenCombo);
    FScreenCombo->clear();
    const TPxDestSubTypes &modes = registry.GetSubTypes(platform);
    for (int32_t i = 0; i < modes.Count(); ++i)
      FScreenCombo->addItem(ToQ(modes.GetModeName(i)));
    FScreenCombo->setCurrentIndex(0);
    FScreenCombo->setMaxVisibleItems(std::max(1, modes.Count()));
  }
  // With a single mode there is nothing to choose.
  FScreenCombo->setEnabled(FScreenCombo->count() > 1);
  // The new platform's first mode converts before the choice is stored; a store that cannot be written
  // leaves the change in place.
  ModeChanged();
  try {
    FStore.WriteString("LastPlatform", ToStd(FPlatformCombo->currentText()));
  } catch (const std::exception &e) {
    PxShowException(this, e);
  }
}

// Finds the engine by the two names shown in the combos; a pair the registry does not know leaves
// the present mode as it is. After PxChangeMode the links that depend on the panel are made again:
// palette menu, settings store, wheel handling, layout and action states. The choice is stored
// last, so a failed write is reported but the mode stays changed.
void TMainForm::ModeChanged() {
  const TPxDestEngineClass *cls =
      PxDestEngineRegistry().FindEngine(ToStd(FPlatformCombo->currentText()), ToStd(FScreenCombo->currentText()));
  if (!cls)
    return;
  PxChangeMode(*this, *FPanelHost, *FDest, *cls, FSettingsPanel);
  BindPaletteMenus();
  if (FSettingsPanel) {
    FSettingsPanel->SetSettingsStore(&FStore);
    // Combos and track bars fill most of the panel: unless focused they leave the wheel to the panel's
    // scrolling, so that turning the wheel over the panel never changes a setting by chance.
    for (QWidget *control : FSettingsPanel->findChildren<QWidget *>())
      if (qobject_cast<QComboBox *>(control) || qobject_cast<QAbstractSlider *>(control) ||
          qobject_cast<QAbstractSpinBox *>(control)) {
        // StrongFocus accepts focus by Tab and click but not by the wheel, so hasFocus in
        // eventFilter tells a control the user has entered from one the pointer merely rests on.
        control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(this);
      }
  }
  ArrangeControls();
  UpdateActions();
  try {
    FStore.WriteString("LastMode", ToStd(FScreenCombo->currentText()));
  } catch (const std::exception &e) {
    PxShowException(this, e);
  }
}

// Raising the generation makes a DecodeInBackground that is still waiting further down the call
// stack end in EAbort instead of delivering its picture.
void TMainForm::SourceBitmapChanged(const TBitmap32 *) {
  // A load still decoding is overtaken: the views no longer wait for it.
  ++FLoadGeneration;
  // The form registers as a client before its constructor creates this timer, so a notice that
  // early finds none to stop.
  if (FLoadingTimer) {
    FLoadingTimer->stop();
    ShowLoading(false);
  }
  // A picture past the working size is shown and converted from its reduced copy, a GIF from its first
  // frame, one whose data ends early from what it holds: its label says so.
  if (FSourceLabel) {
    const std::string reduction = FSource->ReductionText();
    const QString text = reduction.empty() ? QString("Source") : "Source (" + ToQ(reduction) + ")";
    // The layout is redone only when the text has really changed.
    if (text != FSourceLabel->text()) {
      FSourceLabel->setText(text);
      ArrangeControls(); // the label's lines decide where the views start
    }
  }
}

// Each load takes a number and delivers only if it is still the newest. Load A takes 1; the user
// opens B during the wait, and B takes 2. B runs inside A's event loop and so returns first,
// finding 2 unchanged; A then finds a higher number than its own 1 and throws EAbort, so its
// caller does not go on with the old picture. FLoads goes 1, 2, 1, 0 meanwhile: the delay timer
// starts with the first load, and the notice is taken away with the last.
void TMainForm::DecodeInBackground(const std::function<void()> &ADecode) {
  const uint64_t generation = ++FLoadGeneration;
  if (FLoads++ == 0)
    FLoadingTimer->start();
  // The count falls in a destructor because both the decoding and the generation check can leave
  // by an exception; a count that stayed up would keep Close enabled and the notice showing.
  struct TLoadEnd {
    TMainForm &Form;
    ~TLoadEnd() {
      if (--Form.FLoads == 0) {
        Form.FLoadingTimer->stop();
        Form.ShowLoading(false);
      }
    }
  } end{*this};
  PxRunInBackground(ADecode);
  if (generation != FLoadGeneration)
    throw EAbort();
}

void TMainForm::ShowLoading(bool ALoading) {
  FSourceView->SetLoading(ALoading);
  FResultView->SetLoading(ALoading);
}

void TMainForm::SourceRegionChanged(const TBitmap32 *, TPxPalette256 *, TPxPalette256 *) {
  setWindowTitle(FSource->Name().empty() ? QString(CAppName) : ToQ(FSource->Name()) + " - " + CAppName);
}

// Signals are blocked because emptying and refilling the list would otherwise count as choosing a
// row and load a picture. The order must stay that of Files(), since a row number is used as an
// index into it. The list and its label are hidden when there are no files.
void TMainForm::SourceFilesChanged() {
  const QSignalBlocker block(FFileList);
  FFileList->clear();
  for (const std::string &file : FSourceFiles->Files())
    FFileList->addItem(ToQ(PxExtractFileName(file)));
  const bool visible = !FSourceFiles->Files().empty();
  FFilesLabel->setVisible(visible);
  FFileList->setVisible(visible);
  ArrangeControls();
}

// Reached from the menu and from a double click on the result. The double click bypasses the menu
// item, so its mark is set here; setChecked does not emit triggered, so this does not call itself.
void TMainForm::ToggleHideSource() {
  FHideSource = !FHideSource;
  FSourceLabel->setVisible(!FHideSource);
  FSourceView->setVisible(!FHideSource);
  if (FHideSourceItem)
    FHideSourceItem->setChecked(FHideSource);
  ArrangeControls();
}

bool TMainForm::eventFilter(QObject *AObject, QEvent *AEvent) {
  // The AlwaysOn policy is set by ArrangeControls when the panel is taller than its room, so it
  // serves here as the test for whether there is anything to scroll. Returning true keeps the
  // control from using the same wheel turn for its value.
  if (AEvent->type() == QEvent::Wheel && FPanelScroll->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) {
    auto *control = qobject_cast<QWidget *>(AObject);
    if (control && !control->hasFocus() && FPanelHost->isAncestorOf(control)) {
      QApplication::sendEvent(FPanelScroll->verticalScrollBar(), AEvent);
      return true;
    }
  }
  if (AEvent->type() == QEvent::MouseButtonDblClick && FResultView && AObject == FResultView->viewport()) {
    ToggleHideSource();
    return true;
  }
  return QMainWindow::eventFilter(AObject, AEvent);
}

// The frame is the difference between the outer and inner geometry. It is zero for a window not
// framed yet, and a hidden window's measure is not used; both cases fall back to the style's
// estimate.
QSize PxWindowFrameExtent(const QWidget &AWindow) {
  const QSize measured = AWindow.frameGeometry().size() - AWindow.geometry().size();
  if (AWindow.isVisible() && (measured.width() > 0 || measured.height() > 0))
    return measured;
  return PxStyleFrameExtent(AWindow);
}

// A border of 4 and a title bar of 24 give 8 by 32: the border counts on both sides, and above and
// below.
QSize PxStyleFrameExtent(const QWidget &AWindow) {
  const QStyle *style = AWindow.style();
  const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &AWindow);
  return QSize(2 * border, style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &AWindow) + 2 * border);
}

// The window opens at a size and minimum that leave room for the style's frame, as its real frame is not
// known yet (on X11 not until the window manager has framed the mapped window).  A frame measured smaller
// later (25 lines under openbox, 31 under twm, 4 on Qt's offscreen platform, against the style's 32)
// would raise the minimum, and Qt would grow the window to it under the user: past the screen when the
// measure leaves out a title bar that is there.  A frame measured larger lowers the minimum, so that the
// window with its frame fits.
QSize TMainForm::FrameOnScreen() const {
  // Takes the larger value in each direction: measured 4 by 25 against a style of 8 by 32 gives 8
  // by 32, while measured 10 by 40 gives 10 by 40.
  return PxWindowFrameExtent(*this).expandedTo(PxStyleFrameExtent(*this));
}

QSize TMainForm::RoomOnScreen() const {
  // An empty size means that no screen is known, and callers test for it. The floor of 1 by 1
  // keeps a real but tiny room from looking the same.
  return screen() ? (screen()->availableGeometry().size() - FrameOnScreen()).expandedTo(QSize(1, 1)) : QSize();
}

void TMainForm::UpdateMinimumSize() {
  std::unique_ptr<TzorvShellUI> ui = TzorvShellUI::Create(this, 0, 0);
  setMinimumSize(PxMinimumWindowSize(*ui, screen() ? screen()->availableGeometry().size() : QSize(), FrameOnScreen()));
}

// A window taller or wider than the screen leaves room for its frame once the frame is known.
void TMainForm::showEvent(QShowEvent *AEvent) {
  QMainWindow::showEvent(AEvent);
  // The minimum is renewed before the window is shrunk, because Qt would not let resize go below
  // the old one.
  UpdateMinimumSize();
  ArrangeControls();
  const QSize room = RoomOnScreen();
  if (!room.isEmpty() && (width() > room.width() || height() > room.height()))
    resize(size().boundedTo(room));
}

void TMainForm::resizeEvent(QResizeEvent *AEvent) {
  QMainWindow::resizeEvent(AEvent);
  // The frame may have been measured since the last call, so the minimum is worked out again here.
  UpdateMinimumSize();
  ArrangeControls();
}

// Lays the controls out in the client area as it is; the window's size and minimum are not its to
// change (a note above the source takes its lines from the views).
void TMainForm::ArrangeControls() {
  if (!FClient)
    return;
  std::unique_ptr<TzorvShellUI> ui = TzorvShellUI::Create(this, 0, 0);
  const int32_t mx = ui->MarginX(), my = ui->MarginY(), small = ui->RelatedGapY(), group = ui->UnrelatedGapY();
  const int32_t cw = FClient->width(), ch = FClient->height();
  const int32_t listWidth = ui->CharWidths(20);
  const int32_t rightWidth = std::max(ui->CharWidths(63), 2 * mx + 360);
  // The panel is laid out at the column's width first: its height decides whether the column needs a
  // scroll bar, which is added beside the panel so that the panel keeps its width.
  const int32_t comboHeight = FPlatformCombo->sizeHint().height();
  // Adds up the rows placed further down (heading, separator, combo row) with their gaps, because
  // the panel's room is needed before they are placed. A change to those rows has to be made here
  // as well.
  const int32_t panelTop =
      my + FParametersLabel->sizeHint().height() + group + FCommonSeparator->height() + group + comboHeight + group;
  const int32_t panelRoom = std::max(1, ch - panelTop - mx);
  int32_t panelHeight = 0;
  if (FSettingsPanel) {
    FSettingsPanel->resize(rightWidth, FSettingsPanel->height());
    FSettingsPanel->UIChanged(*ui);
    FSettingsPanel->ArrangeControls(*ui, panelHeight);
  }
  const bool panelScrolls = panelHeight > panelRoom;
  // The column grows by the bar's width: a panel of 460 with a bar of 16 takes 476, and the views
  // give up the difference.
  const int32_t columnWidth =
      rightWidth + (panelScrolls ? FPanelScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                                      FPanelScroll->verticalScrollBar())
                                 : 0);
  // The views fill what the column leaves. With a client width of 1100, a column of 476 and a
  // margin of 8 they start at 8 and are 616 wide, ending at 624 where the column begins. A file
  // list of 140 moves the start to 156 and leaves 468, with the same end.
  int32_t left = mx, viewsWidth = cw - columnWidth - mx;
  // A child counts as visible only once its window is shown, so a layout made earlier leaves the
  // list out; showEvent lays out again.
  if (FFileList->isVisible()) {
    const int32_t lh = FFilesLabel->sizeHint().height();
    FFilesLabel->setGeometry(mx, my, listWidth, lh);
    FFilesLabel->setAlignment(Qt::AlignHCenter);
    FFileList->setGeometry(mx, my + lh + small, listWidth, ch - 2 * my - lh - small);
    left = listWidth + 2 * mx;
    viewsWidth = cw - columnWidth - 2 * mx - listWidth;
  }
  viewsWidth = std::max(viewsWidth, 1);
  const int32_t labelHeight = FResultLabel->sizeHint().height();
  // The source label says how the picture was read (reduced, a GIF's first frame, data that ends early,
  // or several of these joined), which may be longer than the views are wide.  It wraps onto as many
  // lines as it takes at the views' width, and the views start lower: the note tells why the picture
  // looks as it does, so all of it stays in sight rather than behind an ellipsis and a tool tip, and
  // the views, laid out here by hand below the label's height, have the room to give.  Both views
  // lose the same height, as they scroll together.
  const int32_t sourceLabelHeight = std::max(labelHeight, FSourceLabel->heightForWidth(viewsWidth));
  int32_t viewHeight;
  if (FHideSource)
    viewHeight = ch - 2 * my - small - labelHeight;
  else {
    // Both views get half of what the margins, gaps and labels leave. With a height of 700,
    // margins of 8, gaps of 12 and 4, a source label of 32 and a result label of 16, that is (700
    // - 16 - 12 - 8 - 32 - 16) / 2 = 308. The source view covers 44 to 352, and the result label
    // starts at 364, the group gap below it.
    viewHeight = (ch - 2 * my - group - 2 * small - sourceLabelHeight - labelHeight) / 2;
    FSourceLabel->setGeometry(left, my, viewsWidth, sourceLabelHeight);
    FSourceLabel->setAlignment(Qt::AlignHCenter);
    FSourceView->setGeometry(left, my + sourceLabelHeight + small, viewsWidth, std::max(viewHeight, 1));
  }
  viewHeight = std::max(viewHeight, 1);
  // The result is placed from the bottom edge upwards, so the same lines serve with the source
  // hidden: the view is then taller and its label ends up at the top margin.
  FResultView->setGeometry(left, ch - my - viewHeight, viewsWidth, viewHeight);
  FResultLabel->setGeometry(left, ch - my - viewHeight - small - labelHeight, viewsWidth, labelHeight);
  FResultLabel->setAlignment(Qt::AlignHCenter);

  FRightPanel->setGeometry(cw - columnWidth, 0, columnWidth, ch);
  int32_t top = my;
  FParametersLabel->setGeometry(0, top, rightWidth, FParametersLabel->sizeHint().height());
  FParametersLabel->setAlignment(Qt::AlignHCenter);
  top += FParametersLabel->height() + group;
  FCommonSeparator->setGeometry(mx, top, rightWidth - 2 * mx, FCommonSeparator->height());
  top += FCommonSeparator->height() + group;
  const int32_t pw = FPlatformLabel->sizeHint().width();
  FPlatformLabel->setGeometry(mx, top + (comboHeight - FPlatformLabel->sizeHint().height()) / 2, pw,
                              FPlatformLabel->sizeHint().height());
  const int32_t comboLeft = mx + pw + ui->LabelGapX();
  FPlatformCombo->setGeometry(comboLeft, top, ui->CharWidths(20), comboHeight);
  const int32_t sl = comboLeft + ui->CharWidths(20) + mx;
  const int32_t sw = FScreenLabel->sizeHint().width();
  FScreenLabel->setGeometry(sl, top + (comboHeight - FScreenLabel->sizeHint().height()) / 2, sw,
                            FScreenLabel->sizeHint().height());
  FScreenCombo->setGeometry(sl + sw + ui->LabelGapX(), top, std::max(1, rightWidth - mx - (sl + sw + ui->LabelGapX())),
                            comboHeight);
  FPanelScroll->setVerticalScrollBarPolicy(panelScrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  FPanelScroll->setGeometry(0, panelTop, columnWidth, panelRoom);
  // The host fills the visible room at least. In a room of 500, a panel of 420 gets 500 and does
  // not scroll, while one of 640 keeps 640 and scrolls through the remaining 140.
  const int32_t hostHeight = std::max(panelHeight, panelRoom);
  FPanelHost->resize(rightWidth, hostHeight);
  if (FSettingsPanel)
    FSettingsPanel->setGeometry(0, 0, rightWidth, hostHeight);
  FPanelScroll->verticalScrollBar()->setSingleStep(std::max(1, ui->CharHeights(1)));
}

// ---- Commands ----

void TMainForm::OpenFile(const std::string &AFileName) {
  // A single file replaces a folder listing, which is cleared first and stays cleared if the load
  // then fails. The load's error passes to the caller.
  if (!FSourceFiles->Files().empty())
    FSourceFiles->Clear();
  FSource->LoadFromFile(AFileName);
}

// The caption of one "Save as" slot, built from the extensions of its stream and companions.
// Streams count only while there is a result bitmap. When the mode left its files out, slot 0
// wraps the first left-out extension in a temporary stream to get the same form of name. A slot
// without a stream gives an empty text.
QString TMainForm::NativeCaption(int32_t AIndex) const {
  const TPxStreamList *streams = FDest->ResultBitmap() ? FDest->Streams() : nullptr;
  if (AIndex == 0 && NativeFilesLeftOut())
    return QString("Save as &%1...").arg(ToQ(ExtensionChain(TPxStream(streams->LeftOut().front().Extension))));
  if (!streams || AIndex >= streams->Count())
    return {};
  return QString("Save as &%1...").arg(ToQ(ExtensionChain(streams->GetStream(AIndex))));
}

// True only when the result has no native stream at all but a list of those left out; one stream
// that was made is enough for false.
bool TMainForm::NativeFilesLeftOut() const {
  const TPxStreamList *streams = FDest->ResultBitmap() ? FDest->Streams() : nullptr;
  return streams && streams->Count() == 0 && !streams->LeftOut().empty();
}

// The index is checked here although the action was enabled: a save dialog runs an event loop in
// between, and the result can change meanwhile.
void TMainForm::SaveNative(int32_t AIndex, const std::string &AFileName) {
  TPxStreamList *streams = FDest->Streams();
  if (!streams || AIndex < 0 || AIndex >= streams->Count())
    throw Exception("The result has no such file");
  PxSaveStream(streams->GetStream(AIndex), AFileName, true);
}

void TMainForm::SavePicture(TPxPictureFormat AFormat, const std::string &AFileName) {
  if (!FDest->ResultBitmap())
    throw Exception("There is no result to save");
  PxSavePictureWithFrames(*FDest->ResultBitmap(), FDest->Frames(), AFileName, AFormat);
}

void TMainForm::ReadPath(const char *AKey, std::string &AFolder) {
  AFolder = FStore.ReadString(AKey);
}

// Image data counts even beside URLs that are not local, so a picture dragged together with its
// web link is accepted as a picture.
bool TMainForm::CanAccept(const QMimeData *AData) const {
  return AData && ((AData->hasUrls() && !LocalFiles(AData).empty()) || AData->hasImage());
}

// One folder fills the file list; otherwise the list is emptied and files take precedence over
// image data. Several paths go to FSource together, even when one of them is a folder. AData must
// not be null, which callers ensure through CanAccept. Errors pass to the caller.
void TMainForm::AcceptMime(const QMimeData *AData) {
  const std::vector<std::string> files = LocalFiles(AData);
  if (files.size() == 1 && QFileInfo(ToQ(files[0])).isDir()) {
    FSourceFiles->LoadFolder(files[0]);
    return;
  }
  if (!FSourceFiles->Files().empty())
    FSourceFiles->Clear();
  if (!files.empty())
    FSource->AcceptFiles(files);
  else if (AData->hasImage())
    FSource->LoadFromPicture("Unnamed", PictureFromImage(qvariant_cast<QImage>(AData->imageData())));
}

void TMainForm::dragEnterEvent(QDragEnterEvent *AEvent) {
  if (CanAccept(AEvent->mimeData()) && (AEvent->possibleActions() & Qt::CopyAction)) {
    // The action is set to copy whatever was proposed, so that the dragging program does not take
    // the drop for a move and remove its original.
    AEvent->setDropAction(Qt::CopyAction);
    AEvent->accept();
  } else
    AEvent->ignore();
}

void TMainForm::dragMoveEvent(QDragMoveEvent *AEvent) {
  // A move event carries its own answer, so the test of dragEnterEvent is repeated.
  if (CanAccept(AEvent->mimeData()) && (AEvent->possibleActions() & Qt::CopyAction)) {
    AEvent->setDropAction(Qt::CopyAction);
    AEvent->accept();
  } else
    AEvent->ignore();
}

void TMainForm::dropEvent(QDropEvent *AEvent) {
  if (!CanAccept(AEvent->mimeData()) || !(AEvent->possibleActions() & Qt::CopyAction)) {
    AEvent->ignore();
    return;
  }
  AEvent->setDropAction(Qt::CopyAction);
  AEvent->accept();
  // Opened once the drop has ended (a load may take a while, and the dragging program waits for the drop).
  const QMimeData *data = AEvent->mimeData();
  // The event's data is not ours to keep after this handler returns. The shared copy lives in the
  // timer's closure until the load has run.
  auto copy = std::make_shared<QMimeData>();
  if (data->hasUrls())
    copy->setUrls(data->urls());
  if (data->hasImage())
    copy->setImageData(data->imageData());
  // The window is the context object, so the pending load is dropped if the window is destroyed
  // first.
  QTimer::singleShot(0, this, [this, copy] {
    try {
      AcceptMime(copy.get());
    } catch (const std::exception &e) {
      PxShowException(this, e);
    }
  });
}

// ---- Actions and menus ----

TPxAction *TMainForm::AddAction(const QString &AName, const QString &ACaption, const QKeySequence &AShortcut) {
  auto *action = new TPxAction(this, ACaption, AShortcut);
  action->setObjectName(AName);
  // Adding the action to the window itself makes its shortcut work without a menu being open. The
  // window owns the action as its parent; FActions only refers to it.
  addAction(action);
  FActions.push_back(action);
  return action;
}

// Finds by exact name, or gives nullptr. CreateMenus uses the result unchecked, so its names must
// match those given in CreateActions.
TPxAction *TMainForm::FindAction(const QString &AName) const {
  for (TPxAction *action : FActions)
    if (action->objectName() == AName)
      return action;
  return nullptr;
}

void TMainForm::UpdateActions() {
  for (TPxAction *action : FActions)
    action->Update();
}

// The closures stored here run long after this method has returned, so they capture locals by
// value and reach everything else through the window, reading the state at the time of the call.
void TMainForm::CreateActions() {
  const auto hasResult = [this] { return FDest->ResultBitmap() != nullptr; };
  const auto clipboardImage = [] {
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return data && data->hasImage();
  };
  // The open picture's file name with the extension of the file to save.
  const auto proposedName = [this](const std::string &AExt) {
    // "photo.jpg" saved as png is proposed as "photo.png"; a picture without a name becomes
    // "Unnamed.png".
    return ToQ(PxChangeFileExt(FSource->Name().empty() ? "Unnamed" : FSource->Name(), "." + AExt));
  };

  TPxAction *open = AddAction("Open", "&Open...", QKeySequence("Ctrl+O"));
  open->DoExecute = [this] {
    TzorvShellFilterArray filters;
    // The names File > Open folder and the batch take (IsImageFileName); a JPEG is .jpg or .jpeg.
    filters.Add("*.bmp;*.png;*.jpg;*.jpeg;*.gif", "Images");
    for (const char *mask : {"*.bmp", "*.png", "*.jpg;*.jpeg", "*.gif"})
      filters.AddExtension(mask);
    filters.Add("*.*", "Any file");
    const QString name =
        RunFileDialog(this, {false, ToQ(FStore.ReadString("Path")), {}, ToQ(filters.BuildQtFilter()), {}});
    if (name.isEmpty())
      return;
    // The folder is stored before the file is opened, so it is remembered even when the load
    // fails.
    FStore.WriteString("Path", FolderOf(name));
    OpenFile(ToStd(name));
  };
  TPxAction *paste = AddAction("Paste", "&Paste", QKeySequence("Ctrl+V"));
  paste->GetEnabled = [this] {
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return CanAccept(data);
  };
  paste->DoExecute = [this] { AcceptMime(QApplication::clipboard()->mimeData()); };
  TPxAction *folder = AddAction("OpenFolder", "Open &folder...");
  folder->DoExecute = [this] {
    // An existing folder to read from: the picker offers no new folder.
    const std::string name = BrowseForFolder(this, {}, ExistingFolder(FStore.ReadString("Path")), false);
    if (name.empty())
      return;
    FStore.WriteString("Path", name);
    FSourceFiles->LoadFolder(name);
  };
  TPxAction *close = AddAction("Close", "&Close");
  // A decode in progress counts as well, so the command is available before the first picture has
  // arrived.
  close->GetEnabled = [this] { return !FSourceFiles->Files().empty() || FSource->Bitmap() != nullptr || FLoads > 0; };
  close->DoExecute = [this] {
    FSource->Close();
    FSourceFiles->Clear();
  };
  TPxAction *batch = AddAction("BatchConvert", "&Batch convert...");
  batch->DoExecute = [this] { CreateForm<TPxBatchConvertForm>(*FSourceFiles, *FDest, FStore, this)->ShowModal(); };

  TPxAction *region = AddAction("SelectRegion", "&Select region...", QKeySequence("Ctrl+R"));
  region->GetEnabled = [this] { return FSource->Bitmap() != nullptr; };
  region->DoExecute = [this] { PxSelectRegion(*FSource, *FDest, this); };

  // Saves the palette of the result grid of the current mode's panel (linked at every mode change).
  TPxAction *savePalette = AddAction("SavePalette", "&Save palette as...");
  savePalette->GetEnabled = [this] { return FSavePaletteControl && FSavePaletteControl->Palette().GetCount() > 0; };
  savePalette->DoExecute = [this] {
    TzorvShellFilterArray filters;
    filters.AddExtension("*.pal");
    const QString name =
        RunFileDialog(this, {true, ToQ(FStore.ReadString("PalettePath")), {}, ToQ(filters.BuildQtFilter()), "pal"});
    // The grid is tested again because the dialog ran an event loop since GetEnabled was asked.
    if (name.isEmpty() || !FSavePaletteControl)
      return;
    FStore.WriteString("PalettePath", FolderOf(name));
    FSavePaletteControl->Palette().SaveToJascFile(ToStd(name));
  };
  TPxAction *openPalette = AddAction("OpenPalette", "&Open palette...");
  openPalette->DoExecute = [this] {
    TzorvShellFilterArray filters;
    filters.Add("*.pal;*.act;*.gpl;*.png;*.bmp;*.gif", "Palettes");
    for (const char *mask : {"*.pal", "*.act", "*.gpl", "*.png", "*.bmp", "*.gif"})
      filters.AddExtension(mask);
    const QString name =
        RunFileDialog(this, {false, ToQ(FStore.ReadString("PalettePath")), {}, ToQ(filters.BuildQtFilter()), {}});
    if (name.isEmpty())
      return;
    FStore.WriteString("PalettePath", FolderOf(name));
    PxPaletteLibrary().LoadFromFile(ToStd(name));
  };

  TPxAction *copy = AddAction("Copy", "&Copy", QKeySequence("Ctrl+C"));
  copy->GetEnabled = hasResult;
  copy->DoExecute = [this] {
    const TBitmap32 *result = FDest->Result();
    if (!result)
      return;
    // This QImage only refers to the result's pixels. The clipboard keeps its image beyond the
    // life of the result, so it is given a deep copy.
    QImage image(reinterpret_cast<const uchar *>(result->Bits()), result->Width(), result->Height(),
                 result->Width() * 4, QImage::Format_RGB32);
    QApplication::clipboard()->setImage(image.copy());
  };
  TPxAction *resultPaste = AddAction("ResultPaste", "&Paste", QKeySequence("Ctrl+Shift+V"));
  resultPaste->GetEnabled = [hasResult, clipboardImage] { return hasResult() && clipboardImage(); };
  resultPaste->DoExecute = [this] {
    // The conversion to 32 bits makes each pixel one uint32_t, the unit in which the rows are
    // copied below.
    const QImage image =
        qvariant_cast<QImage>(QApplication::clipboard()->mimeData()->imageData()).convertToFormat(QImage::Format_RGB32);
    TBitmap32 picture(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
      const auto *line = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
      std::copy(line, line + image.width(), picture.ScanLine(y));
    }
    FDest->PasteResult(picture);
  };

  const struct {
    const char *Name, *Ext;
    TPxPictureFormat Format;
  } pictures[] = {{"SaveAsBmp", "bmp", TPxPictureFormat::pfBMP},
                  {"SaveAsPng", "png", TPxPictureFormat::pfPNG},
                  {"SaveAsGif", "gif", TPxPictureFormat::pfGIF}};
  for (const auto &p : pictures) {
    const QString ext = p.Ext;
    TPxAction *save = AddAction(p.Name, QString("Save as &%1...").arg(ext.toUpper()),
                                ext == "bmp" ? QKeySequence("Ctrl+Shift+S") : QKeySequence());
    // A GIF palette holds at most 256 colours, so the command is offered only for results of up to
    // 8 bits per pixel.
    if (p.Format == TPxPictureFormat::pfGIF)
      save->GetEnabled = [this] { return FDest->ResultBitmap() && FDest->ResultBitmap()->BitCount <= 8; };
    else
      save->GetEnabled = hasResult;
    // Copied out because the table is a local that is gone when the action runs.
    const TPxPictureFormat format = p.Format;
    save->DoExecute = [this, ext, format, proposedName] {
      TzorvShellFilterArray filters;
      filters.AddExtension("*." + ToStd(ext));
      const QString name = RunFileDialog(
          this, {true, ToQ(FStore.ReadString("Path")), proposedName(ToStd(ext)), ToQ(filters.BuildQtFilter()), ext});
      if (name.isEmpty())
        return;
      FStore.WriteString("Path", FolderOf(name));
      SavePicture(format, ToStd(name));
    };
  }
  // The slots are made once and then shown or hidden by the number of streams: with two streams,
  // slots 0 and 1 are visible and 2 to 4 are not.
  for (int32_t i = 0; i < 5; ++i) {
    TPxAction *save = AddAction(QString("SaveAsNative%1").arg(i), {}, i == 0 ? QKeySequence("Ctrl+S") : QKeySequence());
    // A result whose mode left its files out keeps the first command, which says why no file was made.
    save->GetEnabled = [this, i] {
      return (FDest->ResultBitmap() && FDest->Streams() && i < FDest->Streams()->Count()) ||
             (i == 0 && NativeFilesLeftOut());
    };
    save->GetVisible = save->GetEnabled;
    save->GetCaption = [this, i] { return NativeCaption(i); };
    save->DoExecute = [this, i, proposedName] {
      // Execute turns this exception into the message the user sees.
      if (i == 0 && NativeFilesLeftOut())
        throw Exception("No native file was written: " + PxLeftOutText(FDest->Streams()));
      const std::string ext = FDest->Streams()->GetExtension(i);
      TzorvShellFilterArray filters;
      filters.Add("*." + ext, std::string(FDest->Engine()->Class().PlatformName()) + " image");
      const QString name = RunFileDialog(
          this, {true, ToQ(FStore.ReadString("Path")), proposedName(ext), ToQ(filters.BuildQtFilter()), ToQ(ext)});
      if (name.isEmpty())
        return;
      FStore.WriteString("Path", FolderOf(name));
      SaveNative(i, ToStd(name));
    };
  }
  for (int32_t zoom = 1; zoom <= 5; ++zoom) {
    TPxAction *action = AddAction(QString("Zoom%1").arg(zoom), QString("Zoom x&%1").arg(zoom),
                                  QKeySequence(QString("Ctrl+%1").arg(zoom)));
    action->GetEnabled = hasResult;
    // Comparing with the current zoom makes the five items behave like a radio group, with no
    // group object to keep in step.
    action->GetChecked = [this, zoom] { return FDest->Zoom() == zoom; };
    action->DoExecute = [this, zoom] { FDest->SetZoom(zoom); };
  }
  TPxAction *par = AddAction("NativePAR", "&Native pixel aspect ratio", QKeySequence("Ctrl+P"));
  par->GetEnabled = hasResult;
  // The mark is the inverse of the flag: checked means that the pixel aspect is respected.
  par->GetChecked = [this] { return !FDest->IgnorePixelAspect(); };
  par->DoExecute = [this] { FDest->SetIgnorePixelAspect(!FDest->IgnorePixelAspect()); };
  // The frames are shown alternating only where the display refresh can pace them.
  TPxAction *frames = AddAction("ShowFrames", "&Show flickering images", QKeySequence("Ctrl+F"));
  frames->GetEnabled = [this] { return FDest->HasFrames() && DwmFlushAvailable(); };
  frames->GetChecked = [this] { return FDest->HasFrames() && DwmFlushAvailable() && FDest->GetShowFrames(); };
  frames->DoExecute = [this] { FDest->SetShowFrames(!FDest->GetShowFrames()); };
}

void TMainForm::CreateMenus() {
  // A name beginning with "-" stands for a separator; the others have to be names of existing
  // actions.
  const auto add = [this](QMenu *AMenu, std::initializer_list<const char *> ANames) {
    for (const char *name : ANames) {
      if (name[0] == '-')
        AMenu->addSeparator();
      else
        AMenu->addAction(FindAction(name));
    }
  };
  QMenu *file = menuBar()->addMenu("File");
  add(file, {"Open", "Paste", "-", "OpenFolder", "-", "Close", "-", "BatchConvert"});
  QMenu *result = menuBar()->addMenu("Result");
  add(result,
      {"SelectRegion", "-", "OpenPalette", "SavePalette", "-", "Copy", "ResultPaste", "-", "SaveAsBmp", "SaveAsPng",
       "SaveAsGif", "SaveAsNative0", "SaveAsNative1", "SaveAsNative2", "SaveAsNative3", "SaveAsNative4"});
  QMenu *view = menuBar()->addMenu("View");
  // A plain QAction outside FActions: it is not polled, and ToggleHideSource keeps its mark right.
  FHideSourceItem = view->addAction("&Hide source");
  FHideSourceItem->setShortcut(QKeySequence("Ctrl+H"));
  FHideSourceItem->setCheckable(true);
  connect(FHideSourceItem, &QAction::triggered, this, [this] { ToggleHideSource(); });
  add(view, {"NativePAR", "ShowFrames", "-", "Zoom1", "Zoom2", "Zoom3", "Zoom4", "Zoom5"});
  QMenu *help = menuBar()->addMenu("Help");
  connect(help->addAction("About"), &QAction::triggered, this, [this] { ShowAbout(); });

  auto *sourceMenu = new QMenu(this);
  add(sourceMenu, {"Open", "Paste", "SelectRegion", "-", "Close"});
  SetPopupMenu(FSourceView, sourceMenu);
  auto *resultMenu = new QMenu(this);
  add(resultMenu, {"Copy", "ResultPaste", "-", "SaveAsBmp", "SaveAsPng", "SaveAsGif", "SaveAsNative0", "SaveAsNative1",
                   "SaveAsNative2", "SaveAsNative3", "SaveAsNative4"});
  SetPopupMenu(FResultView, resultMenu);
  // The states are refreshed as a menu opens, so it does not show what the last timer tick left
  // behind.
  for (QMenu *menu : {file, result, view, sourceMenu, resultMenu})
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });

  // The result palette grid of the mode's panel gets one of these at every mode change.
  FPalettePopupMenu1 = new QMenu(this);
  add(FPalettePopupMenu1, {"OpenPalette", "SavePalette"});
  FPalettePopupMenu2 = new QMenu(this);
  add(FPalettePopupMenu2, {"SavePalette"});
  for (QMenu *menu : {FPalettePopupMenu1, FPalettePopupMenu2})
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
}

// Reads back what SetPopupMenu stored; nullptr for a null control or one without a menu.
QMenu *TMainForm::PopupMenu(const QWidget *AControl) {
  return AControl ? qobject_cast<QMenu *>(AControl->property("PopupMenu").value<QObject *>()) : nullptr;
}

// The menu is stored as a QObject pointer, the same type PopupMenu asks for. It is also the
// context of the connection, which therefore ends with either the control or the menu. A second
// call for the same control adds a connection and does not replace the first.
void TMainForm::SetPopupMenu(QWidget *AControl, QMenu *AMenu) {
  AControl->setProperty("PopupMenu", QVariant::fromValue<QObject *>(AMenu));
  AControl->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(AControl, &QWidget::customContextMenuRequested, AMenu,
          [AControl, AMenu](const QPoint &APos) { AMenu->popup(AControl->mapToGlobal(APos)); });
}

void TMainForm::BindPaletteMenus() {
  TPxDestPalette *grid = FSettingsPanel ? FSettingsPanel->ResultPalette : nullptr;
  if (!grid)
    return; // the old grid went with the old panel, and the link with it
  FSavePaletteControl = grid;
  // A read-only grid gets the menu without "Open palette"; saving is offered for both kinds.
  SetPopupMenu(grid, grid->ReadOnly() ? FPalettePopupMenu2 : FPalettePopupMenu1);
}

TPxDestPalette *TMainForm::SavePaletteControl() const {
  return FSavePaletteControl;
}

void TMainForm::ShowAbout() {
  std::unique_ptr<TAboutForm> about = CreateForm<TAboutForm>(this);
  about->Execute();
}
