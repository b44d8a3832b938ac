// An ordinary picture as its file holds it (BMP, PNG, GIF, JPEG): the stand-in for the platform's
// bitmap that picture import starts from and picture saving writes.  Plain value, one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "PxLargeBuffer.h"

class TStream;

class TPxPicture {
public:
  // Bits per pixel: 1, 2, 4 or 8 (indexed through Colors), 24 (bytes blue, green, red) or 32 (blue,
  // green, red and a fourth byte that nobody reads).
  // New size and depth, every byte 0; the colour table is kept.  Refuses pictures beyond the program's
  // limits (CheckPictureSize) and depths other than those above (EOSError 87).
  void SetSize(int32_t width, int32_t height, uint8_t bitsPerPixel);

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  uint8_t BitsPerPixel() const { return FBitsPerPixel; }
  bool Indexed() const { return FBitsPerPixel <= 8; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }

  // Bytes per row: rows are packed to the byte, without padding; top row first.  Within a byte of an
  // indexed picture the leftmost pixel sits in the most significant bits.
  int64_t Stride() const { return FStride; }
  uint8_t *ScanLine(int32_t y) { return FBits.data() + y * FStride; }
  const uint8_t *ScanLine(int32_t y) const { return FBits.data() + y * FStride; }
  // Colour index of pixel (x, y) of an indexed picture.
  uint8_t PixelIndex(int32_t x, int32_t y) const;
  void SetPixelIndex(int32_t x, int32_t y, uint8_t index);

  // The colour table as RGB quads ($00RRGGBB), in file order; at most 256 entries.  Empty for
  // true-colour pictures and for an indexed picture whose file has no table.
  std::vector<uint32_t> &Colors() { return FColors; }
  const std::vector<uint32_t> &Colors() const { return FColors; }

private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  uint8_t FBitsPerPixel = 24;
  int64_t FStride = 0;
  TPxLargeVector<uint8_t> FBits;
  std::vector<uint32_t> FColors;
};

// Readers.  Each reads one picture from the stream's position and replaces the picture.  Malformed,
// truncated or oversized data raises an Exception that names the format and the fault; stream errors
// pass through.  What a reader keeps:
// - BMP: depth 1, 4 or 8 with its colour table (RLE4 and RLE8 decoded); 16 bits and bit-field layouts
//   become 24 bits (32 when the file has an alpha mask); 24 and 32 bits as they are.
// - PNG: palette pictures indexed with their PLTE (1 and 2 bits widened to 8); grey of 1 to 8 bits
//   indexed with a grey ramp of 2^depth entries (1 and 2 bits widened to 8); 16-bit grey as 8-bit grey;
//   RGB as 24 bits, RGBA as 32 bits (alpha in the fourth byte, which import ignores); grey with alpha as
//   grey.  Text chunks, gamma and transparency are not read.
// - GIF: the first frame at its own size, 8 bits, its local colour table or else the global one.
// - JPEG: 24 bits (grey and CMYK pictures converted).
void LoadBmpPicture(TStream &stream, TPxPicture &picture);
void LoadPngPicture(TStream &stream, TPxPicture &picture);
void LoadGifPicture(TStream &stream, TPxPicture &picture);
void LoadJpegPicture(TStream &stream, TPxPicture &picture);

// Readers refuse a picture with a side of 0 (or less) pixels: "Invalid <AFormat> picture: a size of
// W x H pixels".
void CheckPictureSides(const char *AFormat, int64_t width, int64_t height);

// The reader the content asks for (DetectPictureKind): BMP, JPEG, PNG or GIF; anything else raises
// "Unknown image type" before the picture changes.
void LoadPicture(TStream &stream, TPxPicture &picture);

// Writers: the whole picture at the stream's position.
// BMP: bottom-up BI_RGB with the colour table; 2-bit pictures are written with 4 bits.
void SaveBmpPicture(const TPxPicture &picture, TStream &stream);
// PNG with the tEXt chunk "Software" = "Pixtrel"; zlib compression level 0..9.  Indexed pictures are
// palette PNGs of their own depth; 32-bit pictures are written as RGB.  An indexed picture without a
// colour table raises "Invalid palette".
void SavePngPicture(const TPxPicture &picture, TStream &stream, int compressionLevel = 9);
// GIF of one image whose colour table is the picture's, as the file's global table (padded with black to
// a power of two).  Only for pictures of 8 bits or fewer; others raise an Exception.
void SaveGifPicture(const TPxPicture &picture, TStream &stream);
