/*
 * Lays palette indexes out as packed 1, 2, 4, 8 and 16 bit pixels in the buffer handed to the
 * constructors. Each constructor replaces the row length, and the accessors then find the row
 * through GetScanline and the column through MirrorX, in reads and writes alike, so both reach the
 * same pixel.
 */
#include "PxScreens.h"

#include "PxPixelPacking.h"
#include "zorvSwap.h"

TPxScreen1::TPxScreen1(int32_t width, int32_t height, uint8_t *bits) : TPxBitmapData(width, height, bits) {
  // Rounded up, so a partly filled last byte still belongs to the row: width 9 gives 16 / 8 = 2
  // bytes.
  FBytesPerLine = (width + 7) / 8;
}

int32_t TPxScreen1::GetPixel(int32_t x, int32_t y) const {
  return GetPacked1(GetScanline(y), MirrorX(x));
}

void TPxScreen1::SetPixel(int32_t x, int32_t y, int32_t color) {
  SetPacked1(GetScanline(y), MirrorX(x), color);
}

TPxScreen2::TPxScreen2(int32_t width, int32_t height, uint8_t *bits) : TPxBitmapData(width, height, bits) {
  FBytesPerLine = (width + 3) / 4;
}

int32_t TPxScreen2::GetPixel(int32_t x, int32_t y) const {
  return GetPacked2(GetScanline(y), MirrorX(x));
}

void TPxScreen2::SetPixel(int32_t x, int32_t y, int32_t color) {
  SetPacked2(GetScanline(y), MirrorX(x), color);
}

TPxScreen4::TPxScreen4(int32_t width, int32_t height, uint8_t *bits) : TPxBitmapData(width, height, bits) {
  FBytesPerLine = (width + 1) / 2;
}

int32_t TPxScreen4::GetPixel(int32_t x, int32_t y) const {
  return GetPacked4(GetScanline(y), MirrorX(x));
}

void TPxScreen4::SetPixel(int32_t x, int32_t y, int32_t color) {
  SetPacked4(GetScanline(y), MirrorX(x), color);
}

TPxScreen8::TPxScreen8(int32_t width, int32_t height, uint8_t *bits) : TPxBitmapData(width, height, bits) {
  FBytesPerLine = width;
}

int32_t TPxScreen8::GetPixel(int32_t x, int32_t y) const {
  return GetScanline(y)[MirrorX(x)];
}

void TPxScreen8::SetPixel(int32_t x, int32_t y, int32_t color) {
  // Only the low 8 bits are kept: 257 is stored as 1.
  GetScanline(y)[MirrorX(x)] = static_cast<uint8_t>(color);
}

TPxScreen16::TPxScreen16(int32_t width, int32_t height, uint8_t *bits) : TPxBitmapData(width, height, bits) {
  FBytesPerLine = 2 * width;
}

int32_t TPxScreen16::GetPixel(int32_t x, int32_t y) const {
  // Mirroring applies to the pixel index before doubling, which keeps a word's two bytes together.
  return LE16(GetScanline(y) + 2 * MirrorX(x));
}

void TPxScreen16::SetPixel(int32_t x, int32_t y, int32_t color) {
  PutLE16(GetScanline(y) + 2 * MirrorX(x), static_cast<uint32_t>(color));
}
