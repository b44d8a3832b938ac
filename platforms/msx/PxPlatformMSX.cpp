#include "PxPlatformMSX.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"

#include <algorithm>
#include <cstring>

namespace {

uint16_t Word(const uint8_t *AData) {
  return static_cast<uint16_t>(AData[0] | (AData[1] << 8));
}

void PutWord(uint8_t *AData, uint32_t AValue) {
  AData[0] = static_cast<uint8_t>(AValue);
  AData[1] = static_cast<uint8_t>(AValue >> 8);
}

bool CheckBsave(uint8_t AId, const uint8_t *AHeader, size_t ALength, int64_t AFileSize, uint16_t AStart,
                uint16_t AExecution) {
  if (!AHeader || ALength < MsxBsaveHeaderSize || AHeader[0] != AId)
    return false;
  const uint16_t start = Word(AHeader + 1);
  const int64_t span = int64_t(Word(AHeader + 3)) - int64_t(start);
  return start == AStart && (span == AFileSize - 8 || span == AFileSize - 7) && Word(AHeader + 5) == AExecution;
}

bool InCopyRange(uint16_t AValue) {
  return AValue >= 1 && AValue <= 8000;
}

// The TMS9918 colours as the MSX2 VDP shows them in its default palette (MSX2 technical handbook);
// entry 1 is one level above entry 0 in every channel.
constexpr uint8_t MsxDefaultColors[16][3] = {{0, 0, 0},      {1, 1, 1},       {62, 184, 73},   {116, 208, 125},
                                             {89, 85, 224},  {128, 118, 241}, {185, 94, 81},   {101, 219, 239},
                                             {219, 101, 89}, {255, 137, 125}, {204, 195, 94},  {222, 208, 135},
                                             {58, 162, 65},  {183, 102, 181}, {204, 204, 204}, {255, 255, 255}};

// A 3-bit level as a byte: directly (round(v x 255 / 7)) or through the V9958's 5-bit scale (the 5-bit
// level round(v x 31 / 7), then round(w x 255 / 31)).
constexpr uint8_t Level3Direct[8] = {0, 36, 73, 109, 146, 182, 219, 255};
constexpr uint8_t Level3Scale31[8] = {0, 33, 74, 107, 148, 181, 222, 255};
// The 3-bit levels of SCREEN 8's 2-bit blue.
constexpr int32_t Screen8BlueLevels[4] = {0, 2, 4, 7};

} // namespace

void WriteBsaveHeader(uint8_t *AHeader, int32_t ABodyLength, uint16_t AStart) {
  std::memset(AHeader, 0, MsxBsaveHeaderSize);
  AHeader[0] = MsxBsaveId;
  PutWord(AHeader + 1, AStart);
  PutWord(AHeader + 3, uint32_t(AStart) + uint32_t(ABodyLength) - 1);
}

bool CheckBsaveHeader(const uint8_t *AHeader, size_t ALength, int64_t AFileSize, uint16_t AStart, uint16_t AExecution) {
  return CheckBsave(MsxBsaveId, AHeader, ALength, AFileSize, AStart, AExecution);
}

bool CheckBsaveHeaderFD(const uint8_t *AHeader, size_t ALength, int64_t AFileSize, uint16_t AStart,
                        uint16_t AExecution) {
  return CheckBsave(MsxBsaveRunLengthId, AHeader, ALength, AFileSize, AStart, AExecution);
}

bool IsBsaveHeader(const uint8_t *AHeader, size_t ALength) {
  return AHeader && ALength >= 1 && AHeader[0] == MsxBsaveId;
}

bool CheckCopyImageSize(const uint8_t *AHeader, size_t ALength) {
  return AHeader && ALength >= MsxCopyHeaderSize && InCopyRange(Word(AHeader)) && InCopyRange(Word(AHeader + 2));
}

bool CheckStpHeader(const uint8_t *AHeader, size_t ALength, int64_t AFileSize) {
  if (!CheckCopyImageSize(AHeader, ALength))
    return false;
  const int64_t n = (int64_t(Word(AHeader)) * Word(AHeader + 2) + 3) / 4;
  return AFileSize >= n + 4 && AFileSize <= n + 8;
}

bool CheckCmpHeader(const uint8_t *AHeader, size_t ALength) {
  return AHeader && ALength >= 3 && AHeader[0] >= 1 && AHeader[0] <= 128 && AHeader[1] >= 1 && AHeader[1] <= 212 &&
         AHeader[2] >= 1 && AHeader[2] <= AHeader[1];
}

bool IsPublisherScreen(const uint8_t *AHeader, size_t ALength) {
  return AHeader && ALength >= MsxPublisherSignatureSize &&
         (std::memcmp(AHeader, "DYNAMIC PUBLISHER SCREEN", MsxPublisherSignatureSize) == 0 ||
          std::memcmp(AHeader, "E U R O PUBLISHER SCREEN", MsxPublisherSignatureSize) == 0);
}

void EncodeMsxPaletteEntry(const TPxPaletteRGB &AModel, const TPxStdRGBColor &AColor, uint8_t *AEntry) {
  uint8_t red = 0, green = 0, blue = 0;
  AModel.StdRGBToLevels(AColor, red, green, blue);
  if (red > 7 || green > 7 || blue > 7)
    RaiseInternalError();
  AEntry[0] = static_cast<uint8_t>((red << 4) | blue);
  AEntry[1] = green;
}

void WriteMsxPalette(const TPxPaletteRGB &AModel, TPxPalette &APalette, int32_t AMaxCount, uint8_t *ADest) {
  const int32_t count = std::min(APalette.GetCount(), AMaxCount);
  for (int32_t i = 0; i < count; ++i)
    EncodeMsxPaletteEntry(AModel, APalette.GetStdRGB(i), ADest + MsxPaletteEntrySize * i);
}

void FillMsxDefaultPalette(TPxPalette256 &APalette) {
  TPxPaletteUpdate update(APalette);
  APalette.Clear();
  for (const auto &c : MsxDefaultColors)
    APalette.AddRGB(c[0], c[1], c[2]);
}

void FillMsxThreeGrayPalette(TPxPalette256 &APalette) {
  TPxPaletteUpdate update(APalette);
  APalette.Clear();
  for (int32_t i : {1, 14, 15})
    APalette.AddRGB(MsxDefaultColors[i][0], MsxDefaultColors[i][1], MsxDefaultColors[i][2]);
}

TPxStdRGBColor MakeMsxScreen8Color(bool AScale31, int32_t ARed, int32_t AGreen, int32_t ABlue) {
  const uint8_t *levels = AScale31 ? Level3Scale31 : Level3Direct;
  return MakeStdRGBColor(levels[ARed & 7], levels[AGreen & 7], levels[ABlue & 7]);
}

void FillMsxScreen8Palette(TPxPalette256 &APalette, bool AScale31) {
  TPxPaletteUpdate update(APalette);
  APalette.Clear();
  for (int32_t index = 0; index < 256; ++index)
    APalette.AddStdRGB(MakeMsxScreen8Color(AScale31, (index >> 2) & 7, (index >> 5) & 7, Screen8BlueLevels[index & 3]));
}
