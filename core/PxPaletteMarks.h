// Which palette entries a picture's pixels lie nearest to: the marks of the custom palette grid.
#pragma once

#include "PxOptionTypes.h"

class TBitmap32;
class TPxPalette256;

// AFlags := flag i set for every entry i of APalette that is the nearest entry (TPxPalette::FindNearest,
// lower index on ties) of the sRGB colour of at least one pixel of APicture; alpha is ignored.  The
// answer is that of a search per pixel, but each distinct colour is searched once, on the job pool when
// there are many.  Fills APalette's caches first (PrepareCaches); APalette holds at most 729 entries, so
// only the first 729 flags can be set.  Runs on the calling thread's job lists; raises what a job raised.
void MarkNearestColors(const TBitmap32 &APicture, TPxPalette256 &APalette, TPxColorSet &AFlags);
