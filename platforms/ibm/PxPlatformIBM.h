// The CGA colours of the IBM PC: the six four-colour palettes of the 320 x 200 mode and the fifteen
// background colours with their names.  Constant tables; safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "PxPaletteType.h"

class TPxPalette256;

struct TPxCgaBackground {
  std::string_view Name;
  uint32_t Color; // $00RRGGBB
};

// Indexed by the options' BorderColorIndex: "Black", "Low blue", ..., "White" (no dark grey).
extern const std::array<TPxCgaBackground, 15> CgaBackgroundColors;

// The CGA palette types ptBackGreenRedYellowLow (43) .. ptBackCyanRedWhiteHigh (48), in this order.
extern const std::array<TPxPaletteType, 6> CgaPaletteTypes;

// Clears APalette and adds the background colour ABackground (0..14) and the three colours of AType (43..48).
// Any other type raises EOSError 86, a background outside 0..14 EOSError 87.
void FillCgaPalette(TPxPalette256 &APalette, TPxPaletteType AType, int32_t ABackground);
