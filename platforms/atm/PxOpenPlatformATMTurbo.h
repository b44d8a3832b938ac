// The reader of ATM Turbo ".grf" multicolour pictures (PxPlatformATMTurbo.h).  The engine keeps a pointer
// into the load source's bytes; the source must outlive it.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's reader.
void RegisterOpenPlatformATMTurbo(std::vector<const TPxSourceEngineClass *> &AList);
