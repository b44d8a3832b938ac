// The readers of the Scorpion GMX "c" files (PxPlatformScorpionGMX.h).  Engines keep a pointer into the
// load source's bytes; the source must outlive them.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the 640 x 200 and the 160 x 200 readers, in this order.
void RegisterOpenPlatformScorpionGMX(std::vector<const TPxSourceEngineClass *> &AList);
