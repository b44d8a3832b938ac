// The Timex screen readers: the hi-colour screen (12288 bytes), its interlaced 256 x 384 pair (24576), the
// 512 x 192 hi-res screen (12289) and two hi-res frames shown alternately (24578).
//
// Engines keep a pointer into the load source's bytes; the source must outlive them.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's readers in their offer order.
void RegisterOpenPlatformTimex(std::vector<const TPxSourceEngineClass *> &AList);
