// The palette controls of the settings panels and the import dialog: combo boxes choosing a library
// palette or a palette type, a fixed palette, a palette usage, a palette mode, a pixel aspect ratio or a
// numbered palette; the palette grid TPxDestPalette, which accepts palette files dropped on it; and the
// label of the palette numbers the conversion reported.  Main thread only.
#pragma once

#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>

#include "PxControls.h"
#include "PxPaletteType.h"

class TPxDestPalette;
class TPxPalette;
class TPxPalette256;

// Shows an error of a user action (warning icon for EWarning, nothing for a cancellation).  Tests replace
// the display; an empty function restores the message box.
using TPxErrorDisplay = std::function<void(QWidget *AOwner, const std::exception &AError)>;
void PxSetErrorDisplay(TPxErrorDisplay ADisplay);
void PxShowException(QWidget *AOwner, const std::exception &AError);

// A combo of palette types (values 0..84) and library palettes (any larger value is a palette's address).
// A client of the palette library from creation to destruction.
class TPxBasePaletteComboBox : public TPxComboBox, public IPxPaletteListClient {
public:
  explicit TPxBasePaletteComboBox(QWidget *AParent = nullptr);
  ~TPxBasePaletteComboBox() override;

  virtual TPxPalette256 *GetPalette() const = 0;
  virtual void SetPalette(TPxPalette256 *APalette) = 0;
  // The ten level types, then every library palette; the selection is kept where it still exists.
  virtual void Fill();
  // The selected type; ptColored when a palette or nothing is selected.
  TPxPaletteType GetPaletteType() const;
  // Selects the item of AType and runs the change handling; nothing for ptColored or an unlisted type.
  void SelectPaletteType(TPxPaletteType AType);

  // Refills once construction has ended.
  void PaletteListChanged() override;

protected:
  static int64_t PaletteValue(const TPxPalette256 *APalette);
  TPxPalette256 *ItemPalette(int32_t AIndex) const;
  // Selects APalette's item and runs the change handling; nullptr or an unlisted palette selects item 0
  // silently.
  void SelectPaletteItem(TPxPalette256 *APalette);
  bool FCreated = false;
};

class TPxPaletteComboBox : public TPxBasePaletteComboBox {
public:
  explicit TPxPaletteComboBox(QWidget *AParent = nullptr);
  // nullptr when a type or nothing is selected.
  TPxPalette256 *GetPalette() const override;
  // Selects APalette's item and runs the change handling; an unlisted palette selects item 0 silently.
  void SetPalette(TPxPalette256 *APalette) override;
};

// The chooser of a fixed part of the palette: "None", then the library palettes of fewer than
// (master count - 1) colours that AcceptsPalette and whose colours all belong to the master palette.
class TPxFixedPaletteComboBox : public TPxBasePaletteComboBox {
public:
  explicit TPxFixedPaletteComboBox(QWidget *AParent = nullptr);
  ~TPxFixedPaletteComboBox() override;

  // Any palette (a level palette too); not owned.  Sets the list from it.
  void SetMasterPalette(TPxPalette *APalette);
  // The master palette asked for at every fill: options replace theirs when a setting changes, and the
  // palette library may change in between.  Sets the list from it.
  void SetMasterPaletteSource(std::function<TPxPalette *()> ASource);
  TPxPalette *MasterPalette() const { return FMasterPalette ? FMasterPalette() : nullptr; }
  uint8_t UsageFilter() const { return FUsageFilter; }
  void SetUsageFilter(uint8_t AValue) { FUsageFilter = AValue; }
  void SetPaletteView(TPxDestPalette *AView);

  void Fill() override;
  TPxPalette256 *GetPalette() const override;
  void SetPalette(TPxPalette256 *APalette) override;
  void Change() override;

protected:
  // Platform subclasses narrow the list by UsageFilter.
  virtual bool AcceptsPalette(TPxPalette256 *) { return true; }

private:
  void UpdateView();
  uint8_t FUsageFilter = 0;
  std::function<TPxPalette *()> FMasterPalette;
  QPointer<TPxDestPalette> FPaletteView;
};

// Palette usages 0..2: "15 colors", "Black + 15 colors", "16 colors".
class TPxPaletteUgaseComboBox : public TPxComboBox {
public:
  explicit TPxPaletteUgaseComboBox(QWidget *AParent = nullptr) : TPxComboBox(AParent) {}
  void AddUsage(uint8_t AUsage);
  uint8_t GetUsage() const;
  // EOSError 87 for an unlisted usage.
  void SelectUsage(uint8_t AUsage);
};

// Palette modes 0..20 by name, with an optional Edit button enabled only for Custom (20) while the
// panel can edit the custom palette.
class TPxPaletteModeComboBox : public TPxComboBox {
public:
  explicit TPxPaletteModeComboBox(QWidget *AParent = nullptr) : TPxComboBox(AParent) {}
  void AddMode(uint8_t AMode);
  uint8_t GetMode() const;
  // EOSError 87 for an unlisted mode.
  void SelectMode(uint8_t AMode);
  void SetEditButton(QWidget *AControl);
  void UpdateEditButton();
  void Change() override;
  // Asked by UpdateEditButton; the panel answers.
  std::function<bool()> CanEditCustomPalette;

private:
  QPointer<QWidget> FEditButton;
};

class TPxCustomPaletteComboBox : public TPxComboBox {
public:
  explicit TPxCustomPaletteComboBox(QWidget *AParent = nullptr) : TPxComboBox(AParent) {}
  void AddPaletteType(TPxPaletteType AType);
  TPxPaletteType GetPaletteType() const;
  // EOSError 87 for an unlisted type.
  void SelectPaletteType(TPxPaletteType AType);
};

class TPxCustomPaletteComboBoxEx : public TPxComboBoxEx {
public:
  explicit TPxCustomPaletteComboBoxEx(QWidget *AParent = nullptr) : TPxComboBoxEx(AParent) {}
  void AddPaletteType(TPxPaletteType AType, int32_t AImageIndex);
  TPxPaletteType GetPaletteType() const;
  void SelectPaletteType(TPxPaletteType AType);
  // The images the items refer to by index.
  std::vector<QImage> Images;
};

// Item n shows image n.
class TPxPaletteIndexComboBoxEx : public TPxComboBoxEx {
public:
  explicit TPxPaletteIndexComboBoxEx(QWidget *AParent = nullptr) : TPxComboBoxEx(AParent) {}
  void AddItem(const QString &AText);
  std::vector<QImage> Images;
};

class TPxPixelAspectRatioComboBox : public TPxComboBox {
public:
  explicit TPxPixelAspectRatioComboBox(QWidget *AParent = nullptr) : TPxComboBox(AParent) {}
  void AddAspectRatio(uint8_t AIndex);
  // -1 when nothing is selected.
  int32_t GetAspectRatio() const;
  // Selects the item of that index, or nothing when it is not listed.
  void SelectAspectRatio(uint8_t AIndex);
};

// A palette shown as a grid of cells (a cross for every cell without a colour or with an excluded one).
// Palette files dropped from the desktop (the first file only) join the palette library and are selected
// in the linked combo box.  Subclasses draw other grids through DrawGrid, GridExtent, SetCellSize and
// DropFiles (the custom palette editor's grid).
class TPxDestPalette : public TPxBorderControl, public TPxWantDest {
public:
  explicit TPxDestPalette(QWidget *AParent = nullptr);
  ~TPxDestPalette() override;

  TPxPalette256 &Palette() const { return *FPalette; }
  // A copy of APalette (empty for nullptr).
  void SetPalette(const TPxPalette256 *APalette);
  int32_t CellSize() const { return FCellSize; }
  // Below 5 becomes 5.
  virtual void SetCellSize(int32_t ASize);
  int32_t Columns() const { return FColumns; }
  int32_t Rows() const { return FRows; }
  // 0 or less becomes 1.
  void SetColumns(int32_t ACount);
  void SetRows(int32_t ACount);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool AValue) { FReadOnly = AValue; }
  bool FollowResult() const { return FFollowResult; }
  void SetFollowResult(bool AValue) { FFollowResult = AValue; }
  TPxBasePaletteComboBox *PaletteCombo() const { return FPaletteCombo; }
  void SetPaletteCombo(TPxBasePaletteComboBox *ACombo) { FPaletteCombo = ACombo; }
  // GridExtent plus the border.
  void AutoSize();
  // The drawn grid (what paint shows), redrawn when stale.
  const QImage &Cache();
  // Loads the first of AFiles into the palette library and selects it in the linked combo; false (and
  // nothing changed) for a read-only grid or no file.  Errors are shown, not raised.
  virtual bool DropFiles(const QStringList &AFiles);

  void DestResultChanged(TPxSize64 AAspect, int32_t AScale, const TBitmap32 *AResult, TPxBitmapList *AFrames,
                         bool AFlag) override;
  void DestPaletteChanged(TPxPalette256 *APalette, int32_t AIndex1, int32_t AIndex2) override;

protected:
  // The client size the grid needs: CellSize x Columns + 1 by CellSize x Rows + 1.
  virtual QSize GridExtent() const;
  // Paints the whole client area into AImage (of the client's size); runs when the drawing is stale.
  virtual void DrawGrid(QImage &AImage);
  // The drawing is stale: redrawn at the next paint.
  void Invalidate();
  void paintEvent(QPaintEvent *AEvent) override;
  void resizeEvent(QResizeEvent *AEvent) override;
  void changeEvent(QEvent *AEvent) override;
  void dragEnterEvent(QDragEnterEvent *AEvent) override;
  void dragMoveEvent(QDragMoveEvent *AEvent) override;
  void dropEvent(QDropEvent *AEvent) override;

private:
  bool CanDrop(const QMimeData *AData, Qt::DropActions AActions) const;

  std::unique_ptr<TPxPalette256> FPalette;
  int32_t FCellSize = 5;
  int32_t FColumns = 16;
  int32_t FRows = 16;
  bool FReadOnly = false;
  bool FFollowResult = true;
  QPointer<TPxBasePaletteComboBox> FPaletteCombo;
  QImage FCache;
  bool FCacheValid = false;
};

// Shows the palette numbers of the driver's palette notification: "3", or "3, 5" with a second number.
class TPxPaletteIndexLabel : public TPxLabel {
public:
  explicit TPxPaletteIndexLabel(QWidget *AParent = nullptr) : TPxLabel(AParent) {}
  void DestPaletteChanged(TPxPalette256 *APalette, int32_t AIndex1, int32_t AIndex2) override;
};
