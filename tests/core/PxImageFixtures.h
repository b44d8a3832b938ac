// Small builders shared by the working-image test files.
#pragma once

#include "Classes.h"
#include "PxData.h"
#include "PxDestEngineOptions.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPicture.h"
#include "TBitmap32.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace pxtest {

// An image of linear colours, row by row.
inline std::unique_ptr<TPxImage> LinImage(int32_t w, int32_t h, std::initializer_list<TPxLinRGBColor> colors) {
  auto img = std::make_unique<TPxImage>(w, h);
  size_t i = 0;
  for (const TPxLinRGBColor &c : colors)
    img->PixelData()[i++].InitLinRGB(c);
  return img;
}

// Every pixel the linear grey v.
inline std::unique_ptr<TPxImage> GreyImage(int32_t w, int32_t h, double v) {
  auto img = std::make_unique<TPxImage>(w, h);
  for (size_t i = 0; i < img->PixelCount(); ++i)
    img->PixelData()[i].InitLinRGB({v, v, v});
  return img;
}

inline std::unique_ptr<TPxDestEngineOptions> Options(TPxDitherMethod method, int32_t strength, bool serpentine) {
  auto o = PxCreateOptions<TPxDestEngineOptions>();
  o->SetDitherMethod(method);
  o->SetErrorDiffusion(strength);
  o->SetSerpentineScanning(serpentine);
  return o;
}

inline void AddLin(TPxPalette256 &p, std::initializer_list<TPxLinRGBColor> colors) {
  for (const TPxLinRGBColor &c : colors)
    p.AddLinRGB(c);
}

// Values of a raster row by row, read in plain column order.
inline std::vector<int32_t> Values(const TPxData &d) {
  std::vector<int32_t> v;
  for (int32_t y = 0; y < d.Height(); ++y)
    for (int32_t x = 0; x < d.Width(); ++x)
      v.push_back(d.GetPixel(x, y));
  return v;
}

// A w x h piece of a 24-bit test photo, from (x0, y0).
inline TBitmap32 PhotoPiece(const std::string &file, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  TFileStream stream(std::string(PX_TEST_DATA) + "/pictures/" + file, TFileMode::fmOpenRead);
  TPxPicture pic;
  LoadJpegPicture(stream, pic);
  TBitmap32 bmp(w, h);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t *p = pic.ScanLine(y0 + y) + 3 * x0;
    for (int32_t x = 0; x < w; ++x, p += 3)
      bmp.SetPixel(x, y, 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
  }
  return bmp;
}

// Bitwise equality of two images' linear values.
inline bool SameLinear(TPxImage &a, TPxImage &b) {
  if (a.PixelCount() != b.PixelCount())
    return false;
  for (size_t i = 0; i < a.PixelCount(); ++i) {
    TPxLinRGBColor x = a.PixelData()[i].GetLinRGB(), y = b.PixelData()[i].GetLinRGB();
    if (std::memcmp(&x, &y, sizeof x) != 0 || a.PixelData()[i].GetLuminance() != b.PixelData()[i].GetLuminance())
      return false;
  }
  return true;
}

} // namespace pxtest
