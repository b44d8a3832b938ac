/*
 * Builds, changes and checks the 12-byte header and fills the fixed palettes. Colours pass between
 * level bytes and 2-bit codes: each of the three palette bytes holds one channel of all four
 * colours, two bits per colour. A header is initialised first and its colours are ORed in
 * afterwards.
 */
#include "PxPlatformElektronikaKR04.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <cstring>
#include <memory>

namespace {

constexpr uint8_t Kr04Magic[4] = {'K', 'R', '0', '4'};

} // namespace

void InitKr04Header(uint8_t *AHeader, uint8_t AFlags, int32_t ABorder, uint16_t AWidth, uint16_t AHeight) {
  std::memset(AHeader, 0, Kr04HeaderSize);
  std::memcpy(AHeader, Kr04Magic, sizeof Kr04Magic);
  AHeader[4] = AFlags;
  // Has to follow the flags byte, whose bits 3..4 it replaces; flags 5 and border 2 give 5 + 16 =
  // 21.
  SetKr04Border(AHeader, ABorder);
  PutLE16(AHeader + Kr04WidthAt, AWidth);
  PutLE16(AHeader + Kr04HeightAt, AHeight);
}

void SetKr04Border(uint8_t *AHeader, int32_t ABorder) {
  AHeader[4] = static_cast<uint8_t>((AHeader[4] & ~0x18) | ((ABorder & 3) << 3));
}

bool CheckKr04Header(const uint8_t *AHeader, int64_t ASize) {
  // The size test stands before memcmp so that a short buffer is not read.
  if (!AHeader || ASize < Kr04HeaderSize || std::memcmp(AHeader, Kr04Magic, sizeof Kr04Magic) != 0)
    return false;
  const uint16_t width = LE16(AHeader + Kr04WidthAt), height = LE16(AHeader + Kr04HeightAt);
  return width != 0 && height != 0 && ASize == Kr04FileSize(AHeader[4], width, height);
}

uint8_t Kr04LevelCode(uint8_t AByte) {
  for (uint8_t code = 0; code < 4; ++code)
    if (StdLevels2Bit[code] == AByte)
      return code;
  RaiseLastOSError(ERROR_INVALID_PARAMETER);
}

void Kr04HeaderColor(const uint8_t *AHeader, int32_t AIndex, uint8_t &AR, uint8_t &AG, uint8_t &AB) {
  // Colour 2 shifts by 4, so a red byte of 0x30 gives code 3 and level 255.
  const int shift = 2 * AIndex;
  AR = StdLevels2Bit[(AHeader[Kr04RedAt] >> shift) & 3];
  AG = StdLevels2Bit[(AHeader[Kr04GreenAt] >> shift) & 3];
  AB = StdLevels2Bit[(AHeader[Kr04BlueAt] >> shift) & 3];
}

void SetKr04HeaderColor(uint8_t *AHeader, int32_t AIndex, uint8_t AR, uint8_t AG, uint8_t AB) {
  const int shift = 2 * AIndex;
  // All three codes are found before the header is touched, so an off-grid channel leaves it
  // unchanged. The colour's two bits must still be 0, as ORing code 1 over code 2 would give 3.
  const uint8_t r = Kr04LevelCode(AR), g = Kr04LevelCode(AG), b = Kr04LevelCode(AB);
  AHeader[Kr04BlueAt] = static_cast<uint8_t>(AHeader[Kr04BlueAt] | (b << shift));
  AHeader[Kr04GreenAt] = static_cast<uint8_t>(AHeader[Kr04GreenAt] | (g << shift));
  AHeader[Kr04RedAt] = static_cast<uint8_t>(AHeader[Kr04RedAt] | (r << shift));
}

void FillKr04BrgbPalette(TPxPalette256 &APalette) {
  APalette.Clear();
  // The order fixes the pixel values, 0 for black up to 3 for red.
  for (const TPxLinRGBColor &c : {LinBlack, TPxLinRGBColor{0, 0, 1}, TPxLinRGBColor{0, 1, 0}, TPxLinRGBColor{1, 0, 0}})
    APalette.AddUniqueLinRGB(c);
}

void FillKr04BrgbMixPalette(int32_t AMaxFlickering, TPxPalette256 &APalette) {
  auto colors = std::make_unique<TPxPalette256>();
  FillKr04BrgbPalette(*colors);
  APalette.BuildMixPalette(colors.get(), AMaxFlickering, colors->GetCount());
}

void FillKr04GrayPalette(TPxPalette256 &APalette) {
  APalette.FillGray4();
}

void FillKr04BrightPalette(TPxPalette256 &APalette) {
  auto cube = std::make_unique<TPxPalette256>();
  cube->FillCube64RGB();
  APalette.FillPrimaries16GBRSnapped(cube.get());
}
