// The reader of Apple II high-resolution screen dumps (".hgr", the 8192 bytes of a hi-res page as in
// memory), shown in black and white at 280 x 192.  The engine keeps a pointer into the load source's
// bytes; the source must outlive it.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's reader.
void RegisterOpenPlatformAppleII(std::vector<const TPxSourceEngineClass *> &AList);
