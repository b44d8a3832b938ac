// BMP reading and writing: our own codec, so that depth and colour table survive as the file has them.
#include "Classes.h"
#include "PxColor.h"
#include "PxPicture.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "zorvSwap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace {

enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6 };

constexpr int64_t FileHeaderSize = 14;
constexpr int64_t InfoHeaderSize = 40;
// This oldest header has 16-bit sides and is followed by colour entries of 3 bytes instead of 4.
constexpr int64_t CoreHeaderSize = 12;
constexpr int64_t Os2HeaderSize = 64;
constexpr int64_t LargestHeaderSize = 124; // BITMAPV5HEADER

[[noreturn]] void BmpError(const std::string &what) {
  throw Exception("Invalid BMP picture: " + what);
}

// One channel of a bit-field layout, scaled to 0..255.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0;
  uint64_t Max = 0;

  // Mask 0x03E0 gives Shift 5 and Max 31. A zero mask is left out because its shift would be 32,
  // which is undefined for a 32-bit value.
  explicit TChannel(uint32_t mask) : Mask(mask) {
    if (mask != 0) {
      Shift = std::countr_zero(mask);
      Max = mask >> Shift;
    }
  }
  uint8_t Get(uint32_t pixel) const {
    if (Max == 0)
      return 0;
    // Scales with rounding: 16 of 31 becomes (16 * 255 + 15) / 31 = 132, and Max itself becomes
    // 255. It is 64-bit because v * 255 overflows 32 bits for a wide mask.
    const uint64_t v = (pixel & Mask) >> Shift;
    return static_cast<uint8_t>((v * 255 + Max / 2) / Max);
  }
};

// The sides are 64-bit so that the unsigned 16-bit and signed 32-bit fields both fit, and so that
// negating the lowest 32-bit height cannot overflow.
struct TBmpHeader {
  int64_t HeaderSize = 0;
  int64_t Width = 0;
  int64_t Height = 0; // negative: top-down rows
  uint32_t BitsPerPixel = 0;
  uint32_t Compression = BI_RGB;
  uint32_t ColorsUsed = 0;
  uint32_t Masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
  bool HasMasks = false;
};

// Rows are stored bottom-up; writes beyond the right edge are dropped; the end of the data ends the picture
// as an end-of-bitmap code would, leaving the rest at index 0.  False when the data ends before the picture
// is whole: its bytes before the last pixel, or an end-of-bitmap code before the last row (on the last row
// it ends the row as an end-of-line code may end any row).
bool DecodeRle(const std::vector<uint8_t> &data, bool fourBits, int64_t width, int64_t height, TPxPictureRows &rows) {
  size_t pos = 0;
  int64_t x = 0, y = 0;
  // y counts from the bottom row, hence the flip. x advances past the right edge too, which keeps
  // the position in step with the data although nothing is written there.
  auto put = [&](uint8_t index) {
    if (x < width && y < height)
      rows.SetPixelIndex(static_cast<int32_t>(x), static_cast<int32_t>(height - 1 - y), index);
    ++x;
  };
  // Each code takes two bytes; a single byte left over ends the decoding.
  while (pos + 2 <= data.size() && y < height) {
    const uint8_t count = data[pos], value = data[pos + 1];
    pos += 2;
    if (count > 0) {
      // A 4-bit run alternates the two halves of its byte, high half first: count 5 with value
      // 0x3A writes 3, A, 3, A, 3.
      for (int i = 0; i < count; ++i)
        put(fourBits ? static_cast<uint8_t>((i & 1) ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) { // end of line
      x = 0;
      ++y;
    } else if (value == 1) { // end of bitmap
      return y >= height - 1;
    } else if (value == 2) { // delta
      // A delta cut off by the end of the data is ignored; the return value then depends on the
      // position reached so far.
      if (pos + 2 > data.size())
        break;
      x += data[pos];
      y += data[pos + 1];
      pos += 2;
    } else { // absolute run of value pixels, padded to a 16-bit boundary
      const size_t bytes = fourBits ? (value + 1u) / 2 : value;
      // A run whose bytes are not all there is dropped whole, so nothing is read beyond the data.
      if (pos + bytes > data.size())
        break;
      for (int i = 0; i < value; ++i) {
        const uint8_t b = data[pos + (fourBits ? i / 2 : i)];
        put(fourBits ? static_cast<uint8_t>((i & 1) ? b & 15 : b >> 4) : b);
      }
      // Five 4-bit pixels take 3 bytes and advance by 4. If the padding byte is missing at the
      // very end, pos passes the size and the loop condition stops.
      pos += (bytes + 1) & ~size_t{1};
    }
  }
  // Also counts as whole when the last row is filled but no end code follows.
  return y >= height || (y == height - 1 && x >= width);
}

} // namespace

// Offsets in the file count from the stream's position at entry, so the picture need not start at
// 0. Everything is decoded into a local picture that replaces the caller's only at the end, so an
// exception leaves the caller's as it was.
void LoadBmpPicture(TStream &stream, TPxPicture &picture, int64_t AWorkingPixels) {
  const int64_t start = stream.GetPosition();
  const int64_t total = stream.GetSize() - start;
  if (total < FileHeaderSize + 4)
    BmpError("the file is " + std::to_string(std::max<int64_t>(total, 0)) + " bytes long");
  // The four extra bytes are the size field of the following header, which decides how the rest is
  // read.
  uint8_t fileHeader[FileHeaderSize + 4];
  stream.ReadBuffer(fileHeader, sizeof fileHeader);
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
    BmpError("no BM signature");
  const int64_t offBits = LE32(fileHeader + 10);

  TBmpHeader h;
  h.HeaderSize = LE32(fileHeader + 14);
  if (h.HeaderSize != CoreHeaderSize && (h.HeaderSize < 16 || h.HeaderSize > LargestHeaderSize))
    BmpError("unsupported header size " + std::to_string(h.HeaderSize));
  if (FileHeaderSize + h.HeaderSize > total)
    BmpError("the header of " + std::to_string(h.HeaderSize) + " bytes runs past the end of the file");
  // Indexed by the header's own offsets, with the size field already consumed. The zeros stand for
  // fields a shorter header lacks: a 16-byte one thus reads as uncompressed with a full colour
  // table.
  uint8_t info[LargestHeaderSize] = {};
  stream.ReadBuffer(info + 4, h.HeaderSize - 4);
  int64_t tablePos = FileHeaderSize + h.HeaderSize;
  int64_t entrySize = 4;
  if (h.HeaderSize == CoreHeaderSize) {
    h.Width = LE16(info + 4);
    h.Height = LE16(info + 6);
    h.BitsPerPixel = LE16(info + 10);
    entrySize = 3;
  } else {
    // The height is signed: a negative one marks rows stored from the top.
    h.Width = static_cast<int32_t>(LE32(info + 4));
    h.Height = static_cast<int32_t>(LE32(info + 8));
    h.BitsPerPixel = LE16(info + 14);
    h.Compression = LE32(info + 16);
    h.ColorsUsed = LE32(info + 32);
    // This header gives compression values above 2 other meanings, so they must not reach the
    // bit-field branch below.
    if (h.HeaderSize == Os2HeaderSize && h.Compression != BI_RGB && h.Compression != BI_RLE8 &&
        h.Compression != BI_RLE4)
      BmpError("unsupported OS/2 compression " + std::to_string(h.Compression));
    if (h.Compression == BI_BITFIELDS || h.Compression == BI_ALPHABITFIELDS) {
      h.HasMasks = true;
      const int maskCount = h.Compression == BI_ALPHABITFIELDS ? 4 : 3;
      if (h.HeaderSize == InfoHeaderSize) { // the masks follow the header
        uint8_t masks[16];
        if (tablePos + 4 * maskCount > total)
          BmpError("the colour masks run past the end of the file");
        stream.ReadBuffer(masks, 4 * maskCount);
        for (int i = 0; i < maskCount; ++i)
          h.Masks[i] = LE32(masks + 4 * i);
        // The colour table, if any, starts after the masks.
        tablePos += 4 * maskCount;
      } else {
        for (int i = 0; i < 4; ++i)
          h.Masks[i] = LE32(info + 40 + 4 * i); // zero beyond a short header
        // A header shorter than 56 bytes has no complete alpha mask, so any part of one is
        // discarded.
        if (h.Compression == BI_BITFIELDS)
          h.Masks[3] = h.HeaderSize >= 56 ? h.Masks[3] : 0;
      }
    }
  }

  const uint32_t bpp = h.BitsPerPixel;
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    BmpError("unsupported depth of " + std::to_string(bpp) + " bits per pixel");
  // Ties each compression to the depths its decoding below can handle; uncompressed rows may have
  // any accepted depth.
  switch (h.Compression) {
  case BI_RGB: break;
  case BI_RLE8:
    if (bpp != 8)
      BmpError("RLE8 compression with " + std::to_string(bpp) + " bits per pixel");
    break;
  case BI_RLE4:
    if (bpp != 4)
      BmpError("RLE4 compression with " + std::to_string(bpp) + " bits per pixel");
    break;
  case BI_BITFIELDS:
  case BI_ALPHABITFIELDS:
    if (bpp != 16 && bpp != 32)
      BmpError("bit fields with " + std::to_string(bpp) + " bits per pixel");
    break;
  default: BmpError("unsupported compression " + std::to_string(h.Compression));
  }
  const bool rle = h.Compression == BI_RLE8 || h.Compression == BI_RLE4;
  const bool topDown = h.Height < 0;
  if (topDown && rle)
    BmpError("compressed rows cannot run top-down");
  const int64_t width = h.Width, height = topDown ? -h.Height : h.Height;
  if (width <= 0 || height <= 0)
    BmpError("a size of " + std::to_string(h.Width) + " x " + std::to_string(h.Height) + " pixels");
  // Comes before the size calculations and allocations below, so that they work with limited
  // sides.
  CheckPictureSize(width, height);

  // The colour table: ColorsUsed entries (0: all 2^depth), never more than the depth can index and never
  // reaching into the pixel data.
  int64_t colorCount = 0;
  if (bpp <= 8) {
    colorCount = int64_t{1} << bpp;
    if (h.ColorsUsed != 0 && h.ColorsUsed < colorCount)
      colorCount = h.ColorsUsed;
    // With the table at 54 and pixels at 94, only (94 - 54) / 4 = 10 entries are taken, even if
    // the depth allows 16. An offset of 0 or one before the table sets no limit here.
    if (offBits > tablePos)
      colorCount = std::min(colorCount, (offBits - tablePos) / entrySize);
    if (tablePos + colorCount * entrySize > total)
      BmpError("the colour table of " + std::to_string(colorCount) + " entries runs past the end of the file");
  }
  const int64_t afterTable = tablePos + colorCount * entrySize;
  // An offset of 0 is taken to mean that the pixels follow the table directly.
  const int64_t dataPos = offBits != 0 ? offBits : afterTable;
  if (dataPos < FileHeaderSize + h.HeaderSize || dataPos > total)
    BmpError("pixel data offset " + std::to_string(offBits) + " outside the file of " + std::to_string(total) +
             " bytes");

  // The row's meaningful bytes and its stored length, padded to 4 bytes: 10 pixels of 24 bits have
  // 30 bytes and occupy 32.
  const int64_t rowBytes = (width * bpp + 7) / 8;
  const int64_t srcStride = (width * bpp + 31) / 32 * 4;
  if (!rle) {
    // The last row may lack its padding. Checking the need before the picture is allocated keeps a
    // short file from claiming memory for a large one. Compressed data has no fixed length and is
    // exempt.
    const int64_t needed = srcStride * (height - 1) + rowBytes;
    if (needed > total - dataPos)
      BmpError(std::to_string(width) + " x " + std::to_string(height) + " pixels of " + std::to_string(bpp) +
               " bits need " + std::to_string(needed) + " bytes of pixel data, the file has " +
               std::to_string(total - dataPos));
  }

  std::vector<uint32_t> colors(static_cast<size_t>(colorCount));
  if (colorCount > 0) {
    std::vector<uint8_t> table(static_cast<size_t>(colorCount * entrySize));
    stream.SetPosition(start + tablePos);
    stream.ReadBuffer(table.data(), static_cast<int64_t>(table.size()));
    for (int64_t i = 0; i < colorCount; ++i) {
      const uint8_t *e = table.data() + i * entrySize;
      // Entries are stored blue, green, red; a fourth byte, where there is one, is ignored, so
      // both entry sizes are read alike.
      colors[i] = static_cast<uint32_t>(e[2]) << 16 | e[1] << 8 | e[0];
    }
  }

  // Indexed depths stay as they are, 16 bits widen to 24, and 32 stays 32 whatever its masks.
  const uint8_t outBpp = bpp <= 8 ? static_cast<uint8_t>(bpp) : bpp == 16 || bpp == 24 ? 24 : 32;
  TPxPicture result;
  TPxPictureRows rows(result, AWorkingPixels);
  rows.Start(static_cast<int32_t>(width), static_cast<int32_t>(height), outBpp);
  result.Colors() = std::move(colors);
  stream.SetPosition(start + dataPos);

  if (rle) {
    // The compressed data is taken to run to the end of the stream, as no length field is
    // consulted.
    std::vector<uint8_t> data(static_cast<size_t>(total - dataPos));
    stream.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
    // Pixels the codes skip keep the index 0 that Start gave them. Finish isn't needed on this
    // path: indexed pixels go straight into the picture, without sums.
    if (!DecodeRle(data, h.Compression == BI_RLE4, width, height, rows))
      result.SetDataEnd(TPxPictureEnd::peBmpFirstColor);
    picture = std::move(result);
    return;
  }

  // Without masks, 16-bit pixels hold 5 bits per colour, with the top bit unused.
  if (!h.HasMasks && bpp == 16) {
    h.Masks[0] = 0x7C00;
    h.Masks[1] = 0x03E0;
    h.Masks[2] = 0x001F;
  }
  // These masks match the byte order TPxPicture uses, so the rows can be copied. An alpha mask
  // must be absent or lie within the top byte.
  const bool plain32 = bpp == 32 && (!h.HasMasks || (h.Masks[0] == 0xFF0000 && h.Masks[1] == 0xFF00 &&
                                                     h.Masks[2] == 0xFF && (h.Masks[3] & 0xFFFFFF) == 0));
  const TChannel red(h.Masks[0]), green(h.Masks[1]), blue(h.Masks[2]), alpha(h.Masks[3]);
  std::vector<uint8_t> row(static_cast<size_t>(srcStride));
  for (int64_t i = 0; i < height; ++i) {
    // Mirrors the size check above: the last row is read without its padding, which the file may
    // not have.
    const int64_t count = i == height - 1 ? rowBytes : srcStride;
    stream.ReadBuffer(row.data(), count);
    // Either direction keeps the rows of a block together, as RowDone requires.
    const int32_t y = static_cast<int32_t>(topDown ? i : height - 1 - i);
    uint8_t *dst = rows.Row(y);
    if (bpp <= 8 || bpp == 24 || plain32) {
      // Only for depths kept unchanged, where the file's row without padding has the very layout
      // of Row.
      std::memcpy(dst, row.data(), static_cast<size_t>(rowBytes));
      rows.RowDone(y);
      continue;
    }
    for (int64_t x = 0; x < width; ++x) {
      const uint32_t px = bpp == 16 ? LE16(row.data() + 2 * x) : LE32(row.data() + 4 * x);
      dst[0] = blue.Get(px);
      dst[1] = green.Get(px);
      dst[2] = red.Get(px);
      if (outBpp == 32) {
        dst[3] = alpha.Get(px);
        dst += 4;
      } else {
        dst += 3;
      }
    }
    rows.RowDone(y);
  }
  // Without this, the last block row of a reduced true-colour picture would stay black; for
  // bottom-up files that is the top of the picture.
  rows.Finish();
  picture = std::move(result);
}

void SaveBmpPicture(const TPxPicture &picture, TStream &stream) {
  const uint8_t srcBpp = picture.BitsPerPixel();
  const uint32_t bpp = srcBpp == 2 ? 4 : srcBpp;
  const int64_t width = picture.Width(), height = picture.Height();
  int64_t colorCount = 0;
  if (picture.Indexed()) {
    if (picture.Colors().empty())
      RaiseInvalidPalette();
    // The table may be longer than the depth can index; the surplus is not written. A 2-bit
    // picture may keep up to 16 entries, as it is written with 4 bits.
    colorCount = std::min<int64_t>(static_cast<int64_t>(picture.Colors().size()), int64_t{1} << bpp);
  }
  const int64_t stride = (width * bpp + 31) / 32 * 4;
  const int64_t dataPos = FileHeaderSize + InfoHeaderSize + 4 * colorCount;
  const int64_t fileSize = dataPos + stride * height;

  std::vector<uint8_t> head(static_cast<size_t>(dataPos), 0);
  head[0] = 'B';
  head[1] = 'M';
  PutLE32(&head[2], static_cast<uint32_t>(fileSize));
  PutLE32(&head[10], static_cast<uint32_t>(dataPos));
  uint8_t *info = &head[FileHeaderSize];
  PutLE32(info, InfoHeaderSize);
  PutLE32(info + 4, static_cast<uint32_t>(width));
  // A positive height declares bottom-up rows, which the loop at the end must match.
  PutLE32(info + 8, static_cast<uint32_t>(height));
  PutLE16(info + 12, 1);
  PutLE16(info + 14, bpp);
  PutLE32(info + 16, BI_RGB);
  PutLE32(info + 20, static_cast<uint32_t>(stride * height));
  // Written even for a full table. For true colour it is 0, as there is no table.
  PutLE32(info + 32, static_cast<uint32_t>(colorCount));
  for (int64_t i = 0; i < colorCount; ++i) {
    const uint32_t c = picture.Colors()[i];
    uint8_t *e = info + InfoHeaderSize + 4 * i;
    e[0] = static_cast<uint8_t>(c);
    e[1] = static_cast<uint8_t>(c >> 8);
    e[2] = static_cast<uint8_t>(c >> 16);
  }
  stream.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));

  std::vector<uint8_t> row(static_cast<size_t>(stride));
  for (int64_t y = height - 1; y >= 0; --y) {
    // The 2-bit branch combines pixels with OR and needs a cleared row; clearing also makes the
    // padding bytes 0.
    std::fill(row.begin(), row.end(), 0);
    if (srcBpp == 2) {
      // Widens each index to half a byte, the left pixel in the high half: pixel 2 goes to byte 1
      // shifted by 4, pixel 3 to the same byte unshifted.
      for (int64_t x = 0; x < width; ++x)
        row[x / 2] |= static_cast<uint8_t>(picture.PixelIndex(static_cast<int32_t>(x), static_cast<int32_t>(y))
                                           << ((x & 1) ? 0 : 4));
    } else {
      std::memcpy(row.data(), picture.ScanLine(static_cast<int32_t>(y)), static_cast<size_t>(picture.Stride()));
    }
    stream.WriteBuffer(row.data(), stride);
  }
}
