/*
 * Works out where the parts of a Spectra screen file lie, from the mode byte alone. The cell row
 * functions translate between pixel lines, cell rows and plane addresses; writer and reader both
 * go through them and so agree on the layout. The trailer functions store the mode behind the
 * screen memory and check it against the file size. The split grid of the 1-line double byte modes
 * is the irregular case that the row functions branch for.
 */
#include "PxPlatformZxSpectrumSpectra.h"

#include "PxColor.h"
#include "PxPaletteType.h"
#include "PxPlatformZxSpectrum.h"
#include "PxStreams.h"

namespace {

// Where the attribute planes of the cell heights 8, 4, 2 and 1 begin.
constexpr int32_t EightLinePlanes = ZxBitmapSize;
constexpr int32_t FinePlanes = 8192;

bool IsDoubleByte(uint8_t AMode) {
  return (AMode & SpectraModeDoubleByte) != 0;
}

// 1-line cells with two bytes per cell: the bottom third has 2-line cells.
bool HasSplitGrid(uint8_t AMode) {
  // Two planes of 192 rows of 32 bytes would run from 8192 to 20480, past the 16384 bytes of this
  // mode.
  return (AMode & SpectraModeHeightBits) == 3 && IsDoubleByte(AMode);
}

constexpr int32_t SplitLine = 128;

} // namespace

int32_t SpectraDataSize(uint8_t AMode) {
  // Single byte, double byte, by height code.
  static constexpr int32_t Sizes[4][2] = {{6912, 7936}, {9728, 11776}, {11264, 15360}, {14336, 16384}};
  return Sizes[AMode & SpectraModeHeightBits][IsDoubleByte(AMode) ? 1 : 0];
}

int32_t SpectraFileSize(uint8_t AMode) {
  return SpectraDataSize(AMode) + static_cast<int32_t>(SpectraTrailerSize);
}

// Example: ptColored64x2 with cells 4 x 2 gives 2 + 4 + 8 + 128 = 142.
uint8_t SpectraModeByte(TPxPaletteType APaletteType, int32_t ACellHeight, bool AFourPixelCells) {
  uint8_t mode;
  switch (ACellHeight) {
  case 8: mode = 0; break;
  case 4: mode = 1; break;
  case 2: mode = 2; break;
  case 1: mode = 3; break;
  default: RaiseInternalError();
  }
  if (APaletteType == ptColored64x1 || APaletteType == ptColored64x2)
    mode |= SpectraMode64Colors;
  if (APaletteType == ptColored15x2 || APaletteType == ptColored64x2)
    mode |= SpectraModeDoubleByte;
  if (AFourPixelCells)
    mode |= SpectraModeFourPixelCells;
  return mode;
}

int32_t SpectraCellRows(uint8_t AMode) {
  if (HasSplitGrid(AMode))
    return SplitLine + (SpectraHeight - SplitLine) / 2;
  return SpectraHeight / SpectraCellHeight(AMode);
}

int32_t SpectraCellRowTop(uint8_t AMode, int32_t ARow) {
  if (HasSplitGrid(AMode) && ARow > SplitLine)
    return SplitLine + 2 * (ARow - SplitLine);
  return ARow * SpectraCellHeight(AMode);
}

int32_t SpectraCellRowOfLine(uint8_t AMode, int32_t AY) {
  if (HasSplitGrid(AMode) && AY >= SplitLine)
    return SplitLine + (AY - SplitLine) / 2;
  return AY / SpectraCellHeight(AMode);
}

// The 4-line and 2-line planes are the ZX bitmap order shrunk to the cell rows: within each third of the
// screen the rows of equal position inside a character row are grouped.
int32_t SpectraPlaneAddress(uint8_t AMode, int32_t ARow) {
  switch (AMode & SpectraModeHeightBits) {
  case 0: return EightLinePlanes + 32 * ARow;
  // Row 5 is the second row of character row 2 in the top third: 8192 + 256 + 64 = 8512.
  case 1: return FinePlanes + ((ARow & 1) << 8) + (((ARow >> 1) & 7) << 5) + ((ARow >> 4) << 9);
  case 2: return FinePlanes + ((ARow & 3) << 8) + (((ARow >> 2) & 7) << 5) + ((ARow >> 5) << 10);
  default:
    if (HasSplitGrid(AMode) && ARow >= SplitLine) {
      const int32_t t = ARow - SplitLine;
      // The 32 two-line rows fill the gap between the bitmap and FinePlanes: 1024 bytes from 6144,
      // and 1024 from 7168 for the second plane.
      return EightLinePlanes + ((t & 3) << 8) + (((t >> 2) & 7) << 5);
    }
    return FinePlanes + ZxLineAddress(ARow);
  }
}

int32_t SpectraSecondPlaneOffset(uint8_t AMode, int32_t ARow) {
  if (!IsDoubleByte(AMode))
    return 0;
  switch (AMode & SpectraModeHeightBits) {
  case 0: return 1024;
  case 1: return 2048;
  case 2: return 4096;
  // Only double byte modes get here, so the row alone tells the two parts of the split grid apart.
  default: return ARow >= SplitLine ? 1024 : 4096;
  }
}

void InitSpectraTrailer(uint8_t *ATrailer, uint8_t AMode) {
  ATrailer[0] = 'P';
  ATrailer[1] = 'S';
  ATrailer[2] = AMode;
}

bool CheckSpectraTrailer(const uint8_t *ATrailer, int64_t AFileSize) {
  return ATrailer && ATrailer[0] == 'P' && ATrailer[1] == 'S' && IsSpectraMode(ATrailer[2]) &&
         SpectraFileSize(ATrailer[2]) == AFileSize;
}

void WriteSpectraTrailer(TPxStream &AStream, TPxPaletteType APaletteType, int32_t ACellHeight, bool AFourPixelCells) {
  const uint8_t mode = SpectraModeByte(APaletteType, ACellHeight, AFourPixelCells);
  const int64_t size = AStream.GetSize();
  if (size < static_cast<int64_t>(SpectraTrailerSize))
    RaiseInternalError();
  // This overwrites the last three bytes, so the stream must already have its full file size.
  InitSpectraTrailer(AStream.Memory() + size - static_cast<int64_t>(SpectraTrailerSize), mode);
}
