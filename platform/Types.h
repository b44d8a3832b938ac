// Screen rectangles in the Windows convention the layout rules are written in: Right and Bottom are
// exclusive, so Width = Right - Left.  Plain values, no state.
#pragma once

#include <cstdint>

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  constexpr int32_t Width() const { return Right - Left; }
  constexpr int32_t Height() const { return Bottom - Top; }
  // True when the rectangle holds no pixel (zero or negative width or height).
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  constexpr void Offset(int32_t dx, int32_t dy) {
    Left += dx;
    Right += dx;
    Top += dy;
    Bottom += dy;
  }
  // Grows (positive) or shrinks (negative) the rectangle by dx on the left and right, dy on top and bottom.
  constexpr void Inflate(int32_t dx, int32_t dy) {
    Left -= dx;
    Right += dx;
    Top -= dy;
    Bottom += dy;
  }
  friend constexpr bool operator==(const TRect &, const TRect &) = default;
};

// A width and height pair (cx, cy), as sizes are passed to the layout and bitmap helpers.
struct TSize {
  int32_t cx = 0;
  int32_t cy = 0;
  friend constexpr bool operator==(const TSize &, const TSize &) = default;
};

constexpr TRect Bounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  return TRect{left, top, left + width, top + height};
}
