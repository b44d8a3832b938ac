/*
 * Turns ZX colour numbers into output colours: the palette type picks a constant row, the colour's
 * bits pick channel levels from it, and the row's matrix scales them to bytes. Mixing two
 * alternating colours stops at the level, which still has to pass through PxZxModelRGB.
 */
#include "PxZxColorModel.h"

#include "PxColor.h"
#include "PxPaletteType.h"
#include "SysUtils.h"

namespace {

// Rows for ptPulsar .. ptOrthodox, in that order.  The levels are the measured output of each make of
// machine and emulator colour scheme; Orthodox adds the unequal channel gains of the original monitor.
constexpr TPxZxColorModel ZxModels[] = {
    {{0, 118, 205, 233, 255, 159}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}}, // ptPulsar
    {{0, 150, 188, 232, 255, 188}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}}, // ptColoredLinear
    {{0, 96, 160, 224, 255, 160}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}},  // ptAlone
    {{0, 150, 128, 232, 255, 188}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}}, // ptStdRGBMiddle
    {{0, 118, 205, 233, 255, 159}, {{208, 0, 0}, {0, 228, 0}, {0, 0, 255}}}, // ptOrthodox
};

} // namespace

const TPxZxColorModel &PxZxColorModel(TPxPaletteType AType) {
  // The row is the distance from ptPulsar, so the table must keep the enum's order.
  if (AType >= ptPulsar && AType <= ptOrthodox)
    return ZxModels[AType - ptPulsar];
  return ZxModels[ptColoredLinear - ptPulsar];
}

TPxStdRGBColor PxZxModelRGB(const TPxZxColorModel &AModel, int32_t AR, int32_t AG, int32_t AB) {
  uint8_t out[3];
  for (int row = 0; row < 3; ++row) {
    // No matrix row sums above 255, so levels up to 255 stay within a byte: Orthodox red at 205
    // gives 205 * 208 / 255 = 167.2, stored as 167.
    const int32_t sum = AR * AModel.Matrix[row][0] + AG * AModel.Matrix[row][1] + AB * AModel.Matrix[row][2];
    out[row] = static_cast<uint8_t>(Round(sum / 255.0));
  }
  return MakeStdRGBColor(out[0], out[1], out[2]);
}

TPxStdRGBColor PxZxModelColor(const TPxZxColorModel &AModel, int32_t AColor) {
  // Brightness lifts only set channels, so colour 8 is the same black as 0.
  const int32_t on = (AColor & PxZxBrightBit) ? AModel.L[4] : AModel.L[2];
  const int32_t off = AModel.L[0];
  return PxZxModelRGB(AModel, (AColor & PxZxRedBit) ? on : off, (AColor & PxZxGreenBit) ? on : off,
                      (AColor & PxZxBlueBit) ? on : off);
}

int32_t PxZxMixLevel(const TPxZxColorModel &AModel, int32_t AColor1, int32_t AColor2, int32_t AChannel) {
  const bool set1 = AColor1 & AChannel, set2 = AColor2 & AChannel;
  const bool bright1 = AColor1 & PxZxBrightBit, bright2 = AColor2 & PxZxBrightBit;
  if (!set1 && !set2)
    return AModel.L[0];
  // Only the colour that sets the channel decides: for red, 2 with 9 gives L[1], though 9 is
  // bright.
  if (set1 != set2)
    return (set1 ? bright1 : bright2) ? AModel.L[5] : AModel.L[1];
  if (bright1 && bright2)
    return AModel.L[4];
  if (!bright1 && !bright2)
    return AModel.L[2];
  return AModel.L[3];
}
