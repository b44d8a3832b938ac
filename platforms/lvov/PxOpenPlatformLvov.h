// The reader of the Lvov's ".lvs" screen files (PxPlatformLvov.h): 256 x 256 with or without the palette
// port byte, 200 x 225 with it.  The engine keeps a pointer into the load source's bytes; the source must
// outlive it.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's reader.
void RegisterOpenPlatformLvov(std::vector<const TPxSourceEngineClass *> &AList);
