/*
 * Supplies the machine's 16 colours and expands its run-length packed data. The two functions
 * share no state; the unpacker serves both for counting, with no output buffer, and for writing,
 * so a reader can judge a file before reserving memory.
 */
#include "PxPlatformCommodore64.h"

#include "PxPalette.h"

#include <algorithm>

namespace {

// Colour numbers 0..15 as $RRGGBB.
constexpr uint32_t DarkColors[16] = {0x000000, 0xFFFFFF, 0x68372B, 0x70A4B2, 0x6F3D86, 0x588D43, 0x352879, 0xB8C76F,
                                     0x6F4F25, 0x433900, 0x9A6759, 0x444444, 0x6C6C6C, 0x9AD284, 0x6C5EB5, 0x959595};
constexpr uint32_t LightColors[16] = {0x000000, 0xFFFFFF, 0x880000, 0xAAFFEE, 0xCC44CC, 0x00CC55, 0x0000AA, 0xEEEE77,
                                      0xDD8855, 0x664400, 0xFF7777, 0x333333, 0x777777, 0xAAFF66, 0x0088FF, 0xBBBBBB};

} // namespace

// Clearing first keeps colour number and palette index equal, which pixel values rely on.
void FillCommodore64Palette(TPxPalette256 &APalette, TPxPaletteType AType) {
  APalette.Clear();
  const uint32_t *colors = AType == ptCommandore64Dark    ? DarkColors
                           : AType == ptCommandore64Light ? LightColors
                                                          : nullptr;
  if (colors == nullptr)
    RaiseInternalError();
  for (int i = 0; i < 16; ++i)
    APalette.AddRGB(static_cast<uint8_t>(colors[i] >> 16), static_cast<uint8_t>(colors[i] >> 8),
                    static_cast<uint8_t>(colors[i]));
}

int64_t UnpackC64Runs(TPxC64RunScheme AScheme, const uint8_t *AData, int64_t ASize, uint8_t *AOut, int64_t AOutSize,
                      int64_t ALimit) {
  const uint8_t escape = AScheme == TPxC64RunScheme::EscapeC2 ? 0xC2 : 0xFE;
  int64_t produced = 0;
  // Writing is clipped at AOutSize but counting goes on, so the result can exceed what was stored.
  const auto emit = [&](uint8_t AValue, int64_t ACount) {
    if (AOut != nullptr && produced < AOutSize)
      std::fill_n(AOut + produced, std::min(ACount, AOutSize - produced), AValue);
    produced += ACount;
  };
  // The limit is tested between items, so a run may overshoot it: from 20000, a run of 255 returns
  // 20255.
  for (int64_t at = 0; at < ASize && produced <= ALimit;) {
    const uint8_t byte = AData[at++];
    if (byte != escape) {
      emit(byte, 1);
      continue;
    }
    if (ASize - at < 2)
      break;
    // Five zero bytes are C2 05 00 in one scheme and FE 00 05 in the other. The escape value
    // itself has to be packed as a run, such as C2 01 C2.
    const uint8_t count = AScheme == TPxC64RunScheme::EscapeC2 ? AData[at] : AData[at + 1];
    const uint8_t value = AScheme == TPxC64RunScheme::EscapeC2 ? AData[at + 1] : AData[at];
    at += 2;
    if (count == 0)
      break;
    emit(value, count);
  }
  return produced;
}
