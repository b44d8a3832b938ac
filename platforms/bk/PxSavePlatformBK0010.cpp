#include "PxSavePlatformBK0010.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDestEngineOptions.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPanelBuilder.h"
#include "PxPlatformBK0010.h"
#include "PxProgress.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

// ---------------------------------------------------------------------------------------------------------
// Screens

TPxBK1Screen::TPxBK1Screen(uint8_t *AMemory, uint8_t AStoredPalette)
    : TPxBitmapData(BkColorWidth, BkScreenHeight, AMemory) {
  FBytesPerLine = BkBytesPerLine;
  AMemory[BkScreenSize] = AStoredPalette;
}

int32_t TPxBK1Screen::GetPixel(int32_t x, int32_t y) const {
  return GetBkColorPixel(FBits, MirrorX(x), y);
}

void TPxBK1Screen::SetPixel(int32_t x, int32_t y, int32_t color) {
  SetBkColorPixel(FBits, MirrorX(x), y, color);
}

TPxBK2Screen::TPxBK2Screen(uint8_t *AMemory, uint8_t AStoredPalette)
    : TPxBitmapData(BkColorWidth, BkScreenHeight, AMemory) {
  FBytesPerLine = BkBytesPerLine;
  AMemory[2 * BkScreenSize] = AStoredPalette;
  AMemory[2 * BkScreenSize + 1] = AStoredPalette;
}

int32_t TPxBK2Screen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  return 4 * GetBkColorPixel(FBits, x, y) + GetBkColorPixel(FBits + BkScreenSize, x, y);
}

void TPxBK2Screen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  SetBkColorPixel(FBits, x, y, color / 4);
  SetBkColorPixel(FBits + BkScreenSize, x, y, color % 4);
}

TPxBKMonoScreen::TPxBKMonoScreen(uint8_t *AMemory) : TPxBitmapData(BkMonoWidth, BkScreenHeight, AMemory) {
  FBytesPerLine = BkBytesPerLine;
}

int32_t TPxBKMonoScreen::GetPixel(int32_t x, int32_t y) const {
  return GetBkMonoPixel(FBits, MirrorX(x), y);
}

void TPxBKMonoScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  SetBkMonoPixel(FBits, MirrorX(x), y, color);
}

TPxBKMono2Screen::TPxBKMono2Screen(uint8_t *AMemory) : TPxBitmapData(BkMonoWidth, BkScreenHeight, AMemory) {
  FBytesPerLine = BkBytesPerLine;
}

int32_t TPxBKMono2Screen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  return 2 * GetBkMonoPixel(FBits, x, y) + GetBkMonoPixel(FBits + BkScreenSize, x, y);
}

void TPxBKMono2Screen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  SetBkMonoPixel(FBits, x, y, color / 2);
  SetBkMonoPixel(FBits + BkScreenSize, x, y, color % 2);
}

// ---------------------------------------------------------------------------------------------------------
// Palette texts, the grey-like darkening and the palette search

std::string BkPaletteItemText(int32_t ANumber) {
  auto palette = std::make_unique<TPxPalette256>();
  FillBkPalette(ANumber, *palette);
  std::string text;
  for (int32_t i = 0; i < palette->GetCount(); ++i) {
    if (i > 0)
      text += '/';
    text += ColorName(palette->GetStdRGB(i));
  }
  text += " (";
  text += std::to_string(ANumber - 1);
  text += ')';
  return text;
}

int32_t BkGrayLikeLightnessFix(int32_t ALightnessFix, double APictureMax, double APaletteMax) {
  if (APictureMax > APaletteMax && APictureMax != 0)
    return ALightnessFix - static_cast<int32_t>(Round((APictureMax - APaletteMax) / APictureMax * 100));
  return ALightnessFix;
}

namespace {

// The palette (or, for two frames, the mix palette) of number ANumber.
void FillSearchPalette(int32_t ANumber, const TPxDestEngineOptions &AOptions, bool AGigascreen,
                       TPxPalette256 &APalette) {
  if (AGigascreen)
    FillBkMixPalette(ANumber, AOptions.MaxFlickering(), APalette);
  else
    FillBkPalette(ANumber, APalette);
}

// The least error of any palette dithered so far, shared by the jobs of one search.  A palette whose
// error passes it while being dithered cannot win (errors only grow) and is dropped there; the winner is
// never dropped, so the answer is the same however the palettes are spread over threads.
class TBestError {
public:
  const std::atomic<double> &Limit() const { return FValue; }
  void Offer(double AError) {
    double current = FValue.load(std::memory_order_relaxed);
    while (AError < current && !FValue.compare_exchange_weak(current, AError, std::memory_order_relaxed)) {
    }
  }

private:
  std::atomic<double> FValue{std::numeric_limits<double>::infinity()};
};

// The search over the numbers AFirst..ALast: the best number (-1 when every palette of the range was
// dropped) and its error.
int32_t SearchPaletteRange(TPxCancel ACancel, TPxImage &APicture, const TPxDestEngineOptions &AOptions,
                           TPxDestProgress &AProgress, bool AGigascreen, TPxPalette256 &APalette, int32_t AFirst,
                           int32_t ALast, TBestError &ABest, double &AError) {
  int32_t best = -1;
  AError = 0;
  // One copy per range, refilled for each palette: a fresh 3 MB block per palette costs page faults.
  std::unique_ptr<TPxImage> copy;
  for (int32_t number = AFirst; number <= ALast; ++number) {
    FillSearchPalette(number, AOptions, AGigascreen, APalette);
    if (copy)
      copy->CopyRowsFrom(APicture, 0);
    else
      copy = TPxImage::CreateCopy(APicture);
    copy->FitLuminanceToPalette(APalette);
    if (copy->DitherInPlaceBelow(ACancel, AOptions, &APalette, false, ABest.Limit())) {
      const double error = copy->SquaredError();
      ABest.Offer(error);
      if (best < 0 || error < AError) {
        best = number;
        AError = error;
      }
    }
    AProgress.StepProgress();
  }
  return best;
}

// One range of the parallel search, with its own palette.
class TPxBKEngineJob final : public TPxJob {
public:
  TPxBKEngineJob(TPxCancel ACancel, TPxImage &APicture, const TPxDestEngineOptions &AOptions,
                 TPxDestProgress &AProgress, bool AGigascreen, int32_t AFirst, int32_t ALast, TBestError &ABest)
      : FCancel(ACancel), FPicture(APicture), FOptions(AOptions), FProgress(AProgress), FGigascreen(AGigascreen),
        FFirst(AFirst), FLast(ALast), FBest(ABest), FPalette(std::make_unique<TPxPalette256>()) {}

  void Execute() override {
    Number =
        SearchPaletteRange(FCancel, FPicture, FOptions, FProgress, FGigascreen, *FPalette, FFirst, FLast, FBest, Error);
  }

  int32_t Number = -1;
  double Error = 0;

private:
  TPxCancel FCancel;
  TPxImage &FPicture;
  const TPxDestEngineOptions &FOptions;
  TPxDestProgress &FProgress;
  bool FGigascreen;
  int32_t FFirst, FLast;
  TBestError &FBest;
  std::unique_ptr<TPxPalette256> FPalette;
};

} // namespace

int32_t BkFindBestPalette(TPxCancel ACancel, TPxImage &APicture, const TPxDestEngineOptions &AOptions,
                          TPxDestProgress &AProgress, bool AGigascreen) {
  auto palette = std::make_unique<TPxPalette256>();
  TBestError best;
  double error;
  return SearchPaletteRange(ACancel, APicture, AOptions, AProgress, AGigascreen, *palette, 1, BkPaletteCount, best,
                            error);
}

int32_t BkFindBestPaletteParallel(TPxCancel ACancel, TPxImage &APicture, TPxDestEngineOptions &AOptions,
                                  TPxDestProgress &AProgress, bool AGigascreen) {
  // The jobs only read the options; its palettes are made here, so that no job creates one.
  AOptions.GetPalette();
  AOptions.GetMasterPalette();
  AOptions.GetFixedPalette();
  TBestError shared;
  TPxJobList jobs;
  TPxWorkSplitter splitter;
  splitter.Init(BkPaletteCount, 1);
  int32_t first, last;
  while (splitter.Next(first, last))
    jobs.Add<TPxBKEngineJob>(ACancel, APicture, AOptions, AProgress, AGigascreen, first, last, shared);
  jobs.Run(ACancel);
  int32_t best = -1;
  double error = 0;
  for (int32_t i = 0; i < jobs.GetCount(); ++i) {
    const auto &job = static_cast<const TPxBKEngineJob &>(jobs.GetJob(i));
    if (job.Number >= 0 && (best < 0 || job.Error < error)) {
      best = job.Number;
      error = job.Error;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------------------------------------
// Options

namespace {

// The palette number "Black/white" and "Gray" use while "Auto" is chosen: black, magenta, cyan, white.
constexpr int32_t BkDefaultTwoColorPalette = 5;

// Both 256 x 256 colour modes; the two-frame mode sets Gigascreen.
class TPxBKEngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;

  TPxSize64 GetNativeSize() const override { return PxMakeSize(BkColorWidth, BkScreenHeight); }

  bool Gigascreen = false;

protected:
  // Empty for "Auto" (PaletteIndex 0), else palette PaletteIndex or, with two frames, its mix palette.
  void DoUpdatePalette() override {
    TPxPalette256 &work = GetPalette();
    if (PaletteIndex() == 0)
      work.Clear();
    else if (Gigascreen)
      FillBkMixPalette(PaletteIndex(), MaxFlickering(), work);
    else
      FillBkPalette(PaletteIndex(), work);
  }
  void Create() override {
    TPxDestFixedSizeEngineOptions::Create();
    SetPixelAspect(13); // "1:0.75"
    SetPaletteIndex(0);
    // The search reports one palette number; no second one is shown beside it.
    SetSecondPaletteIndex(-1);
    SetPaletteMode(TPxPaletteMode::Color);
    SetErrorDiffusion(90);
    SetMaxFlickering(100);
  }
};

class TPxBK1EngineOptions final : public TPxBKEngineOptions {
public:
  using TPxBKEngineOptions::TPxBKEngineOptions;
};

class TPxBK2EngineOptions final : public TPxBKEngineOptions {
public:
  explicit TPxBK2EngineOptions(TCreateKey AKey) : TPxBKEngineOptions(AKey) { Gigascreen = true; }
};

// Both 512 x 256 black-and-white modes.
class TPxBKMonoEngineOptions final : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;

  TPxSize64 GetNativeSize() const override { return PxMakeSize(BkMonoWidth, BkScreenHeight); }

protected:
  void Create() override {
    TPxDestFixedSizeEngineOptions::Create();
    SetPixelAspect(7); // "2:3"
    SetErrorDiffusion(100);
  }
};

// ---------------------------------------------------------------------------------------------------------
// Engines

// The ".bin" load file and the bare ".pic" screen of a ".bks" stream's first 16384 bytes.
void AddBinStream(TPxStreamList &AStreams, const uint8_t *AScreen) {
  BuildBkBinFile(AStreams.Add("bin", BkBinFileSize).Memory(), BkScreenAddress, BkScreenLength, AScreen);
}

void AddPicStream(TPxStreamList &AStreams, const uint8_t *AScreen) {
  std::copy_n(AScreen, BkScreenSize, AStreams.Add("pic", BkScreenSize).Memory());
}

// The palette number of the colour modes' "Сolor" mode (steps shared by one and two frames): the chosen
// palette with the grey-like darkening, or the search's choice for "Auto".  The picture leaves adjusted,
// the options' fixes 0.
int32_t ChooseColorPalette(TPxCancel ACancel, TPxImage &AImage, TPxDestEngineOptions &AOptions,
                           TPxDestProgress &AProgress, bool AGigascreen) {
  int32_t number = AOptions.PaletteIndex();
  if (number > 0) {
    if (IsBkGrayLikePalette(number)) {
      AOptions.SetUseAsGrayPalette(true);
      auto palette = std::make_unique<TPxPalette256>();
      FillBkPalette(number, *palette);
      int32_t dark, light;
      double difference;
      palette->GetLuminanceRange(dark, light, difference);
      AOptions.SetLightnessFix(
          BkGrayLikeLightnessFix(AOptions.LightnessFix(), AImage.MaxLuminance(), palette->GetLinGray(light)));
    }
    AImage.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    return number;
  }
  AImage.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  AImage.CacheLinearAndLuminance();
  AOptions.SetLightnessFix(0);
  AOptions.SetSaturationFix(0);
  AProgress.SetProgress(BkPaletteCount, 0);
  return ProcessorCount() < 2 ? BkFindBestPalette(ACancel, AImage, AOptions, AProgress, AGigascreen)
                              : BkFindBestPaletteParallel(ACancel, AImage, AOptions, AProgress, AGigascreen);
}

// The two-colour modes ("Black/white", "Gray") take the chosen palette, or palette 5 for "Auto"; the
// options then hold its stored number.  Returns the palette number.
int32_t ChooseTwoColorPalette(TPxDestEngineOptions &AOptions) {
  const int32_t number = AOptions.PaletteIndex() > 0 ? AOptions.PaletteIndex() : BkDefaultTwoColorPalette;
  AOptions.SetPaletteIndex(number - 1);
  return number;
}

// The darkest and lightest colour of palette ANumber.
void LuminanceRange(int32_t ANumber, int32_t &ADark, int32_t &ALight) {
  auto palette = std::make_unique<TPxPalette256>();
  FillBkPalette(ANumber, *palette);
  double difference;
  palette->GetLuminanceRange(ADark, ALight, difference);
}

// The panel of both colour modes.
void DeclareBkColorUI(IPxPanelBuilder &ABuilder, bool AGigascreen) {
  ABuilder.AddPositionControls(0);
  ABuilder.AddPaletteSeparator();
  ABuilder.AddPaletteIndexCombo();
  ABuilder.AddPaletteIndexItem("Auto", nullptr);
  auto palette = std::make_unique<TPxPalette256>();
  for (int32_t number = 1; number <= BkPaletteCount; ++number) {
    FillBkPalette(number, *palette);
    ABuilder.AddPaletteIndexItem(BkPaletteItemText(number), palette.get());
  }
  ABuilder.AddPaletteModeControls(PxPaletteModeBit(AGigascreen ? TPxPaletteMode::Gray : TPxPaletteMode::BlackWhite) |
                                  PxPaletteModeBit(TPxPaletteMode::Color));
  ABuilder.AddResultPalette(4, AGigascreen ? 4 : 1, true);
  ABuilder.AddPaletteIndexLabel();
  if (AGigascreen)
    ABuilder.AddMaxFlickeringControls();
  ABuilder.AddDitheringControls(false, false);
}

// Every BK mode: one platform name, options of class TOptions, a picture of the options' native size
// converted into the files ConvertImage adds.
template <class TOptions> class TPxBKEngine : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "BK-0011"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override { return PxCreateOptions<TOptions>(); }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const final {
    // The screens do no bounds checks: a picture of another size would write past them.
    if (ASource.Width() != PxSizeWidth(AOptions.GetNativeSize()) || ASource.Height() != BkScreenHeight)
      RaiseInternalError();
    auto streams = std::make_unique<TPxStreamList>();
    TPxImage image(ASource);
    std::unique_ptr<TPxBitmap> preview = ConvertImage(ACancel, image, AOptions, AProgress, *streams);
    AStreams = std::move(streams);
    return preview;
  }

protected:
  virtual std::unique_ptr<TPxBitmap> ConvertImage(TPxCancel ACancel, TPxImage &AImage, TPxDestEngineOptions &AOptions,
                                                  TPxDestProgress &AProgress, TPxStreamList &AStreams) const = 0;
};

// "256x256x2": ".bks" of 16385 bytes; with palette number 1 also ".bin" and ".pic".
class TPxBK1Engine final : public TPxBKEngine<TPxBK1EngineOptions> {
public:
  std::string_view ModeName() const override { return "256x256x2"; }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    DeclareBkColorUI(ABuilder, false);
  }

protected:
  std::unique_ptr<TPxBitmap> ConvertImage(TPxCancel ACancel, TPxImage &AImage, TPxDestEngineOptions &AOptions,
                                          TPxDestProgress &AProgress, TPxStreamList &AStreams) const override {
    TPxPalette256 &work = AOptions.GetPalette();
    std::unique_ptr<TPxBitmap> preview;
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::BlackWhite: {
      const int32_t number = ChooseTwoColorPalette(AOptions);
      int32_t dark, light;
      LuminanceRange(number, dark, light);
      FillBkPalette(number, work);
      TPxBK1Screen screen(AStreams.Add("bks", TPxBK1Screen::FileSize).Memory(), static_cast<uint8_t>(number - 1));
      preview = AImage.ConvertToTwoColors(ACancel, AOptions, &screen, &work, dark, light);
      break;
    }
    case TPxPaletteMode::Color: {
      const int32_t number = ChooseColorPalette(ACancel, AImage, AOptions, AProgress, false);
      AOptions.SetPaletteIndex(number - 1);
      FillBkPalette(number, work);
      TPxBK1Screen screen(AStreams.Add("bks", TPxBK1Screen::FileSize).Memory(), static_cast<uint8_t>(number - 1));
      AImage.FitLuminanceToPalette(work);
      preview = AImage.ConvertToPalette(ACancel, AOptions, &screen, &work, nullptr);
      break;
    }
    default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
    }
    // Palette number 1 is what the BK-0010 shows: its load file and bare screen are written too.
    if (AOptions.PaletteIndex() == 0) {
      const uint8_t *screen = AStreams.GetStream(0).Memory();
      AddBinStream(AStreams, screen);
      AddPicStream(AStreams, screen);
    }
    return preview;
  }
};

// "256x256x4 Gigascreen": ".bks" of 32770 bytes.
class TPxBK2Engine final : public TPxBKEngine<TPxBK2EngineOptions> {
public:
  std::string_view ModeName() const override { return "256x256x4 Gigascreen"; }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override { DeclareBkColorUI(ABuilder, true); }

protected:
  std::unique_ptr<TPxBitmap> ConvertImage(TPxCancel ACancel, TPxImage &AImage, TPxDestEngineOptions &AOptions,
                                          TPxDestProgress &AProgress, TPxStreamList &AStreams) const override {
    TPxPalette256 &work = AOptions.GetPalette();
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::Gray: {
      const int32_t number = ChooseTwoColorPalette(AOptions);
      int32_t dark, light;
      LuminanceRange(number, dark, light);
      FillBkMixPalette(number, AOptions.MaxFlickering(), work);
      TPxBK2Screen screen(AStreams.Add("bks", TPxBK2Screen::FileSize).Memory(), static_cast<uint8_t>(number - 1));
      return AImage.ConvertToFlickerTwoColors(ACancel, AOptions, &screen, work, dark, light);
    }
    case TPxPaletteMode::Color: {
      const int32_t number = ChooseColorPalette(ACancel, AImage, AOptions, AProgress, true);
      AOptions.SetPaletteIndex(number - 1);
      FillBkMixPalette(number, AOptions.MaxFlickering(), work);
      TPxBK2Screen screen(AStreams.Add("bks", TPxBK2Screen::FileSize).Memory(), static_cast<uint8_t>(number - 1));
      AImage.FitLuminanceToPalette(work);
      return AImage.ConvertToFlickerPalette(ACancel, AOptions, &screen, work, nullptr);
    }
    default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
    }
  }
};

// "512x256x1" (".bks" of 16384 bytes and its ".bin" load file) and "512x256x2 Gigascreen" (".bks" of
// 32768 bytes).
template <bool AGigascreen> class TPxBKMonoEngineOf final : public TPxBKEngine<TPxBKMonoEngineOptions> {
public:
  std::string_view ModeName() const override { return AGigascreen ? "512x256x2 Gigascreen" : "512x256x1"; }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddDitheringControls(false, false);
  }

protected:
  std::unique_ptr<TPxBitmap> ConvertImage(TPxCancel ACancel, TPxImage &AImage, TPxDestEngineOptions &AOptions,
                                          TPxDestProgress &, TPxStreamList &AStreams) const override {
    if (AGigascreen) {
      TPxBKMono2Screen screen(AStreams.Add("bks", TPxBKMono2Screen::FileSize).Memory());
      return AImage.ConvertToFlickerMono(ACancel, AOptions, &screen);
    }
    TPxBKMonoScreen screen(AStreams.Add("bks", TPxBKMonoScreen::FileSize).Memory());
    std::unique_ptr<TPxBitmap> preview = AImage.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
    AddBinStream(AStreams, AStreams.GetStream(0).Memory());
    return preview;
  }
};

using TPxBKMonoEngine = TPxBKMonoEngineOf<false>;
using TPxBKMono2Engine = TPxBKMonoEngineOf<true>;

const TPxBK1Engine BK1Engine;
const TPxBK2Engine BK2Engine;
const TPxBKMonoEngine BKMonoEngine;
const TPxBKMono2Engine BKMono2Engine;

} // namespace

void RegisterPlatformBK0010(TPxDestEngineList &AList) {
  AList.AddEngine(BK1Engine);
  AList.AddEngine(BK2Engine);
  AList.AddEngine(BKMonoEngine);
  AList.AddEngine(BKMono2Engine);
}
