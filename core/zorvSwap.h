// Byte order helpers for the readers and writers of formats with big-endian words.
#pragma once

#include <cstdint>

// The value with its two bytes exchanged: 0x1234 gives 0x3412.
constexpr uint16_t SwapWord(uint16_t value) noexcept {
  return static_cast<uint16_t>((value << 8) | (value >> 8));
}
