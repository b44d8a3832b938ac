// The arithmetic of the region dialog, without Qt: the part of the region a mode uses, the darkened
// pictures and the overlay that shows it, the nine handles and the drag rules.  Rectangles are in
// picture pixels with Right and Bottom exclusive.  Only the darkened pictures keep state.
#pragma once

#include <cstdint>
#include <vector>

#include "PxOptionTypes.h"
#include "TBitmap32.h"
#include "Types.h"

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

// The grey picture (APicture in grey with L* lowered by 25) and the dim one (APicture with L* lowered by
// 10), both clamped at 0 and opaque, made in tiles of CTileSize x CTileSize pixels the first time a part
// of them is needed and kept while the picture stays, so that showing a part of a large picture costs
// that part.  Use from one thread at a time; tiles are made on the job pool.
class TPxRegionDarkenedPictures {
public:
  static constexpr int32_t CTileSize = 64;

  TPxRegionDarkenedPictures();
  ~TPxRegionDarkenedPictures();
  TPxRegionDarkenedPictures(const TPxRegionDarkenedPictures &) = delete;
  TPxRegionDarkenedPictures &operator=(const TPxRegionDarkenedPictures &) = delete;

  // Forgets every tile.  APicture is not owned; it must stay unchanged until the next Reset.
  void Reset(const TBitmap32 *APicture);
  const TBitmap32 *Picture() const { return FPicture; }

  // Makes the missing tiles of the grey (AMono) and dim (ADim) pictures that ARect (cut to the picture)
  // touches.  What fails leaves the tiles made before as they were.
  void Prepare(const TRect &ARect, bool AMono, bool ADim);
  // Pixels of tiles made before; Mono/DimRun point at (AX, AY) and hold the pixels up to the tile's right
  // edge ((AX / CTileSize + 1) * CTileSize, or the picture's).
  const TColor32 *MonoRun(int32_t AX, int32_t AY) const;
  const TColor32 *DimRun(int32_t AX, int32_t AY) const;
  TColor32 MonoPixel(int32_t AX, int32_t AY) const { return *MonoRun(AX, AY); }
  TColor32 DimPixel(int32_t AX, int32_t AY) const { return *DimRun(AX, AY); }
  // Tiles made so far, grey and dim ones counted apart.
  int64_t TilesMade() const { return FTilesMade; }

private:
  struct TTile;
  const TColor32 *Run(int32_t AX, int32_t AY, bool AMono) const;

  const TBitmap32 *FPicture = nullptr;
  int32_t FColumns = 0;
  int32_t FRows = 0;
  std::vector<TTile> FTiles;
  int64_t FTilesMade = 0;
};

// The overlay for the part AClip of APictures' picture: grey everywhere, the used part in its colours,
// the mode's attribute cells as dim stripes (cell height below 3) or a dim checkerboard, marks only
// inside the region.  AOverlay gets AClip's size (AClip cut to the picture) and pixel (x, y) of it shows
// picture pixel (AClip.Left + x, AClip.Top + y); the result does not depend on the clip or the thread
// count.  Makes the darkened tiles the clip needs first.
void PxComposeRegionOverlay(TPxRegionDarkenedPictures &APictures, const TRect &ARegion,
                            const TPxRegionOverlaySettings &ASettings, const TRect &AClip, TBitmap32 &AOverlay);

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
