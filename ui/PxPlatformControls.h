// The settings-panel controls of the platforms' own, which their modes ask for by name
// (IPxPanelBuilder::AddCustomControl, AddFixedPaletteControlsOfClass).  PxRegisterPlatformControls registers them at
// start-up.  Main thread only.
#pragma once

#include <QColor>
#include <QWidget>

#include <array>
#include <functional>

#include "PxPaletteControls.h"
#include "PxSettingsPanel.h"

class TPxButton;
class TPxColorBox;
class TPxLabel;
class TPxPaletteIndexComboBoxEx;
class TPxSeparator;

// Registers every control below under its name (PxRegisterCustomControl, PxRegisterFixedPaletteCombo);
// runs once, on the first call.  PxCreateSettingsPanel calls it before it builds a panel.
void PxRegisterPlatformControls();

// "TPxOkeanPaletteCombo": the "Palette" separator and the "P&alette:" combo of the Okean-240 colour modes:
// "Auto" (the conversion tries every set), then sets 1..7, each named by its four colours and its hardware
// number ("Black/Red/Green/Blue (0)") and shown with a picture of its colours.  Item n is the options'
// PaletteIndex n; a change restarts the conversion.
class TPxOkeanPaletteControl : public QWidget, public IPxCustomPanelControl {
public:
  explicit TPxOkeanPaletteControl(TPxDestEngineUIEx &APanel);
  // PaletteIndex := the selected item.
  void ApplyToOptions(TPxDestEngineOptions &AOptions) override;
  // The pictures: one character height - 2 pixels high, 4 times that wide; item 0 crossed cells.
  void UIChanged(TzorvShellUI &AUI) override;
  // The separator across the panel, then the combo at the controls' column to the panel's right margin.
  void ArrangeRows(TzorvShellUI &AUI, int32_t ALabelsLeft, int32_t AControlsLeft, int32_t ARowGap,
                   int32_t &ATop) override;

  TPxSeparator *Separator;
  TPxLabel *Label;
  TPxPaletteIndexComboBoxEx *Combo;
};

// "TPxCgaBackgroundCombo": the "Border color:" combo of the CGA 320 x 200 panel: the fifteen CGA background
// colours by name ("Black" .. "White"), each shown with a swatch.  Item n is the options' BorderColorIndex n;
// a change rebuilds the palette and restarts the conversion.
class TPxCgaBackgroundControl : public QWidget, public IPxCustomPanelControl {
public:
  explicit TPxCgaBackgroundControl(TPxDestEngineUIEx &APanel);
  // BorderColorIndex := the selected item.
  void ApplyToOptions(TPxDestEngineOptions &AOptions) override;
  // The swatches: one character height - 2 pixels high, that + 3 wide.
  void UIChanged(TzorvShellUI &AUI) override;
  // The combo at the controls' column to the panel's right margin, its label at the labels' column.
  void ArrangeRows(TzorvShellUI &AUI, int32_t ALabelsLeft, int32_t AControlsLeft, int32_t ARowGap,
                   int32_t &ATop) override;

  TPxLabel *Label;
  TPxPaletteIndexComboBoxEx *Combo;
};

// "TPxPMD85AttributeColors": the four rows "Attribute 00:" to "Attribute 11:" of the PMD 85 panel, each a
// colour swatch and a "Select..." button that asks for a new colour.  They are enabled while the panel's
// palette-type combo shows "Custom" (its item 6), and only then do their colours become the options'
// attribute colours; other types keep the last custom colours.
class TPxPMD85AttributeControls : public QWidget, public IPxCustomPanelControl {
public:
  explicit TPxPMD85AttributeControls(TPxDestEngineUIEx &APanel);
  void ApplyToOptions(TPxDestEngineOptions &AOptions) override;
  // Buttons sized to their captions, swatches twice as wide as a button is high.
  void UIChanged(TzorvShellUI &AUI) override;
  // Per row: label at the labels' column, swatch at the controls' column, button after a gap.
  void ArrangeRows(TzorvShellUI &AUI, int32_t ALabelsLeft, int32_t AControlsLeft, int32_t ARowGap,
                   int32_t &ATop) override;
  // "Select..." of row ARow: asks for a colour starting at the swatch's; a different confirmed colour goes
  // into the swatch and restarts the conversion.
  void SelectColor(int32_t ARow);

  // Asks for a colour starting at AColor; false when cancelled.  A colour dialog unless replaced (tests).
  std::function<bool(QWidget *AParent, QColor &AColor)> ChooseColor;
  std::array<TPxLabel *, 4> Labels{};
  std::array<TPxColorBox *, 4> Swatches{};
  std::array<TPxButton *, 4> Buttons{};

private:
  TPxDestEngineUIEx &FPanel;
};

// The Vector-06C's fixed-palette chooser: while the usage is 1 ("Black + 15 colors") only palettes whose
// entry 0 is black (00 00 00) are offered; otherwise every palette passes.
class TPxVectorEngineUIExFixedPaletteComboBox : public TPxFixedPaletteComboBox {
public:
  using TPxFixedPaletteComboBox::TPxFixedPaletteComboBox;

protected:
  bool AcceptsPalette(TPxPalette256 *APalette) override;
};
