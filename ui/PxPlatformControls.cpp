#include "PxPlatformControls.h"

#include "PxPalette.h"
#include "PxSettingsPanel.h"

void PxRegisterPlatformControls() {
  static bool registered = false;
  if (registered)
    return;
  registered = true;
  PxRegisterFixedPaletteCombo("TPxVectorEngineUIExFixedPaletteComboBox",
                              [](QWidget *AParent) { return new TPxVectorEngineUIExFixedPaletteComboBox(AParent); });
}

bool TPxVectorEngineUIExFixedPaletteComboBox::AcceptsPalette(TPxPalette256 *APalette) {
  return UsageFilter() != 1 || (APalette->GetCount() > 0 && APalette->GetStdRGB(0) == TPxStdRGBColor{0, 0, 0});
}
