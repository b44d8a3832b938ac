// The readers of the PMD 85's 16384-byte screen files (PxPlatformPMD85.h): one for each attribute
// palette "85A" to "85F" and one for ColorAce ("85H").  Every reader is offered any file of that size.
// The engines keep pointers into the load source's bytes; the source must outlive them.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's readers: the attribute palettes A to F, then ColorAce.
void RegisterOpenPlatformPMD85(std::vector<const TPxSourceEngineClass *> &AList);
