// The reader of Oric HIRES screen dumps (".hir", ".hrs": 200 lines of 40 bytes, bare or after the Oric's
// tape header) with their serial colour attributes, shown at 240 x 200 in the 8 Oric colours.  The engine
// keeps a pointer into the load source's bytes; the source must outlive it.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's reader.
void RegisterOpenPlatformOric(std::vector<const TPxSourceEngineClass *> &AList);
