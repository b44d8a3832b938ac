// The ZX Spectrum colour models: the one table of channel levels and output matrices that the options'
// built-in ZX palettes and the ZX Spectrum platform helper both read.  Constant data; safe on any thread.
//
// ZX colour numbers run 0..15: bit 0 blue, bit 1 red, bit 2 green, bit 3 bright.
#pragma once

#include <cstdint>

struct TPxStdRGBColor;
enum TPxPaletteType : uint8_t;

// One colour model.  Levels (0..255) per channel state:
//   0 off, 1 two-frame mix of off and normal on, 2 normal on, 3 mix of normal and bright on,
//   4 bright on, 5 mix of off and bright on.
// The matrix maps the (red, green, blue) levels to output bytes: out = Matrix x levels / 255.
struct TPxZxColorModel {
  int32_t L[6];
  int32_t Matrix[3][3];
};

// The channel bits of a ZX colour number.
constexpr int32_t PxZxBlueBit = 1, PxZxRedBit = 2, PxZxGreenBit = 4, PxZxBrightBit = 8;

// The model of ptPulsar .. ptOrthodox; any other palette type reads as ptColoredLinear.
const TPxZxColorModel &PxZxColorModel(TPxPaletteType AType);

// The output bytes of the channel levels AR, AG, AB (0..255) through the model's matrix.
TPxStdRGBColor PxZxModelRGB(const TPxZxColorModel &AModel, int32_t AR, int32_t AG, int32_t AB);

// ZX colour AColor (0..15): each set channel bit at level 2 (normal) or 4 (bright), clear bits at level 0.
TPxStdRGBColor PxZxModelColor(const TPxZxColorModel &AModel, int32_t AColor);

// The level of the channel bit AChannel (PxZxBlueBit, PxZxRedBit or PxZxGreenBit) seen when the ZX
// colours AColor1 and AColor2 (0..15) alternate frame by frame.
int32_t PxZxMixLevel(const TPxZxColorModel &AModel, int32_t AColor1, int32_t AColor2, int32_t AChannel);
