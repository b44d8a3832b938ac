// The readers of the Amstrad CPC pictures (PxPlatformAmstradCPC.h): the standard screens of modes 0, 1 and
// 2 with their ".pal", the overscan screens with ".pal" or ".kit", ".hgb", the Mode 5 pictures (".cm5"
// with ".gfx") and the two-frame pictures of a ".pph" with ".eve" and ".odd" (Mode R, B0, B1).  The
// engines keep pointers into the load source's bytes and its companion files; the source must outlive
// them.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's eleven readers.
void RegisterOpenPlatformAmstradCPC(std::vector<const TPxSourceEngineClass *> &AList);
