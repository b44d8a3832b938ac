// The readers of the MSX2+ YJK screens (PxPlatformMSXYjk.h): SCREEN 10/11 (YJK with palette pixels) and
// SCREEN 12 (YJK) as BSAVE screen files, with the second page of interlaced pictures and the sprites, and
// as COPY pictures with their palette files.  The engines keep pointers into the load source's bytes and
// its companion files; the source must outlive them.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends SCREEN 10/11 (screen file, COPY picture) and SCREEN 12 (the same) in this order.
void RegisterOpenPlatformMSXYjk(std::vector<const TPxSourceEngineClass *> &AList);
