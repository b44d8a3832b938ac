/*
 * Builds, checks and decodes the picture header and expands the attribute runs. The writing half
 * turns palette colours into digits and the reading half turns digits back into colours, so their
 * digit order must match. The run reader is a cursor that Init must set before Next or Covers;
 * both advance it, so a test and a decode each need a fresh Init.
 */
#include "PxPlatformATMTurbo.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "SysUtils.h"

#include <cstring>

namespace {

constexpr int32_t GrfMagicOffset = 48;
constexpr int32_t GrfBorderOffset = 51;
constexpr int32_t GrfBytesPerRowOffset = 130;
constexpr int32_t GrfHeightOffset = 131;
constexpr int32_t GrfDigits = 3 * AtmGrfPaletteEntries;
constexpr uint8_t LevelBytes[4] = {0x00, 0x55, 0xAA, 0xFF};

} // namespace

// For 640 x 200 this is 132 + 3 x 200 x 80 = 48132 bytes. The 64-bit factors keep large sizes from
// overflowing.
int64_t GetAtmGrfSize(int32_t AWidth, int32_t AHeight) {
  return AtmGrfHeaderSize + int64_t{3} * AHeight * ((int64_t{AWidth} + 7) / 8);
}

void InitAtmGrfHeader(uint8_t *AHeader, int32_t AWidth, int32_t AHeight) {
  std::memset(AHeader, 0, AtmGrfHeaderSize);
  std::memset(AHeader, '0', GrfDigits);
  std::memcpy(AHeader + 3, "333", 3);
  std::memcpy(AHeader + GrfMagicOffset, "GRF", 3);
  // Both sizes are cut to one byte, so the caller must have limited them beforehand.
  AHeader[GrfBytesPerRowOffset] = static_cast<uint8_t>((AWidth + 7) / 8);
  AHeader[GrfHeightOffset] = static_cast<uint8_t>(AHeight);
}

void BuildAtmGrfHeader(uint8_t *AHeader, int32_t AWidth, int32_t AHeight, TPxPalette256 &AMasterPalette,
                       TPxPalette256 &APalette, const TPxStdRGBColor &ABorder) {
  InitAtmGrfHeader(AHeader, AWidth, AHeight);
  // Sixteen entries fill bytes 0 to 47 exactly; a seventeenth would overwrite the marker at 48.
  if (APalette.GetCount() > AtmGrfPaletteEntries)
    throw EOSError(13);
  for (int32_t k = 0; k < APalette.GetCount(); ++k) {
    const int32_t c = AMasterPalette.ExactIndexOfStdRGB(APalette.GetStdRGB(k));
    if (c < 0)
      RaiseInternalError();
    // The index holds red in bits 4-5, green in bits 2-3 and blue in bits 0-1, but green is stored
    // first. Index 54 (binary 11 01 10) becomes "132", which reads back as red FF, green 55, blue
    // AA.
    AHeader[3 * k] = static_cast<uint8_t>('0' + (c >> 2 & 3));
    AHeader[3 * k + 1] = static_cast<uint8_t>('0' + (c >> 4 & 3));
    AHeader[3 * k + 2] = static_cast<uint8_t>('0' + (c & 3));
  }
  // With an empty palette there is no nearest colour, and the border bytes stay zero.
  if (APalette.GetCount() > 0) {
    const auto border = static_cast<uint8_t>(APalette.FindNearestStdRGB(ABorder));
    AHeader[GrfBorderOffset] = border;
    AHeader[GrfBorderOffset + 1] = border;
  }
}

bool CheckAtmGrfHeader(const uint8_t *AHeader, int64_t AFileSize) {
  if (AHeader == nullptr || AFileSize < AtmGrfHeaderSize)
    return false;
  for (int32_t i = 0; i < GrfDigits; ++i)
    if (AHeader[i] < '0' || AHeader[i] > '3')
      return false;
  const int64_t bytesPerRow = AHeader[GrfBytesPerRowOffset], height = AHeader[GrfHeightOffset];
  return bytesPerRow >= 1 && bytesPerRow <= AtmMaxBytesPerRow && height != 0 &&
         AFileSize >= AtmGrfHeaderSize + 2 + bytesPerRow * height;
}

void ReadAtmGrfPalette(const uint8_t *AHeader, TPxPalette256 &APalette) {
  APalette.Clear();
  for (int32_t k = 0; k < AtmGrfPaletteEntries; ++k) {
    // The mask keeps the table index within 0..3 whatever the byte is.
    const auto level = [&](int32_t ADigit) { return LevelBytes[(AHeader[3 * k + ADigit] - '0') & 3]; };
    APalette.AddStdRGB({level(1), level(0), level(2)});
  }
}

void TPxAtmRunReader::Init(const uint8_t *AData, int64_t ASize) {
  FCurrent = AData;
  FLeft = ASize;
  FCount = 0;
  FAttribute = 0;
}

uint8_t TPxAtmRunReader::Next() {
  if (FCount == 0) {
    if (FLeft >= 2) {
      FCount = FCurrent[0];
      FAttribute = FCurrent[1];
      FCurrent += 2;
      FLeft -= 2;
    }
    if (FCount == 0) { // no bytes left, or a run of length 0
      // This outlasts the largest plane, 128 x 255 = 32640 attributes, so the rest of the picture
      // gets attribute 0.
      FCount = 65536;
      FAttribute = 0;
    }
  }
  --FCount;
  return FAttribute;
}

bool TPxAtmRunReader::Covers(int64_t ACount, bool &AExact) {
  AExact = false;
  for (int64_t done = 0; done < ACount;) {
    // These are the cases in which Next would supply filler, so runs that pass here decode without
    // it.
    if (FLeft < 2 || FCurrent[0] == 0)
      return false;
    FCount = FCurrent[0];
    FCurrent += 2;
    FLeft -= 2;
    // The last run may reach past the end. For 10 attributes and runs of 6 and 7, the second gives
    // 4 and keeps 3, so AExact is false.
    const int64_t take = ACount - done < FCount ? ACount - done : FCount;
    done += take;
    FCount -= static_cast<int32_t>(take);
  }
  AExact = FCount == 0;
  return true;
}
