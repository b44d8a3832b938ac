/*
 * Holds what PC8000 code needs to agree on: the file's magic and the palettes. A palette is chosen
 * by type (computed linear levels or the measured table) and by mode, which gives 2, 3 or 16
 * entries. In colour mode both types use the same index order, so one attribute nibble means the
 * same colour in either.
 */
#include "PxPlatformPC8000.h"

#include "PxColor.h"
#include "PxOptionTypes.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "SysUtils.h"

#include <cstring>
#include <initializer_list>

namespace {

// The last byte is 0 and counts as part of the magic, hence memcmp and memcpy rather than string
// functions.
constexpr uint8_t Magic[Pc8000MagicSize] = {'P', 'C', '8', 0};

// The lit channels (R, G, B) of the six colours between black and white, in palette order: green, blue,
// cyan, red, yellow, magenta.
constexpr bool ColorChannels[6][3] = {{false, true, false}, {false, false, true}, {false, true, true},
                                      {true, false, false}, {true, true, false},  {true, false, true}};

struct TRgb {
  uint8_t R, G, B;
};

// The "DDp" colours, as measured.
constexpr TRgb DDpColors[16] = {{0x08, 0x08, 0x08}, {0x08, 0x08, 0x08}, {0x08, 0xDF, 0x07}, {0x07, 0xF7, 0x07},
                                {0x07, 0x09, 0xDC}, {0x06, 0x09, 0xF6}, {0x08, 0xE7, 0xE7}, {0x07, 0xF5, 0xF5},
                                {0xDE, 0x09, 0x06}, {0xF8, 0x09, 0x08}, {0xEA, 0xE8, 0x08}, {0xF8, 0xF6, 0x07},
                                {0xE8, 0x09, 0xE8}, {0xF7, 0x09, 0xF5}, {0xEB, 0xEB, 0xEB}, {0xF6, 0xF6, 0xF6}};
// Taken from the 16-colour table, so the short palettes show the same black, gray and white as
// colour mode.
constexpr TRgb DDpBlack = DDpColors[0], DDpGray = DDpColors[14], DDpWhite = DDpColors[15];

// ALevel is linear light from 0 to 1, unlike the byte values AddColors takes.
void AddGray(TPxPalette256 &APalette, double ALevel) {
  APalette.AddLinRGB({ALevel, ALevel, ALevel});
}

void AddColors(TPxPalette256 &APalette, std::initializer_list<TRgb> AColors) {
  for (const TRgb &c : AColors)
    APalette.AddRGB(c.R, c.G, c.B);
}

} // namespace

void InitPc8000Magic(uint8_t *AData) {
  std::memcpy(AData, Magic, Pc8000MagicSize);
}

bool CheckPc8000Magic(const uint8_t *AData, size_t ALength) {
  return AData && ALength >= Pc8000MagicSize && std::memcmp(AData, Magic, Pc8000MagicSize) == 0;
}

// Both arguments are checked before Clear, so a rejected call leaves the palette as it was.
void FillPc8000Palette(TPxPalette256 &APalette, TPxPaletteType APaletteType, TPxPaletteMode APaletteMode) {
  if (APaletteType != ptColoredLinear && APaletteType != ptColoredDDp)
    throw EOSError(87);
  if (APaletteMode != TPxPaletteMode::BlackWhite && APaletteMode != TPxPaletteMode::Gray &&
      APaletteMode != TPxPaletteMode::Color)
    throw EOSError(87);
  APalette.Clear();
  if (APaletteType == ptColoredDDp) {
    switch (APaletteMode) {
    case TPxPaletteMode::BlackWhite: AddColors(APalette, {DDpBlack, DDpWhite}); break;
    case TPxPaletteMode::Gray: AddColors(APalette, {DDpBlack, DDpGray, DDpWhite}); break;
    default:
      // Entries 0 and 1 are the same black; dropping one would shift every later index.
      for (const TRgb &c : DDpColors)
        APalette.AddRGB(c.R, c.G, c.B);
    }
    return;
  }
  switch (APaletteMode) {
  case TPxPaletteMode::BlackWhite:
    AddGray(APalette, 0);
    AddGray(APalette, 1);
    break;
  case TPxPaletteMode::Gray:
    AddGray(APalette, 0);
    AddGray(APalette, 0.5);
    AddGray(APalette, 1);
    break;
  default:
    // Duplicates are kept: the index is what the attribute nibble stores.
    AddGray(APalette, 0);
    AddGray(APalette, 0);
    // Each colour takes two indices, half level then full, starting at 2: red, fourth in the
    // table, gets 2 + 3 * 2 = 8 and 9.
    for (const auto &lit : ColorChannels)
      for (double level : {0.5, 1.0})
        APalette.AddLinRGB({lit[0] ? level : 0, lit[1] ? level : 0, lit[2] ? level : 0});
    // Gray and white land on 14 and 15, as in DDpColors.
    AddGray(APalette, 0.5);
    AddGray(APalette, 1);
  }
}
