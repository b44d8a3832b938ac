/*
 * Fills a palette with the fixed colour table of one mode. The order of entries is part of the
 * contract, because the cell code of the writer addresses colours by index and takes the last
 * entry of the five- and eight-colour tables as black.
 */
#include "PxPlatformSpecialist.h"

#include "PxOptionTypes.h"
#include "PxPalette.h"
#include "SysUtils.h"

#include <initializer_list>

namespace {

struct TRgb {
  uint8_t R, G, B;
};

void AddColors(TPxPalette256 &APalette, std::initializer_list<TRgb> AColors) {
  for (const TRgb &c : AColors)
    APalette.AddRGB(c.R, c.G, c.B);
}

} // namespace

void FillSpecialistPalette(TPxPaletteMode APaletteMode, TPxPalette256 &APalette) {
  // Emptying first keeps a refill from appending to the old colours; it also means an unsupported
  // mode throws with the palette already cleared.
  APalette.Clear();
  switch (APaletteMode) {
  case TPxPaletteMode::BlackWhite: APalette.SetBlackWhite(); break;
  case TPxPaletteMode::Gray:
    // The greys are not sorted by brightness.
    AddColors(APalette, {{0xC0, 0xC0, 0xC0}, {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x80, 0x80, 0x80}});
    break;
  case TPxPaletteMode::Colors5:
    AddColors(APalette,
              {{0xFF, 0xFF, 0xFF}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0x00, 0x00, 0x00}});
    break;
  case TPxPaletteMode::Colors8:
    // The index works as a mask of missing channels: 1 drops blue, 2 red and 4 green, so entry 5
    // is pure red and 7 is black.
    AddColors(APalette, {{0xFF, 0xFF, 0xFF},
                         {0xFF, 0xFF, 0x00},
                         {0x00, 0xFF, 0xFF},
                         {0x00, 0xFF, 0x00},
                         {0xFF, 0x00, 0xFF},
                         {0xFF, 0x00, 0x00},
                         {0x00, 0x00, 0xFF},
                         {0x00, 0x00, 0x00}});
    break;
  // Entry i + 8 is the lighter form of entry i: red at 5 (C0, 00, 00) becomes 13 (FF, 80, 80).
  case TPxPaletteMode::Color:
    // The Specialist MX: eight colours at C0 and eight lighter ones (80 for the channels that are off).
    AddColors(APalette, {{0xC0, 0xC0, 0xC0},
                         {0xC0, 0xC0, 0x00},
                         {0x00, 0xC0, 0xC0},
                         {0x00, 0xC0, 0x00},
                         {0xC0, 0x00, 0xC0},
                         {0xC0, 0x00, 0x00},
                         {0x00, 0x00, 0xC0},
                         {0x00, 0x00, 0x00},
                         {0xFF, 0xFF, 0xFF},
                         {0xFF, 0xFF, 0x80},
                         {0x80, 0xFF, 0xFF},
                         {0x80, 0xFF, 0x80},
                         {0xFF, 0x80, 0xFF},
                         {0xFF, 0x80, 0x80},
                         {0x80, 0x80, 0xFF},
                         {0x80, 0x80, 0x80}});
    break;
  default: throw EOSError(87);
  }
}
