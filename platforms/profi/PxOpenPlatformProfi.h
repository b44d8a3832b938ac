// The reader of the Profi's ".grf" pictures (PxPlatformProfi.h): monochrome or colour, with or without a
// header palette.  The engine keeps pointers into the load source's bytes; the source must outlive it.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's reader.
void RegisterOpenPlatformProfi(std::vector<const TPxSourceEngineClass *> &AList);
