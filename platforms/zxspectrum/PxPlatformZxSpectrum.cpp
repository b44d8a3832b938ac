/*
 * Turns the colour models into palettes for single screens and for two alternating frames, and
 * writes or checks the headers of several picture files. The model palettes take a row from
 * ModelRow, choose a level for each channel and mix the three in MixChannels; the averaged ones
 * blend two finished colours instead. The header functions stand apart from the palettes and work
 * only on the bytes and sizes passed to them.
 */
#include "PxPlatformZxSpectrum.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "SysUtils.h"

#include <cstring>

namespace {

// One ZX colour model: channel levels (0..255) for L0 off, L1 off/normal alternating, L2 normal,
// L3 normal/bright alternating, L4 bright, L5 off/bright alternating; then the matrix that mixes the
// red, green and blue levels into output bytes.  The options' model palettes keep the same table (a test
// compares the two).
struct TZxModelRow {
  int32_t L[6];
  int32_t Matrix[3][3];
};

// Rows for ptPulsar .. ptOrthodox: measured output of each make of machine and emulator colour scheme;
// Orthodox adds the unequal channel gains of the original monitor.
constexpr TZxModelRow ZxModelRows[] = {
    {{0, 118, 205, 233, 255, 159}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}}, // ptPulsar
    {{0, 150, 188, 232, 255, 188}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}}, // ptColoredLinear
    {{0, 96, 160, 224, 255, 160}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}},  // ptAlone
    {{0, 150, 128, 232, 255, 188}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}}, // ptStdRGBMiddle
    {{0, 118, 205, 233, 255, 159}, {{208, 0, 0}, {0, 228, 0}, {0, 0, 255}}}, // ptOrthodox
};

// The row is found by distance from ptPulsar, so the table must keep the order of the enumeration.
// Types outside ptPulsar .. ptOrthodox get the ptColoredLinear row instead of an error.
const TZxModelRow &ModelRow(TPxPaletteType AType) {
  if (AType >= ptPulsar && AType <= ptOrthodox)
    return ZxModelRows[AType - ptPulsar];
  return ZxModelRows[ptColoredLinear - ptPulsar];
}

constexpr int32_t BlueBit = 1, RedBit = 2, GreenBit = 4;

// Matrix row k weighs the three levels for output byte k, with 255 meaning full strength. Under
// ptOrthodox a red level of 205 becomes 205 * 208 / 255 = 167. The weights of a row must not add
// up to more than 255, or the result would no longer fit a byte.
TPxStdRGBColor MixChannels(const TZxModelRow &ARow, int32_t AR, int32_t AG, int32_t AB) {
  uint8_t out[3];
  for (int k = 0; k < 3; ++k)
    out[k] =
        static_cast<uint8_t>(Round((AR * ARow.Matrix[k][0] + AG * ARow.Matrix[k][1] + AB * ARow.Matrix[k][2]) / 255.0));
  return MakeStdRGBColor(out[0], out[1], out[2]);
}

int32_t BitOf(int32_t AColor, int32_t ABit) {
  return (AColor & ABit) ? 1 : 0;
}

// Pair entries j < i repeat (i, j); a bright frame-0 colour never pairs with a dark frame-1 colour.
bool PairExcluded(int32_t I, int32_t J, bool ASafe) {
  // Of the 256 pairs 136 remain without ASafe. With it the 64 pairs of a dark and a bright colour,
  // such as (3, 12), go too, which leaves 72.
  return J < I || (ASafe && I < 8 && J > 7) || (I > 7 && J < 8);
}

// The Z80 routine that ".hlr" files begin with: it shows the two frames alternately.
constexpr uint8_t HlrViewerCode[ZxHlrViewerCodeSize] = {
    0x76, 0xAF, 0xD3, 0xFE, 0x21, 0x00, 0x58, 0x11, 0x01, 0x58, 0x01, 0xFF, 0x02, 0x75, 0xED, 0xB0, 0x21,
    0x00, 0x40, 0xCD, 0x43, 0x80, 0x21, 0x00, 0x48, 0xCD, 0x43, 0x80, 0x21, 0x00, 0x50, 0xCD, 0x43, 0x80,
    0x76, 0x21, 0x5C, 0x80, 0x11, 0x00, 0x58, 0x01, 0x00, 0x03, 0xED, 0xB0, 0x76, 0x21, 0x5C, 0x83, 0x11,
    0x00, 0x58, 0x01, 0x00, 0x03, 0xED, 0xB0, 0xAF, 0xDB, 0xFE, 0xF6, 0xE0, 0x3C, 0x28, 0xE0, 0xC9, 0x11,
    0x54, 0x80, 0x06, 0x08, 0x4C, 0x1A, 0x77, 0x13, 0x24, 0x10, 0xFA, 0x61, 0x2C, 0x20, 0xF0, 0xC9};

} // namespace

// Colours 8..15 repeat the channel bits of 0..7 at the bright level. An unlit channel takes L[0]
// in both halves, so entries 0 and 8 are the same black.
void FillZxSpectrumPalette(TPxPalette256 &APalette, TPxPaletteType APaletteType) {
  const TZxModelRow &row = ModelRow(APaletteType);
  APalette.Clear();
  for (int32_t c = 0; c < 16; ++c) {
    const int32_t on = c < 8 ? row.L[2] : row.L[4];
    const int32_t off = row.L[0];
    APalette.AddStdRGB(
        MixChannels(row, BitOf(c, RedBit) ? on : off, BitOf(c, GreenBit) ? on : off, BitOf(c, BlueBit) ? on : off));
  }
}

int32_t GetZxGigascreenLevel(TPxPaletteType APaletteType, int32_t ABit1, int32_t ABit2, bool ABright1, bool ABright2) {
  const TZxModelRow &row = ModelRow(APaletteType);
  // Only 0 and 1 are accepted, not a raw mask such as 4; callers reduce the bit with BitOf first.
  // 87 is the Windows code for an invalid parameter.
  if ((ABit1 != 0 && ABit1 != 1) || (ABit2 != 0 && ABit2 != 1))
    throw EOSError(87);
  if (ABit1 == 0 && ABit2 == 0)
    return row.L[0];
  // Lit in one frame only: the brightness of the lit frame decides and that of the other is
  // ignored. For ptPulsar this gives 159 if the lit frame is bright, else 118.
  if (ABit1 != ABit2)
    return (ABit1 ? ABright1 : ABright2) ? row.L[5] : row.L[1];
  if (ABright1 && ABright2)
    return row.L[4];
  return (ABright1 || ABright2) ? row.L[3] : row.L[2];
}

// For ptPulsar, A = 2 (red) and B = 14 (bright yellow) give red 233, lit in both and bright in
// one, green 159, lit only in the bright frame, and blue 0. Swapping A and B gives the same
// colour.
TPxStdRGBColor GetZxGigascreenColor(TPxPaletteType APaletteType, int32_t A, int32_t B) {
  const bool brightA = A > 7, brightB = B > 7;
  const auto level = [&](int32_t ABit) {
    return GetZxGigascreenLevel(APaletteType, BitOf(A, ABit), BitOf(B, ABit), brightA, brightB);
  };
  return MixChannels(ModelRow(APaletteType), level(RedBit), level(GreenBit), level(BlueBit));
}

void FillZxGigascreenPalette(TPxPalette256 &APalette, TPxPaletteType APaletteType, bool AAverage, bool ASafe) {
  TPxPalette256 model;
  if (AAverage)
    FillZxSpectrumPalette(model, APaletteType);
  APalette.Clear();
  for (int32_t i = 0; i < 16; ++i) {
    for (int32_t j = 0; j < 16; ++j) {
      if (AAverage)
        APalette.AddLinRGB(AverageLinRGB(model.GetLinRGB(i), model.GetLinRGB(j)));
      else
        APalette.AddStdRGB(GetZxGigascreenColor(APaletteType, j, i));
      // Excluded entries are marked, not left out, so an index always splits into its two colours:
      // i = index / 16 and j = index % 16.
      APalette.GetPColor(i * 16 + j)->Excluded = PairExcluded(i, j, ASafe);
    }
  }
}

// Unlike the safe form above, this keeps pairs of a dark and a bright colour; only the mirrored
// pairs are excluded.
void FillZxGigascreenAveragePalette(TPxPalette256 &APalette, TPxPaletteType APaletteType) {
  TPxPalette256 model;
  FillZxSpectrumPalette(model, APaletteType);
  APalette.Clear();
  for (int32_t i = 0; i < 16; ++i) {
    for (int32_t j = 0; j < 16; ++j) {
      APalette.AddLinRGB(AverageLinRGB(model.GetLinRGB(i), model.GetLinRGB(j)));
      APalette.GetPColor(i * 16 + j)->Excluded = j < i;
    }
  }
}

// Bytes not set here stay zero. CheckMghHeader accepts the result for the same AMode; it does not
// look at the border bytes or the closing 0xFF.
void InitMghHeader(uint8_t (&ABuffer)[ZxMghHeaderSize], uint8_t AMode, uint8_t ABorder) {
  std::memset(ABuffer, 0, ZxMghHeaderSize);
  std::memcpy(ABuffer, "MGH", 3);
  ABuffer[3] = 1;
  ABuffer[4] = AMode;
  ABuffer[5] = ABorder;
  ABuffer[6] = ABorder;
  ABuffer[ZxMghHeaderSize - 1] = 0xFF;
}

bool CheckMghHeader(const uint8_t *ABuffer, size_t ALength, uint8_t AMode) {
  return ABuffer && ALength >= 5 && std::memcmp(ABuffer, "MGH", 3) == 0 && ABuffer[3] == 1 && ABuffer[4] == AMode;
}

bool CheckHlrViewerCode(const uint8_t *ABuffer, size_t ALength) {
  return ABuffer && ALength >= ZxHlrViewerCodeSize && std::memcmp(ABuffer, HlrViewerCode, ZxHlrViewerCodeSize) == 0;
}

// ALength counts the bytes at hand and AFileSize the whole file, so the start of a file is enough.
// A picture of 32 x 24 cells of 9 bytes needs 32 * 24 * 9 + 7 = 6919 bytes; a longer file passes
// too.
bool CheckChrHeader(const uint8_t *ABuffer, size_t ALength, int64_t AFileSize) {
  if (!ABuffer || ALength < 7 || std::memcmp(ABuffer, "chr$", 4) != 0)
    return false;
  const int64_t width = ABuffer[4], height = ABuffer[5], cellHeight = ABuffer[6];
  if (width == 0 || height == 0 || (cellHeight != 8 && cellHeight != 9 && cellHeight != 18))
    return false;
  return AFileSize >= width * height * cellHeight + 7;
}

bool CheckBspHeader(const uint8_t *ABuffer, size_t ALength, int64_t AFileSize) {
  return ABuffer && ALength >= 5 && std::memcmp(ABuffer, "bsp", 3) == 0 && ABuffer[3] == 0xC0 && ABuffer[4] == 0 &&
         AFileSize >= ZxBspMinFileSize;
}
