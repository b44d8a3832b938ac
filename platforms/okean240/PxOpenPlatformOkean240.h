// The readers of the Okean-240's ".oks" screen files (PxPlatformOkean240.h): the 4-colour screen, its
// two-frame form and the two monochrome ones, told apart by their exact sizes.  The engines keep pointers
// into the load source's bytes; the source must outlive them.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's four readers: colour, colour gigascreen, B/W, B/W gigascreen.
void RegisterOpenPlatformOkean240(std::vector<const TPxSourceEngineClass *> &AList);
