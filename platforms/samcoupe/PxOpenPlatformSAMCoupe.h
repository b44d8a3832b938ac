// The readers of the SAM Coupé screen files (PxPlatformSAMCoupe.h): modes 1 to 4 with a palette trailer,
// their raw forms with bare palette bytes, their forms with palette changes per line, the interlaced
// mode 4 picture and the byte dump.  The engines keep pointers into the load source's bytes; the source
// must outlive them.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's fourteen readers.
void RegisterOpenPlatformSAMCoupe(std::vector<const TPxSourceEngineClass *> &AList);
