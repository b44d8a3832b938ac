// The DVK KCGD ".pic" reader: up to 400 x 240 pixels of 16 registers, each one of the 64 colours of the
// palette type in force ("Linear" or "EmuStudio").  Recognition demands the exact size the header gives and
// registers of 0..63, so nothing can fail after it.
//
// The engine keeps a pointer into the load source's bytes; the source must outlive it.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's reader.
void RegisterOpenPlatformDVK(std::vector<const TPxSourceEngineClass *> &AList);
