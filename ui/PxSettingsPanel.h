// The generic settings panel: the window-layer form of a mode's panel declaration.  The engine class
// declares its option groups through IPxPanelBuilder (DeclareUI); TPxDestEngineUIEx builds each group's
// controls bound to the options, lays the groups out in declared order and, on every change of a control,
// writes all controls into the options in one update and restarts the conversion only when the options
// report a modification.  Main thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PxObservers.h"
#include "PxPanelBuilder.h"

class IPxSettingsStore;
class TPxBorderControl;
class TPxButton;
class TPxCheckBox;
class TPxColorBox;
class TPxComboBox;
class TPxComboBoxEx;
class TPxCustomPaletteComboBox;
class TPxCustomPaletteComboBoxEx;
class TPxDestEngineClass;
class TPxDestPalette;
class TPxEdit;
class TPxFixedPaletteComboBox;
class TPxIntEdit;
class TPxLabel;
class TPxPaletteComboBox;
class TPxPaletteIndexComboBoxEx;
class TPxPaletteIndexLabel;
class TPxPaletteModeComboBox;
class TPxPaletteUgaseComboBox;
class TPxPixelAspectRatioComboBox;
class TPxSeparator;
class TPxTrackBar;
class TzorvShellUI;
class TLabel;
class QImage;

// Hooks of a custom control that is more than one control at the controls' column (rows with labels of
// their own, values of its own in the options).  The panel finds them on the factory's control and calls
// them with its own steps.
class IPxCustomPanelControl {
public:
  virtual ~IPxCustomPanelControl() = default;
  // Writes the control's values into the options: inside the panel's update, after the other controls.
  virtual void ApplyToOptions(TPxDestEngineOptions &AOptions) = 0;
  // New window metrics.
  virtual void UIChanged(TzorvShellUI &AUI) = 0;
  // Places the control's rows from ATop on: labels at ALabelsLeft, controls at AControlsLeft, ARowGap after
  // every row; ATop ends below the last row's gap.
  virtual void ArrangeRows(TzorvShellUI &AUI, int32_t ALabelsLeft, int32_t AControlsLeft, int32_t ARowGap,
                           int32_t &ATop) = 0;
};

// The panel's links to the open picture and the driver, its update count and its label column.
class TPxSourceDestUI : public QWidget, public IPxSourceClient, public IPxDestClient {
public:
  explicit TPxSourceDestUI(QWidget *AParent);
  ~TPxSourceDestUI() override;

  // Ends the construction bracket (UpdateCount 1 while the builders run).
  virtual void AfterConstruction();
  void BeginUpdate() { ++FUpdateCount; }
  // SettingsChanged(nullptr) when the count drops from 1 to 0.
  void EndUpdate();
  int32_t UpdateCount() const { return FUpdateCount; }

  void AddLabel(TLabel *ALabel);
  int32_t GetMaxLabelWidth() const;
  int32_t ControlsLeft() const { return FControlsLeft; }

  void SetSource(TPxSource *ASource);
  TPxSource *Source() const { return FSource; }
  void SetDest(TPxDest *ADest);
  TPxDest *Dest() const { return FDest; }

  virtual void UIChanged(TzorvShellUI &) {}
  // Starts the layout: ControlsLeft := left margin + widest label + label gap; ATop := 0.
  virtual void ArrangeControls(TzorvShellUI &AUI, int32_t &ATop);
  virtual void DestChanged() {}
  virtual void SettingsChanged(QWidget *) {}

  void SourceFreed(TPxSource *ASource) override;
  void DestFreed(TPxDest *ADest) override;

protected:
  int32_t FControlsLeft = 0;
  int32_t FUpdateCount = 1;
  std::vector<TLabel *> FLabels;
  TPxSource *FSource = nullptr;
  TPxDest *FDest = nullptr;
};

class TPxDestEngineUIEx : public TPxSourceDestUI, public IPxPanelBuilder, public IPxPanelControls {
public:
  // AClass supplies the state hooks (nullptr: none).  The options outlive the panel.
  TPxDestEngineUIEx(QWidget *AParent, TPxDestEngineOptions &AOptions, const TPxDestEngineClass *AClass);
  ~TPxDestEngineUIEx() override;

  TPxDestEngineOptions &Options() const { return FOptions; }

  void AfterConstruction() override;
  void UIChanged(TzorvShellUI &AUI) override;
  void ArrangeControls(TzorvShellUI &AUI, int32_t &ATop) override;
  // Gives the driver to every control that wants it.
  void DestChanged() override;
  void SettingsChanged(QWidget *ASender) override;
  void ApplyControlsToOptions();
  void UpdatePaletteControlStates();
  void UpdateControlStates();
  bool CanEditCustomPalette() const;
  // Opens the custom palette editor over APalette (AColumns 0: a square grid) for the panel's driver;
  // nothing for an empty palette.  The "Edit..." button asks the mode's class for the palette first.
  virtual void EditCustomPalette(TPxPalette256 &APalette, int32_t AColumns);
  // The store that keeps the editor's palette folder (not owned; nullptr: none).
  void SetSettingsStore(IPxSettingsStore *AStore) { FSettingsStore = AStore; }
  IPxSettingsStore *SettingsStore() const { return FSettingsStore; }
  void PaletteControlChanged(QWidget *ASender);
  void SetDimension(int32_t AWidth, int32_t AHeight);
  void NativeDimensionClick(QWidget *ASender);
  // A palette strip for an image list: cells of (height - 1) pixels from x = 3, one per entry of
  // APalette (a cross where there is none), on white in a grey frame; the 3 pixels on the left are
  // transparent (the mask).  APalette may be nullptr.
  static void DrawPaletteImage(TPxPalette256 *APalette, QImage &AImage);

  // IPxSourceClient, IPxDestClient
  void SourceBitmapChanged(const TBitmap32 *) override {}
  void SourceRegionChanged(const TBitmap32 *ABitmap, TPxPalette256 *, TPxPalette256 *) override;
  void DestSourceChanged(int32_t, const TBitmap32 *, bool) override {}
  void DestResultChanged(TPxSize64, int32_t, const TBitmap32 *, TPxBitmapList *, bool) override {}
  void DestPaletteChanged(TPxPalette256 *, int32_t, int32_t) override {}

  // IPxPanelBuilder
  void AddDimensionControls(bool ANativeButton) override;
  void AddPositionControls(uint32_t AAspectMask) override;
  void AddPaletteSeparator() override;
  void AddPaletteLabel() override;
  void AddPaletteControls() override;
  void AddCustomPaletteCombo(const std::vector<TPxPaletteType> &ATypes, TPxPaletteType AType) override;
  void AddCustomPaletteComboEx() override;
  void AddPaletteIndexCombo() override;
  void AddPaletteIndexItem(std::string_view AText, TPxPalette256 *APalette) override;
  void AddBorderColorCombo() override;
  void AddUsageControls(uint8_t AUsageMask) override;
  void AddPaletteModeControls(uint32_t AModeMask) override;
  void AddResultPalette(int32_t AColumns, int32_t ARows, bool AReadOnly) override;
  void SetResultPaletteReadOnly(bool AReadOnly) override;
  void AddMaxColorCountEdit(int32_t AMin, int32_t AMax) override;
  void AddPaletteIndexLabel() override;
  void AddGrayPaletteCheckBox() override;
  void AddOriginalColorsCheckBox() override;
  void AddFixedPaletteControlsOfClass(std::string_view AClassName, int32_t AColumns, int32_t ARows) override;
  void AddZxPaletteControls(uint32_t AModeMask) override;
  void AddSpectraPaletteControls(bool AWithSingleByte64, uint32_t AModeMask) override;
  void AddColorUsageControls(bool AWithForceBright) override;
  void AddMixCalculationControls() override;
  void AddMaxFlickeringControls() override;
  void AddStyleControls() override;
  void AddSafeModeCheckBox() override;
  void AddHamControls(bool ASeparator, bool AInitialLines, bool APrevLines, bool ANextLines,
                      bool AMaxChangeCount) override;
  void AddDitheringControls(bool ALimitErrorBoxes, bool ACellMethod) override;
  void AddFileFormatSeparator() override;
  void AddFileFormatCheckBox(std::string_view ACaption) override;
  void AddCommentSeparator() override;
  void AddCommentEdit() override;
  void AddCustomControl(std::string_view AName) override;
  // The control knows its items: nothing to do.
  void AddCustomControlValues(std::string_view, int32_t, int32_t) override {}

  // IPxPanelControls
  bool HasControl(TPxPanelControl AControl) const override;
  void SetControlEnabled(TPxPanelControl AControl, bool AEnabled) override;
  void SetControlVisible(TPxPanelControl AControl, bool AVisible) override;
  void SetControlAlert(TPxPanelControl AControl, bool AAlert) override;

  // The controls, nullptr until a builder creates them.  Owned by the panel as its children.
  TPxLabel *DimensionLabel = nullptr, *DimensionXLabel = nullptr;
  TPxIntEdit *WidthEdit = nullptr, *HeightEdit = nullptr;
  TPxButton *NativeDimensionButton = nullptr;
  bool ShowingImageDimension = false;
  TPxCheckBox *LockCheckBox = nullptr;
  TPxLabel *PositionLabel = nullptr, *PixelAspectLabel = nullptr, *BorderColorLabel = nullptr;
  TPxComboBox *PositionCombo = nullptr;
  TPxPixelAspectRatioComboBox *PixelAspectCombo = nullptr;
  TPxColorBox *BorderColorBox = nullptr;
  TPxButton *BorderColorButton = nullptr;
  TPxSeparator *PaletteSeparator = nullptr;
  TPxLabel *PaletteLabel = nullptr;
  TPxCheckBox *OriginalColorsCheckBox = nullptr;
  TPxPaletteComboBox *PaletteCombo = nullptr;
  TPxCustomPaletteComboBox *PaletteTypeCombo = nullptr;
  TPxCustomPaletteComboBoxEx *PaletteTypeComboEx = nullptr;
  TPxPaletteIndexComboBoxEx *PaletteIndexCombo = nullptr;
  TPxLabel *BorderColorIndexLabel = nullptr;
  TPxComboBoxEx *BorderColorIndexCombo = nullptr;
  TPxLabel *UsageLabel = nullptr;
  TPxPaletteUgaseComboBox *UsageCombo = nullptr;
  TPxLabel *ModeLabel = nullptr;
  TPxPaletteModeComboBox *ModeCombo = nullptr;
  TPxButton *EditPaletteButton = nullptr;
  TPxDestPalette *ResultPalette = nullptr;
  TPxPaletteIndexLabel *PaletteIndexLabel = nullptr;
  TPxLabel *MaxColorCountLabel = nullptr;
  TPxIntEdit *MaxColorCountEdit = nullptr;
  TPxCheckBox *KeepWholePaletteCheckBox = nullptr;
  TPxCheckBox *GrayPaletteCheckBox = nullptr;
  TPxLabel *ColorUsageLabel = nullptr;
  TPxComboBox *ColorUsageCombo = nullptr;
  TPxLabel *CalculationLabel = nullptr;
  TPxComboBox *CalculationCombo = nullptr;
  TPxLabel *MaxFlickeringLabel = nullptr;
  TPxTrackBar *MaxFlickeringTrackBar = nullptr;
  TPxLabel *FixedPaletteLabel = nullptr;
  TPxFixedPaletteComboBox *FixedPaletteCombo = nullptr;
  TPxDestPalette *FixedPaletteView = nullptr;
  TPxLabel *StyleLabel = nullptr;
  TPxComboBox *StyleCombo = nullptr;
  TPxCheckBox *SafeModeCheckBox = nullptr;
  TPxSeparator *HamSeparator = nullptr;
  TPxLabel *HamInitialLinesLabel = nullptr, *HamPrevLinesLabel = nullptr, *HamNextLinesLabel = nullptr,
           *HamMaxChangeCountLabel = nullptr;
  TPxTrackBar *HamInitialLinesTrackBar = nullptr, *HamPrevLinesTrackBar = nullptr, *HamNextLinesTrackBar = nullptr,
              *HamMaxChangeCountTrackBar = nullptr;
  TPxLabel *LightnessFixLabel = nullptr, *SaturationFixLabel = nullptr;
  TPxTrackBar *LightnessFixTrackBar = nullptr, *SaturationFixTrackBar = nullptr;
  TPxSeparator *DitheringSeparator = nullptr;
  TPxLabel *DitherMethodLabel = nullptr;
  TPxComboBox *DitherMethodCombo = nullptr;
  TPxLabel *ErrorDiffusionLabel = nullptr;
  TPxTrackBar *ErrorDiffusionTrackBar = nullptr;
  TPxCheckBox *LimitErrorInsideBlockCheckBox = nullptr, *LimitErrorAtBlockBoundaryCheckBox = nullptr;
  TPxCheckBox *SerpentineCheckBox = nullptr;
  TPxLabel *CellMethodLabel = nullptr;
  TPxComboBox *CellMethodCombo = nullptr;
  TPxSeparator *FileFormatSeparator = nullptr;
  TPxCheckBox *FileFormatCheckBox = nullptr;
  TPxSeparator *CommentSeparator = nullptr;
  TPxLabel *CommentLabel = nullptr;
  TPxEdit *CommentEdit = nullptr;
  // Controls of AddCustomControl, in declared order.
  std::vector<QWidget *> CustomControls;

private:
  enum class TGroup : uint8_t {
    Dimension,
    Position,
    Palette,
    ColorUsage,
    Flickering,
    Style,
    SafeMode,
    Ham,
    Dithering,
    FileFormat,
    Comment,
    Custom
  };
  void AddGroup(TGroup AGroup);
  TPxLabel *NewLabel(const char *ACaption, bool ARegistered, QWidget *AFocus);
  TPxSeparator *NewSeparator(const char *ACaption);
  TPxCheckBox *NewCheckBox(const QString &ACaption, bool AChecked, bool APalette);
  TPxTrackBar *NewTrackBar(int32_t AMin, int32_t AMax, int32_t AEmptyValue, int32_t APosition, bool APalette);
  TPxComboBox *NewCombo(bool APalette);
  void SelectBorderColorClick(QWidget *ASender);
  void EditPaletteClick(QWidget *ASender);
  void RestartDest();
  QWidget *ControlOf(TPxPanelControl AControl) const;
  void ArrangeGroup(TGroup AGroup, TzorvShellUI &AUI, int32_t &ATop, size_t ACustomIndex);

  // Draws the image of palette-number item AIndex AHeight pixels high and four times as wide.
  void DrawPaletteIndexImage(int32_t AIndex, int32_t AHeight);

  TPxDestEngineOptions &FOptions;
  const TPxDestEngineClass *FClass;
  // The colours ($00RRGGBB) each palette-number item shows, for redrawing its image.
  std::vector<std::vector<uint32_t>> FPaletteIndexColors;
  std::vector<TGroup> FGroups;
  IPxSettingsStore *FSettingsStore = nullptr;
};

// Builds the panel of AClass for AOptions (the declaration, then AfterConstruction).  Errors of the
// declaration (EOSError 87 for a value a fresh list does not hold) leave nothing behind.
std::unique_ptr<TPxDestEngineUIEx> PxCreateSettingsPanel(const TPxDestEngineClass &AClass,
                                                         TPxDestEngineOptions &AOptions, QWidget *AParent);

// Platform subclasses of the fixed-palette combo, by class name (AddFixedPaletteControlsOfClass);
// "TPxFixedPaletteComboBox" itself is always known.
using TPxFixedPaletteComboFactory = std::function<TPxFixedPaletteComboBox *(QWidget *AParent)>;
void PxRegisterFixedPaletteCombo(const std::string &AClassName, TPxFixedPaletteComboFactory AFactory);

// The custom controls a platform may ask for by name (AddCustomControl).  The factory makes the control
// as a child of the panel; a control without the hooks below is placed at the controls' column.
using TPxCustomControlFactory = std::function<QWidget *(TPxDestEngineUIEx &APanel)>;
void PxRegisterCustomControl(const std::string &AName, TPxCustomControlFactory AFactory);

// The mode change of the main window: with AWindow's updates locked and the driver's update open, the
// old panel is freed, the driver takes AClass and the new panel is built in APanelArea and linked to the
// driver and its source.  Both brackets are closed also when building fails; the error is then shown,
// APanel stays empty and false is returned.
bool PxChangeMode(QWidget &AWindow, QWidget &APanelArea, TPxDest &ADest, const TPxDestEngineClass &AClass,
                  std::unique_ptr<TPxDestEngineUIEx> &APanel);
