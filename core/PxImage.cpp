#include "PxImage.h"

#include "PxImageScan.h"
#include "PxPalette.h"
#include "PxThreadJob.h"
#include "TBitmap32.h"

#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<TPxColorValue>, "pixel arrays are copied and zeroed as blocks");

namespace {

// Below this many pixels the per-pixel steps stay on the caller's thread (a run on the pool costs tens of
// microseconds).
constexpr size_t MinParallelPixels = 65536;

} // namespace

void TPxImage::TFreeDeleter::operator()(TPxColorValue *p) const noexcept {
  PxFreeConversionBlock(p);
}

void TPxImage::Allocate(int32_t AWidth, int32_t AHeight, bool AZeroed) {
  CheckPictureSize(AWidth, AHeight);
  size_t count = static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight);
  FPixels.reset(static_cast<TPxColorValue *>(PxAllocateConversionBlock(count * sizeof(TPxColorValue), AZeroed)));
  FSize = count * sizeof(TPxColorValue);
  FWidth = AWidth;
  FHeight = AHeight;
}

TPxImage::TPxImage(int32_t AWidth, int32_t AHeight) {
  Allocate(AWidth, AHeight);
}

TPxImage::TPxImage(const TBitmap32 &ABitmap) {
  // Every record is written whole below, as a zeroed record given its sRGB bytes: a block kept from an
  // earlier conversion need not be cleared first.
  Allocate(ABitmap.Width(), ABitmap.Height(), false);
  const TColor32 *src = ABitmap.Bits();
  TPxColorValue *dst = FPixels.get();
  const size_t width = static_cast<size_t>(FWidth);
  const auto setRows = [&](int32_t AFirst, int32_t ALast) {
    TPxColorValue zero;
    zero.Reset();
    for (size_t i = static_cast<size_t>(AFirst) * width, end = (static_cast<size_t>(ALast) + 1) * width; i < end; ++i) {
      TColor32 c = src[i];
      std::memcpy(static_cast<void *>(&dst[i]), &zero, sizeof zero);
      dst[i].InitRGB(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
    }
  };
  // Each record is set from its own pixel: rows in parallel ranges (the fresh pages fault in on every
  // processor at once).
  if (ProcessorCount() >= 2 && PixelCount() >= MinParallelPixels)
    PxRunRanges(PxSplitRanges(FHeight), [&](int32_t, const TPxRange &ARange) { setRows(ARange.First, ARange.Last); });
  else if (FHeight > 0)
    setRows(0, FHeight - 1);
}

TPxImage::TPxImage(const TPxImage &ASource) {
  Allocate(ASource.FWidth, ASource.FHeight, false);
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
  TPxColorValue *const pixels = FPixels.get();
  const size_t width = static_cast<size_t>(FWidth);
  const auto cacheRows = [&](int32_t AFirst, int32_t ALast) {
    TPxColorValue::CacheLinRGBAndLuminance(pixels + static_cast<size_t>(AFirst) * width,
                                           static_cast<size_t>(ALast - AFirst + 1) * width);
  };
  // Each record caches its own values: rows in parallel ranges.  A picture's fresh record takes ~15
  // instructions (a ZX Spectrum picture of 49,152 pixels ~0.05 ms), so only large pictures go to the pool.
  if (ProcessorCount() >= 2 && PixelCount() >= MinParallelPixels)
    PxRunRanges(PxSplitRanges(FHeight), [&](int32_t, const TPxRange &ARange) { cacheRows(ARange.First, ARange.Last); });
  else if (FHeight > 0)
    cacheRows(0, FHeight - 1);
}

// Lightness p = L / 100 moves every linear channel towards white (p > 0: v -> 1 - (1 - v)(1 - p)) or
// towards black (v -> v (1 + p)); the settings' -66 and -67 both mean two thirds darker.  Saturation
// s = S / 100 does the same to the HSL saturation, clamped to 0..1, hue and lightness kept.  Lightness
// runs first; each pixel is independent, so both run in one pass.
pxscan::TLightnessSaturation::TLightnessSaturation(int32_t ALightness, int32_t ASaturation)
    : FLightness(ALightness), FSaturation(ASaturation) {
  if (ALightness != 0) {
    double l = ALightness;
    if (ALightness == -66 || ALightness == -67)
      l = -66.66666666666667;
    double p = l / 100;
    FLighten = p > 0;
    FFactor = FLighten ? 1 - p : 1 + p;
  }
  FS = ASaturation / 100.0;
}

void pxscan::TLightnessSaturation::Apply(TPxColorValue &c) const {
  if (FLightness != 0) {
    TPxLinRGBColor v = c.GetLinRGB();
    if (FLighten)
      v = {1 - (1 - v.R) * FFactor, 1 - (1 - v.G) * FFactor, 1 - (1 - v.B) * FFactor};
    else
      v = {v.R * FFactor, v.G * FFactor, v.B * FFactor};
    c.SetLinRGB(v);
  }
  if (FSaturation != 0) {
    TPxHSLColor h = c.GetHSL();
    double sat = FS > 0 ? 1 - (1 - h.S) * (1 - FS) : h.S * (1 + FS);
    if (sat < 0)
      sat = 0;
    else if (sat > 1)
      sat = 1;
    c.SetHSL({h.H, sat, h.L});
  }
}

void TPxImage::ApplyLightnessSaturation(int32_t ALightness, int32_t ASaturation) {
  const pxscan::TLightnessSaturation fix(ALightness, ASaturation);
  if (!fix.Active())
    return;
  size_t n = PixelCount();
  for (size_t i = 0; i < n; ++i)
    fix.Apply(FPixels[i]);
}

// Every linear channel times AFactor.
static void ScaleLinear(TPxColorValue &AColor, double AFactor) {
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

pxscan::TLuminanceFit::TLuminanceFit(TPxPalette256 &APalette) {
  const TPxPalette256 &constPalette = APalette;
  for (int i = 0; i < APalette.GetCount(); ++i) {
    if (constPalette.GetPColor(i)->Excluded)
      continue;
    double y = APalette.GetLinGray(i);
    if (y < FMin)
      FMin = y;
    if (y > FMax)
      FMax = y;
  }
}

void pxscan::TLuminanceFit::Apply(TPxColorValue &c) const {
  double y = c.GetLuminance();
  if (y > FMax) {
    ScaleLinear(c, FMax / y);
  } else if (y < FMin) {
    double k = 1 - FMin, d = 1 - y;
    TPxLinRGBColor v = c.GetLinRGB();
    c.SetLinRGB({1 - (1 - v.R) * k / d, 1 - (1 - v.G) * k / d, 1 - (1 - v.B) * k / d});
  }
}

void TPxImage::FitLuminanceToPalette(TPxPalette256 &APalette) {
  const pxscan::TLuminanceFit fit(APalette);
  size_t n = PixelCount();
  for (size_t i = 0; i < n; ++i)
    fit.Apply(FPixels[i]);
}

void TPxImage::PictureKeys(const TBitmap32 &ASource, int32_t ALightness, int32_t ASaturation, int32_t AFirstRow,
                           int32_t ALastRow, uint32_t *AKeys) {
  const size_t width = static_cast<size_t>(ASource.Width());
  const TColor32 *src = ASource.Bits();
  const pxscan::TLightnessSaturation fix(ALightness, ASaturation);
  for (size_t i = static_cast<size_t>(AFirstRow) * width, end = (static_cast<size_t>(ALastRow) + 1) * width; i < end;
       ++i) {
    if (!fix.Active()) {
      AKeys[i] = src[i] & 0xFFFFFFu;
      continue;
    }
    // The record TPxImage(ASource) makes, with the fix ApplyLightnessSaturation gives it.
    TPxColorValue c;
    std::memset(static_cast<void *>(&c), 0, sizeof c);
    c.SetStdRGB({uint8_t(src[i] >> 16), uint8_t(src[i] >> 8), uint8_t(src[i])});
    fix.Apply(c);
    const TPxStdRGBColor b = c.GetStdRGB();
    AKeys[i] = (uint32_t(b.R) << 16) | (uint32_t(b.G) << 8) | b.B;
  }
}
