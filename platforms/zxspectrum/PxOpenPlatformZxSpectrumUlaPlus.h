// The ULAplus screen readers: a standard ZX screen (6976 bytes) or a Timex hi-colour screen (12352 bytes)
// followed by the 64-byte ULAplus palette, decoded under the palette type "v1.0", "v1.1" (chosen first)
// or "v1.1 (Gray)".
//
// Engines keep a pointer into the load source's bytes; the source must outlive them.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's readers in their offer order.
void RegisterOpenPlatformZxSpectrumUlaPlus(std::vector<const TPxSourceEngineClass *> &AList);
