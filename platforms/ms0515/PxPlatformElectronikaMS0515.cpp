/*
 * Fills the palette with eight dark colours, then eight bright ones.
 */
#include "PxPlatformElectronikaMS0515.h"

#include "PxPalette.h"

void FillMs0515Palette(TPxPalette256 &APalette) {
  APalette.FillPrimaries16GRBLevels(0, Ms0515DarkLevel, 0, 0xFF);
}
