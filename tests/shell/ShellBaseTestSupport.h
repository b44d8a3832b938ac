// Helpers shared by the tests of the windowing library's Qt-free part (and by its Qt tests).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "zorvShellBaseExtensionBitmaps.h"

// Sets the UI language for one test (the environment's LANGUAGE list) and restores the previous one.
class TUILanguage {
public:
  explicit TUILanguage(const char *name) {
    if (const char *saved = std::getenv("LANGUAGE")) {
      FHad = true;
      FSaved = saved;
    }
    ::setenv("LANGUAGE", name, 1);
  }
  ~TUILanguage() {
    if (FHad)
      ::setenv("LANGUAGE", FSaved.c_str(), 1);
    else
      ::unsetenv("LANGUAGE");
  }
  TUILanguage(const TUILanguage &) = delete;
  TUILanguage &operator=(const TUILanguage &) = delete;

private:
  bool FHad = false;
  std::string FSaved;
};

// The pixel at (x, y) of a bitmap as 0xAARRGGBB.
inline uint32_t PixelAt(const TzorvBitmap &bitmap, int32_t x, int32_t y) {
  int64_t bit = int64_t(x) * bitmap.BitsPerPixel();
  const uint8_t *cursor = bitmap.ScanLine(y) + bit / 8;
  int32_t offset = static_cast<int32_t>(bit % 8);
  return ReadDibPixel(cursor, offset, bitmap.BitsPerPixel(), bitmap.Palette());
}

// Bit (x, y) of a 1-bit bitmap.
inline bool MaskAt(const TzorvBitmap &mask, int32_t x, int32_t y) {
  return (mask.ScanLine(y)[x / 8] >> (7 - x % 8)) & 1;
}
