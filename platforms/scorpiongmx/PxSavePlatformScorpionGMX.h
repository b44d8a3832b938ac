// The writer of the platform "Scorpion GMX": "640x200x4" (a one-bit plane with a ZX attribute per 8 x 1
// cell) and "160x200x4" (two pixels per byte, each a ZX colour, the bright bit shared by the pair), both a
// "c" file (PxPlatformScorpionGMX.h).  Colour and grey use the ZX Spectrum's cell image with cells of 8 x 1
// or 2 x 1; "Black/white" converts to two colours.  Registered through RegisterPlatformScorpionGMX.
//
// Screens lie over an output stream's bytes and do no bounds checks; with the mirror flag set, x stands for
// width - 1 - x and a cell column for 79 - column.  Engines keep no state.
#pragma once

#include "PxSavePlatformZxSpectrumCommonImage.h"
#include "PxScreens.h"

#include <cstdint>

class TPxDestEngineList;

// The 640 x 200 screen: its constructor writes 16384 zero bytes and 16384 bytes of 71; pixels are the
// plane's bits, attributes the bytes of the attribute plane.
class TPxScorpionGMX640Screen : public TPxCellScreen {
public:
  explicit TPxScorpionGMX640Screen(uint8_t *ABits);
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;
};

// The 160 x 200 screen over 16128 bytes: its constructor zeroes them and writes the header.
// - With BlackWhite, SetPixel stores 7 (non-zero) or 0 in the pixel's field and sets bit 6.
// - Without, SetPixel records the pixel (0 paper, 1 ink; the value's low 4 bits) in PendingPair: the low nibble for the
// physically
//   left pixel of the pair, the high nibble for the right one; SetAttr then writes the pair's byte from the
//   attribute (ink bits 0-2, paper bits 3-5, bright bit 6) and PendingPair (0x00, 0x01, 0x10 or 0x11;
//   another value raises "Internal error").
// GetPixel and GetAttr raise "Internal error": the file is never read back through this screen.
class TPxScorpionGMX160Screen : public TPxCellScreen {
public:
  TPxScorpionGMX160Screen(uint8_t *ABits, bool ABlackWhite);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;

  bool BlackWhite() const { return FBlackWhite; }
  uint8_t PendingPair() const { return FPendingPair; }

private:
  bool FBlackWhite;
  uint8_t FPendingPair = 0;
};

// The cell image of the 160 screen: after each cell is written (attribute first, then its pixels) the
// attribute is encoded again, so that the screen's SetAttr sees both pixels of the pair.
class TPxScorpionGMX160ColorImage final : public TPxSpectrumZxColorImage {
public:
  using TPxSpectrumZxColorImage::TPxSpectrumZxColorImage;
  void DitherCell(TPxBitmap *APreview, TPxData *AScreen, int32_t ACellX, int32_t ACellY, const TRect &ARect,
                  TPxCellPalette *ACellPalette, const TPxLinRGBColor &ARange) override;
  void MapCell(TPxBitmap *APreview, TPxData *AScreen, int32_t ACellX, int32_t ACellY, const TRect &ARect,
               TPxCellPalette *ACellPalette) override;
};

// Registers "640x200x4" and "160x200x4", in this order.
void RegisterPlatformScorpionGMX(TPxDestEngineList &AList);
