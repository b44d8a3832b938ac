// The readers of the Sega Master System's video chip state (PxPlatformSegaMasterSystem.h): ".sbm" pictures
// with their text, and MEKA emulator snapshots.  Both draw the tile screen (mode 4) with its sprites from
// the registers, video RAM and colour RAM.  The engines keep pointers into the load source's bytes; the
// source must outlive them.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's readers: ".sbm", then MEKA snapshots.
void RegisterOpenPlatformSegaMasterSystem(std::vector<const TPxSourceEngineClass *> &AList);
