// The BK-0010 and BK-0011 picture readers: colour screens with their palette number (".bks", one or two
// frames), black-and-white screens (".bks", one or two frames), bare colour screens (".pic") and screens
// behind the 4-byte load header (".bin", colour or black and white).  Every format has an exact size, so
// nothing can fail after recognition.
//
// Engines keep a pointer into the load source's bytes; the source must outlive them.
#pragma once

#include <vector>

class TPxPalette256;
class TPxSourceEngineClass;

// ADest := the 16 two-frame mixes of APaletteA's and APaletteB's four colours: entry 4 * i + j is the
// linear mean of colour i of A and colour j of B; entries with j < i are flagged Excluded.
void BuildBkPairPalette(TPxPalette256 &ADest, TPxPalette256 &APaletteA, TPxPalette256 &APaletteB);

// Appends the module's readers in their offer order (equal ranks are offered in this order).
void RegisterOpenPlatformBK0010(std::vector<const TPxSourceEngineClass *> &AList);
