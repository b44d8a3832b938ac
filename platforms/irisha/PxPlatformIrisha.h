// The Irisha screen files (".pic") that the writer and the reader share: the raw one-bit screen, lines
// from the top of width / 8 bytes, the leftmost pixel in bit 7, a set bit for the light colour.
#pragma once

#include <cstdint>

constexpr int32_t IrishaHeight = 200;
constexpr int32_t IrishaNarrowWidth = 320;
constexpr int32_t IrishaWideWidth = 640;

// The file of a screen AWidth pixels wide: 8000 bytes for 320, 16000 for 640.
constexpr int32_t IrishaFileSize(int32_t AWidth) noexcept {
  return AWidth / 8 * IrishaHeight;
}
