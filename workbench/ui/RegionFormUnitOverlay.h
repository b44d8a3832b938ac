// The arithmetic of the region dialog, without Qt: the part of the region a mode uses, the darkened
// pictures and the overlay that shows it, the nine handles and the drag rules.  Rectangles are in
// picture pixels with Right and Bottom exclusive.  The functions keep no state; the picture builders run
// their rows on the job pool and must be called from one thread at a time per output.
#pragma once

#include <cstdint>

#include "PxOptionTypes.h"
#include "Types.h"

class TBitmap32;

// What the overlay takes from a mode's options.
struct TPxRegionOverlaySettings {
  // 0 x 0 for modes without a native size.
  TPxSize64 NativeSize = 0;
  // The pixel-aspect pair (width factor a, height factor b).
  TPxSize64 AspectPair = PxMakeSize(1, 1);
  TPxPositionMode PositionMode = TPxPositionMode::FitSourceInResult;
  int32_t CellWidth = 1;
  int32_t CellHeight = 1;
};

// The mode's frame in picture pixels, placed on the region as the position mode places the region in
// the result; the region itself for modes without a native size.
TRect PxRegionFrame(const TRect &ARegion, const TPxRegionOverlaySettings &ASettings);
// The part of the region the conversion uses: the frame cut to the region.
TRect PxRegionActiveRect(const TRect &ARegion, const TPxRegionOverlaySettings &ASettings);

// AMono := APicture in grey with L* lowered by 25, ADim := APicture with L* lowered by 10 (both clamped
// at 0, opaque, the picture's size).  Rows are split over the job pool.
void PxPrepareRegionPictures(const TBitmap32 &APicture, TBitmap32 &AMono, TBitmap32 &ADim);

// The overlay for the part AClip of the picture: grey everywhere, the used part in its colours, the
// mode's attribute cells as dim stripes (cell height below 3) or a dim checkerboard, marks only inside
// the region.  AOverlay gets AClip's size (AClip cut to the picture) and pixel (x, y) of it shows picture
// pixel (AClip.Left + x, AClip.Top + y); the result does not depend on the clip or the thread count.
// APicture, AMono and ADim have the same size.
void PxComposeRegionOverlay(const TBitmap32 &APicture, const TBitmap32 &AMono, const TBitmap32 &ADim,
                            const TRect &ARegion, const TPxRegionOverlaySettings &ASettings, const TRect &AClip,
                            TBitmap32 &AOverlay);

// Handles: 0 none, 1 top-left, 2 top-middle, 3 top-right, 4 middle-left, 5 centre (move), 6 middle-right,
// 7 bottom-left, 8 bottom-middle, 9 bottom-right.  AX1, AY1 and AX2, AY2 are the client positions of
// the frame's corners; AIndex 1..9.
void PxRegionHandlePoint(int32_t AX1, int32_t AY1, int32_t AX2, int32_t AY2, int32_t AIndex, int32_t &AX, int32_t &AY);
// The first handle (in number order) whose 9 x 9 box holds the client point; 0 when none.
int32_t PxRegionHandleAt(int32_t AX1, int32_t AY1, int32_t AX2, int32_t AY2, int32_t AX, int32_t AY);

// A drag under way: the handle, the picture point of the press and the region at that moment.
struct TPxRegionDrag {
  int32_t Handle = 0;
  int32_t OriginX = 0;
  int32_t OriginY = 0;
  TRect StartRect;
};

// The smallest width and height a handle drag leaves.
inline constexpr int32_t PxMinRegionSide = 8;

// One drag step to the picture point (AX, AY) on a picture of AWidth x AHeight.  An edge dragged past
// the opposite one flips the handle (ADrag.Handle changes); edges keep at least PxMinRegionSide pixels
// apart where the picture allows it; the move handle keeps the region's size inside the picture.
// Returns true when the region or the handle changed.
bool PxRegionDragStep(TRect &ARegion, TPxRegionDrag &ADrag, int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight);
