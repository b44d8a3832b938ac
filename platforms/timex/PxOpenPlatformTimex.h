// The Timex screen readers: the hi-colour screen (12288 bytes), its interlaced 256 x 384 pair (24576), the
// 512 x 192 hi-res screen (12289; 12288 without its mode byte, named ".shr") and two hi-res frames shown
// alternately (24578).  Hi-colour screens are also taken under the names ".shc" and ".sch".
//
// Engines keep a pointer into the load source's bytes; the source must outlive them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TPxSourceEngineClass;

// Appends the module's readers in their offer order.
void RegisterOpenPlatformTimex(std::vector<const TPxSourceEngineClass *> &AList);
