// Byte order helpers for the readers and writers of native files: 16-, 24- and 32-bit values stored
// little-endian (LE) or big-endian (BE).
//
// LE16 ... BE32 and PutLE16 ... PutBE32 work on bytes whose presence the caller has checked (a header of
// known size, a buffer it allocated); AppendLE16 and AppendBE16 add a value to a growing buffer.
// ReadLE16 ... ReadBE32 check for themselves, with the rule of the readers' byte cursor: a value that
// does not lie wholly within the bytes is refused (false) and the result is left unchanged.  The Put
// forms store the low bits of AValue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The value with its two bytes exchanged: 0x1234 gives 0x3412.
constexpr uint16_t SwapWord(uint16_t value) noexcept {
  return static_cast<uint16_t>((value << 8) | (value >> 8));
}

constexpr uint16_t LE16(const uint8_t *AAt) noexcept {
  return static_cast<uint16_t>(AAt[0] | (AAt[1] << 8));
}
constexpr uint16_t BE16(const uint8_t *AAt) noexcept {
  return static_cast<uint16_t>((AAt[0] << 8) | AAt[1]);
}
constexpr uint32_t LE24(const uint8_t *AAt) noexcept {
  return AAt[0] | (AAt[1] << 8) | (uint32_t{AAt[2]} << 16);
}
constexpr uint32_t LE32(const uint8_t *AAt) noexcept {
  return AAt[0] | (AAt[1] << 8) | (AAt[2] << 16) | (uint32_t{AAt[3]} << 24);
}
constexpr uint32_t BE32(const uint8_t *AAt) noexcept {
  return (uint32_t{AAt[0]} << 24) | (AAt[1] << 16) | (AAt[2] << 8) | AAt[3];
}

constexpr void PutLE16(uint8_t *AAt, uint32_t AValue) noexcept {
  AAt[0] = static_cast<uint8_t>(AValue);
  AAt[1] = static_cast<uint8_t>(AValue >> 8);
}
constexpr void PutBE16(uint8_t *AAt, uint32_t AValue) noexcept {
  AAt[0] = static_cast<uint8_t>(AValue >> 8);
  AAt[1] = static_cast<uint8_t>(AValue);
}
constexpr void PutLE32(uint8_t *AAt, uint32_t AValue) noexcept {
  PutLE16(AAt, AValue);
  PutLE16(AAt + 2, AValue >> 16);
}
constexpr void PutBE32(uint8_t *AAt, uint32_t AValue) noexcept {
  PutBE16(AAt, AValue >> 16);
  PutBE16(AAt + 2, AValue);
}

// The two bytes of a 16-bit value appended to AOut.
inline void AppendLE16(std::vector<uint8_t> &AOut, uint32_t AValue) {
  AOut.push_back(static_cast<uint8_t>(AValue));
  AOut.push_back(static_cast<uint8_t>(AValue >> 8));
}
inline void AppendBE16(std::vector<uint8_t> &AOut, uint32_t AValue) {
  AOut.push_back(static_cast<uint8_t>(AValue >> 8));
  AOut.push_back(static_cast<uint8_t>(AValue));
}

namespace pxbytes {
// The value AGet takes from AOffset of ABytes when its sizeof(TValue) bytes lie within ABytes.
template <class TValue, TValue (*AGet)(const uint8_t *) noexcept>
constexpr bool ReadChecked(std::span<const uint8_t> ABytes, size_t AOffset, TValue &AValue) noexcept {
  if (AOffset > ABytes.size() || ABytes.size() - AOffset < sizeof(TValue))
    return false;
  AValue = AGet(ABytes.data() + AOffset);
  return true;
}
} // namespace pxbytes

constexpr bool ReadLE16(std::span<const uint8_t> ABytes, size_t AOffset, uint16_t &AValue) noexcept {
  return pxbytes::ReadChecked<uint16_t, LE16>(ABytes, AOffset, AValue);
}
constexpr bool ReadBE16(std::span<const uint8_t> ABytes, size_t AOffset, uint16_t &AValue) noexcept {
  return pxbytes::ReadChecked<uint16_t, BE16>(ABytes, AOffset, AValue);
}
constexpr bool ReadLE32(std::span<const uint8_t> ABytes, size_t AOffset, uint32_t &AValue) noexcept {
  return pxbytes::ReadChecked<uint32_t, LE32>(ABytes, AOffset, AValue);
}
constexpr bool ReadBE32(std::span<const uint8_t> ABytes, size_t AOffset, uint32_t &AValue) noexcept {
  return pxbytes::ReadChecked<uint32_t, BE32>(ABytes, AOffset, AValue);
}
