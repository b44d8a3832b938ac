// The readers of raw BBC Micro screens of modes 0, 1, 2, 4 and 5 (PxPlatformBBCMicro.h).  The engines keep a
// pointer into the load source's bytes; the source must outlive them.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the readers of modes 0, 1, 2, 4 and 5, in this order.
void RegisterOpenPlatformBBCMicro(std::vector<const TPxSourceEngineClass *> &AList);
