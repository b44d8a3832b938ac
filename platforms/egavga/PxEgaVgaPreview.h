// The colour-mode preview that the IBM PC and ATM Turbo writers share: the 16- and 256-colour palette
// modes of the EGA and VGA screens, also the ATM Turbo "320x200x4" mode.
#pragma once

#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"

#include <memory>

class TBitmap32;
class TPxBitmap;
class TPxPalette;

// The 16- and 256-colour preview of the EGA, VGA and ATM Turbo "320x200x4" modes, by the options' palette
// mode: "Black/white" (0) black and white merged into the fixed palette; "Gray" (1) the greys of AGrays
// (nullptr: the four greys 00, 55, AA, FF) prepared within AMaxCount colours; "Сolor" (14), and "Custom"
// (20) when ACustom, a palette of at most AMaxCount of ACandidates' colours quantised for the picture.  The
// fixes are applied first and then set to 0.  Any other mode raises EOSError 87.
std::unique_ptr<TPxBitmap> ConvertSixteenColorPreview(TPxCancel ACancel, const TBitmap32 &ASource,
                                                      TPxDestEngineOptions &AOptions, TPxPalette &ACandidates,
                                                      TPxPalette *AGrays, int32_t AMaxCount, bool ACustom);
