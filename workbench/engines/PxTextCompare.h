// Case-insensitive comparison of UTF-8 names (platform names, file names, palette names) as the sorted
// lists and the companion-file lookup need it, and the name a companion file is looked up under.  Case
// is folded for ASCII, Latin-1 and Cyrillic letters; other characters compare by code point.
// Thread-safe: no state.
#pragma once

#include <string_view>

// < 0, 0 or > 0 as A sorts before, equal to or after B, ignoring case.
int PxCompareText(std::string_view A, std::string_view B) noexcept;
inline bool PxSameText(std::string_view A, std::string_view B) noexcept {
  return PxCompareText(A, B) == 0;
}

// AName without its extension: up to its last dot when that dot follows the last '/', else all of AName
// ("pic.sc5" gives "pic", "a.b.sc5" "a.b", "my.dir/pic" all of it).  A view into AName.  The name under
// which a companion file is looked for, and the file-name field of written headers.
std::string_view PxWithoutExtension(std::string_view AName) noexcept;
