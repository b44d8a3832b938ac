// Error-diffusion conversions of TPxImage.
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxImage.h"
#include "PxImageScan.h"
#include "PxPalette.h"
#include "TBitmap32.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace {

const std::atomic<uint8_t> NeverAborted{0};

// Index of APalette's colour AIndex in AOut, by exact sRGB bytes ("Internal error" when missing); looked up
// once per colour, when the colour is first chosen.
class TIndexTranslator {
public:
  TIndexTranslator(TPxPalette &APalette, TPxPalette256 &AOut) : FPalette(APalette), FOut(AOut) {
    if (dynamic_cast<TPxPalette256 *>(&APalette))
      FCache.assign(APalette.GetCount(), -1);
  }
  int Translate(int AIndex) {
    if (static_cast<size_t>(AIndex) < FCache.size()) {
      int &c = FCache[AIndex];
      if (c < 0)
        c = FOut.ExactIndexOfStdRGB(FPalette.GetStdRGB(AIndex));
      return c;
    }
    return FOut.ExactIndexOfStdRGB(FPalette.GetStdRGB(AIndex));
  }

private:
  TPxPalette &FPalette;
  TPxPalette256 &FOut;
  std::vector<int> FCache;
};

void CheckPalette(TPxPalette *APalette) {
  // An empty palette has no nearest colour; the conversions would index it with -1.
  if (!APalette || APalette->GetCount() < 1)
    RaiseInternalError();
}

// The scan of DitherInPlaceBelow has passed its error limit.
struct TStopped {};

// Nearest colour with RGB diffusion: ConvertToPalette (with preview), DitherInPlace (without).
struct TPaletteOp {
  TPxImage *Image; // keeps the error total; nullptr: none is kept
  TPxData *Preview;
  TPxData *Screen;
  pxscan::TPaletteReader &Source;
  pxscan::TPaletteReader &Chosen; // Q: the output palette when given, else the source
  TIndexTranslator *Translator;
  bool Gray;
  // DitherInPlaceBelow: the error above which the scan stops at the start of a row.
  const std::atomic<double> *StopAbove = nullptr;

  void BeginRow(int32_t, bool AMirror) {
    if (StopAbove && Image->SquaredError() > StopAbove->load(std::memory_order_relaxed))
      throw TStopped();
    if (Preview)
      Preview->SetMirror(AMirror);
    if (Screen)
      Screen->SetMirror(AMirror);
  }
  TPxLinRGBColor Pixel(int32_t X, int32_t Y, int32_t, TPxColorValue &APixel, const TPxLinRGBColor &AOrig) {
    int index = Gray ? Source.NearestByLuminance(APixel) : Source.Nearest(AOrig);
    if (Translator)
      index = Translator->Translate(index);
    if (Preview)
      Preview->SetPixel(X, Y, index);
    if (Screen)
      Screen->SetPixel(X, Y, index);
    TPxLinRGBColor chosen = Chosen.LinRGB(index);
    if (Image)
      Image->AddSquaredError(AOrig, chosen);
    APixel.SetLinRGB(chosen);
    if (Gray) {
      double g = Chosen.LinGray(index);
      chosen = {g, g, g};
    }
    return chosen;
  }
};

struct TTrueColorOp {
  TPxData *Preview;
  pxscan::TPaletteReader &Source;

  void BeginRow(int32_t, bool AMirror) { Preview->SetMirror(AMirror); }
  TPxLinRGBColor Pixel(int32_t X, int32_t Y, int32_t, TPxColorValue &APixel, const TPxLinRGBColor &AOrig) {
    int index = Source.Nearest(AOrig);
    Preview->SetPixel(X, Y, static_cast<int32_t>(Source.RGBQuad(index)));
    TPxLinRGBColor chosen = Source.LinRGB(index);
    APixel.SetLinRGB(chosen);
    return chosen;
  }
};

// Two levels by luminance, with a grey error.
struct TTwoColorOp {
  TPxData *Preview;
  TPxData *Screen;
  int32_t Dark, Light;
  bool ScreenBits;

  void BeginRow(int32_t, bool AMirror) {
    Preview->SetMirror(AMirror);
    if (Screen)
      Screen->SetMirror(AMirror);
  }
  double Pixel(int32_t X, int32_t Y, int32_t, TPxColorValue &APixel, double ALuminance) {
    const bool light = ALuminance >= 0.5;
    Preview->SetPixel(X, Y, light ? Light : Dark);
    if (Screen)
      Screen->SetPixel(X, Y, ScreenBits ? (light ? 1 : 0) : (light ? Light : Dark));
    const double level = light ? 1 : 0;
    APixel.SetLuminance(level);
    return level;
  }
};

// Calls AFunc with each target of AMethod's kernel around (X, Y) that lies inside the image, its weight
// and the divisor.
template <class TFunc>
void ForEachTarget(TPxImage &AImage, int32_t X, int32_t Y, TPxDitherMethod AMethod, TFunc AFunc) {
  const TPxKernel &k = PxKernels[PxKernelIndex(AMethod)];
  for (int32_t i = 0; i < k.TapCount; ++i) {
    const TPxKernelTap &t = k.Taps[i];
    int32_t tx = X + t.DX, ty = Y + t.DY;
    if (tx >= 0 && tx < AImage.Width() && ty >= 0 && ty < AImage.Height())
      AFunc(*AImage.GetPixels(tx, ty), t.Weight, k.Divisor);
  }
}

} // namespace

pxscan::TSettings pxscan::Settings(const std::atomic<uint8_t> *AAbort, const TPxDestEngineOptions &AOptions) {
  TSettings s;
  s.Abort = AAbort ? AAbort : &NeverAborted;
  s.Strength = AOptions.ErrorDiffusion() / 100.0;
  // With strength 0 every diffused error is zero and adding it changes no target.
  s.Kernel = s.Strength == 0 ? 0 : PxKernelIndex(AOptions.DitherMethod());
  s.Serpentine = AOptions.SerpentineScanning();
  return s;
}

// ---- Kernel application on the image's records ----

void TPxImage::DiffuseError(int32_t X, int32_t Y, TPxDitherMethod AMethod, const TPxLinRGBColor &AError) {
  ForEachTarget(*this, X, Y, AMethod, [&](TPxColorValue &ATarget, double AWeight, double ADivisor) {
    TPxLinRGBColor c = ATarget.GetLinRGB();
    c.R = c.R + AError.R * AWeight / ADivisor;
    c.G = c.G + AError.G * AWeight / ADivisor;
    c.B = c.B + AError.B * AWeight / ADivisor;
    ATarget.SetLinRGB(c);
  });
}

void TPxImage::DiffuseGrayError(int32_t X, int32_t Y, TPxDitherMethod AMethod, double AError) {
  ForEachTarget(*this, X, Y, AMethod, [&](TPxColorValue &ATarget, double AWeight, double ADivisor) {
    ATarget.SetLuminance(ATarget.GetLuminance() + AError * AWeight / ADivisor);
  });
}

// ---- Preview factory ----

std::unique_ptr<TPxBitmap> TPxImage::CreateIndexedBitmap(int32_t AWidth, int32_t AHeight, TPxPalette *APalette,
                                                         bool AAllowOneBit) {
  int count = APalette ? APalette->GetCount() : 0;
  if (count > 256)
    RaiseInternalError();
  if (count <= 2 && AAllowOneBit)
    return std::make_unique<TPxBitmap1>(AWidth, AHeight, nullptr);
  // The bitmaps keep a copy of an explicit palette; other palettes are listed into one first.
  TPxPalette256 *listed = dynamic_cast<TPxPalette256 *>(APalette);
  std::unique_ptr<TPxPalette256> copy;
  if (APalette && !listed) {
    copy = std::make_unique<TPxPalette256>();
    copy->AssignPalette(APalette);
    listed = copy.get();
  }
  if (count > 16)
    return std::make_unique<TPxBitmap8>(AWidth, AHeight, listed);
  return std::make_unique<TPxBitmap4>(AWidth, AHeight, listed);
}

// ---- Conversions ----

namespace {

// The working records of a conversion that does not hold a whole image, three rows at a time: row Y lives
// in slot Y mod 3, which the scan no longer reads once row Y + 3 is prepared.  Adjust gives a freshly
// filled row the per-pixel steps the whole image would have had before its scan: the first lightness and
// saturation fix, the luminance fit when given, the second fix, then grey.
class TRowRing {
public:
  TRowRing(int32_t AWidth, const pxscan::TLightnessSaturation &AFirstFix,
           const pxscan::TLightnessSaturation &ASecondFix, bool AGray, const pxscan::TLuminanceFit *AFit = nullptr)
      : FWidth(static_cast<size_t>(AWidth)), FFirstFix(AFirstFix), FSecondFix(ASecondFix), FGray(AGray), FFit(AFit),
        FRing(FWidth * 3) {}

  TPxColorValue *Row(int32_t AY) { return FRing.data() + static_cast<size_t>(AY % 3) * FWidth; }
  void Done(int32_t) {}

protected:
  void Adjust(TPxColorValue *ARow) const {
    if (FFirstFix.Active())
      for (size_t i = 0; i < FWidth; ++i)
        FFirstFix.Apply(ARow[i]);
    if (FFit)
      for (size_t i = 0; i < FWidth; ++i)
        FFit->Apply(ARow[i]);
    if (FSecondFix.Active())
      for (size_t i = 0; i < FWidth; ++i)
        FSecondFix.Apply(ARow[i]);
    if (FGray)
      for (size_t i = 0; i < FWidth; ++i)
        ARow[i].MakeGray();
  }

  const size_t FWidth;

private:
  const pxscan::TLightnessSaturation FFirstFix, FSecondFix;
  const bool FGray;
  const pxscan::TLuminanceFit *FFit;
  std::vector<TPxColorValue> FRing;
};

// The rows of the working image TPxImage(ASource) would hold, each built from the bitmap's row when the
// scan first needs it.
class TBitmapRows : public TRowRing {
public:
  TBitmapRows(const TBitmap32 &ASource, const pxscan::TLightnessSaturation &AFirstFix,
              const pxscan::TLightnessSaturation &ASecondFix, bool AGray, const pxscan::TLuminanceFit *AFit = nullptr)
      : TRowRing(ASource.Width(), AFirstFix, ASecondFix, AGray, AFit), FSource(ASource) {}

  void Prepare(int32_t AY) {
    TPxColorValue *row = Row(AY);
    const TColor32 *src = FSource.Bits() + static_cast<size_t>(AY) * FWidth;
    std::memset(static_cast<void *>(row), 0, FWidth * sizeof(TPxColorValue));
    for (size_t i = 0; i < FWidth; ++i)
      row[i].SetStdRGB({uint8_t(src[i] >> 16), uint8_t(src[i] >> 8), uint8_t(src[i])});
    Adjust(row);
  }

private:
  const TBitmap32 &FSource;
};

const pxscan::TLightnessSaturation NoFix(0, 0);

pxscan::TLightnessSaturation OptionsFix(const TPxDestEngineOptions &AOptions) {
  return pxscan::TLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
}

std::unique_ptr<TPxBitmap> CreateTwoLevelPreview(int32_t AWidth, int32_t AHeight, TPxPalette *APalette) {
  if (APalette)
    return TPxImage::CreateIndexedBitmap(AWidth, AHeight, APalette, false);
  return std::make_unique<TPxBitmap1>(AWidth, AHeight, nullptr);
}

// The scans of the conversions over ARows' records, which already carry the per-pixel steps; AScan is the
// image or a TRowCursor.  Each starts with Mirror cleared and leaves the preview's cleared.
template <class TImage, class TRows>
void ScanTwoLevels(TImage &AScan, TRows &ARows, const pxscan::TSettings &S, TPxBitmap &APreview, TPxData *AScreen,
                   int32_t ADark, int32_t ALight, bool AScreenBits) {
  AScan.SetMirror(false);
  TTwoColorOp op{&APreview, AScreen, ADark, ALight, AScreenBits};
  pxscan::Scan<pxscan::TGrayCells>(AScan, S, op, ARows);
  APreview.SetMirror(false);
}

// AImage, when given, keeps the error total.
template <class TImage, class TRows>
void ScanToPalette(TImage &AScan, TPxImage *AImage, TRows &ARows, const pxscan::TSettings &S, TPxBitmap &APreview,
                   TPxData *AScreen, TPxPalette *APalette, TPxPalette256 *AOutPalette, bool AGray) {
  AScan.SetMirror(false);
  pxscan::TPaletteReader source(*APalette);
  std::unique_ptr<pxscan::TPaletteReader> out;
  std::unique_ptr<TIndexTranslator> translator;
  if (AOutPalette) {
    out = std::make_unique<pxscan::TPaletteReader>(*AOutPalette);
    translator = std::make_unique<TIndexTranslator>(*APalette, *AOutPalette);
  }
  TPaletteOp op{AImage, &APreview, AScreen, source, out ? *out : source, translator.get(), AGray};
  pxscan::Scan<pxscan::TRGBCells>(AScan, S, op, ARows);
  APreview.SetMirror(false);
}

template <class TImage, class TRows>
void ScanToTrueColor(TImage &AScan, TRows &ARows, const pxscan::TSettings &S, TPxBitmap &APreview,
                     TPxPalette *APalette) {
  AScan.SetMirror(false);
  pxscan::TPaletteReader source(*APalette);
  TTrueColorOp op{&APreview, source};
  pxscan::Scan<pxscan::TRGBCells>(AScan, S, op, ARows);
  APreview.SetMirror(false);
}

} // namespace

static std::unique_ptr<TPxBitmap> ConvertTwoLevels(TPxImage &AImage, const std::atomic<uint8_t> *AAbort,
                                                   const TPxDestEngineOptions &AOptions, TPxData *AScreen,
                                                   TPxPalette *APalette, int32_t ADark, int32_t ALight,
                                                   bool AScreenBits) {
  std::unique_ptr<TPxBitmap> preview = CreateTwoLevelPreview(AImage.Width(), AImage.Height(), APalette);
  pxscan::TScreenMirrorReset screenReset(AScreen);
  AImage.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  AImage.MakeGray();
  pxscan::TImageRows rows{AImage.PixelData(), AImage.Width()};
  ScanTwoLevels(AImage, rows, pxscan::Settings(AAbort, AOptions), *preview, AScreen, ADark, ALight, AScreenBits);
  return preview;
}

std::unique_ptr<TPxBitmap> TPxImage::ConvertToTwoColors(const std::atomic<uint8_t> *AAbort,
                                                        const TPxDestEngineOptions &AOptions, TPxData *AScreen,
                                                        TPxPalette *APalette, int32_t ADark, int32_t ALight) {
  return ConvertTwoLevels(*this, AAbort, AOptions, AScreen, APalette, ADark, ALight, false);
}

std::unique_ptr<TPxBitmap> TPxImage::ConvertToTwoColorsAsBits(const std::atomic<uint8_t> *AAbort,
                                                              const TPxDestEngineOptions &AOptions, TPxData *AScreen,
                                                              TPxPalette *APalette, int32_t ADark, int32_t ALight) {
  return ConvertTwoLevels(*this, AAbort, AOptions, AScreen, APalette, ADark, ALight, true);
}

std::unique_ptr<TPxBitmap> TPxImage::ConvertToPalette(const std::atomic<uint8_t> *AAbort,
                                                      const TPxDestEngineOptions &AOptions, TPxData *AScreen,
                                                      TPxPalette *APalette, TPxPalette256 *AOutPalette) {
  CheckPalette(APalette);
  std::unique_ptr<TPxBitmap> preview =
      CreateIndexedBitmap(FWidth, FHeight, AOutPalette ? AOutPalette : APalette, false);
  pxscan::TScreenMirrorReset screenReset(AScreen);
  ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  FSquaredError = 0;
  const bool gray = AOptions.UseAsGrayPalette();
  if (gray)
    MakeGray();
  pxscan::TImageRows rows{PixelData(), FWidth};
  ScanToPalette(*this, this, rows, pxscan::Settings(AAbort, AOptions), *preview, AScreen, APalette, AOutPalette, gray);
  return preview;
}

std::unique_ptr<TPxBitmap> TPxImage::ConvertToTrueColor(const std::atomic<uint8_t> *AAbort,
                                                        const TPxDestEngineOptions &AOptions, TPxPalette *APalette) {
  CheckPalette(APalette);
  auto preview = std::make_unique<TPxBitmap24>(FWidth, FHeight);
  ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  pxscan::TImageRows rows{PixelData(), FWidth};
  ScanToTrueColor(*this, rows, pxscan::Settings(AAbort, AOptions), *preview, APalette);
  return preview;
}

std::unique_ptr<TPxBitmap> TPxImage::ConvertToBitmap(const std::atomic<uint8_t> *AAbort,
                                                     const TPxDestEngineOptions &AOptions, TPxPalette *APalette,
                                                     TPxPalette256 *AOutPalette) {
  TPxPalette *shown = AOutPalette ? AOutPalette : APalette;
  CheckPalette(shown);
  if (shown->GetCount() <= 256)
    return ConvertToPalette(AAbort, AOptions, nullptr, APalette, AOutPalette);
  return ConvertToTrueColor(AAbort, AOptions, shown);
}

std::unique_ptr<TPxBitmap> TPxImage::ConvertPictureToBitmap(const TBitmap32 &ASource, int32_t ALightness,
                                                            int32_t ASaturation, const std::atomic<uint8_t> *AAbort,
                                                            const TPxDestEngineOptions &AOptions, TPxPalette *APalette,
                                                            TPxPalette256 *AOutPalette, TPxPalette256 *AFitTo) {
  const int32_t w = ASource.Width(), h = ASource.Height();
  CheckPictureSize(w, h);
  TPxPalette *shown = AOutPalette ? AOutPalette : APalette;
  CheckPalette(shown);
  const pxscan::TLightnessSaturation first(ALightness, ASaturation);
  std::optional<pxscan::TLuminanceFit> fit;
  if (AFitTo)
    fit.emplace(*AFitTo);
  const pxscan::TLuminanceFit *fitOrNone = fit ? &*fit : nullptr;
  pxscan::TRowCursor cursor(w, h);
  if (shown->GetCount() <= 256) {
    CheckPalette(APalette);
    std::unique_ptr<TPxBitmap> preview = CreateIndexedBitmap(w, h, shown, false);
    const bool gray = AOptions.UseAsGrayPalette();
    TBitmapRows rows(ASource, first, OptionsFix(AOptions), gray, fitOrNone);
    ScanToPalette(cursor, nullptr, rows, pxscan::Settings(AAbort, AOptions), *preview, nullptr, APalette, AOutPalette,
                  gray);
    return preview;
  }
  auto preview = std::make_unique<TPxBitmap24>(w, h);
  TBitmapRows rows(ASource, first, OptionsFix(AOptions), false, fitOrNone);
  ScanToTrueColor(cursor, rows, pxscan::Settings(AAbort, AOptions), *preview, shown);
  return preview;
}

std::unique_ptr<TPxBitmap> TPxImage::ConvertPictureToTwoColors(const TBitmap32 &ASource,
                                                               const std::atomic<uint8_t> *AAbort,
                                                               const TPxDestEngineOptions &AOptions,
                                                               TPxPalette *APalette, int32_t ADark, int32_t ALight) {
  const int32_t w = ASource.Width(), h = ASource.Height();
  CheckPictureSize(w, h);
  std::unique_ptr<TPxBitmap> preview = CreateTwoLevelPreview(w, h, APalette);
  pxscan::TRowCursor cursor(w, h);
  TBitmapRows rows(ASource, NoFix, OptionsFix(AOptions), true);
  ScanTwoLevels(cursor, rows, pxscan::Settings(AAbort, AOptions), *preview, nullptr, ADark, ALight, false);
  return preview;
}

// DitherInPlace with an optional error limit (nullptr: none); false when the limit stopped it.
static bool DitherImage(TPxImage &AImage, const std::atomic<uint8_t> *AAbort, const TPxDestEngineOptions &AOptions,
                        TPxPalette *APalette, bool AStartMirror, const std::atomic<double> *AStopAbove) {
  CheckPalette(APalette);
  AImage.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  AImage.SetSquaredError(0);
  const bool gray = AOptions.UseAsGrayPalette();
  if (gray)
    AImage.MakeGray();
  AImage.SetMirror(AStartMirror);
  pxscan::TPaletteReader source(*APalette);
  TPaletteOp op{&AImage, nullptr, nullptr, source, source, nullptr, gray, AStopAbove};
  try {
    pxscan::ScanRGB(AImage, pxscan::Settings(AAbort, AOptions), op);
  } catch (const TStopped &) {
    return false;
  }
  return true;
}

void TPxImage::DitherInPlace(const std::atomic<uint8_t> *AAbort, const TPxDestEngineOptions &AOptions,
                             TPxPalette *APalette, bool AStartMirror) {
  DitherImage(*this, AAbort, AOptions, APalette, AStartMirror, nullptr);
}

bool TPxImage::DitherInPlaceBelow(const std::atomic<uint8_t> *AAbort, const TPxDestEngineOptions &AOptions,
                                  TPxPalette *APalette, bool AStartMirror, const std::atomic<double> &AStopAbove) {
  return DitherImage(*this, AAbort, AOptions, APalette, AStartMirror, &AStopAbove);
}

namespace {

// A scanned row's colours into the palettes of CollectDitheredColors; TStopped once the first holds more
// than AMaxFirst (when AMaxFirst is 0 or more).
class TRowColors {
public:
  TRowColors(TPxPalette256 &AFirst, TPxPalette256 *ASecond, int32_t AMaxFirst)
      : FFirst(AFirst), FSecond(ASecond), FMaxFirst(AMaxFirst) {}

  void Add(TPxColorValue *ARow, size_t AWidth) {
    for (size_t i = 0; i < AWidth; ++i)
      FFirst.AddUniqueStdRGB(ARow[i].GetStdRGB());
    if (FSecond)
      for (size_t i = 0; i < AWidth; ++i)
        FSecond->AddUniqueStdRGB(ARow[i].GetStdRGB());
    if (FMaxFirst >= 0 && FFirst.GetCount() > FMaxFirst)
      throw TStopped();
  }

private:
  TPxPalette256 &FFirst;
  TPxPalette256 *FSecond;
  const int32_t FMaxFirst;
};

// The rows of a copy of an image: each row is copied from the source when the scan first needs it and given
// the conversion's per-pixel steps, as DitherInPlace would have done to a whole copy before its scan; a
// scanned row adds its colours to the palettes.
class TCopiedRows : public TRowRing {
public:
  TCopiedRows(const TPxImage &ASource, const TPxDestEngineOptions &AOptions, TRowColors &AColors)
      : TRowRing(ASource.Width(), OptionsFix(AOptions), NoFix, AOptions.UseAsGrayPalette()), FSource(ASource),
        FColors(AColors) {}

  void Prepare(int32_t AY) {
    TPxColorValue *row = Row(AY);
    std::memcpy(static_cast<void *>(row), FSource.PixelData() + static_cast<size_t>(AY) * FWidth,
                FWidth * sizeof(TPxColorValue));
    Adjust(row);
  }
  void Done(int32_t AY) { FColors.Add(Row(AY), FWidth); }

private:
  const TPxImage &FSource;
  TRowColors &FColors;
};

// The same rows built from the picture the image would be made of (TBitmapRows with the options' steps after
// the picture's fix).
class TCollectedBitmapRows : public TBitmapRows {
public:
  TCollectedBitmapRows(const TBitmap32 &ASource, const pxscan::TLightnessSaturation &AFix,
                       const TPxDestEngineOptions &AOptions, TRowColors &AColors)
      : TBitmapRows(ASource, AFix, OptionsFix(AOptions), AOptions.UseAsGrayPalette()), FColors(AColors) {}

  void Done(int32_t AY) { FColors.Add(Row(AY), FWidth); }

private:
  TRowColors &FColors;
};

// Gives the image its serpentine cursor and error total back when the scan over its copied rows ends.
class TScanStateKeeper {
public:
  explicit TScanStateKeeper(TPxImage &AImage)
      : FImage(AImage), FMirror(AImage.Mirror()), FSquaredError(AImage.SquaredError()) {}
  ~TScanStateKeeper() {
    FImage.SetMirror(FMirror);
    FImage.SetSquaredError(FSquaredError);
  }
  TScanStateKeeper(const TScanStateKeeper &) = delete;
  TScanStateKeeper &operator=(const TScanStateKeeper &) = delete;

private:
  TPxImage &FImage;
  const bool FMirror;
  const double FSquaredError;
};

} // namespace

bool TPxImage::CollectDitheredColors(const std::atomic<uint8_t> *AAbort, const TPxDestEngineOptions &AOptions,
                                     TPxPalette *APalette, TPxPalette256 &AFirst, TPxPalette256 *ASecond,
                                     int32_t AMaxFirst) {
  CheckPalette(APalette);
  const TScanStateKeeper keeper(*this);
  FMirror = false;
  pxscan::TPaletteReader source(*APalette);
  TPaletteOp op{this, nullptr, nullptr, source, source, nullptr, AOptions.UseAsGrayPalette()};
  TRowColors colors(AFirst, ASecond, AMaxFirst);
  TCopiedRows rows(*this, AOptions, colors);
  try {
    pxscan::Scan<pxscan::TRGBCells>(*this, pxscan::Settings(AAbort, AOptions), op, rows);
  } catch (const TStopped &) {
    return false;
  }
  return true;
}

bool TPxImage::CollectPictureDitheredColors(const TBitmap32 &ASource, int32_t ALightness, int32_t ASaturation,
                                            const std::atomic<uint8_t> *AAbort, const TPxDestEngineOptions &AOptions,
                                            TPxPalette *APalette, TPxPalette256 &AFirst, TPxPalette256 *ASecond,
                                            int32_t AMaxFirst) {
  const int32_t w = ASource.Width(), h = ASource.Height();
  CheckPictureSize(w, h);
  CheckPalette(APalette);
  pxscan::TPaletteReader source(*APalette);
  TPaletteOp op{nullptr, nullptr, nullptr, source, source, nullptr, AOptions.UseAsGrayPalette()};
  TRowColors colors(AFirst, ASecond, AMaxFirst);
  TCollectedBitmapRows rows(ASource, pxscan::TLightnessSaturation(ALightness, ASaturation), AOptions, colors);
  pxscan::TRowCursor cursor(w, h);
  try {
    pxscan::Scan<pxscan::TRGBCells>(cursor, pxscan::Settings(AAbort, AOptions), op, rows);
  } catch (const TStopped &) {
    return false;
  }
  return true;
}
