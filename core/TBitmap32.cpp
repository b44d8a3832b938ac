/*
 * Allocates and fills the pixel store, refusing sizes beyond the limits before any memory is
 * taken.
 */
#include "TBitmap32.h"

#include "SysUtils.h"

#include <algorithm>

void CheckPictureSize(int64_t width, int64_t height) {
  // The side tests come first, so the product cannot overflow; 32768 x 8192 just passes.
  if (width < 0 || height < 0 || width > MaxPictureSide || height > MaxPictureSide || width * height > MaxPicturePixels)
    throw Exception("The picture is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels); at most " + std::to_string(MaxPictureSide) + " pixels a side and " +
                    std::to_string(MaxPicturePixels) + " pixels in all are supported");
}

TBitmap32::TBitmap32(int32_t width, int32_t height) {
  SetSize(width, height);
}

void TBitmap32::SetSize(int32_t width, int32_t height) {
  CheckPictureSize(width, height);
  FBits.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  // Set after the assign, so a failed allocation keeps the old size.
  FWidth = width;
  FHeight = height;
}

void TBitmap32::Clear(TColor32 color) {
  std::fill(FBits.begin(), FBits.end(), color);
}
