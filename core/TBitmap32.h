// The working picture: 32-bit ARGB pixels ($AARRGGBB), top-down rows, no padding.
// A plain value owned by one thread at a time; copying copies the pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PxLargeBuffer.h"

using TColor32 = uint32_t;

class TBitmap32 {
public:
  TBitmap32() = default;
  // Raises EOSError(87) for a negative size and refuses pictures larger than the program's limits
  // (see CheckPictureSize).
  TBitmap32(int32_t width, int32_t height);

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }

  // New size; every pixel becomes 0.  Same limits as the constructor.
  void SetSize(int32_t width, int32_t height);
  void Clear(TColor32 color);

  TColor32 Pixel(int32_t x, int32_t y) const { return FBits[static_cast<size_t>(y) * FWidth + x]; }
  void SetPixel(int32_t x, int32_t y, TColor32 c) { FBits[static_cast<size_t>(y) * FWidth + x] = c; }
  TColor32 *ScanLine(int32_t y) { return FBits.data() + static_cast<size_t>(y) * FWidth; }
  const TColor32 *ScanLine(int32_t y) const { return FBits.data() + static_cast<size_t>(y) * FWidth; }
  TColor32 *Bits() { return FBits.data(); }
  const TColor32 *Bits() const { return FBits.data(); }

private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TPxLargeVector<TColor32> FBits;
};

// Largest picture the program accepts: 32768 pixels a side and 2^28 pixels in all.
inline constexpr int64_t MaxPictureSide = 32768;
inline constexpr int64_t MaxPicturePixels = int64_t{1} << 28;

// Raises an Exception naming the size when a picture of width x height is beyond the limits above
// or negative.  Sizes are taken as 64-bit so that header values cannot overflow.
void CheckPictureSize(int64_t width, int64_t height);
