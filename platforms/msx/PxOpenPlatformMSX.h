// The readers of the MSX2 bitmap screens SCREEN 5 to 8 (PxPlatformMSX.h): BSAVE screen files with their
// second pages, run-length files and COPY pictures, with the companion palette files.  The engines keep
// pointers into the load source's bytes and its companion files; the source must outlive them.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's readers in their order.
void RegisterOpenPlatformMSX(std::vector<const TPxSourceEngineClass *> &AList);
