// The reader of the Irisha's black-and-white ".pic" screens (PxPlatformIrisha.h), 320 x 200 or 640 x 200.
// The engine keeps a pointer into the load source's bytes; the source must outlive it.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's reader.
void RegisterOpenPlatformIrisha(std::vector<const TPxSourceEngineClass *> &AList);
