// The Elektronika KR-04 ".krs" reader: black-and-white or four-colour pictures, one frame or two, with the
// fixed colours or the four colours the header stores.  The header announces the exact file size, which
// recognition demands, so nothing can fail after it.
//
// The engine keeps a pointer into the load source's bytes; the source must outlive it.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's reader.
void RegisterOpenPlatformElektronikaKR04(std::vector<const TPxSourceEngineClass *> &AList);
