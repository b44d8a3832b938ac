// The writer of the platform "Sinclair QL": the 32768-byte screens of modes 4 ("QL 4 512x256x2", ".scr4")
// and 8 ("QL 8 256x256x3", ".scr8"), and the GD2 ".pic" pictures of modes 16, 32 and 33 (layouts in
// PxPlatformSinclairQL.h).  The engines are registered through RegisterPlatformSinclairQL.
//
// Screens lie over an output stream's bytes and do no bounds checks; with the mirror flag set, x stands for
// width - 1 - x.  Engines keep no state.
#pragma once

#include "PxImage.h"
#include "PxOptionTypes.h"
#include "PxScreens.h"

#include <atomic>
#include <cstdint>
#include <memory>

class TPxBitmap;
class TPxDestEngineList;
class TPxDestEngineOptions;
class TPxPalette256;

// The mode-4 screen over 32768 bytes: a pixel value is translated by the palette mode ("Black/white" 1 ->
// 3; "Gray (green)" 1 -> 1, 2 -> 3; "Gray (red)" 1 -> 2, 2 -> 3; other modes keep it), then its bit 0 goes
// to the even (green) byte and bit 1 to the odd (red) byte.  GetPixel answers 0.
class TPxSinclairQL4Screen : public TPxScreen4 {
public:
  TPxSinclairQL4Screen(uint8_t *ABits, TPxPaletteMode APaletteMode);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;

private:
  TPxPaletteMode FPaletteMode;
};

// The mode-8 screen over 32768 bytes (zeroed by the constructor): in "Black/white" a positive value becomes
// 7; bit 1 goes to G of the even byte, bit 2 to R and bit 0 to B of the odd byte; flash bits stay 0.
// GetPixel answers 0.
class TPxSinclairQL8Screen : public TPxScreen4 {
public:
  TPxSinclairQL8Screen(uint8_t *ABits, TPxPaletteMode APaletteMode);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;

private:
  TPxPaletteMode FPaletteMode;
};

// The 256 mode-16 colours, each channel the linear value of its 3-bit sRGB level; caches prepared.
void FillQlMode16PaletteLinear(TPxPalette256 &APalette);

// The candidate colours of one pixel of modes 32 and 33, in the order the choice tries them (the first
// nearest wins): the level pairs of red, green and blue with red outermost and blue innermost, the upper
// level of each pair first.  Mode 32: the 5-bit red and blue and the 6-bit green neighbours of the colour;
// mode 33: the 8 combinations of the neighbouring even 6-bit levels, then the 8 of the odd ones.  Each
// candidate is given as its channel levels.
struct TQlLevels {
  uint8_t R, G, B;
};
int32_t QlTrueColorCandidates(bool AMode33, const TPxLinRGBColor &AColor, TQlLevels *ACandidates);
// The file word of a candidate (mode 32: R5 G6 B5; mode 33: G5 R5 B5 W, already byte-swapped for the
// little-endian screen).
uint16_t QlTrueColorWord(bool AMode33, const TQlLevels &ALevels);

// The per-pixel conversions of modes 32 and 33 (serial): each pixel becomes its nearest candidate, the
// error diffused with the options' kernel and strength, rows serpentine when the options ask for it.  The
// preview is a 24-bit bitmap; AScreen (16 bits per pixel) receives the words.
class TPxSinclairQLTrueColorImage : public TPxImage {
public:
  TPxSinclairQLTrueColorImage(const TBitmap32 &ABitmap, bool AMode33) : TPxImage(ABitmap), FMode33(AMode33) {}
  std::unique_ptr<TPxBitmap> Convert(const std::atomic<uint8_t> *ACancel, const TPxDestEngineOptions &AOptions,
                                     TPxData *AScreen);

private:
  bool FMode33;
};

// Registers "QL 4 512x256x2", "QL 8 256x256x3", "GD2 16 512x480x8", "GD2 32 512x480x16" and
// "GD2 33 512x480x16", in this order.
void RegisterPlatformSinclairQL(TPxDestEngineList &AList);
