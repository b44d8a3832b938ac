// Small builders shared by the quantisation and per-scanline palette tests.
#pragma once

#include "PxColor.h"
#include "PxPalette.h"

#include <memory>
#include <string>
#include <vector>

namespace pxquant {

using Bytes = std::vector<TPxStdRGBColor>;

inline constexpr TPxStdRGBColor Black{0, 0, 0}, White{255, 255, 255}, Grey{128, 128, 128}, Red{255, 0, 0},
    Green{0, 255, 0}, Blue{0, 0, 255}, Yellow{255, 255, 0}, Cyan{0, 255, 255}, Magenta{255, 0, 255};

// A picture (TPxImage or a subclass) of the given sRGB pixels, row by row.
template <class TImage> std::unique_ptr<TImage> MakeImage(int32_t AWidth, int32_t AHeight, const Bytes &APixels) {
  auto image = std::make_unique<TImage>(AWidth, AHeight);
  for (size_t i = 0; i < APixels.size(); ++i) {
    TPxColorValue &c = image->PixelData()[i];
    c.Reset();
    c.InitStdRGB(APixels[i]);
  }
  return image;
}

inline Bytes BytesOf(TPxPalette256 &APalette) {
  Bytes r;
  for (int i = 0; i < APalette.GetCount(); ++i)
    r.push_back(APalette.GetStdRGB(i));
  return r;
}

inline std::string Show(const Bytes &AColors) {
  std::string s;
  for (const TPxStdRGBColor &c : AColors)
    s += "(" + std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B) + ")";
  return s;
}

} // namespace pxquant
