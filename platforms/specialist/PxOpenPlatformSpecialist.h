// The reader of the Specialist's 12288-byte black-and-white screen files (PxPlatformSpecialist.h).  The
// engine keeps a pointer into the load source's bytes; the source must outlive it.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's reader.
void RegisterOpenPlatformSpecialist(std::vector<const TPxSourceEngineClass *> &AList);
