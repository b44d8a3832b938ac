/*
 * Sets the palette defaults of the colour modes and gives pixel access to a one-bit, 256 x 192
 * screen held in FBits. Reads and writes share the same mirroring, row address and bit mask, so
 * they must change together.
 */
#include "PxSavePlatformZxSpectrum.h"

#include "PxPaletteType.h"

// ---------------------------------------------------------------------------------------------------------
// Options

void TPxZxSpectrumColorEngineOptions::Create() {
  // The base runs first so that the settings below have the last word.
  TPxZxSpectrumEngineOptions::Create();
  SetPaletteType(ptColoredLinear);
  SetPaletteMode(TPxPaletteMode::Color);
  SetErrorDiffusion(90);
}

void TPxZxSpectrumColorEngineOptions::UpdatePalette() {
  if (PaletteMode() == TPxPaletteMode::Gray)
    BuildZxModelPaletteGray();
  else
    BuildZxModelPalette();
}

int32_t TPxZxSpectrumMultiColor2EngineOptions::GetCellHeight() const {
  return 2;
}

// ---------------------------------------------------------------------------------------------------------
// Black-and-white screen

TPxZxSpectrumBWScreen::TPxZxSpectrumBWScreen(uint8_t *AMemory) : TPxCellScreen(256, 192, AMemory) {
  // 256 pixels at 8 per byte.
  FBytesPerLine = 32;
}

uint8_t *TPxZxSpectrumBWScreen::GetScanline(int32_t AIndex) const {
  return FBits + ZxLineAddress(AIndex);
}

int32_t TPxZxSpectrumBWScreen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  // A set bit reads as colour 0, a clear one as 1. After mirroring, x = 10 is byte 1, mask 0x20.
  return (FBits[ZxLineAddress(y) + (x >> 3)] & (0x80 >> (x & 7))) ? 0 : 1;
}

void TPxZxSpectrumBWScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  uint8_t &byte = FBits[ZxLineAddress(y) + (x >> 3)];
  const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
  // Any non-zero colour clears the bit and reads back as 1.
  if (color != 0)
    byte &= static_cast<uint8_t>(~mask);
  else
    byte |= mask;
}

int32_t TPxZxSpectrumBWScreen::GetAttr(int32_t, int32_t) const {
  return 0;
}

void TPxZxSpectrumBWScreen::SetAttr(int32_t, int32_t, int32_t) {}
