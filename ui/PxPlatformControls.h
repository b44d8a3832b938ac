// The platforms' own subclasses of the settings panels' controls, which the engines ask for by class name
// (IPxPanelBuilder::AddFixedPaletteControlsOfClass).  Main thread only.
#pragma once

#include "PxPaletteControls.h"

// Registers every platform control by its class name (PxRegisterFixedPaletteCombo); runs once, on the
// first call.  PxCreateSettingsPanel calls it before it builds a panel.
void PxRegisterPlatformControls();

// The Vector-06C's fixed-palette chooser: while the usage is 1 ("Black + 15 colors") only palettes whose
// entry 0 is black (00 00 00) are offered; otherwise every palette passes.
class TPxVectorEngineUIExFixedPaletteComboBox : public TPxFixedPaletteComboBox {
public:
  using TPxFixedPaletteComboBox::TPxFixedPaletteComboBox;

protected:
  bool AcceptsPalette(TPxPalette256 *APalette) override;
};
