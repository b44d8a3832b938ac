/*
 * Converts between 7-bit SAM Coupé colour numbers and sRGB bytes, and writes the palette bytes of
 * screen files. A table built at compile time serves the palette fills and the reverse search, so
 * a colour can be written only if it matches a table entry exactly. The trailer writers first turn
 * a palette into numbers and then share WriteTrailer for the two equal halves and the end mark.
 */
#include "PxPlatformSAMCoupe.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "SysUtils.h"

#include <array>

namespace {

// A channel's level from its high bit (4), middle bit (2) and the bright bit (1).
constexpr int32_t Level(int32_t ANumber, int32_t AHighBit, int32_t AMiddleBit) {
  // Number 0x22 sets bits 5 and 1, so red has level 4 + 2 = 6 and the others 0.
  return ((ANumber >> AHighBit) & 1) * 4 + ((ANumber >> AMiddleBit) & 1) * 2 + ((ANumber >> 3) & 1);
}

// round(255 L / 7) without floating point: (255 L + 3) / 7 rounds every level correctly (no level falls
// on a half).
constexpr uint8_t LevelByte(int32_t ALevel) {
  // Level 3 gives 768 / 7 = 109, or 0x6D.
  return static_cast<uint8_t>((255 * ALevel + 3) / 7);
}

struct TTable {
  std::array<TPxStdRGBColor, SamColorCount> Colors{};
  constexpr TTable() {
    for (int32_t n = 0; n < SamColorCount; ++n)
      Colors[n] = {LevelByte(Level(n, 5, 1)), LevelByte(Level(n, 6, 2)), LevelByte(Level(n, 4, 0))};
  }
};

constexpr TTable Table;

// The trailer's second 4-byte field of a mode 4 file.
constexpr uint8_t Mode4Signature[4] = {0x00, 0x11, 0x22, 0x7F};

// Colour numbers of entries 0..15 at offsets 0 and 20 of the trailer, AField at 16 and 36, the end mark.
void WriteTrailer(const uint8_t (&ANumbers)[16], const uint8_t (&AField)[4], uint8_t *ADest) {
  for (int32_t half = 0; half < 2; ++half) {
    uint8_t *at = ADest + 20 * half;
    for (int32_t i = 0; i < 16; ++i)
      at[i] = ANumbers[i];
    for (int32_t i = 0; i < 4; ++i)
      at[16 + i] = AField[i];
  }
  ADest[SamTrailerPaletteSize] = SamEndMark;
}

} // namespace

TPxStdRGBColor SamTableColor(int32_t ANumber) {
  // The mask keeps the index inside the table: 130 reads entry 2.
  return Table.Colors[static_cast<size_t>(ANumber & (SamColorCount - 1))];
}

TPxStdRGBColor SamColorFromBits(uint8_t AByte) {
  // The largest sum is 0x24 + 0x49 + 0x92 = 0xFF, so a channel cannot overflow its byte.
  const uint8_t bright = AByte & 0x08 ? 0x24 : 0;
  const auto channel = [&](int32_t AMiddleBit, int32_t AHighBit) {
    return static_cast<uint8_t>(((AByte >> AMiddleBit) & 1) * 0x49 + ((AByte >> AHighBit) & 1) * 0x92 + bright);
  };
  return {channel(1, 5), channel(2, 6), channel(0, 4)};
}

void FillSamCoupePalette(TPxPalette256 &APalette) {
  APalette.Clear();
  for (const TPxStdRGBColor &c : Table.Colors)
    APalette.AddStdRGB(c);
}

void FillSamCoupePrimaries(TPxPalette256 &APalette) {
  TPxPalette256 all;
  FillSamCoupePalette(all);
  APalette.FillPrimaries16GBRSnapped(&all);
}

void FillSamCoupeGrays(TPxPalette256 &APalette) {
  APalette.Clear();
  for (const TPxStdRGBColor &c : Table.Colors)
    if (c.R == c.G && c.G == c.B)
      APalette.AddStdRGB(c);
  // Number order is not brightness order: number 7 has level 2 on all channels, number 8 level 1.
  APalette.SortByLuminance(0);
}

int32_t SamColorNumber(const TPxStdRGBColor &AColor) {
  for (int32_t n = 0; n < SamColorCount; ++n)
    if (Table.Colors[n] == AColor)
      return n;
  // Reached by any colour not snapped to the table beforehand.
  throw EOSError(87);
}

void WriteSamColorNumbers(TPxPalette &APalette, uint8_t *ADest, int32_t ACount) {
  for (int32_t i = 0; i < ACount; ++i)
    ADest[i] = i < APalette.GetCount() ? static_cast<uint8_t>(SamColorNumber(APalette.GetStdRGB(i))) : 0;
}

void WriteSamPaletteTrailer3(TPxPalette &APalette, uint8_t *ADest) {
  uint8_t entries[4];
  WriteSamColorNumbers(APalette, entries, 4);
  uint8_t numbers[16] = {};
  uint8_t field[4];
  // Entry 1 goes to slot 2 and entry 2 to slot 1; slots 4..15 stay 0.
  for (int32_t v = 0; v < 4; ++v)
    numbers[SamMode3TrailerEntry(v)] = field[SamMode3TrailerEntry(v)] = entries[v];
  WriteTrailer(numbers, field, ADest);
}

void WriteSamPaletteTrailer4(TPxPalette &APalette, uint8_t *ADest) {
  uint8_t numbers[16];
  WriteSamColorNumbers(APalette, numbers, 16);
  WriteTrailer(numbers, Mode4Signature, ADest);
}
