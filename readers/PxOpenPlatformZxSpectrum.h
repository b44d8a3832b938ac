// The ZX Spectrum screen readers: plain black-and-white and colour screens, flash-colour, interlaced,
// attribute-only and tricolour screens.  The black-and-white and colour readers also decode the screens
// that the snapshot and tape readers (PxOpenPlatformZxSpectrumSnapshot.h) find inside their containers.
//
// Engines keep a pointer into the load source's bytes; the source must outlive them.
#pragma once

#include <cstdint>
#include <vector>

class TPxSourceEngineClass;

// Bytes of a ZX Spectrum screen: the pixel plane, then the attributes.
inline constexpr int32_t ZxScreenPixelSize = 6144;
inline constexpr int32_t ZxScreenSize = 6912;

// Offset of the pixel byte of screen line AY (0..191), byte column AColumn (0..31) in a ZX screen.
constexpr int32_t ZxScreenPixelOffset(int32_t AY, int32_t AColumn) {
  return ((AY & 7) << 8) | ((AY & 0x38) << 2) | ((AY & 0xC0) << 5) | AColumn;
}

// The class objects the container readers hand their screens to.
const TPxSourceEngineClass &ZxSpectrumBWEngineClass();
const TPxSourceEngineClass &ZxSpectrumColorEngineClass();

// Appends the module's readers in their offer order (equal ranks are offered in this order).
void RegisterOpenPlatformZxSpectrum(std::vector<const TPxSourceEngineClass *> &AList);
