// The readers of the Sinclair QL: 32768-byte mode-4 and mode-8 screens and GD2 ".pic" pictures of modes
// 16, 32 and 33 (PxPlatformSinclairQL.h).  Engines keep a pointer into the load source's bytes; the source
// must outlive them.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the mode-4, mode-8 and ".pic" readers, in this order.
void RegisterOpenPlatformSinclairQL(std::vector<const TPxSourceEngineClass *> &AList);
