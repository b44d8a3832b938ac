// Case-insensitive comparison of UTF-8 names (platform names, file names, palette names) as the sorted
// lists and the companion-file lookup need it.  Case is folded for ASCII, Latin-1 and Cyrillic letters;
// other characters compare by code point.  Thread-safe: no state.
#pragma once

#include <string_view>

// < 0, 0 or > 0 as A sorts before, equal to or after B, ignoring case.
int PxCompareText(std::string_view A, std::string_view B) noexcept;
inline bool PxSameText(std::string_view A, std::string_view B) noexcept {
  return PxCompareText(A, B) == 0;
}
