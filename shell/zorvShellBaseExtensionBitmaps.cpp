/*
 * Creates bitmaps in plain memory and reads, masks and resizes them pixel by pixel. NewDibSection
 * is the gate: it checks size and depth, and CreateMonochromeMask and ResizeBitmap get their
 * result bitmaps from it. The pixel loops fetch each row through ScanLine, because rows end in
 * padding that a running cursor would misread as pixels. Depths below 8 bits pack several pixels
 * into a byte, leftmost in the highest bits, and need a bit position besides the byte address.
 */
#include "zorvShellBaseExtensionBitmaps.h"

#include <cstring>
#include <new>

#include "SysUtils.h"
#include "zorvShellBaseExtensionErrors.h"

namespace {

// Works in 64 bits so that width times depth cannot wrap for a 32-bit width. Five pixels of 24
// bits are 120 bits; 120 + 31 = 151, cut to a multiple of 32 gives 128, so the row takes 16 bytes.
int64_t Stride64(int64_t width, int32_t bitsPerPixel) {
  int64_t bits = bitsPerPixel == 15 ? 16 : bitsPerPixel;
  return ((width * bits + 31) & ~int64_t(31)) / 8;
}

bool IsSectionDepth(int32_t bitsPerPixel) {
  switch (bitsPerPixel) {
  case 1:
  case 4:
  case 8:
  case 16:
  case 24:
  case 32: return true;
  default: return false;
  }
}

// The index of bits at bit position bit of a packed row, most significant bits first.
uint32_t PackedIndex(const uint8_t *row, int64_t bit, int32_t bitsPerPixel) {
  // With 4 bits per pixel, pixel 1 starts at bit 4: byte 0, shift 8 - 4 - 4 = 0, the low half of
  // the byte.
  uint8_t byte = row[bit / 8];
  return (byte >> (8 - bitsPerPixel - static_cast<int32_t>(bit % 8))) & BitMask(bitsPerPixel);
}

void SetPackedIndex(uint8_t *row, int64_t bit, int32_t bitsPerPixel, uint32_t index) {
  int32_t shift = 8 - bitsPerPixel - static_cast<int32_t>(bit % 8);
  // The mask covers this pixel's bits alone, so neighbours in the same byte survive and pixels may
  // be written in any order.
  uint8_t mask = static_cast<uint8_t>(BitMask(bitsPerPixel) << shift);
  uint8_t &byte = row[bit / 8];
  byte = static_cast<uint8_t>((byte & ~mask) | ((index << shift) & mask));
}

} // namespace

// Checks none of its arguments; the vector starts zeroed, which CreateMonochromeMask relies on
// through NewDibSection.
TzorvBitmap::TzorvBitmap(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t stride)
    : FWidth(width), FHeight(height), FBitsPerPixel(bitsPerPixel), FStride(stride),
      FBits(static_cast<size_t>(stride) * static_cast<size_t>(height)) {}

int32_t DibStride(int32_t width, int32_t bitsPerPixel) {
  return static_cast<int32_t>(Stride64(width, bitsPerPixel));
}

int32_t DibColorCount(int32_t bitsPerPixel) {
  return bitsPerPixel >= 1 && bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0;
}

uint32_t BitMask(int32_t count) {
  return count >= 1 && count <= 8 ? (1u << count) - 1 : 0;
}

int32_t GetBitmapBitsPerPixel(const TzorvBitmap &bitmap) {
  return bitmap.BitsPerPixel();
}

TSize GetBitmapSize(const TzorvBitmap &bitmap) {
  return TSize{bitmap.Width(), bitmap.Height()};
}

int32_t GetBitmapImageSize(const TzorvBitmap &bitmap) {
  return DibStride(bitmap.Width(), bitmap.BitsPerPixel()) * bitmap.Height();
}

TzorvBitmapDim GetBitmapDim(const TzorvBitmap &bitmap) {
  return TzorvBitmapDim{bitmap.Width(), bitmap.Height(), bitmap.BitsPerPixel(), GetBitmapImageSize(bitmap)};
}

static void FillInfo(int32_t width, int32_t height, int32_t bitsPerPixel, TzorvBitmapInfo &info) {
  info = TzorvBitmapInfo{};
  info.Header.Size = 40;
  info.Header.Width = width;
  // A negative height is the DIB convention for rows stored top-down; a positive one would make a
  // reader turn the picture upside down.
  info.Header.Height = -height;
  info.Header.Planes = 1;
  info.Header.BitCount = static_cast<uint16_t>(bitsPerPixel);
  info.Header.SizeImage = static_cast<uint32_t>(Stride64(width, bitsPerPixel) * height);
  info.Header.ClrUsed = info.Header.ClrImportant = static_cast<uint32_t>(DibColorCount(bitsPerPixel));
  info.Colors[0] = 0;
  info.Colors[1] = 0x00FFFFFF;
}

void FillBitmapInfo(const TzorvBitmap &bitmap, TzorvBitmapInfo &info) {
  FillInfo(bitmap.Width(), bitmap.Height(), bitmap.BitsPerPixel(), info);
}

std::unique_ptr<TzorvBitmap> NewDibSection(int32_t width, int32_t height, int32_t bitsPerPixel,
                                           const std::array<uint32_t, 256> *palette) {
  if (width <= 0 || height <= 0 || !IsSectionDepth(bitsPerPixel))
    RaiseLastErrorAsOutOfResources(ERROR_INVALID_PARAMETER);
  int64_t stride = Stride64(width, bitsPerPixel);
  if (stride * height > INT32_MAX)
    RaiseLastErrorAsOutOfResources(ERROR_NOT_ENOUGH_MEMORY);
  std::unique_ptr<TzorvBitmap> bitmap;
  try {
    bitmap = std::make_unique<TzorvBitmap>(width, height, bitsPerPixel, static_cast<int32_t>(stride));
  } catch (const std::bad_alloc &) {
    RaiseLastErrorAsOutOfResources(ERROR_NOT_ENOUGH_MEMORY);
  }
  TzorvBitmapInfo info;
  FillInfo(width, height, bitsPerPixel, info);
  // FillInfo is run here for its default colour table: black, white, then zeros.
  bitmap->Palette() = palette ? *palette : info.Colors;
  return bitmap;
}

int32_t ReadDibBits(const TzorvBitmap &bitmap, std::span<uint8_t> bits, std::array<uint32_t, 256> *paletteOut,
                    int32_t startScan, int32_t lines) {
  // Asking for the full height is enough, since the minimum below trims it: with height 10 and
  // startScan 7, lines becomes 10 and rows 3.
  if (lines == -1)
    lines = bitmap.Height();
  int32_t rows = startScan < 0 || startScan >= bitmap.Height() || lines <= 0
                     ? 0
                     : static_cast<int32_t>(std::min<int64_t>(lines, int64_t(bitmap.Height()) - startScan));
  if (rows == 0)
    RaiseLastErrorAsOutOfResources(ERROR_INVALID_PARAMETER);
  // Counts whole strides, so the caller's buffer must have room for the padding of each row too.
  // Source and target then share one layout and a single memcpy does.
  size_t bytes = static_cast<size_t>(rows) * static_cast<size_t>(bitmap.Stride());
  if (bits.size() < bytes)
    RaiseLastErrorAsOutOfResources(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(bits.data(), bitmap.ScanLine(startScan), bytes);
  if (paletteOut)
    *paletteOut = bitmap.Palette();
  return rows;
}

uint32_t ReadDibPixel(const uint8_t *&cursor, int32_t &bitOffset, int32_t bitsPerPixel,
                      const std::array<uint32_t, 256> &palette) {
  switch (bitsPerPixel) {
  case 1:
  case 4:
  case 8: {
    // Depths 1, 4 and 8 divide a byte evenly, so a pixel never straddles two. With 4 bits, the
    // byte 0xA5 gives index 10 at offset 0, then 5 at offset 4, after which the cursor moves on.
    uint32_t index = (*cursor >> (8 - bitsPerPixel - bitOffset)) & BitMask(bitsPerPixel);
    bitOffset += bitsPerPixel;
    if (bitOffset >= 8) {
      bitOffset = 0;
      ++cursor;
    }
    // The table's own alpha is replaced, because colour tables commonly leave that byte 0 and the
    // pixel would read as transparent.
    return (palette[index] & 0x00FFFFFF) | 0xFF000000;
  }
  case 16: {
    // The word is little-endian with red in bits 10 to 14 and the top bit ignored: 0x7FFF reads as
    // 0xFFF8F8F8.
    uint32_t w = cursor[0] | (uint32_t(cursor[1]) << 8);
    cursor += 2;
    return 0xFF000000 | ((((w >> 10) & 31) << 3) << 16) | ((((w >> 5) & 31) << 3) << 8) | ((w & 31) << 3);
  }
  case 24: {
    uint32_t c = 0xFF000000 | (uint32_t(cursor[2]) << 16) | (uint32_t(cursor[1]) << 8) | cursor[0];
    cursor += 3;
    return c;
  }
  case 32: {
    uint32_t c = (uint32_t(cursor[3]) << 24) | (uint32_t(cursor[2]) << 16) | (uint32_t(cursor[1]) << 8) | cursor[0];
    cursor += 4;
    return c;
  }
  default: throw Exception("Not supported yet");
  }
}

bool BitmapHasAlpha(const TzorvBitmap &bitmap) {
  if (bitmap.BitsPerPixel() < 32)
    return false;
  // Stops at the first non-zero alpha byte. A 32-bit bitmap whose alpha is zero throughout, such
  // as a fresh section, counts as having none.
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    const uint8_t *row = bitmap.ScanLine(y);
    for (int32_t x = 0; x < bitmap.Width(); ++x)
      if (row[4 * x + 3] != 0)
        return true;
  }
  return false;
}

std::unique_ptr<TzorvBitmap> CreateMonochromeMask(const TzorvBitmap &bitmap) {
  auto mask = NewDibSection(bitmap.Width(), bitmap.Height(), 1);
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    const uint8_t *cursor = bitmap.ScanLine(y);
    // Each row begins on a new byte, so the offset restarts with the cursor; a leftover offset
    // from a row ending mid-byte would shift the next one.
    int32_t bitOffset = 0;
    uint8_t *target = mask->ScanLine(y);
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
      uint32_t c = ReadDibPixel(cursor, bitOffset, bitmap.BitsPerPixel(), bitmap.Palette());
      // Alpha plays no part: a fully transparent white pixel still counts as bright.
      double luminance = 0.2126 * ((c >> 16) & 0xFF) + 0.7152 * ((c >> 8) & 0xFF) + 0.0722 * (c & 0xFF);
      // The mask starts at 0, so only bright pixels are written. Pixel 10 sets 0x80 >> 2 = 0x20 in
      // byte 1.
      if (luminance > 127.0)
        target[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return mask;
}

std::unique_ptr<TzorvBitmap> ResizeBitmap(const TzorvBitmap &bitmap, TSize newSize) {
  int32_t b = bitmap.BitsPerPixel();
  // Must come before the divisions below, since it raises on a zero or negative new size. Passing
  // the colour table keeps copied indices pointing at the same colours.
  auto result = NewDibSection(newSize.cx, newSize.cy, b, &bitmap.Palette());
  bool same = newSize.cx == bitmap.Width() && newSize.cy == bitmap.Height();
  // Source pixels per target pixel. Widening 4 to 8 gives 0.5, so the last column 7 reads 3.5, cut
  // to 3, and stays inside the source.
  double fx = static_cast<double>(bitmap.Width()) / newSize.cx;
  double fy = static_cast<double>(bitmap.Height()) / newSize.cy;
  // This is 0 for depths 1 and 4, which take the packed branch and never use it.
  int32_t bytesPerPixel = b / 8;
  for (int32_t y = 0; y < newSize.cy; ++y) {
    int32_t sy = same ? y : static_cast<int32_t>(y * fy);
    const uint8_t *source = bitmap.ScanLine(sy);
    uint8_t *target = result->ScanLine(y);
    for (int32_t x = 0; x < newSize.cx; ++x) {
      int64_t sx = same ? x : static_cast<int64_t>(x * fx);
      if (b < 8)
        SetPackedIndex(target, int64_t(b) * x, b, PackedIndex(source, int64_t(b) * sx, b));
      else
        std::memcpy(target + int64_t(bytesPerPixel) * x, source + bytesPerPixel * sx,
                    static_cast<size_t>(bytesPerPixel));
    }
  }
  return result;
}
