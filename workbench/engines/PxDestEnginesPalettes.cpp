// The palette operations the writers share: a working palette of at most N colours of a colour space,
// for colour and for grey-ramp conversions.
#include "PxDestEngines.h"

#include "PxDestEngineOptions.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxQuantization.h"
#include "SysUtils.h"

namespace {

// The colours AImage dithered into AColorSpace uses, after the fixed colours (and, for the custom palette
// mode, the colour-space colours of the first custom set), into the working palette; the distinct colours
// also into AUsed when given.  The image is dithered row by row into a few rows of its own, not copied.
// Any failure, an abort or more colours than a palette holds included, leaves the palette empty and is
// not passed on: the callers then take their other branch.  With AMax at 0 or more the scan stops once
// the palette holds more than AMax colours (false then; the palette holds more than AMax colours, which
// are not all of them).
// The working image, or the picture it would be made of with its lightness and saturation fix.
struct TPaletteSource {
  TPxImage *Image;
  const TBitmap32 *Picture;
  int32_t Lightness, Saturation;
};

bool CollectDitheredColors(TPxCancel ACancel, const TPaletteSource &ASource, TPxPalette &AColorSpace,
                           TPxDestEngineOptions &AOptions, bool AWithColorSet, TPxPalette256 &AInto,
                           TPxPalette256 *AUsed, int32_t AMax) {
  try {
    AInto.Clear();
    AInto.AddPalette(&AOptions.GetFixedPalette());
    if (AWithColorSet && AOptions.PaletteMode() == TPxPaletteMode::Custom)
      AInto.AddColorSet(AOptions.CustomColorSet1(), &AColorSpace);
    if (AMax >= 0 && AInto.GetCount() > AMax)
      return false;
    if (ASource.Image)
      return ASource.Image->CollectDitheredColors(ACancel, AOptions, &AColorSpace, AInto, AUsed, AMax);
    return TPxImage::CollectPictureDitheredColors(*ASource.Picture, ASource.Lightness, ASource.Saturation, ACancel,
                                                  AOptions, &AColorSpace, AInto, AUsed, AMax);
  } catch (const std::exception &) {
    AInto.Clear();
  }
  return true;
}

bool CollectDitheredColors(TPxCancel ACancel, TPxImage &AImage, TPxPalette &AColorSpace, TPxDestEngineOptions &AOptions,
                           bool AWithColorSet, TPxPalette256 &AInto, TPxPalette256 *AUsed, int32_t AMax) {
  return CollectDitheredColors(ACancel, TPaletteSource{&AImage, nullptr, 0, 0}, AColorSpace, AOptions, AWithColorSet,
                               AInto, AUsed, AMax);
}

void QuantizeSourcePalette(TPxCancel ACancel, const TPaletteSource &ASource, TPxPalette &AColorSpace, int32_t AMaxCount,
                           TPxDestEngineOptions &AOptions) {
  TPxPalette256 &work = AOptions.GetPalette();
  if (&AColorSpace == static_cast<TPxPalette *>(&work))
    RaiseInternalError();
  TPxPalette256 &fixed = AOptions.GetFixedPalette();
  // All the dithered colours are wanted only when they fit, or when the quantisation below gives fewer
  // than AMaxCount: the scan stops once they are too many and runs whole again only in that case.
  const bool whole = CollectDitheredColors(ACancel, ASource, AColorSpace, AOptions, true, work, nullptr, AMaxCount);
  if (work.GetCount() == 0 || work.GetCount() > AMaxCount) {
    std::unique_ptr<TPxPalette256> collected;
    if (work.GetCount() > 0) {
      collected = std::make_unique<TPxPalette256>();
      if (whole)
        collected->Assign(&work);
    }
    work.Clear();
    TPxQuantization quantization;
    const TPxColorSet *colorSet =
        AOptions.PaletteMode() == TPxPaletteMode::Custom ? &AOptions.CustomColorSet1() : nullptr;
    if (!ASource.Image)
      quantization.QuantizePicture(ACancel, *ASource.Picture, ASource.Lightness, ASource.Saturation, AMaxCount,
                                   AOptions.UseAsGrayPalette(), work, &fixed, &AColorSpace, colorSet);
    else if (colorSet)
      quantization.QuantizeImageWithColorSet(ACancel, *ASource.Image, AMaxCount, AOptions.UseAsGrayPalette(), work,
                                             &fixed, &AColorSpace, *colorSet);
    else
      quantization.QuantizeImage(ACancel, *ASource.Image, AMaxCount, AOptions.UseAsGrayPalette(), work, &fixed,
                                 &AColorSpace);
    if (work.GetCount() < AMaxCount && collected && !whole) {
      CollectDitheredColors(ACancel, ASource, AColorSpace, AOptions, true, *collected, nullptr, -1);
      if (ACancel && ACancel->load(std::memory_order_relaxed) != 0)
        throw EAbort();
      if (collected->GetCount() == 0)
        collected.reset();
    }
    if (work.GetCount() < AMaxCount && collected)
      work.AddFarthestColors(collected.get(), AMaxCount);
  }
  work.SortByLuminance(fixed.GetCount());
}

} // namespace

void TPxDestEngineClass::QuantizePalette(TPxCancel ACancel, TPxImage &AImage, TPxPalette &AColorSpace,
                                         int32_t AMaxCount, TPxDestEngineOptions &AOptions) {
  QuantizeSourcePalette(ACancel, TPaletteSource{&AImage, nullptr, 0, 0}, AColorSpace, AMaxCount, AOptions);
}

void TPxDestEngineClass::QuantizePicturePalette(TPxCancel ACancel, const TBitmap32 &ASource, int32_t ALightness,
                                                int32_t ASaturation, TPxPalette &AColorSpace, int32_t AMaxCount,
                                                TPxDestEngineOptions &AOptions) {
  QuantizeSourcePalette(ACancel, TPaletteSource{nullptr, &ASource, ALightness, ASaturation}, AColorSpace, AMaxCount,
                        AOptions);
}

bool TPxDestEngineClass::PrepareGrayPalette(TPxCancel ACancel, TPxImage &AImage, TPxPalette &AColorSpace,
                                            int32_t AMaxCount, TPxDestEngineOptions &AOptions, int32_t &AFirst,
                                            int32_t &ASecond) {
  AOptions.SetUseAsGrayPalette(true);
  TPxPalette256 &work = AOptions.GetPalette();
  TPxPalette256 &fixed = AOptions.GetFixedPalette();
  std::unique_ptr<TPxPalette256> spaceCopy;
  TPxPalette *space = &AColorSpace;
  if (space == static_cast<TPxPalette *>(&work)) {
    spaceCopy = std::make_unique<TPxPalette256>();
    spaceCopy->Assign(&work);
    space = spaceCopy.get();
  }
  TPxPalette256 used;
  CollectDitheredColors(ACancel, AImage, *space, AOptions, false, work, &used, -1);
  if (work.GetCount() > 0 && work.GetCount() <= AMaxCount) {
    used.SortByLuminance(0);
    work.Assign(&used);
    work.SortByLuminance(fixed.GetCount());
    for (int i = 0; i < used.GetCount(); ++i) {
      const TPxStdRGBColor color = used.GetStdRGB(i);
      if (fixed.IndexOfStdRGB(color) < 0)
        fixed.AddStdRGB(color);
    }
    if (fixed.GetCount() > AMaxCount)
      RaiseInternalError();
    return true;
  }
  work.Clear();
  work.AddPalette(space);
  return fixed.MergeCellPalette(&work, AMaxCount, AFirst, ASecond);
}

bool TPxDestEngineClass::PrepareGrayPaletteWithBorder(TPxCancel ACancel, TPxImage &AImage, TPxPalette &ABorderPalette,
                                                      TPxPalette &AColorSpace, int32_t AMaxCount,
                                                      TPxDestEngineOptions &AOptions, int32_t &AFirst,
                                                      int32_t &ASecond) {
  const bool result = PrepareGrayPalette(ACancel, AImage, AColorSpace, AMaxCount, AOptions, AFirst, ASecond);
  TPxPalette256 &fixed = AOptions.GetFixedPalette();
  if (fixed.GetCount() < AMaxCount) {
    const int index = ABorderPalette.FindNearest(AOptions.GetBorderLinRGB());
    if (index >= 0) {
      const TPxStdRGBColor color = ABorderPalette.GetStdRGB(index);
      if (fixed.IndexOfStdRGB(color) < 0)
        fixed.AddStdRGB(color);
    }
  }
  return result;
}
