// The reader of MAG ("MAKI02") pictures (PxPlatformMAG.h): the files of the MSX engines and those of other
// Japanese machines with 8, 16 or 256 colours.  The engine keeps a pointer into the load source's bytes;
// the source must outlive it.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's reader.
void RegisterOpenPlatformMAG(std::vector<const TPxSourceEngineClass *> &AList);
