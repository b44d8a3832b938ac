#include "PxImage.h"

#include "PxPalette.h"
#include "TBitmap32.h"

#include <cstring>
#include <new>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<TPxColor>, "pixel arrays are copied and zeroed as blocks");

void TPxImage::Allocate(int32_t AWidth, int32_t AHeight) {
  CheckPictureSize(AWidth, AHeight);
  size_t count = static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight);
  TPxColor *p = nullptr;
  if (count > 0) {
    p = static_cast<TPxColor *>(std::calloc(count, sizeof(TPxColor)));
    if (!p)
      throw std::bad_alloc();
  }
  FPixels.reset(p);
  FSize = count * sizeof(TPxColor);
  FWidth = AWidth;
  FHeight = AHeight;
}

TPxImage::TPxImage(int32_t AWidth, int32_t AHeight) {
  Allocate(AWidth, AHeight);
}

TPxImage::TPxImage(const TBitmap32 &ABitmap) {
  Allocate(ABitmap.Width(), ABitmap.Height());
  const TColor32 *src = ABitmap.Bits();
  TPxColor *dst = FPixels.get();
  size_t n = PixelCount();
  for (size_t i = 0; i < n; ++i) {
    TColor32 c = src[i];
    dst[i].SetStdRGB({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  }
}

TPxImage::TPxImage(const TPxImage &ASource) {
  Allocate(ASource.FWidth, ASource.FHeight);
  if (FSize > 0)
    std::memcpy(static_cast<void *>(FPixels.get()), ASource.FPixels.get(), FSize);
}

std::unique_ptr<TPxImage> TPxImage::CreateCopy(const TPxImage &ASource) {
  return std::unique_ptr<TPxImage>(new TPxImage(ASource));
}

std::unique_ptr<TBitmap32> TPxImage::ToBitmap32() {
  auto result = std::make_unique<TBitmap32>(FWidth, FHeight);
  TColor32 *dst = result->Bits();
  size_t n = PixelCount();
  for (size_t i = 0; i < n; ++i)
    dst[i] = 0xFF000000u | FPixels[i].GetRGBQuad();
  return result;
}

double TPxImage::MaxLuminance() {
  size_t n = PixelCount();
  if (n == 0)
    return 0;
  double result = FPixels[0].GetLuminance();
  for (size_t i = 1; i < n; ++i) {
    double y = FPixels[i].GetLuminance();
    if (y > result)
      result = y;
  }
  return result;
}

void TPxImage::SetRowCount(int32_t AHeight) {
  if (AHeight == FHeight)
    return;
  Allocate(FWidth, AHeight);
}

void TPxImage::CopyRowsFrom(const TPxImage &ASource, int32_t AFirstRow) {
  // A row range outside the source is refused rather than read past its array.
  if (ASource.FWidth != FWidth || AFirstRow < 0 || int64_t{AFirstRow} + FHeight > ASource.FHeight)
    RaiseInternalError();
  if (FSize > 0)
    std::memcpy(static_cast<void *>(FPixels.get()),
                ASource.FPixels.get() + static_cast<size_t>(AFirstRow) * static_cast<size_t>(FWidth), FSize);
}

void TPxImage::CollectColors(TPxPalette256 &APalette, int32_t AFirstRow, int32_t ARowCount) {
  if (ARowCount == 0)
    ARowCount = FHeight - AFirstRow;
  if (AFirstRow < 0 || ARowCount < 0 || int64_t{AFirstRow} + ARowCount > FHeight)
    RaiseInternalError();
  size_t first = static_cast<size_t>(AFirstRow) * static_cast<size_t>(FWidth);
  size_t last = first + static_cast<size_t>(ARowCount) * static_cast<size_t>(FWidth);
  for (size_t i = first; i < last; ++i)
    APalette.AddUniqueStdRGB(FPixels[i].GetStdRGB());
}

void TPxImage::MakeGray() {
  size_t n = PixelCount();
  for (size_t i = 0; i < n; ++i)
    FPixels[i].MakeGray();
}

void TPxImage::CacheLinearAndLuminance() {
  size_t n = PixelCount();
  for (size_t i = 0; i < n; ++i) {
    FPixels[i].GetLinRGB();
    FPixels[i].GetLuminance();
  }
}

// Lightness p = L / 100 moves every linear channel towards white (p > 0: v -> 1 - (1 - v)(1 - p)) or
// towards black (v -> v (1 + p)); the settings' -66 and -67 both mean two thirds darker.  Saturation
// s = S / 100 does the same to the HSL saturation, clamped to 0..1, hue and lightness kept.  Lightness
// runs first; each pixel is independent, so both run in one pass.
void TPxImage::ApplyLightnessSaturation(int32_t ALightness, int32_t ASaturation) {
  if (ALightness == 0 && ASaturation == 0)
    return;
  bool lighten = false;
  double factor = 1;
  if (ALightness != 0) {
    double l = ALightness;
    if (ALightness == -66 || ALightness == -67)
      l = -66.66666666666667;
    double p = l / 100;
    lighten = p > 0;
    factor = lighten ? 1 - p : 1 + p;
  }
  double s = ASaturation / 100.0;
  size_t n = PixelCount();
  for (size_t i = 0; i < n; ++i) {
    TPxColor &c = FPixels[i];
    if (ALightness != 0) {
      TPxLinRGBColor v = c.GetLinRGB();
      if (lighten)
        v = {1 - (1 - v.R) * factor, 1 - (1 - v.G) * factor, 1 - (1 - v.B) * factor};
      else
        v = {v.R * factor, v.G * factor, v.B * factor};
      c.SetLinRGB(v);
    }
    if (ASaturation != 0) {
      TPxHSLColor h = c.GetHSL();
      double sat = s > 0 ? 1 - (1 - h.S) * (1 - s) : h.S * (1 + s);
      if (sat < 0)
        sat = 0;
      else if (sat > 1)
        sat = 1;
      c.SetHSL({h.H, sat, h.L});
    }
  }
}

// Every linear channel times AFactor.
static void ScaleLinear(TPxColor &AColor, double AFactor) {
  TPxLinRGBColor v = AColor.GetLinRGB();
  AColor.SetLinRGB({v.R * AFactor, v.G * AFactor, v.B * AFactor});
}

void TPxImage::LimitLuminance(double ALimit) {
  size_t n = PixelCount();
  for (size_t i = 0; i < n; ++i) {
    double y = FPixels[i].GetLuminance();
    if (y > ALimit)
      ScaleLinear(FPixels[i], ALimit / y);
  }
}

void TPxImage::FitLuminanceToPalette(TPxPalette256 &APalette) {
  double yMin = 1, yMax = 0;
  const TPxPalette256 &constPalette = APalette;
  for (int i = 0; i < APalette.GetCount(); ++i) {
    if (constPalette.GetPColor(i)->Excluded)
      continue;
    double y = APalette.GetLinGray(i);
    if (y < yMin)
      yMin = y;
    if (y > yMax)
      yMax = y;
  }
  size_t n = PixelCount();
  for (size_t i = 0; i < n; ++i) {
    TPxColor &c = FPixels[i];
    double y = c.GetLuminance();
    if (y > yMax) {
      ScaleLinear(c, yMax / y);
    } else if (y < yMin) {
      double k = 1 - yMin, d = 1 - y;
      TPxLinRGBColor v = c.GetLinRGB();
      c.SetLinRGB({1 - (1 - v.R) * k / d, 1 - (1 - v.G) * k / d, 1 - (1 - v.B) * k / d});
    }
  }
}
