/*
 * Supplies the arithmetic that the QL readers and writers share: the ten-byte ".pic" header and
 * the step from colour numbers and words to sRGB. GetQlPicSize gives the file length both to the
 * writer, which allocates by it, and to CheckQlPicHeader, which demands it exactly. Colours are
 * first unpacked into channel levels, which ScaleLevel then stretches to 0..255.
 */
#include "PxPlatformSinclairQL.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "SysUtils.h"
#include "zorvSwap.h"

namespace {

// Level 3 of 7 gives 109.29, so 109. The maxima used here (7, 31, 63) are odd, so no result lies
// halfway between two bytes.
uint8_t ScaleLevel(int32_t ALevel, int32_t AMax) {
  return static_cast<uint8_t>(Round(ALevel * 255.0 / AMax));
}

} // namespace

void FillQlMode4Palette(TPxPalette256 &APalette) {
  APalette.Clear();
  APalette.AddRGB(0x00, 0x00, 0x00);
  APalette.AddRGB(0x00, 0xFF, 0x00);
  APalette.AddRGB(0xFF, 0x00, 0x00);
  APalette.AddRGB(0xFF, 0xFF, 0xFF);
}

int64_t GetQlPicSize(int64_t AWidth, int64_t AHeight, int32_t AMode) {
  switch (AMode) {
  case 16: return AWidth * AHeight + QlPicHeaderSize;
  case 32:
  case 33: return 2 * AWidth * AHeight + QlPicHeaderSize;
  default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
  }
  return 0;
}

// Clearing first leaves byte 9 at 0. Sizes are cut to 16 bits without a check, so the caller must
// keep the height and the line length within 65535.
void InitQlPicHeader(uint8_t *AHeader, int32_t AWidth, int32_t AHeight, int32_t AMode) {
  const int32_t lineLength = AMode == 16 ? AWidth : 2 * AWidth;
  for (int32_t i = 0; i < QlPicHeaderSize; ++i)
    AHeader[i] = 0;
  PutBE16(AHeader, QlPicMagic);
  PutBE16(AHeader + 2, static_cast<uint16_t>(AWidth));
  PutBE16(AHeader + 4, static_cast<uint16_t>(AHeight));
  PutBE16(AHeader + 6, static_cast<uint16_t>(lineLength));
  AHeader[8] = static_cast<uint8_t>(AMode);
}

int32_t QlPicWidth(const uint8_t *AHeader) {
  return BE16(AHeader + 2);
}

int32_t QlPicHeight(const uint8_t *AHeader) {
  return BE16(AHeader + 4);
}

int32_t QlPicLineLength(const uint8_t *AHeader) {
  return BE16(AHeader + 6);
}

int32_t QlPicMode(const uint8_t *AHeader) {
  return AHeader[8];
}

bool CheckQlPicHeader(const uint8_t *AHeader, int64_t AFileSize) {
  if (BE16(AHeader) != QlPicMagic)
    return false;
  const int64_t width = QlPicWidth(AHeader), height = QlPicHeight(AHeader), line = QlPicLineLength(AHeader);
  const int32_t mode = QlPicMode(AHeader);
  if (width == 0 || height == 0)
    return false;
  // The mode is settled before GetQlPicSize is called, as that raises on an unknown mode where
  // this function must return false. A 512 x 480 picture in mode 32 needs line length 1024 and
  // 491530 bytes.
  if (mode == 16) {
    if (line != width)
      return false;
  } else if (mode == 32 || mode == 33) {
    if (line != 2 * width)
      return false;
  } else {
    return false;
  }
  return AFileSize == GetQlPicSize(width, height, mode);
}

uint8_t QlLevel3Bit(int32_t ALevel) {
  return ScaleLevel(ALevel, 7);
}

// Red and blue share x: value 48h is red 6 with blue 0, and red 7 always comes with an odd blue.
void QlMode16Levels(uint8_t AValue, int32_t &ARed, int32_t &AGreen, int32_t &ABlue) {
  const auto bit = [AValue](int32_t n) { return (AValue >> n) & 1; };
  const int32_t x = bit(0);
  AGreen = (bit(7) << 2) | (bit(4) << 1) | bit(1);
  ARed = (bit(6) << 2) | (bit(3) << 1) | x;
  ABlue = (bit(5) << 2) | (bit(2) << 1) | x;
}

TPxStdRGBColor QlMode16Color(uint8_t AValue) {
  int32_t red, green, blue;
  QlMode16Levels(AValue, red, green, blue);
  return MakeStdRGBColor(QlLevel3Bit(red), QlLevel3Bit(green), QlLevel3Bit(blue));
}

void FillQlMode16Palette(TPxPalette256 &APalette) {
  APalette.Clear();
  for (int32_t value = 0; value < 256; ++value)
    APalette.AddStdRGB(QlMode16Color(static_cast<uint8_t>(value)));
}

TPxStdRGBColor QlMode32Color(uint16_t AWord) {
  return MakeStdRGBColor(ScaleLevel(AWord >> 11, 31), ScaleLevel((AWord >> 5) & 0x3F, 63),
                         ScaleLevel(AWord & 0x1F, 31));
}

TPxStdRGBColor QlMode33Color(uint16_t AWord) {
  // The shared bit makes the three levels all even or all odd. Blue is taken in one piece because
  // its five bits lie right above w.
  const int32_t w = AWord & 1;
  const int32_t red = (((AWord >> 6) & 0x1F) << 1) + w, green = ((AWord >> 11) << 1) + w, blue = AWord & 0x3F;
  return MakeStdRGBColor(ScaleLevel(red, 63), ScaleLevel(green, 63), ScaleLevel(blue, 63));
}
