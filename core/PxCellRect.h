// A cell's rectangle in the cell conversions: scan-order pixel coordinates (see TPxCellImage), right and
// bottom exclusive.
#pragma once

#include <cstdint>

struct TPxCellRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TPxCellRect &, const TPxCellRect &) = default;
};
