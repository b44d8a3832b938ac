// The custom palette editor: the grid of a mode's full palette in which the user picks the colours the
// conversion may use (the options' custom colour set), and the modal dialog around it with loading, saving
// and clearing of the selection.  Every pick reaches the driver's options at once; the conversion restarts
// one second after the last pick, or at once after a load, a reset or when the dialog closes with a
// restart pending.  Main thread only.
#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "PxColor.h"
#include "PxOptionTypes.h"
#include "PxPaletteControls.h"
#include "zorvShellFormEx.h"

class IPxSettingsStore;
class QLabel;
class QPushButton;
class TPxChangeTimer;

// The colour grid of the editor, built on the palette grid (its palette copy, cell pitch, shape, drawing
// buffer and file drops).  Flags are indexed by palette entry, in the layout of the options' colour
// sets; only the first palette-count flags mean anything.  Linked to a driver through SetDest (as a
// client): the selection is then the driver options' CustomColorSet1 (or CustomColorSet2).
class TPxCustomPalette : public TPxDestPalette {
public:
  static constexpr int ApplyDelayMs = 1000;

  explicit TPxCustomPalette(QWidget *AParent = nullptr);
  // A pending restart is applied first (errors are dropped: a destructor cannot show them).
  ~TPxCustomPalette() override;

  // CellSize := max(ASize, 3) + 10.
  void SetCellSize(int32_t ASize) override;
  // True (the default): the flags are the options' CustomColorSet1; false: CustomColorSet2.
  bool EditsSet1() const { return FEditsSet1; }
  void SetEditsSet1(bool AValue) { FEditsSet1 = AValue; }

  // The colours picked for the conversion.
  const TPxColorSet &Selected() const { return FSelected; }
  // The colours whose sRGB bytes occur in the driver's result palette.
  const TPxColorSet &UsedByResult() const { return FUsedByResult; }
  // The colours that are the nearest entry of at least one pixel of the driver's resized picture.
  const TPxColorSet &NearSource() const { return FNearSource; }
  // The entry under the mouse, -1 for none.
  int32_t HotIndex() const { return FHotIndex; }
  // A restart of the conversion waits for the apply timer.
  bool ApplyPending() const { return FApplyPending; }
  // The entry whose cell holds the client point, -1 for none (the two pixels between cells, or past the
  // palette's end).
  int32_t HitTest(int32_t AX, int32_t AY) const;

  // Select when not selected, else Deselect; then ApplyChanges(false).
  void Toggle(int32_t AIndex);
  // Nothing when the flag already has that value or AIndex is not an entry; otherwise the flag changes,
  // the selection is written into the linked options, and Select raises OnChange (Deselect does not).
  void Select(int32_t AIndex);
  void Deselect(int32_t AIndex);
  // Clears the selection, writes it into the options and raises OnChange.
  void Clear();
  // Nothing without a driver.  At once: the driver restarts without resizing and the timer stops.
  // Otherwise the timer starts (again) from zero.
  void ApplyChanges(bool AImmediately);
  // Selects, in place of the current selection, the nearest entry of each colour of the palette file
  // (any format TPxPalette256::LoadFromFile reads), writes the selection, restarts at once and raises
  // OnChange.  Errors are shown, not raised; the selection then stays as it was.
  void LoadFromFile(const std::string &AFileName);
  // A drop loads the first file; false without a file.
  bool DropFiles(const QStringList &AFiles) override;

  // The driver's new result palette: UsedByResult follows it.
  void DestPaletteChanged(TPxPalette256 *APalette, int32_t AIndex1, int32_t AIndex2) override;
  void DestResultChanged(TPxSize64, int32_t, const TBitmap32 *, TPxBitmapList *, bool) override {}

  // The mouse entered a colour (true and its bytes) or left the colours (false and entry 0's bytes).
  std::function<void(QWidget *ASender, bool AOverColor, TPxStdRGBColor AColor)> OnHover;
  // After a selection, a load or a clear (not after a deselection).
  TPxNotifyEvent OnChange;

protected:
  // CellSize x Columns - 2 by CellSize x Rows - 2: the last gap of each row and column is left off.
  QSize GridExtent() const override;
  void DrawGrid(QImage &AImage) override;
  // Takes the linked driver's selection, result palette and resized picture.
  void DestChanged() override;
  void mouseMoveEvent(QMouseEvent *AEvent) override;
  void mousePressEvent(QMouseEvent *AEvent) override;
  void leaveEvent(QEvent *AEvent) override;

private:
  void WriteSelection();
  void SetHotIndex(int32_t AIndex);
  void TakeResultPalette(TPxPalette256 *APalette);
  void ApplyTimerTick();

  TPxColorSet FSelected{};
  TPxColorSet FUsedByResult{};
  TPxColorSet FNearSource{};
  int32_t FHotIndex = -1;
  bool FEditsSet1 = true;
  bool FApplyPending = false;
  std::unique_ptr<TPxChangeTimer> FApplyTimer;
};

// The modal "Custom palette" dialog over one palette: the label "Palette:", the grid, the information
// line, and the buttons "&Load...", "&Save..." and "&Reset".  The grid edits CustomColorSet1.
class TCustomForm : public TzorvShellUIForm {
public:
  // AColumns 0: the smallest n with n x n >= the palette's count.  AStore keeps the palette folder
  // ("PalettePath"; nullptr: no folder is remembered).  The palette is copied.
  TCustomForm(TPxPalette256 &APalette, int32_t AColumns, QWidget *AOwnerWindow = nullptr,
              IPxSettingsStore *AStore = nullptr);
  ~TCustomForm() override;

  // Links the grid to ADest, updates the buttons and shows the dialog modally; a restart still pending
  // when it closes runs at once.  All effects have reached the driver's options by then.
  void Execute(TPxDest *ADest);

  TPxCustomPalette *Grid() const { return FGrid; }
  QLabel *InfoLabel() const { return FInfoLabel; }
  QPushButton *LoadButton() const { return FLoadButton; }
  QPushButton *SaveButton() const { return FSaveButton; }
  QPushButton *ResetButton() const { return FResetButton; }

  // "&Save..." and "&Reset" are enabled while at least one colour is selected.
  void UpdateButtons();
  // The buttons' work after their file dialogs (PxRunFileDialog, starting in "PalettePath"): the folder
  // becomes "PalettePath", then the grid loads the file, or the selected entries (in index order) are
  // written as a JASC palette.
  void LoadPalette(const QString &AFileName);
  void SavePalette(const QString &AFileName);
  void ResetClick();

protected:
  void UIChanged() override;
  void ArrangeControls() override;
  QSize GetInitialClientSize() override;
  void keyPressEvent(QKeyEvent *AEvent) override;
  // The close box ends the dialog as Esc does, with mrOk.
  void closeEvent(QCloseEvent *AEvent) override;

private:
  void LoadClick();
  void SaveClick();
  void StoreFolder(const QString &AFileName);
  // The initial client size the layout asks for.
  QSize ClientSize();

  IPxSettingsStore *FStore;
  QLabel *FPaletteLabel = nullptr;
  TPxCustomPalette *FGrid = nullptr;
  QLabel *FInfoLabel = nullptr;
  QPushButton *FLoadButton = nullptr;
  QPushButton *FSaveButton = nullptr;
  QPushButton *FResetButton = nullptr;
};
