// Device-independent bitmaps over our own memory and the helpers that read, mask and resize them: the
// geometry of a bitmap, top-down sections, copying rows out, reading single pixels of any common depth
// as 0xAARRGGBB colours, the alpha test, the monochrome mask and the nearest-neighbour resize.  The icon
// reader is built on them.  Failures to create a bitmap raise EOutOfResources.  Not thread-safe per
// bitmap; no shared state.  Qt-free (pxshellbase); zorvShellBaseExtensionImages.h converts from QImage.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Types.h"

// A bitmap as a DIB section lays it out: rows top-down, each padded to 32 bits (DibStride), 1, 4, 8, 16
// (5-5-5), 24 (blue, green, red) or 32 (blue, green, red, alpha) bits per pixel, and a colour table of
// 256 entries 0xAARRGGBB (a BITMAPINFO colour entry read little-endian).  Make one with NewDibSection.
class TzorvBitmap {
public:
  TzorvBitmap(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t stride);

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  int32_t BitsPerPixel() const { return FBitsPerPixel; }
  int32_t Stride() const { return FStride; }
  std::array<uint32_t, 256> &Palette() { return FPalette; }
  const std::array<uint32_t, 256> &Palette() const { return FPalette; }
  // All rows, Stride x Height bytes.
  std::vector<uint8_t> &Bits() { return FBits; }
  const std::vector<uint8_t> &Bits() const { return FBits; }
  // Row y (0 is the top); y must lie in 0..Height-1.
  uint8_t *ScanLine(int32_t y) { return FBits.data() + static_cast<size_t>(y) * static_cast<size_t>(FStride); }
  const uint8_t *ScanLine(int32_t y) const {
    return FBits.data() + static_cast<size_t>(y) * static_cast<size_t>(FStride);
  }

private:
  int32_t FWidth;
  int32_t FHeight;
  int32_t FBitsPerPixel;
  int32_t FStride;
  std::array<uint32_t, 256> FPalette{};
  std::vector<uint8_t> FBits;
};

// The geometry of a bitmap: width, height, bits per pixel and the bytes of all rows.
struct TzorvBitmapDim {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerPixel = 0;
  int32_t ImageSize = 0;
  friend bool operator==(const TzorvBitmapDim &, const TzorvBitmapDim &) = default;
};

// A BITMAPINFOHEADER (40 bytes in a file, little-endian) followed by a colour table of 256 entries.
struct TzorvBitmapInfoHeader {
  uint32_t Size = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  uint16_t Planes = 0;
  uint16_t BitCount = 0;
  uint32_t Compression = 0;
  uint32_t SizeImage = 0;
  int32_t XPelsPerMeter = 0;
  int32_t YPelsPerMeter = 0;
  uint32_t ClrUsed = 0;
  uint32_t ClrImportant = 0;
};
struct TzorvBitmapInfo {
  TzorvBitmapInfoHeader Header;
  std::array<uint32_t, 256> Colors{};
};

// Bytes of one row: ((Width x b + 31) and not 31) div 8, where 15 bits count as 16.
int32_t DibStride(int32_t width, int32_t bitsPerPixel);
// 2 to the power bitsPerPixel for 1 to 8, else 0.
int32_t DibColorCount(int32_t bitsPerPixel);
// The low count bits set, for count 1 to 8; else 0.
uint32_t BitMask(int32_t count);

int32_t GetBitmapBitsPerPixel(const TzorvBitmap &bitmap);
TSize GetBitmapSize(const TzorvBitmap &bitmap);
// DibStride x height.
int32_t GetBitmapImageSize(const TzorvBitmap &bitmap);
TzorvBitmapDim GetBitmapDim(const TzorvBitmap &bitmap);
// The block for reading the bitmap's rows top-down: header size 40, minus the height, planes 1, the
// depth, no compression, the image size, DibColorCount colours used and important; colour 0 black,
// colour 1 white, the others 0.
void FillBitmapInfo(const TzorvBitmap &bitmap, TzorvBitmapInfo &info);

// A new zeroed top-down section with the colour table of FillBitmapInfo, or palette's 256 entries when
// given.  Width and height must be positive and the depth 1, 4, 8, 16, 24 or 32, else EOutOfResources
// (the parameter is incorrect); rows of more than 2 GiB in all raise EOutOfResources (not enough memory).
std::unique_ptr<TzorvBitmap> NewDibSection(int32_t width, int32_t height, int32_t bitsPerPixel,
                                           const std::array<uint32_t, 256> *palette = nullptr);
// Copies rows startScan .. startScan + lines - 1 (lines -1: to the last row) into bits and, when
// paletteOut is given, the colour table into it; returns the number of rows copied.  No row to copy raises
// EOutOfResources (the parameter is incorrect); a bits buffer smaller than the rows raises
// EOutOfResources (the data area is too small).
int32_t ReadDibBits(const TzorvBitmap &bitmap, std::span<uint8_t> bits, std::array<uint32_t, 256> *paletteOut,
                    int32_t startScan, int32_t lines);
// The pixel at cursor (and bitOffset within its byte for 1, 4 and 8 bits) as 0xAARRGGBB, then moves past
// it.  Indexed pixels take the palette entry with alpha 0xFF; 16 bits are 5-5-5 shifted left by 3 (31
// reads as 248); 24 bits have alpha 0xFF; 32 bits keep their alpha.  Other depths raise
// Exception("Not supported yet").  The caller keeps cursor within the row.
uint32_t ReadDibPixel(const uint8_t *&cursor, int32_t &bitOffset, int32_t bitsPerPixel,
                      const std::array<uint32_t, 256> &palette);

// True for a 32-bit bitmap with some non-zero alpha byte; false for every other depth.
bool BitmapHasAlpha(const TzorvBitmap &bitmap);
// A 1-bit bitmap of the same size, black and white table, a pixel 1 where 0.2126 R + 0.7152 G + 0.0722 B
// (bytes as doubles) is above 127.
std::unique_ptr<TzorvBitmap> CreateMonochromeMask(const TzorvBitmap &bitmap);
// A new bitmap of newSize with the same depth and colour table, nearest neighbour: target column x reads
// source column Trunc(x x Ws / W), likewise rows; the same size copies the rows unchanged.
std::unique_ptr<TzorvBitmap> ResizeBitmap(const TzorvBitmap &bitmap, TSize newSize);
