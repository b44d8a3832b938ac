// The readers of Spectra screens (PxPlatformZxSpectrumSpectra.h): ".bin" files with the "PS" trailer,
// and screen memory without it, one reader per mode byte.  Engines keep a pointer into the load
// source's bytes; the source must outlive them.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's readers: the trailer reader, then the 32 fixed-mode readers, cells 8 pixels wide
// before 4, within that 1, 2, 4 and 8 lines, within that 64 colours with two bytes, 64 with one, 16 with
// two, 16 with one.
void RegisterOpenPlatformZxSpectrumSpectra(std::vector<const TPxSourceEngineClass *> &AList);
