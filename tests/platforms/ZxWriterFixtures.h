// Pictures and helpers for the ZX Spectrum writer tests and benchmark.
#pragma once

#include "Classes.h"
#include "PxPicture.h"
#include "PxPictureImport.h"
#include "TBitmap32.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zxtest {

// A test photo from tests/data/pictures, scaled to AWidth x AHeight by nearest neighbour (the conversion
// driver's resize is not what these tests are about).
inline std::unique_ptr<TBitmap32> LoadPhoto(const std::string &AName, int32_t AWidth, int32_t AHeight) {
  TFileStream stream(std::string(PX_TEST_DATA) + "/pictures/" + AName, TFileMode::fmOpenRead);
  TPxPicture picture;
  LoadPicture(stream, picture);
  std::unique_ptr<TBitmap32> full;
  std::unique_ptr<TPxPalette256> palette, used;
  PictureToBitmap32(picture, full, palette, used, TPxPictureParts::ppBitmap32);
  auto result = std::make_unique<TBitmap32>(AWidth, AHeight);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x)
      result->SetPixel(x, y,
                       full->Pixel(static_cast<int32_t>(int64_t(x) * full->Width() / AWidth),
                                   static_cast<int32_t>(int64_t(y) * full->Height() / AHeight)));
  return result;
}

} // namespace zxtest
