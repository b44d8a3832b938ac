// The readers of the eLeMeNt ZX screen files (PxPlatformElementZX.h): the two-frame and two-layer
// standard screens, the Timex-style hi-colour and hi-res screens, the Radastan screen and the HRC and HRXC
// screens with their two-frame and two-layer forms.  Each is recognised by its exact size (the layer
// files also by their last byte); the extension only raises the rank.  Engines keep a pointer into the
// load source's bytes; the source must outlive them.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the ten readers: Giga, Layer, Timex HiColor, Timex HiRes, Radastan, HRC, HRC Giga, HRC Layer,
// HRXC, HRXC Layer.
void RegisterOpenPlatformElementZX(std::vector<const TPxSourceEngineClass *> &AList);
