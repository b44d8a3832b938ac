#include "PxScreens.h"

TPxScreen1::TPxScreen1(int32_t width, int32_t height, uint8_t *bits) : TPxBitmapData(width, height, bits) {
  FBytesPerLine = (width + 7) / 8;
}

int32_t TPxScreen1::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  return (GetScanline(y)[x / 8] >> (7 - x % 8)) & 1;
}

void TPxScreen1::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  uint8_t &b = GetScanline(y)[x / 8];
  const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
  b = static_cast<uint8_t>(color != 0 ? (b | bit) : (b & ~bit));
}

TPxScreen2::TPxScreen2(int32_t width, int32_t height, uint8_t *bits) : TPxBitmapData(width, height, bits) {
  FBytesPerLine = (width + 3) / 4;
}

int32_t TPxScreen2::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  return (GetScanline(y)[x / 4] >> (6 - 2 * (x % 4))) & 3;
}

void TPxScreen2::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  uint8_t &b = GetScanline(y)[x / 4];
  const int shift = 6 - 2 * (x % 4);
  b = static_cast<uint8_t>((b & ~(3 << shift)) | ((color & 3) << shift));
}

TPxScreen4::TPxScreen4(int32_t width, int32_t height, uint8_t *bits) : TPxBitmapData(width, height, bits) {
  FBytesPerLine = (width + 1) / 2;
}

int32_t TPxScreen4::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  const uint8_t b = GetScanline(y)[x / 2];
  return x % 2 == 0 ? b >> 4 : b & 0x0F;
}

void TPxScreen4::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  uint8_t &b = GetScanline(y)[x / 2];
  b = x % 2 == 0 ? static_cast<uint8_t>((b & 0x0F) | ((color & 0x0F) << 4))
                 : static_cast<uint8_t>((b & 0xF0) | (color & 0x0F));
}

TPxScreen8::TPxScreen8(int32_t width, int32_t height, uint8_t *bits) : TPxBitmapData(width, height, bits) {
  FBytesPerLine = width;
}

int32_t TPxScreen8::GetPixel(int32_t x, int32_t y) const {
  return GetScanline(y)[MirrorX(x)];
}

void TPxScreen8::SetPixel(int32_t x, int32_t y, int32_t color) {
  GetScanline(y)[MirrorX(x)] = static_cast<uint8_t>(color);
}

TPxScreen16::TPxScreen16(int32_t width, int32_t height, uint8_t *bits) : TPxBitmapData(width, height, bits) {
  FBytesPerLine = 2 * width;
}

int32_t TPxScreen16::GetPixel(int32_t x, int32_t y) const {
  const uint8_t *p = GetScanline(y) + 2 * MirrorX(x);
  return p[0] | (p[1] << 8);
}

void TPxScreen16::SetPixel(int32_t x, int32_t y, int32_t color) {
  uint8_t *p = GetScanline(y) + 2 * MirrorX(x);
  p[0] = static_cast<uint8_t>(color);
  p[1] = static_cast<uint8_t>(color >> 8);
}
