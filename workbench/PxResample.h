// Our own separable Lanczos resampler (radius 3) for the working picture, used by the conversion driver's
// resize stage: the source is drawn stretched into a rectangle of the target, the parts of the rectangle
// outside the target being cut off.  Sources are opaque; the drawn pixels get alpha 255.
//
// When shrinking, the kernel is widened by the shrink factor, so every source pixel contributes (no
// aliasing).  Rows are split over the job pool; every row is computed the same way whatever the number of
// threads, so the result does not depend on it.  Runs on the calling thread and the pool; ADest and
// ASource belong to the caller for the call's duration.
#pragma once

#include "Types.h"

class TBitmap32;

void PxStretchLanczos(TBitmap32 &ADest, const TRect &ADestRect, const TBitmap32 &ASource);
