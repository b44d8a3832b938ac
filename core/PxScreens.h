// Packed native screen planes laid over memory the caller owns (usually an output stream's bytes), so
// that writing palette indexes leaves the machine's format in the buffer.  Rows are top-down with no
// padding beyond a row's last byte; the leftmost pixel sits in the most significant bits.  Platform
// layouts derive from these (other row orders, bit planes, attributes).  The caller guarantees
// BytesPerLine * Height bytes at bits for the plane's lifetime; several planes may lie over disjoint
// parts of one buffer.
#pragma once

#include "PxData.h"

// 1 bit per pixel, (Width + 7) / 8 bytes per row: pixel X is bit 7 - X % 8 of byte X / 8.
class TPxScreen1 : public TPxBitmapData {
public:
  TPxScreen1(int32_t width, int32_t height, uint8_t *bits);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  // Sets the bit for any non-zero value.
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// 2 bits per pixel, (Width + 3) / 4 bytes per row: pixel X at shift 6 - 2 * (X % 4) of byte X / 4.
class TPxScreen2 : public TPxBitmapData {
public:
  TPxScreen2(int32_t width, int32_t height, uint8_t *bits);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// 4 bits per pixel, (Width + 1) / 2 bytes per row: even X in the high nibble of byte X / 2.
class TPxScreen4 : public TPxBitmapData {
public:
  TPxScreen4(int32_t width, int32_t height, uint8_t *bits);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// 8 bits per pixel, Width bytes per row.
class TPxScreen8 : public TPxBitmapData {
public:
  TPxScreen8(int32_t width, int32_t height, uint8_t *bits);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// 16 bits per pixel, 2 * Width bytes per row: a little-endian word at byte 2X.
class TPxScreen16 : public TPxBitmapData {
public:
  TPxScreen16(int32_t width, int32_t height, uint8_t *bits);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// A one-bit pixel plane with colour attributes per cell; platform screens implement the attribute
// layout.  Cell coordinates count cells (the options' cell width x cell height), not pixels.
class TPxCellScreen : public TPxScreen1 {
public:
  using TPxScreen1::TPxScreen1;
  virtual int32_t GetAttr(int32_t cellX, int32_t cellY) const = 0;
  virtual void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) = 0;
};

// Two frames shown alternately: the inherited operations address the first, these the second.
class TPxCellGigaScreen : public TPxCellScreen {
public:
  using TPxCellScreen::TPxCellScreen;
  virtual int32_t GetPixel2(int32_t x, int32_t y) const = 0;
  virtual void SetPixel2(int32_t x, int32_t y, int32_t color) = 0;
  virtual int32_t GetAttr2(int32_t cellX, int32_t cellY) const = 0;
  virtual void SetAttr2(int32_t cellX, int32_t cellY, int32_t attr) = 0;
};
