/*
 * Builds the Corvette's 16-colour palettes, and writes and tests the headers of its .grf and .win
 * files.
 */
#include "PxPlatformCorvette.h"

#include "PxPalette.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char GrfMagic[] = "GRF1.0";
constexpr char WinMagic[] = "WIN1.0";
// The letters alone: the closing zero byte of each literal is neither written nor compared.
constexpr size_t MagicSize = 6;

} // namespace

void FillCorvettePalette(TPxPalette256 &APalette, TPxPaletteType AType) {
  APalette.Clear();
  switch (AType) {
  case ptColoredLinear: APalette.FillPrimaries16GRBSnapped(nullptr); break;
  case ptColoredEMU: APalette.FillPrimaries16GRBLevels(0, 180, 75, 255); break;
  default: throw EOSError(86);
  }
}

void InitCorvetteGrfHeader(uint8_t (&AHeader)[CorvetteGrfHeaderSize]) {
  std::memcpy(AHeader, GrfMagic, MagicSize);
}

bool CheckCorvetteGrfHeader(const uint8_t *AData, size_t ASize) {
  return AData && ASize >= MagicSize && std::memcmp(AData, GrfMagic, MagicSize) == 0;
}

void InitCorvetteWinHeader(uint8_t (&AHeader)[CorvetteWinHeaderSize], int32_t AWidth, int32_t AHeight) {
  // Sizes are stored less one so that 256 lines fit a byte: 512 x 256 gives FF 01 FF after the
  // letters.
  std::memcpy(AHeader, WinMagic, MagicSize);
  PutLE16(AHeader + 6, static_cast<uint32_t>(AWidth - 1));
  AHeader[8] = static_cast<uint8_t>(AHeight - 1);
}

bool CheckCorvetteWinHeader(const uint8_t *AData, size_t ASize) {
  // The size test runs first and covers the word at 6 but not the height byte at 8; a caller needs
  // its own test before reading that.
  return AData && ASize >= MagicSize + 2 && std::memcmp(AData, WinMagic, MagicSize) == 0 &&
         LE16(AData + 6) <= CorvetteWidth - 1;
}
