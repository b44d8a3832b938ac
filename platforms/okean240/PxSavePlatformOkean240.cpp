/*
 * Turns a picture into one of the four Okean-240 ".oks" files and registers the save modes that do
 * so. A colour Convert prepares a working image, settles on a palette set (given, fixed or found
 * by trial dithering), fills the options' palette and lets the image write its pixels through a
 * screen object. The screens are views that pack each pixel straight into the memory of the output
 * stream, so the finished stream is the file. The monochrome modes take the same path without the
 * palette steps. The caller's stream list is replaced as the last step, after the conversion has
 * succeeded.
 */
#include "PxSavePlatformOkean240.h"

#include "PxBitmaps.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPanelBuilder.h"
#include "PxPlatformOkean240.h"
#include "PxProgress.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

namespace {

constexpr std::string_view OkeanPlatformName = "Okean-240";
// Entries of the pixel-aspect table.
constexpr uint8_t ColorAspect = 13; // "1:0.75"
constexpr uint8_t MonoAspect = 7;   // "2:3"
// The set that "Auto" stands for in the modes that search no palette ("Black/white", "Gray"): black,
// red, magenta and white, whose darkest and lightest colours are black and white.
constexpr int32_t GraySet = 4;

// Colour index AValue (0..3) of pixel (x, y): bit b of it under the pixel's mask in plane b.
void PutColor(uint8_t *AScreen, int32_t x, int32_t y, int32_t AValue) {
  // Pixel x = 10 with value 2 goes to column 1 under mask 4: the bit is cleared at offset 512 + y
  // (plane 0) and set at 768 + y (plane 1). Coordinates are not checked, so they must lie within
  // 256 x 256.
  const auto mask = static_cast<uint8_t>(1 << (x % 8));
  for (int32_t plane = 0; plane < 2; ++plane) {
    uint8_t &byte = AScreen[OkeanColorByte(x, y, plane)];
    // Both branches write, so the pixel ends up right whatever the byte held before and a pixel
    // may be set more than once. The other seven pixels of the byte are kept.
    if (AValue & (1 << plane))
      byte |= mask;
    else
      byte &= static_cast<uint8_t>(~mask);
  }
}

// The inverse of PutColor: the bit from plane 1 becomes the high bit of the index, the bit from
// plane 0 the low one.
int32_t GetColor(const uint8_t *AScreen, int32_t x, int32_t y) {
  const int32_t bit = x % 8;
  return ((AScreen[OkeanColorByte(x, y, 1)] >> bit) & 1) << 1 | ((AScreen[OkeanColorByte(x, y, 0)] >> bit) & 1);
}

// Pixel (10, 3) is bit 2 of byte 256 + 3 = 259. Clearing as well as setting lets a pixel be
// overwritten; x must be 0..511 and y 0..255.
void PutMono(uint8_t *AScreen, int32_t x, int32_t y, bool ASet) {
  uint8_t &byte = AScreen[OkeanMonoByte(x, y)];
  const auto mask = static_cast<uint8_t>(1 << (x % 8));
  if (ASet)
    byte |= mask;
  else
    byte &= static_cast<uint8_t>(~mask);
}

int32_t GetMono(const uint8_t *AScreen, int32_t x, int32_t y) {
  return (AScreen[OkeanMonoByte(x, y)] >> (x % 8)) & 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Options

TPxSize64 TPxOkeanEngineOptions::GetNativeSize() const {
  // Convert raises "Internal error" for a picture of any other size, so this must agree with the
  // constants that PrepareColorImage checks.
  return PxMakeSize(OkeanColorWidth, OkeanHeight);
}

// An index outside 1..7 is turned into set 0, which gives an empty palette; passed on as it is, it
// would make the fill functions raise "Internal error". The two-frame mode gets the 16 mixes,
// which also depend on the flickering limit, the other mode the set's 4 colours.
void TPxOkeanEngineOptions::DoUpdatePalette() {
  const int32_t set = PaletteIndex() >= 1 && PaletteIndex() <= OkeanSetCount ? PaletteIndex() : 0;
  if (FGigascreen)
    BuildOkeanMixPalette(set, MaxFlickering(), GetPalette());
  else
    FillOkeanPalette(set, GetPalette());
}

// The inherited defaults come first so that the values set here win over them. Palette index 0 is
// "Auto", which makes a colour conversion search all seven sets.
void TPxOkeanEngineOptions::Create() {
  TPxDestFixedSizeEngineOptions::Create();
  SetPixelAspect(ColorAspect);
  SetPaletteIndex(0);
  SetSecondPaletteIndex(-1);
  SetPaletteMode(TPxPaletteMode::Color);
  SetErrorDiffusion(90);
}

TPxSize64 TPxOkeanMonoEngineOptions::GetNativeSize() const {
  return PxMakeSize(OkeanMonoWidth, OkeanHeight);
}

void TPxOkeanMonoEngineOptions::Create() {
  TPxDestFixedSizeEngineOptions::Create();
  SetPixelAspect(MonoAspect);
  SetErrorDiffusion(100);
}

// ---------------------------------------------------------------------------------------------------------
// Screens

TPxOkean1Screen::TPxOkean1Screen(uint8_t *ABits, int32_t APaletteNumber)
    : TPxScreen2(OkeanColorWidth, OkeanHeight, ABits) {
  // The palette number sits right behind the screen, at offset 16384. Pixel writes cannot reach
  // it: the highest one, for pixel (255, 255) in plane 1, is 31 * 512 + 256 + 255 = 16383. ABits
  // must therefore have room for GetFileSize() bytes, one more than the screen itself.
  FBits[GetFileSize() - 1] = static_cast<uint8_t>(APaletteNumber);
}

int32_t TPxOkean1Screen::GetFileSize() {
  return OkeanColorFileSize;
}

// Takes x through MirrorX just as SetPixel does, so a colour set at x is read back at the same x.
// A change to one of the two needs the same change in the other.
int32_t TPxOkean1Screen::GetPixel(int32_t x, int32_t y) const {
  return GetColor(FBits, MirrorX(x), y);
}

void TPxOkean1Screen::SetPixel(int32_t x, int32_t y, int32_t color) {
  PutColor(FBits, MirrorX(x), y, color);
}

TPxOkean2Screen::TPxOkean2Screen(uint8_t *ABits, int32_t APaletteNumber)
    : TPxScreen2(OkeanColorWidth, OkeanHeight, ABits) {
  FBits[GetFileSize() - 1] = static_cast<uint8_t>(APaletteNumber);
}

int32_t TPxOkean2Screen::GetFileSize() {
  return OkeanGigaFileSize;
}

// Rebuilds the mix palette's entry number from the two screens: colour 2 in the first and 1 in the
// second give 2 * 4 + 1 = 9.
int32_t TPxOkean2Screen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  return GetColor(FBits, x, y) * 4 + GetColor(FBits + OkeanScreenSize, x, y);
}

// Splits a mix entry 0..15 into its two frames: 9 puts colour 2 in the first screen and colour 1
// in the second, 16384 bytes further on. x is mirrored once, before both writes, so the frames
// stay aligned.
void TPxOkean2Screen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  PutColor(FBits, x, y, (color / 4) & 3);
  PutColor(FBits + OkeanScreenSize, x, y, color % 4);
}

TPxOkeanMonoScreen::TPxOkeanMonoScreen(uint8_t *ABits) : TPxScreen1(OkeanMonoWidth, OkeanHeight, ABits) {}

int32_t TPxOkeanMonoScreen::GetFileSize() {
  return OkeanMonoFileSize;
}

int32_t TPxOkeanMonoScreen::GetPixel(int32_t x, int32_t y) const {
  return GetMono(FBits, MirrorX(x), y);
}

// Any value other than 0 counts as white; GetPixel gives back just 0 or 1.
void TPxOkeanMonoScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  PutMono(FBits, MirrorX(x), y, color != 0);
}

TPxOkeanMono2Screen::TPxOkeanMono2Screen(uint8_t *ABits) : TPxScreen1(OkeanMonoWidth, OkeanHeight, ABits) {}

int32_t TPxOkeanMono2Screen::GetFileSize() {
  return OkeanMonoGigaFileSize;
}

int32_t TPxOkeanMono2Screen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  return GetMono(FBits + OkeanScreenSize, x, y) << 1 | GetMono(FBits, x, y);
}

// The low bit goes to the first screen of the file and the high bit to the second, the reverse of
// TPxOkean2Screen, where the first screen takes the high part. Value 1 sets the pixel in the first
// screen only, value 2 in the second only. GetPixel relies on the same order.
void TPxOkeanMono2Screen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  PutMono(FBits, x, y, (color & 1) != 0);
  PutMono(FBits + OkeanScreenSize, x, y, (color & 2) != 0);
}

// ---------------------------------------------------------------------------------------------------------
// Palette search

namespace {

// Tries the sets AFirstSet..ALastSet, both included, by dithering a copy of the picture to each
// one's palette, and returns the set with the smallest squared error, which goes to AError. An
// empty range gives -1 and an error of 0. AFill decides whether the sets are judged by their 4
// colours or by their 16 mixes.
template <class TFill>
int32_t SearchSets(TPxCancel ACancel, const TPxImage &AImage, int32_t AFirstSet, int32_t ALastSet,
                   TPxDestProgress *AProgress, const TPxDestEngineOptions &AOptions, TPxPalette256 &AWorkPalette,
                   double &AError, TFill AFill) {
  AError = 0;
  int32_t best = -1;
  for (int32_t set = AFirstSet; set <= ALastSet; ++set) {
    AFill(set, AWorkPalette);
    // Fitting and dithering change the image in place, so each set starts from a fresh copy;
    // otherwise it would be judged on the leftovers of the set before it. AImage itself stays
    // unchanged and can serve several jobs.
    std::unique_ptr<TPxImage> copy = TPxImage::CreateCopy(AImage);
    copy->FitLuminanceToPalette(AWorkPalette);
    copy->DitherInPlace(ACancel, AOptions, &AWorkPalette, false);
    // The test for best < 0 takes the first set whatever its error, as the initial 0 in AError is
    // no real result. Only a smaller error replaces it, so a tie keeps the lower set: errors 50,
    // 40, 40 for sets 1, 2, 3 return set 2.
    if (best < 0 || AError > copy->SquaredError()) {
      AError = copy->SquaredError();
      best = set;
    }
    if (AProgress)
      AProgress->StepProgress();
  }
  // AWorkPalette now holds the last set tried, not the best one, so the caller has to fill its
  // palette again for the set returned.
  return best;
}

} // namespace

int32_t FindBestOkeanPalette(TPxCancel ACancel, const TPxImage &AImage, int32_t AFirstSet, int32_t ALastSet,
                             TPxDestProgress *AProgress, const TPxDestEngineOptions &AOptions,
                             TPxPalette256 &AWorkPalette, double &AError) {
  return SearchSets(ACancel, AImage, AFirstSet, ALastSet, AProgress, AOptions, AWorkPalette, AError,
                    [](int32_t ASet, TPxPalette256 &APalette) { FillOkeanPalette(ASet, APalette); });
}

int32_t FindBestOkeanMixPalette(TPxCancel ACancel, const TPxImage &AImage, int32_t AFirstSet, int32_t ALastSet,
                                TPxDestProgress *AProgress, const TPxDestEngineOptions &AOptions,
                                TPxPalette256 &AWorkPalette, double &AError) {
  // The same limit builds the final palette in Convert, so each set is judged with the very mixes
  // that the conversion may use.
  const int32_t maxFlickering = AOptions.MaxFlickering();
  return SearchSets(
      ACancel, AImage, AFirstSet, ALastSet, AProgress, AOptions, AWorkPalette, AError,
      [maxFlickering](int32_t ASet, TPxPalette256 &APalette) { BuildOkeanMixPalette(ASet, maxFlickering, APalette); });
}

// Each job owns the palette it works in, because SearchSets refills it for every set; jobs running
// side by side would overwrite a shared one.
TPxOkean1EngineJob::TPxOkean1EngineJob(TPxCancel ACancel, const TPxImage &AImage, int32_t AFirstSet, int32_t ALastSet,
                                       TPxDestProgress *AProgress, const TPxDestEngineOptions &AOptions)
    : FCancel(ACancel), FImage(AImage), FFirstSet(AFirstSet), FLastSet(ALastSet), FProgress(AProgress),
      FOptions(AOptions), FPalette(std::make_unique<TPxPalette256>()) {}

TPxOkean1EngineJob::~TPxOkean1EngineJob() = default;

// Leaves the result in BestSet and BestError for FindBestOkeanSet to compare once the jobs have
// run. Search is the step that the plain and the gigascreen job define differently.
void TPxOkean1EngineJob::Execute() {
  BestSet = Search(*FPalette, BestError);
}

int32_t TPxOkean1EngineJob::Search(TPxPalette256 &APalette, double &AError) {
  return FindBestOkeanPalette(FCancel, FImage, FFirstSet, FLastSet, FProgress, FOptions, APalette, AError);
}

int32_t TPxOkean2EngineJob::Search(TPxPalette256 &APalette, double &AError) {
  return FindBestOkeanMixPalette(FCancel, FImage, FFirstSet, FLastSet, FProgress, FOptions, APalette, AError);
}

// Finds the best of the seven sets, in one pass on a single processor, else split into jobs whose
// winners are compared afterwards. The progress counts seven steps either way, as SearchSets makes
// one step per set.
int32_t FindBestOkeanSet(TPxCancel ACancel, const TPxImage &AImage, TPxDestProgress *AProgress,
                         TPxDestEngineOptions &AOptions, bool AGigascreen) {
  if (AProgress)
    AProgress->SetProgress(OkeanSetCount, 0);
  double error = 0;
  // Without jobs the options' own palette serves as the work palette. It is left with set 7, the
  // last one tried; both colour modes fill it again after the search.
  if (ProcessorCount() < 2)
    return AGigascreen ? FindBestOkeanMixPalette(ACancel, AImage, 1, OkeanSetCount, AProgress, AOptions,
                                                 AOptions.GetPalette(), error)
                       : FindBestOkeanPalette(ACancel, AImage, 1, OkeanSetCount, AProgress, AOptions,
                                              AOptions.GetPalette(), error);
  TPxJobList jobs;
  TPxWorkSplitter splitter;
  splitter.Init(OkeanSetCount, 1);
  int32_t first = 0, last = 0;
  while (splitter.Next(first, last)) {
    if (AGigascreen)
      jobs.Add<TPxOkean2EngineJob>(ACancel, AImage, first, last, AProgress, AOptions);
    else
      jobs.Add<TPxOkean1EngineJob>(ACancel, AImage, first, last, AProgress, AOptions);
  }
  jobs.Run(ACancel);
  int32_t best = -1;
  for (int32_t i = 0; i < jobs.GetCount(); ++i) {
    // The cast covers both kinds of job, so the gigascreen job has to stay derived from
    // TPxOkean1EngineJob, where the result fields are.
    const auto &job = static_cast<const TPxOkean1EngineJob &>(jobs.GetJob(i));
    // A job without a result has BestSet below 0 and is passed over, so its error cannot win. On
    // equal errors the job added earlier keeps its place; -1 comes back when no job found a set.
    if (job.BestSet >= 0 && (best < 0 || error > job.BestError)) {
      error = job.BestError;
      best = job.BestSet;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------------------------------------
// Engines

namespace {

// The working image of a colour mode: the lightness and saturation fix applied here, once, and set to 0
// in the options; the caches filled for the search jobs.  "Internal error" for a picture of another size
// than the screen's (the screens do no bounds checks).
std::unique_ptr<TPxImage> PrepareColorImage(const TBitmap32 &ASource, TPxDestEngineOptions &AOptions) {
  auto image = std::make_unique<TPxImage>(ASource);
  if (image->Width() != OkeanColorWidth || image->Height() != OkeanHeight)
    RaiseInternalError();
  // The two fixes are read from the options here and zeroed there further down; in the other order
  // they would be lost.
  image->ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  image->CacheLinearAndLuminance();
  AOptions.SetLightnessFix(0);
  AOptions.SetSaturationFix(0);
  return image;
}

// The set of PaletteIndex (1..7), or AAuto for item 0 ("Auto").  EOSError 87 for any other number.
int32_t ChosenSet(const TPxDestEngineOptions &AOptions) {
  // Item and set numbers coincide because "Auto" takes item 0. The shift to the hardware's 0..6
  // comes later, where Convert stores set - 1.
  const int32_t index = AOptions.PaletteIndex();
  if (index < 0 || index > OkeanSetCount)
    throw EOSError(87);
  return index;
}

// The colour modes share their panel: position, the palette rows (the set combo with its pictures, the
// palette modes, the result palette with the number of the set used), flickering for the two-frame mode,
// dithering.
class TPxOkeanColorEngine : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return OkeanPlatformName; }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    const bool gigascreen = Gigascreen();
    ABuilder.AddPositionControls(0);
    ABuilder.AddCustomControl("TPxOkeanPaletteCombo");
    ABuilder.AddCustomControlValues("PaletteIndex", 0, OkeanSetCount); // "Auto", then the sets
    // The modes offered must match the cases in the engine's Convert, which raises EOSError 87 for
    // any other: "Gray" belongs to the two-frame mode, "Black/white" to the single-frame one.
    ABuilder.AddPaletteModeControls(
        (gigascreen ? PxPaletteModeBit(TPxPaletteMode::Gray) : PxPaletteModeBit(TPxPaletteMode::BlackWhite)) |
        PxPaletteModeBit(TPxPaletteMode::Color));
    // Room for 4 x 4 entries, the 16 mixes, or for one row with the 4 colours of a set.
    ABuilder.AddResultPalette(4, gigascreen ? 4 : 1, true);
    ABuilder.AddPaletteIndexLabel();
    if (gigascreen)
      ABuilder.AddMaxFlickeringControls();
    ABuilder.AddDitheringControls(false, false);
  }

protected:
  virtual bool Gigascreen() const = 0;
};

// "256x256x2": ".oks" of 16385 bytes.
class TPxOkean1Engine final : public TPxOkeanColorEngine {
public:
  std::string_view ModeName() const override { return "256x256x2"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxOkean1EngineOptions>();
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    std::unique_ptr<TPxImage> image = PrepareColorImage(ASource, AOptions);
    int32_t set = ChosenSet(AOptions);
    TPxPalette256 &palette = AOptions.GetPalette();
    auto streams = std::make_unique<TPxStreamList>();
    std::unique_ptr<TPxBitmap> preview;
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::BlackWhite: {
      if (set == 0)
        set = GraySet;
      // From here on PaletteIndex is the hardware number, the same value as the file's last byte
      // (set 4 gives 3), while the local variable keeps the set number. The chosen item has to be
      // read before this line.
      AOptions.SetPaletteIndex(set - 1);
      FillOkeanPalette(set, palette);
      int32_t dark = 0, light = 0;
      double difference = 0;
      // Gives the two entries of the set that the picture is reduced to. They are looked up
      // because the hardware order of the colours differs from set to set and need not run from
      // dark to light.
      palette.GetLuminanceRange(dark, light, difference);
      TPxOkean1Screen screen(streams->Add("oks", TPxOkean1Screen::GetFileSize()).Memory(), set - 1);
      preview = image->ConvertToTwoColors(ACancel, AOptions, &screen, &palette, dark, light);
      break;
    }
    case TPxPaletteMode::Color: {
      if (set == 0)
        set = FindBestOkeanSet(ACancel, *image, &AProgress, AOptions, false);
      AOptions.SetPaletteIndex(set - 1);
      // Needed after a search too, which leaves another set's colours in this palette or, when run
      // in jobs, does not touch it.
      FillOkeanPalette(set, palette);
      TPxOkean1Screen screen(streams->Add("oks", TPxOkean1Screen::GetFileSize()).Memory(), set - 1);
      // The search fits the luminance in the same way before dithering, so the set was judged
      // under the conditions of this conversion.
      image->FitLuminanceToPalette(palette);
      preview = image->ConvertToPalette(ACancel, AOptions, &screen, &palette, nullptr);
      break;
    }
    default: throw EOSError(87);
    }
    // An exception before this point leaves the caller's list as it was. Moving the pointer does
    // not move the stream's memory, into which the screen has written.
    AStreams = std::move(streams);
    return preview;
  }

protected:
  bool Gigascreen() const override { return false; }
};

// "256x256x4 Gigascreen": ".oks" of 32769 bytes.
class TPxOkean2Engine final : public TPxOkeanColorEngine {
public:
  std::string_view ModeName() const override { return "256x256x4 Gigascreen"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxOkean2EngineOptions>();
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    std::unique_ptr<TPxImage> image = PrepareColorImage(ASource, AOptions);
    int32_t set = ChosenSet(AOptions);
    TPxPalette256 &palette = AOptions.GetPalette();
    auto streams = std::make_unique<TPxStreamList>();
    std::unique_ptr<TPxBitmap> preview;
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::Gray: {
      if (set == 0)
        set = GraySet;
      AOptions.SetPaletteIndex(set - 1);
      // The single-frame colours are loaded only to find the darkest and lightest of them. This
      // must come before BuildOkeanMixPalette replaces the palette: dark and light have to be
      // colours 0..3 of one frame, not entries 0..15 of the mixes.
      FillOkeanPalette(set, palette);
      int32_t dark = 0, light = 0;
      double difference = 0;
      palette.GetLuminanceRange(dark, light, difference);
      BuildOkeanMixPalette(set, AOptions.MaxFlickering(), palette);
      TPxOkean2Screen screen(streams->Add("oks", TPxOkean2Screen::GetFileSize()).Memory(), set - 1);
      preview = image->ConvertToFlickerTwoColors(ACancel, AOptions, &screen, palette, dark, light);
      break;
    }
    case TPxPaletteMode::Color: {
      if (set == 0)
        set = FindBestOkeanSet(ACancel, *image, &AProgress, AOptions, true);
      AOptions.SetPaletteIndex(set - 1);
      BuildOkeanMixPalette(set, AOptions.MaxFlickering(), palette);
      TPxOkean2Screen screen(streams->Add("oks", TPxOkean2Screen::GetFileSize()).Memory(), set - 1);
      image->FitLuminanceToPalette(palette);
      preview = image->ConvertToFlickerPalette(ACancel, AOptions, &screen, palette, nullptr);
      break;
    }
    default: throw EOSError(87);
    }
    AStreams = std::move(streams);
    return preview;
  }

protected:
  bool Gigascreen() const override { return true; }
};

// The monochrome modes share their panel and neither fix colours nor search palettes.
class TPxOkeanMonoBaseEngine : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return OkeanPlatformName; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxOkeanMonoEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddDitheringControls(false, false);
  }

protected:
  // The working image of the picture under a TScreen over a new stream of AStreams; AConvert (image,
  // screen) converts.
  template <class TScreen, class TConvert>
  static std::unique_ptr<TPxBitmap> ConvertMono(const TBitmap32 &ASource, std::unique_ptr<TPxStreamList> &AStreams,
                                                TConvert AConvert) {
    TPxImage image(ASource);
    // The screens compute offsets without checking them, so a picture of another size would be
    // written outside the stream's memory.
    if (image.Width() != OkeanMonoWidth || image.Height() != OkeanHeight)
      RaiseInternalError();
    auto streams = std::make_unique<TPxStreamList>();
    TScreen screen(streams->Add("oks", TScreen::GetFileSize()).Memory());
    std::unique_ptr<TPxBitmap> preview = AConvert(image, screen);
    AStreams = std::move(streams);
    return preview;
  }
};

// "512x256x1": ".oks" of 16384 bytes, a set bit white.
class TPxOkeanMonoEngine final : public TPxOkeanMonoBaseEngine {
public:
  std::string_view ModeName() const override { return "512x256x1"; }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    return ConvertMono<TPxOkeanMonoScreen>(ASource, AStreams, [&](TPxImage &AImage, TPxData &AScreen) {
      // Dark is colour 0 and light is colour 1, which the screen stores as a clear and a set bit,
      // so light pixels come out white.
      return AImage.ConvertToTwoColors(ACancel, AOptions, &AScreen, nullptr, 0, 1);
    });
  }
};

// "512x256x2 Gigascreen": ".oks" of 32768 bytes.  The conversion's value is 2 x (first preview frame's
// bit) + (second preview frame's bit), so the second preview frame is the file's first screen.
class TPxOkeanMono2Engine final : public TPxOkeanMonoBaseEngine {
public:
  std::string_view ModeName() const override { return "512x256x2 Gigascreen"; }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    return ConvertMono<TPxOkeanMono2Screen>(ASource, AStreams, [&](TPxImage &AImage, TPxData &AScreen) {
      return AImage.ConvertToFlickerMono(ACancel, AOptions, &AScreen);
    });
  }
};

// Convert is const and keeps its working data in locals and in AOptions. It changes those options
// (fixes, palette index, palette), so conversions running at the same time each need their own.
const TPxOkean1Engine Okean1Engine;
const TPxOkean2Engine Okean2Engine;
const TPxOkeanMonoEngine OkeanMonoEngine;
const TPxOkeanMono2Engine OkeanMono2Engine;

} // namespace

// The order is that of the readers' list: colour, colour gigascreen, monochrome, monochrome
// gigascreen.
void RegisterPlatformOkean240(TPxDestEngineList &AList) {
  AList.AddEngine(Okean1Engine);
  AList.AddEngine(Okean2Engine);
  AList.AddEngine(OkeanMonoEngine);
  AList.AddEngine(OkeanMono2Engine);
}
