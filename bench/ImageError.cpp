// The error of a converted picture against its source, for the whole-process figures
// (bench/process-figures.sh): the mean squared error per channel in linear light, "plain" pixel by pixel
// and "blurred" after a Gaussian blur of sigma 1 of both pictures (which shows how well the dithering
// keeps the picture's tones, not its exact pixels).
//   ImageError SOURCE CONVERTED   prints "plain blurred"
// Both pictures are read as the program reads pictures (PNG, BMP, GIF or JPEG, by content) and must be
// of one size.
#include "Classes.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxPicture.h"
#include "PxPictureImport.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

// The picture's pixels in linear light, three channels each.
std::vector<double> LinearPixels(const std::string &AFile, int32_t &AWidth, int32_t &AHeight) {
  TMemoryStream stream;
  stream.LoadFromFile(AFile);
  TPxPicture picture;
  LoadPicture(stream, picture);
  std::unique_ptr<TBitmap32> bitmap;
  std::unique_ptr<TPxPalette256> palette, used;
  PictureToBitmap32(picture, bitmap, palette, used, TPxPictureParts::ppBitmap32);
  AWidth = bitmap->Width();
  AHeight = bitmap->Height();
  std::vector<double> r;
  r.reserve(static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight) * 3);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x) {
      const uint32_t c = bitmap->Pixel(x, y);
      for (int shift : {16, 8, 0})
        r.push_back(SRGB8BitToLinear(static_cast<int>((c >> shift) & 0xFF)));
    }
  return r;
}

// A Gaussian blur of sigma 1 (radius 3, weights normalised, edges clamped), rows then columns.
std::vector<double> Blurred(const std::vector<double> &APixels, int32_t AWidth, int32_t AHeight) {
  double weights[7], total = 0;
  for (int k = -3; k <= 3; ++k)
    total += weights[k + 3] = std::exp(-0.5 * k * k);
  for (double &w : weights)
    w /= total;
  const auto at = [](int32_t v, int32_t n) { return v < 0 ? 0 : v >= n ? n - 1 : v; };
  std::vector<double> rows(APixels.size()), out(APixels.size());
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x)
      for (int c = 0; c < 3; ++c) {
        double s = 0;
        for (int k = -3; k <= 3; ++k)
          s += weights[k + 3] * APixels[(size_t(y) * AWidth + at(x + k, AWidth)) * 3 + c];
        rows[(size_t(y) * AWidth + x) * 3 + c] = s;
      }
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x)
      for (int c = 0; c < 3; ++c) {
        double s = 0;
        for (int k = -3; k <= 3; ++k)
          s += weights[k + 3] * rows[(size_t(at(y + k, AHeight)) * AWidth + x) * 3 + c];
        out[(size_t(y) * AWidth + x) * 3 + c] = s;
      }
  return out;
}

double MeanSquaredError(const std::vector<double> &A, const std::vector<double> &B) {
  double s = 0;
  for (size_t i = 0; i < A.size(); ++i)
    s += (A[i] - B[i]) * (A[i] - B[i]);
  return A.empty() ? 0 : s / static_cast<double>(A.size());
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ImageError SOURCE CONVERTED\n");
    return 2;
  }
  try {
    int32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::vector<double> a = LinearPixels(argv[1], w1, h1), b = LinearPixels(argv[2], w2, h2);
    if (w1 != w2 || h1 != h2) {
      std::fprintf(stderr, "ImageError: the pictures differ in size\n");
      return 1;
    }
    std::printf("%.4e %.4e\n", MeanSquaredError(a, b), MeanSquaredError(Blurred(a, w1, h1), Blurred(b, w1, h1)));
  } catch (const std::exception &e) {
    std::fprintf(stderr, "ImageError: %s\n", e.what());
    return 1;
  }
  return 0;
}
