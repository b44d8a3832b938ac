// The decoding of the Timex hi-res screen that the Timex and eLeMeNt ZX readers share.
#pragma once

#include <cstdint>
#include <memory>

class TPxBitmap;
class TPxPalette256;

// The hi-res screen whose two column planes are at AData (PxPlatformTimex.h, TimexHiResModeByte bytes) as a
// 512 x 192 one-bit picture over APalette, which becomes paper (entry 0, clear bits) and the ink of
// AModeByte (entry 1).  Also the eLeMeNt ZX ".thr" reader's decoding.
std::unique_ptr<TPxBitmap> DecodeTimexHiResScreen(const uint8_t *AData, uint8_t AModeByte, TPxPalette256 &APalette);
