// The reader of PlayStation TIM pictures (PxPlatformPlayStation.h): 4 and 8 bits with colour look-up
// tables, each table of a file with several offered as a palette variant, 15 and 24 bits of direct
// colour.  The engine keeps pointers into the load source's bytes; the source must outlive it.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's reader.
void RegisterOpenPlatformPlayStation(std::vector<const TPxSourceEngineClass *> &AList);
