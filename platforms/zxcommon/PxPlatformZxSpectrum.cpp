/*
 * Builds the palettes of single ZX colours and of two-frame colour pairs, and writes or recognises
 * the headers of several screen formats. Averaged pairs start from the 16-colour palette and are
 * mixed in linear light; the other pairs ask the colour model for a mixed level per channel. Pair
 * palettes keep all 256 entries and only flag the unwanted ones, so an index still splits into its
 * two frame colours. The header checks test pointer and length first and rely on short-circuit
 * evaluation to stop there.
 */
#include "PxPlatformZxSpectrum.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxZxColorModel.h"
#include "SysUtils.h"

#include <cstring>

namespace {

// Pair entries j < i repeat (i, j); a bright frame-0 colour never pairs with a dark frame-1 colour.
bool PairExcluded(int32_t I, int32_t J, bool ASafe) {
  // Without ASafe 136 of the 256 pairs stay usable; with it 72 do, 36 dark with dark and 36 bright
  // with bright. Pair (3, 10) is dropped only under ASafe, (10, 3) in both cases.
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

void FillZxSpectrumPalette(TPxPalette256 &APalette, TPxPaletteType APaletteType) {
  const TPxZxColorModel &model = PxZxColorModel(APaletteType);
  APalette.Clear();
  // The order matters: the averaging pair palettes look colours up here by colour number.
  for (int32_t c = 0; c < 16; ++c)
    APalette.AddStdRGB(PxZxModelColor(model, c));
}

int32_t GetZxGigascreenLevel(TPxPaletteType APaletteType, int32_t ABit1, int32_t ABit2, bool ABright1, bool ABright2) {
  // The bits are used as plain conditions below, so without this check a 2 would silently count as
  // set.
  if ((ABit1 != 0 && ABit1 != 1) || (ABit2 != 0 && ABit2 != 1))
    throw EOSError(87);
  // The blue channel of two colours that carry the given bits and brightness.
  const int32_t color1 = (ABit1 ? PxZxBlueBit : 0) | (ABright1 ? PxZxBrightBit : 0);
  const int32_t color2 = (ABit2 ? PxZxBlueBit : 0) | (ABright2 ? PxZxBrightBit : 0);
  return PxZxMixLevel(PxZxColorModel(APaletteType), color1, color2, PxZxBlueBit);
}

TPxStdRGBColor GetZxGigascreenColor(TPxPaletteType APaletteType, int32_t A, int32_t B) {
  const TPxZxColorModel &model = PxZxColorModel(APaletteType);
  return PxZxModelRGB(model, PxZxMixLevel(model, A, B, PxZxRedBit), PxZxMixLevel(model, A, B, PxZxGreenBit),
                      PxZxMixLevel(model, A, B, PxZxBlueBit));
}

void FillZxGigascreenPalette(TPxPalette256 &APalette, TPxPaletteType APaletteType, bool AAverage, bool ASafe) {
  TPxPalette256 model;
  // The 16-colour palette is needed only for averaging; otherwise it stays empty and is never
  // read.
  if (AAverage)
    FillZxSpectrumPalette(model, APaletteType);
  APalette.Clear();
  for (int32_t i = 0; i < 16; ++i) {
    for (int32_t j = 0; j < 16; ++j) {
      if (AAverage)
        APalette.AddLinRGB(AverageLinRGB(model.GetLinRGB(i), model.GetLinRGB(j)));
      else
        APalette.AddStdRGB(GetZxGigascreenColor(APaletteType, j, i));
      // Relies on the palette having been cleared and on one colour being added per pass, so this
      // is the entry just appended: i = 2, j = 5 is entry 37.
      APalette.GetPColor(i * 16 + j)->Excluded = PairExcluded(i, j, ASafe);
    }
  }
}

// Gives the same result as FillZxGigascreenPalette with AAverage true and ASafe false, because i >
// 7 with j < 8 already implies j < i.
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

void InitMghHeader(uint8_t (&ABuffer)[ZxMghHeaderSize], uint8_t AMode, uint8_t ABorder) {
  // Must come first: it supplies the zeros of bytes 7 to 254, and the fields are then written over
  // it.
  std::memset(ABuffer, 0, ZxMghHeaderSize);
  std::memcpy(ABuffer, "MGH", 3);
  ABuffer[3] = 1;
  ABuffer[4] = AMode;
  ABuffer[5] = ABorder;
  ABuffer[6] = ABorder;
  ABuffer[ZxMghHeaderSize - 1] = 0xFF;
}

bool CheckMghHeader(const uint8_t *ABuffer, size_t ALength, uint8_t AMode) {
  // Five bytes reach just as far as the mode at offset 4, so the start of a file is enough.
  return ABuffer && ALength >= 5 && std::memcmp(ABuffer, "MGH", 3) == 0 && ABuffer[3] == 1 && ABuffer[4] == AMode;
}

bool CheckHlrViewerCode(const uint8_t *ABuffer, size_t ALength) {
  // All 84 bytes must match, so a viewer routine altered in a single byte is not recognised.
  return ABuffer && ALength >= ZxHlrViewerCodeSize && std::memcmp(ABuffer, HlrViewerCode, ZxHlrViewerCodeSize) == 0;
}

bool CheckChrHeader(const uint8_t *ABuffer, size_t ALength, int64_t AFileSize) {
  if (!ABuffer || ALength < 7 || std::memcmp(ABuffer, "chr$", 4) != 0)
    return false;
  const int64_t width = ABuffer[4], height = ABuffer[5], cellHeight = ABuffer[6];
  if (width == 0 || height == 0 || (cellHeight != 8 && cellHeight != 9 && cellHeight != 18))
    return false;
  // A size of 32 x 24 cells with cell height 9 needs 32 * 24 * 9 + 7 = 6919 bytes; a longer file
  // is accepted too. AFileSize is separate from ALength, so the buffer may hold just the beginning
  // of the file.
  return AFileSize >= width * height * cellHeight + 7;
}

bool CheckBspHeader(const uint8_t *ABuffer, size_t ALength, int64_t AFileSize) {
  return ABuffer && ALength >= 5 && std::memcmp(ABuffer, "bsp", 3) == 0 && ABuffer[3] == 0xC0 && ABuffer[4] == 0 &&
         AFileSize >= ZxBspMinFileSize;
}
