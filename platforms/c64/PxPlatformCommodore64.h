// The Commodore 64's 16 colours in the two measured sets the readers offer, and the two run-length schemes
// of its packed picture files.  Free functions; safe on any thread.
#pragma once

#include <cstdint>

#include "PxPaletteType.h"

class TPxPalette256;

// Clears APalette and adds the 16 colours of ptCommandore64Dark ("Dark") or ptCommandore64Light ("Light")
// in colour-number order.  Any other type raises "Internal error" (the palette left empty).
void FillCommodore64Palette(TPxPalette256 &APalette, TPxPaletteType AType);

// The two run-length schemes.  0xC2 (Amica Paint): a byte other than 0xC2 is itself; 0xC2, count, value
// stand for count copies of value.  0xFE (Koala and Doodle compressed): 0xFE, value, count.  A count of 0,
// or input that ends inside an escape, ends the data.
enum class TPxC64RunScheme : uint8_t { EscapeC2, EscapeFE };

// Unpacks AData (ASize bytes, the load address already skipped) into AOut, writing at most AOutSize bytes,
// and returns the number of bytes the data stands for, counted on beyond AOutSize.  Unpacking stops once
// more than ALimit bytes came out (the answer is then above ALimit).  AOut may be nullptr to count only.
int64_t UnpackC64Runs(TPxC64RunScheme AScheme, const uint8_t *AData, int64_t ASize, uint8_t *AOut, int64_t AOutSize,
                      int64_t ALimit);
