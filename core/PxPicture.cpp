#include "PxPicture.h"

#include <string>

#include "PxColor.h"

#include "SysUtils.h"
#include "TBitmap32.h"

void TPxPicture::SetSize(int32_t width, int32_t height, uint8_t bitsPerPixel) {
  if (bitsPerPixel != 1 && bitsPerPixel != 2 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 &&
      bitsPerPixel != 32)
    throw EOSError(ERROR_INVALID_PARAMETER);
  CheckPictureSize(width, height);
  const int64_t stride = (int64_t{width} * bitsPerPixel + 7) / 8;
  FBits.assign(static_cast<size_t>(stride * height), 0);
  FWidth = width;
  FHeight = height;
  FBitsPerPixel = bitsPerPixel;
  FStride = stride;
}

uint8_t TPxPicture::PixelIndex(int32_t x, int32_t y) const {
  const uint8_t *row = ScanLine(y);
  switch (FBitsPerPixel) {
  case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
  case 2: return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
  case 4: return (row[x >> 1] >> (4 - 4 * (x & 1))) & 15;
  default: return row[x];
  }
}

void TPxPicture::SetPixelIndex(int32_t x, int32_t y, uint8_t index) {
  uint8_t *row = ScanLine(y);
  switch (FBitsPerPixel) {
  case 1: {
    const int shift = 7 - (x & 7);
    row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(1 << shift)) | ((index & 1) << shift));
    break;
  }
  case 2: {
    const int shift = 6 - 2 * (x & 3);
    row[x >> 2] = static_cast<uint8_t>((row[x >> 2] & ~(3 << shift)) | ((index & 3) << shift));
    break;
  }
  case 4: {
    const int shift = 4 - 4 * (x & 1);
    row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(15 << shift)) | ((index & 15) << shift));
    break;
  }
  default: row[x] = index;
  }
}

void CheckPictureSides(const char *AFormat, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0)
    throw Exception(std::string("Invalid ") + AFormat + " picture: a size of " + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels");
}

void LoadPicture(TStream &stream, TPxPicture &picture) {
  switch (DetectPictureKind(stream)) {
  case TPxPictureKind::pkBMP: LoadBmpPicture(stream, picture); break;
  case TPxPictureKind::pkJPEG: LoadJpegPicture(stream, picture); break;
  case TPxPictureKind::pkPNG: LoadPngPicture(stream, picture); break;
  case TPxPictureKind::pkGIF: LoadGifPicture(stream, picture); break;
  default: throw Exception("Unknown image type");
  }
}
