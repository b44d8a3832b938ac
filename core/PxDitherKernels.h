// The error-diffusion kernels, indexed by TPxDitherMethod.  Shared by the image conversions and the cell
// conversions so that every caller spreads an error with the same weights.
//
// A tap (dx, dy, weight) sends error * weight / divisor (product first, then the division) to the pixel dx
// further along the row's scan direction and dy rows down.  Each method has the weights of its name
// (Sierra: the three-row ones); Stucki's are taken over 48, not their sum 42, so 6/48 of the error is
// dropped, and Atkinson spreads 6/8.
#pragma once

#include "PxOptionTypes.h"

#include <cstdint>

struct TPxKernelTap {
  int32_t DX, DY;
  double Weight;
};

struct TPxKernel {
  double Divisor;
  // Rows the kernel touches, the current one included (1: no diffusion).
  int32_t Rows;
  int32_t TapCount;
  TPxKernelTap Taps[12];
};

inline constexpr int32_t PxKernelCount = 9;

inline constexpr TPxKernel PxKernels[PxKernelCount] = {
    {1, 1, 0, {}},
    {16, 2, 4, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}},
    {48,
     3,
     12,
     {{1, 0, 7},
      {2, 0, 5},
      {-2, 1, 3},
      {-1, 1, 5},
      {0, 1, 7},
      {1, 1, 5},
      {2, 1, 3},
      {-2, 2, 1},
      {-1, 2, 3},
      {0, 2, 5},
      {1, 2, 3},
      {2, 2, 1}}},
    {32, 2, 7, {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}},
    {32,
     3,
     10,
     {{1, 0, 5}, {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2}, {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}}},
    {16, 2, 7, {{1, 0, 4}, {2, 0, 3}, {-2, 1, 1}, {-1, 1, 2}, {0, 1, 3}, {1, 1, 2}, {2, 1, 1}}},
    {4, 2, 3, {{1, 0, 2}, {-1, 1, 1}, {0, 1, 1}}},
    {48,
     3,
     12,
     {{1, 0, 8},
      {2, 0, 4},
      {-2, 1, 2},
      {-1, 1, 4},
      {0, 1, 8},
      {1, 1, 4},
      {2, 1, 2},
      {-2, 2, 1},
      {-1, 2, 2},
      {0, 2, 4},
      {1, 2, 2},
      {2, 2, 1}}},
    {8, 3, 6, {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}},
};

// The kernel of a method; "None", "Ordered 2x2" (cell conversions only) and unknown numbers give the empty
// kernel 0.
inline constexpr int32_t PxKernelIndex(TPxDitherMethod AMethod) {
  uint8_t m = static_cast<uint8_t>(AMethod);
  return m < PxKernelCount ? m : 0;
}
