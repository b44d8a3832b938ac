// The palettes of the TMS9918 video chip and of its successors' SCREEN 8, which the MSX and TI-99/4A
// families share: the chip's 16 default colours and the 256 GGGRRRBB colours of the V9938 and V9958.
// Free functions without state; safe on any thread.
#pragma once

#include <cstdint>

class TPxPalette256;
struct TPxStdRGBColor;

// Clears APalette and appends the 16 colours of the TMS9918 palette in index order; entry 0
// (transparent) is (0, 0, 0) and entry 1 (black) (1, 1, 1), so that an exact lookup tells them apart.
void FillMsxDefaultPalette(TPxPalette256 &APalette);
// Clears APalette and appends default colours 1, 14 and 15: (1, 1, 1), (204, 204, 204), (255, 255, 255).
void FillMsxThreeGrayPalette(TPxPalette256 &APalette);
// The sRGB colour of three 3-bit levels: each level v directly as round(v x 255 / 7), or with
// AScale31 as the V9958 shows it, through the 5-bit level round(v x 31 / 7).
TPxStdRGBColor MakeMsxScreen8Color(bool AScale31, int32_t ARed, int32_t AGreen, int32_t ABlue);
// Clears APalette and appends the 256 SCREEN 8 colours in index order: index GGGRRRBB, the 2-bit blue
// value standing for the 3-bit levels 0, 2, 4 and 7.
void FillMsxScreen8Palette(TPxPalette256 &APalette, bool AScale31);
