// The ZX Spectrum screen readers: plain black-and-white and colour screens, flash-colour, multicolour
// (".mlt", ".mtl", ".mc", ".ifl", ".afl"), two-frame (".lcm", ".img", ".mg8" to ".mg1", ".hlr", ".stl"),
// interlaced, attribute-only and tricolour screens, character sets ("chr$"), border screens (".bsc", ".bmc4",
// ".bsp"), ZX Evolution pictures (".sxg") and ZX Spectrum Next pictures (".nxi", ".sl2").  The
// black-and-white and colour readers also decode the screens that the snapshot and tape readers
// (PxOpenPlatformZxSpectrumSnapshot.h) find inside their containers.
//
// Engines keep a pointer into the load source's bytes; the source must outlive them.
#pragma once

#include <cstdint>
#include <vector>

class TPxSourceEngineClass;

// The class objects the container readers hand their screens to.
const TPxSourceEngineClass &ZxSpectrumBWEngineClass();
const TPxSourceEngineClass &ZxSpectrumColorEngineClass();

// Appends the module's readers in their offer order (equal ranks are offered in this order).
void RegisterOpenPlatformZxSpectrum(std::vector<const TPxSourceEngineClass *> &AList);
