// The reader of the PP01's ".01s" screen files (PxPlatformPP01.h).  The engine keeps a pointer into the
// load source's bytes; the source must outlive it.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's reader.
void RegisterOpenPlatformPP01(std::vector<const TPxSourceEngineClass *> &AList);
