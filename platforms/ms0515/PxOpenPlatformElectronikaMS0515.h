// The Elektronika MC 0515 screen readers: every 16000-byte file is offered both as the 320 x 200 colour
// screen (a bitmap and an attribute byte per 8 pixels) and as the 640 x 200 black-and-white screen.
//
// Engines keep a pointer into the load source's bytes; the source must outlive them.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's readers: colour first, then black and white.
void RegisterOpenPlatformElectronikaMS0515(std::vector<const TPxSourceEngineClass *> &AList);
