// Pixels packed into a row of bytes with the leftmost pixel in the most significant bits, shared by the
// screen planes and the preview bitmaps.  No bounds checks; Set stores the bits of the value that fit.
// Always inlined: they run once per pixel, and the sanitizer builds (-O1) would otherwise call each.
#pragma once

#include <cstdint>

#define PX_PACKING_INLINE [[gnu::always_inline]] inline

PX_PACKING_INLINE int32_t GetPacked1(const uint8_t *row, int32_t x) {
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

// Sets the bit for any non-zero value.
PX_PACKING_INLINE void SetPacked1(uint8_t *row, int32_t x, int32_t value) {
  const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
  row[x / 8] = static_cast<uint8_t>(value != 0 ? (row[x / 8] | bit) : (row[x / 8] & ~bit));
}

PX_PACKING_INLINE int32_t GetPacked2(const uint8_t *row, int32_t x) {
  return (row[x / 4] >> (6 - 2 * (x % 4))) & 3;
}

PX_PACKING_INLINE void SetPacked2(uint8_t *row, int32_t x, int32_t value) {
  const int shift = 6 - 2 * (x % 4);
  row[x / 4] = static_cast<uint8_t>((row[x / 4] & ~(3 << shift)) | ((value & 3) << shift));
}

// Even X in the high nibble.
PX_PACKING_INLINE int32_t GetPacked4(const uint8_t *row, int32_t x) {
  return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
}

PX_PACKING_INLINE void SetPacked4(uint8_t *row, int32_t x, int32_t value) {
  uint8_t &b = row[x / 2];
  b = x % 2 == 0 ? static_cast<uint8_t>((b & 0x0F) | ((value & 0x0F) << 4))
                 : static_cast<uint8_t>((b & 0xF0) | (value & 0x0F));
}
