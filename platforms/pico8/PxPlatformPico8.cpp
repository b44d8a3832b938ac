/*
 * Fills a palette from one table of the console's colours. The greys are picked by index from that
 * table, so both palettes stay in step when a colour is edited.
 */
#include "PxPlatformPico8.h"

#include "PxPalette.h"

#include <cstdint>

namespace {

// The console's colours, $RRGGBB in index order.
constexpr uint32_t Pico8Colors[16] = {0x000000, 0x1D2B53, 0x7E2553, 0x008751, 0xAB5236, 0x5F574F, 0xC2C3C7, 0xFFF1E8,
                                      0xFF004D, 0xFFA300, 0xFFEC27, 0x00E436, 0x29ADFF, 0x83769C, 0xFF77A8, 0xFFCCAA};
constexpr int Pico8Grays[4] = {0, 5, 6, 7};

// Each cast keeps the low 8 bits of the shifted value: 0x1D2B53 gives 0x1D, 0x2B and 0x53.
void AddColor(TPxPalette256 &APalette, uint32_t AColor) {
  APalette.AddRGB(static_cast<uint8_t>(AColor >> 16), static_cast<uint8_t>(AColor >> 8), static_cast<uint8_t>(AColor));
}

} // namespace

void FillPico8Palette(TPxPalette256 &APalette) {
  APalette.Clear();
  for (uint32_t color : Pico8Colors)
    AddColor(APalette, color);
}

void FillPico8Grays(TPxPalette256 &APalette) {
  APalette.Clear();
  for (int index : Pico8Grays)
    AddColor(APalette, Pico8Colors[index]);
}
