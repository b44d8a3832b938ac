// The pattern modes of the platform "MSX": SCREEN 2 (256 x 192 in 8 x 1 cells of two of the 15 default
// colours), SCREEN 4 (the same cells over a palette of 16 of the MSX2's 512 colours) and SCREEN 3
// (64 x 48 blocks of the 15 default colours).  Each writes one BSAVE file of video memory
// (PxPlatformMSXPattern.h) through the TMS9918 screens and cell conversion (PxPlatformTMS9918.h).
//
// Engines keep no state; Convert may run on several threads at once.
#pragma once

#include "PxPlatformTMS9918.h"

#include <cstdint>

class TPxDestEngineList;
class TPxPalette;

// The candidate lists and cell conversions are the TMS9918's: SCREEN 2 over the 16 default colours (colour
// 0 never offered), SCREEN 4 over its palette of 16.
using TPxMSXScr2ColorPaletteList = TPxTiColorPaletteList;
using TPxMSXScr2GrayPaletteList = TPxTiGrayPaletteList;
using TPxMSXScr4ColorPaletteList = TPxTiColorPaletteListEx;
using TPxMSXScr2ColorImage = TPxTi9918AImage;
using TPxMSXScr4ColorImage = TPxTiColorImageEx;

// The SCREEN 2 file laid over AFile (MsxScr2FileSize bytes): zero-filled, the BSAVE header (start 0,
// execution 0), the name table 00..FF three times, the colour table filled with AFill and, when APalette is
// given, its first 16 colours as palette registers (sRGB levels of LinearToSRGB3Bit).  The pattern and
// colour tables are the cell screen's.
class TPxMSXScr2Screen : public TPxTiColorScreen {
public:
  TPxMSXScr2Screen(uint8_t *AFile, TPxPalette *APalette, uint8_t AFill);

protected:
  TPxMSXScr2Screen(uint8_t *AFile, int32_t AFileSize, TPxPalette *APalette, uint8_t AFill);
};

// The same layout in the 16391-byte file of the whole video memory.
class TPxMSXScr4Screen : public TPxMSXScr2Screen {
public:
  TPxMSXScr4Screen(uint8_t *AFile, TPxPalette *APalette, uint8_t AFill);
};

// The SCREEN 3 file over AFile (MsxScr3FileSize bytes): zero-filled, the BSAVE header, then the 64 x 48
// blocks; a value is the colour number itself.
class TPxMSXScr3Screen : public TPxTi9918A6448Screen {
public:
  explicit TPxMSXScr3Screen(uint8_t *AFile);
};

// The registers of APalette's first colours, at most 16, from ADest on: each channel of the linear colour
// as its 3-bit sRGB level; byte 0 = (red shl 4) or blue, byte 1 = green.
void WriteMsxPaletteLevels(TPxPalette &APalette, uint8_t *ADest);

// Registers "2 256x192x4", "3 64x48x4" and "4 256x192x4" in this order.
void RegisterPlatformMSXPattern(TPxDestEngineList &AList);
