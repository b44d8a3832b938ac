// The reader of the PC8000's ".vm2" screen files (PxPlatformPC8000.h).  The engine keeps a pointer into the
// load source's bytes; the source must outlive it.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's reader.
void RegisterOpenPlatformPC8000(std::vector<const TPxSourceEngineClass *> &AList);
