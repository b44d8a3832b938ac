// The program's main window: the folder list, the resized source and the result side by side, the
// platform and screen combos with the current mode's settings panel on the right, the actions with their
// menus, the driver's two timers, dropping of files and folders, and the last platform and mode kept in
// the settings store.  Main thread only.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PxObservers.h"
#include "PxSaving.h"

class IPxSettingsStore;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QScrollArea;
class QTimer;
class TPxBaseDestImageScroll;
class TPxDest;
class TPxDestEngineUIEx;
class TPxDestPalette;
class TPxSeparator;
class TPxDestImage;
class TPxDestOriginalImage;
class TPxSource;
class TPxSourceFiles;
class TzorvShellComboBox;
class TzorvShellUI;

// One menu command: its state is recomputed on every update of the action list (Update), and Execute
// runs the command only while enabled and shows any error in the library's message box.
class TPxAction : public QAction {
public:
  TPxAction(QObject *AOwner, const QString &ACaption, const QKeySequence &AShortcut = {});
  std::function<bool()> GetEnabled;
  std::function<bool()> GetChecked; // none: not checkable
  std::function<bool()> GetVisible; // none: visible
  std::function<QString()> GetCaption;
  std::function<void()> DoExecute;
  void Update();
  void Execute();
};

// What a file dialog of a command asks for: an open or a save dialog (with the overwrite prompt) starting
// at Folder with FileName proposed, the Qt filter, and the extension added to a name typed without one.
struct TPxFileDialogRequest {
  bool Save = false;
  QString Folder;
  QString FileName;
  QString Filter;
  QString DefaultSuffix;
};
// Runs a file dialog and returns the chosen name ("" when cancelled).  Tests replace it; an empty
// function restores the desktop's dialog.
using TPxFileDialogRunner = std::function<QString(QWidget *AOwner, const TPxFileDialogRequest &ARequest)>;
void PxSetFileDialogRunner(TPxFileDialogRunner ARunner);
// Runs a file dialog through the installed runner (the dialogs besides the main window use it too).
QString PxRunFileDialog(QWidget *AOwner, const TPxFileDialogRequest &ARequest);

// Runs AWork on a worker thread and returns once it has finished; meanwhile the main thread goes on with
// all its events, user input included, under the busy cursor (work in the background), so the caller must
// expect anything the user can do to happen before this returns.  AWork's exception passes on.  Main
// thread only; AWork must not touch widgets.
void PxRunInBackground(const std::function<void()> &AWork);

// What a top-level window's frame adds to its width and height: measured once the window is shown with
// a frame, else PxStyleFrameExtent (on X11 the frame is known only after the window is mapped).
QSize PxWindowFrameExtent(const QWidget &AWindow);

// What the style's title bar and border add to a top-level window's width and height.
QSize PxStyleFrameExtent(const QWidget &AWindow);

// The main window's minimum size: 122 x 129 average character widths of AUI's font (the height too is
// counted in widths), cut so that the window with its frame (AFrame: what the frame adds to each side's
// length) fits in AAvailable (the screen's available size; empty: no cut).
QSize PxMinimumWindowSize(const TzorvShellUI &AUI, const QSize &AAvailable, const QSize &AFrame = QSize(0, 0));

class TMainForm : public QMainWindow, public IPxSourceClient, public IPxSourceFilesClient {
public:
  explicit TMainForm(IPxSettingsStore &AStore, QWidget *AParent = nullptr);
  ~TMainForm() override;

  // The model.
  TPxSourceFiles &SourceFiles() const { return *FSourceFiles; }
  TPxSource &Source() const { return *FSource; }
  TPxDest &Dest() const { return *FDest; }
  QComboBox *PlatformCombo() const;
  QComboBox *ScreenCombo() const;
  TPxDestEngineUIEx *SettingsPanel() const { return FSettingsPanel.get(); }
  // The area that scrolls the panel when the window is too low for it.
  QScrollArea *SettingsScroll() const { return FPanelScroll; }
  TPxDestOriginalImage *SourceView() const { return FSourceView; }
  // "Source" above the source view; "Source (read reduced from ... pixels)" for a picture read reduced,
  // "Source (read as its first frame, ... screen)" for a GIF whose screen is larger, "Source (read from
  // JPEG data that ends early: ...)" for one whose data ends before it is whole (PictureReductionText).
  // A text wider than the views wraps onto further lines, and the views start lower.
  QLabel *SourceLabel() const { return FSourceLabel; }
  TPxDestImage *ResultView() const { return FResultView; }
  bool HideSource() const { return FHideSource; }
  void ToggleHideSource();
  // Shows the About box modally.
  void ShowAbout();
  // The result palette grid the "Save palette as..." command saves (none without one in the panel).
  TPxDestPalette *SavePaletteControl() const;
  // The pop-up menu a control was given (nullptr for none).
  static QMenu *PopupMenu(const QWidget *AControl);

  void PlatformChanged();
  void ModeChanged();
  // Recomputes every action's state (the idle update).
  void UpdateActions();
  TPxAction *FindAction(const QString &AName) const;

  // The commands behind the dialogs.
  void OpenFile(const std::string &AFileName);
  // Native stream AIndex with its companions under AFileName.
  void SaveNative(int32_t AIndex, const std::string &AFileName);
  void SavePicture(TPxPictureFormat AFormat, const std::string &AFileName);
  // True when the result holds no native file because its mode left them out (the first native save
  // command then stays, named after the first file left out, and says why).
  bool NativeFilesLeftOut() const;
  // "Save as &%s..." filled with the extension chain of stream AIndex ("" when there is none).
  QString NativeCaption(int32_t AIndex) const;

  // IPxSourceClient, IPxSourceFilesClient
  void SourceBitmapChanged(const TBitmap32 *) override;
  void SourceRegionChanged(const TBitmap32 *, TPxPalette256 *, TPxPalette256 *) override;
  void SourceFreed(TPxSource *) override {}
  void SourceFilesChanged() override;

protected:
  void resizeEvent(QResizeEvent *AEvent) override;
  void showEvent(QShowEvent *AEvent) override;
  // A double click on the result view toggles the source view.
  bool eventFilter(QObject *AObject, QEvent *AEvent) override;
  void dragEnterEvent(QDragEnterEvent *AEvent) override;
  void dragMoveEvent(QDragMoveEvent *AEvent) override;
  void dropEvent(QDropEvent *AEvent) override;

private:
  void CreateActions();
  void CreateMenus();
  // Links the save-palette command to the new panel's result grid and gives the grid its pop-up menu.
  void BindPaletteMenus();
  void SetPopupMenu(QWidget *AControl, QMenu *AMenu);
  void ArrangeControls();
  // A load's decoding step, on a worker thread while the window stays usable; the views say that a
  // picture is loading once it takes longer than a moment.  A load overtaken while it ran (another load,
  // a pasted or dropped picture, Close) raises EAbort, which no one shows: the newest request wins.
  void DecodeInBackground(const std::function<void()> &ADecode);
  void ShowLoading(bool ALoading);
  // The screen's available size less the frame (empty without a screen).
  QSize RoomOnScreen() const;
  // What the window leaves room for around itself on the screen: its frame, never less than the style's.
  QSize FrameOnScreen() const;
  // The minimum size for the window's font, screen and frame; set when the window is made, shown or
  // resized, never by a layout of its controls.
  void UpdateMinimumSize();
  void TimersChanged();
  // Runs one of the driver's ticks for its timer; what it raises is shown, never passed to Qt's loop.
  void DriverTick(void (TPxDest::*ATick)());
  TPxAction *AddAction(const QString &AName, const QString &ACaption, const QKeySequence &AShortcut = {});
  void ReadPath(const char *AKey, std::string &AFolder);
  void AcceptMime(const class QMimeData *AData);
  bool CanAccept(const class QMimeData *AData) const;

  IPxSettingsStore &FStore;
  std::unique_ptr<TPxSourceFiles> FSourceFiles;
  std::unique_ptr<TPxSource> FSource;
  std::unique_ptr<TPxDest> FDest;
  std::unique_ptr<TPxBaseDestImageScroll> FScrollGroup;
  QWidget *FClient = nullptr;
  QLabel *FFilesLabel = nullptr;
  QListWidget *FFileList = nullptr;
  QLabel *FSourceLabel = nullptr;
  TPxDestOriginalImage *FSourceView = nullptr;
  QLabel *FResultLabel = nullptr;
  TPxDestImage *FResultView = nullptr;
  QWidget *FRightPanel = nullptr;
  QLabel *FParametersLabel = nullptr;
  TPxSeparator *FCommonSeparator = nullptr;
  QLabel *FPlatformLabel = nullptr;
  TzorvShellComboBox *FPlatformCombo = nullptr;
  QLabel *FScreenLabel = nullptr;
  TzorvShellComboBox *FScreenCombo = nullptr;
  // The mode's panel lies in FPanelHost, the widget FPanelScroll scrolls.
  QScrollArea *FPanelScroll = nullptr;
  QWidget *FPanelHost = nullptr;
  std::unique_ptr<TPxDestEngineUIEx> FSettingsPanel;
  std::vector<TPxAction *> FActions;
  QAction *FHideSourceItem = nullptr;
  QMenu *FPalettePopupMenu1 = nullptr; // open palette; save palette
  QMenu *FPalettePopupMenu2 = nullptr; // save palette
  QPointer<TPxDestPalette> FSavePaletteControl;
  QTimer *FResizeTimer = nullptr;
  QTimer *FWorkTimer = nullptr;
  QTimer *FActionTimer = nullptr;
  bool FHideSource = false;
  // Every opened or closed picture and every load counts one up; a load whose number is no longer the
  // latest when it has decoded is dropped.
  uint64_t FLoadGeneration = 0;
  int FLoads = 0; // decodes running (a load started while another runs nests in it)
  QTimer *FLoadingTimer = nullptr;
};
