/*
 * Orders two UTF-8 names by decoding both in step, folding each code point to lower case and
 * stopping at the first difference. No folded copy is built, so nothing is allocated. A separate
 * function trims extensions by returning a view into the caller's string.
 */
#include "PxTextCompare.h"

#include <cstdint>

namespace {

// The next code point of S from APos (advanced); a malformed byte stands for itself.
uint32_t NextCodePoint(std::string_view S, size_t &APos) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(S[i]); };
  const uint8_t b0 = byte(APos);
  const int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
  // A stray continuation byte or a sequence cut off by the end consumes one byte, so the scan
  // never reads past S and always advances.
  if (extra == 0 || APos + extra >= S.size()) {
    ++APos;
    return b0;
  }
  uint32_t cp = b0 & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    const uint8_t b = byte(APos + i);
    if ((b & 0xC0) != 0x80) {
      ++APos;
      return b0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  APos += extra + 1;
  return cp;
}

uint32_t Fold(uint32_t c) {
  if (c >= 'A' && c <= 'Z')
    return c + 0x20;
  // 0xD7 is the multiplication sign, which has no lower case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
    return c + 0x20;
  if (c >= 0x410 && c <= 0x42F)
    return c + 0x20;
  if (c >= 0x400 && c <= 0x40F)
    return c + 0x50;
  return c;
}

} // namespace

int PxCompareText(std::string_view A, std::string_view B) noexcept {
  size_t i = 0, j = 0;
  while (i < A.size() && j < B.size()) {
    const uint32_t a = Fold(NextCodePoint(A, i));
    const uint32_t b = Fold(NextCodePoint(B, j));
    if (a != b)
      return a < b ? -1 : 1;
  }
  // With a common prefix the longer name sorts after: "pic2" follows "PIC".
  if (i < A.size())
    return 1;
  if (j < B.size())
    return -1;
  return 0;
}

std::string_view PxWithoutExtension(std::string_view AName) noexcept {
  const size_t slash = AName.find_last_of('/');
  const size_t dot = AName.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return AName;
  return AName.substr(0, dot);
}
