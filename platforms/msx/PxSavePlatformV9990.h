// The writer of the platform "MSX V9990 VDP": the bitmap modes of the Yamaha V9990, BP2, BP4 and BP6 (4,
// 16 and 64 of the 32768 RGB555 colours), BD8 (256 fixed colours), BYJK and BYUV (4-pixel chroma groups)
// and BD16 (RGB555 direct colour), each saved as one G9B file (PxPlatformG9B.h).
//
// Engines keep no state; Convert may run on several threads at once.
#pragma once

#include "PxStreams.h"

#include <cstdint>
#include <memory>

class TPxBitmapData;
class TPxDestEngineList;
class TPxPalette256;
class TPxPaletteRGB;

// Appends the ".g9b" file of APlane (the mode's packing, lines without gaps) to AStreams, created when
// nullptr.  The header's palette entries take APalette's colours as ALevels' level numbers (zeros beyond
// its count).  The data is compressed when that makes it smaller and the plane has at most 255 blocks,
// else stored raw.  A plane the format cannot hold (a mode's width rule, a size outside 1..8000, more
// data than the header's 24 bits count) writes no file and raises nothing; a palette colour outside
// ALevels raises "Internal error" and writes no file.
void WriteG9b(std::unique_ptr<TPxStreamList> &AStreams, uint8_t ABitsPerPixel, uint8_t AColorType,
              const TPxBitmapData &APlane, const TPxPaletteRGB *ALevels, TPxPalette256 *APalette);

// Registers the seven modes in their list order.
void RegisterPlatformMSXV9990(TPxDestEngineList &AList);
