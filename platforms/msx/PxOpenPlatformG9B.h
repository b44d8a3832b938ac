// The reader of G9B pictures, the files of the Yamaha V9990's bitmap modes (PxPlatformG9B.h): the seven
// modes, raw or block-compressed.  Corrupt compressed data never fails: unpacking stops at the first
// fault and the rest of the picture stays black.
#pragma once

#include <vector>

class TPxSourceEngineClass;

void RegisterOpenPlatformG9B(std::vector<const TPxSourceEngineClass *> &AList);
