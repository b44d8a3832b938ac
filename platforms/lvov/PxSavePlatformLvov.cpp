/*
 * Converts a picture of the mode's exact size into a four-colour screen followed by its port byte.
 * Convert corrects lightness and saturation once, takes the port value from the chosen list item
 * or from a search, then dithers through TPxLvovScreen straight into the output stream. The search
 * dithers a copy of the picture into each candidate palette and compares the errors, in one pass
 * or in ranges that run as jobs. Palettes come in two orders: by pixel value for dithering and
 * scoring, sorted for what the user is shown.
 */
#include "PxSavePlatformLvov.h"

#include "PxBitmaps.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPanelBuilder.h"
#include "PxPlatformLvov.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <memory>

namespace {

// The port value of list index AIndex (1..42); EOSError 87 beyond the list.
uint8_t PortOfIndex(int32_t AIndex) {
  // Index 0 ("Auto") is rejected as well, so a caller has to resolve it before asking for a port
  // value.
  if (AIndex < 1 || AIndex > LvovPortCodeCount)
    throw EOSError(87);
  return LvovPortCodes[AIndex - 1];
}

void FillPortPalette(uint8_t APort, bool ASort, TPxPalette256 &APalette) {
  TPxStdRGBColor colors[4];
  // Without ASort, entry n is the colour of pixel value n, as dithering into a screen needs;
  // sorting loses that link.
  DecodeLvovPalettePort(colors, APort, ASort);
  FillLvovPalette(colors, APalette);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Options

TPxSize64 TPxLvovEngineOptions::GetNativeSize() const {
  return PxMakeSize(LvovWidth, LvovHeight);
}

void TPxLvovEngineOptions::DoUpdatePalette() {
  TPxPalette256 &work = GetPalette();
  work.Clear();
  if (PaletteIndex() != 0)
    FillPortPalette(PortOfIndex(PaletteIndex()), true, work);
}

void TPxLvovEngineOptions::Create() {
  TPxDestFixedSizeEngineOptions::Create();
  SetPixelAspect(14); // "7:5"
  SetPaletteType(ptAuto);
  SetPaletteIndex(0);
  SetSecondPaletteIndex(-1);
  SetErrorDiffusion(90);
}

TPxSize64 TPxLvov2EngineOptions::GetNativeSize() const {
  return PxMakeSize(Lvov2Width, Lvov2Height);
}

// ---------------------------------------------------------------------------------------------------------
// Screen

TPxLvovScreen::TPxLvovScreen(int32_t AWidth, int32_t AHeight, uint8_t *AMemory, uint8_t APort)
    : TPxScreen2(AWidth, AHeight, AMemory) {
  // For 256 x 256 the file takes 64 * 256 + 1 = 16385 bytes, so the port value lands at offset
  // 16384, right behind the pixels.
  AMemory[GetFileSize(AWidth, AHeight) - 1] = APort;
}

int32_t TPxLvovScreen::GetFileSize(int32_t AWidth, int32_t AHeight) {
  return LvovFileSize(AWidth, AHeight);
}

int32_t TPxLvovScreen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  // Unmirrored, x = 5 is pixel 1 of byte 1: its value comes from bit 6 (high) and bit 2 (low).
  return LvovPixelValue(FBits[static_cast<size_t>(y) * FBytesPerLine + x / 4], x % 4);
}

void TPxLvovScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  uint8_t &byte = FBits[static_cast<size_t>(y) * FBytesPerLine + x / 4];
  // The other three pixels of the byte keep their bits: setting pixel 1 to value 2 clears 0x44 and
  // then sets 0x40.
  byte = LvovSetPixelValue(byte, x % 4, color);
}

std::string LvovPaletteItemText(int32_t AIndex) {
  const uint8_t port = PortOfIndex(AIndex);
  TPxStdRGBColor colors[4];
  // Sorted like the palette DeclareUI passes with the same item, so the names follow the order of
  // the colours shown.
  DecodeLvovPalettePort(colors, port, true);
  std::string text;
  for (const TPxStdRGBColor &color : colors) {
    if (!text.empty())
      text += '/';
    text += ColorName(color);
  }
  return text + " (" + std::to_string(port) + ")";
}

// ---------------------------------------------------------------------------------------------------------
// Palette search

int32_t TPxLvovEngine::SearchPortRange(TPxCancel ACancel, TPxImage &APicture, const TPxDestEngineOptions &AOptions,
                                       TPxPalette256 &APalette, int32_t AFirst, int32_t ALast, double &AError) {
  // -1 means no palette tried yet, so the first one is taken whatever its error; an empty range
  // returns -1 with error 0.
  int32_t best = -1;
  AError = 0;
  // One copy per range, refilled for each palette: the same pixels as a fresh copy without a fresh block
  // of memory each time.
  std::unique_ptr<TPxImage> copy;
  for (int32_t index = AFirst; index <= ALast; ++index) {
    // Pixel-value order, as in Convert's final dithering, so the score belongs to the same
    // arrangement of colours.
    FillPortPalette(PortOfIndex(index), false, APalette);
    if (copy)
      copy->CopyRowsFrom(APicture, 0);
    else
      copy = TPxImage::CreateCopy(APicture);
    // The fit and the dithering both change the copy, so APicture stays as it was for the next
    // palette and for ranges running at the same time.
    copy->FitLuminanceToPalette(APalette);
    copy->DitherInPlace(ACancel, AOptions, &APalette, false);
    const double error = copy->SquaredError();
    if (best < 0 || error < AError) {
      best = index;
      AError = error;
    }
  }
  return best;
}

// One range covers the whole list, so its score has nothing to be compared with and is dropped.
int32_t TPxLvovEngine::FindBestPort(TPxCancel ACancel, TPxImage &APicture, const TPxDestEngineOptions &AOptions) {
  auto palette = std::make_unique<TPxPalette256>();
  double error;
  return SearchPortRange(ACancel, APicture, AOptions, *palette, 1, LvovPortCodeCount, error);
}

namespace {

// One range of the parallel search, with its own palette.
class TPxLvovEngineJob final : public TPxJob {
public:
  // The picture and the options are held by reference and have to outlive the run.
  TPxLvovEngineJob(TPxCancel ACancel, TPxImage &APicture, const TPxDestEngineOptions &AOptions, int32_t AFirst,
                   int32_t ALast)
      : FCancel(ACancel), FPicture(APicture), FOptions(AOptions), FFirst(AFirst), FLast(ALast) {}

  void Execute() override {
    auto palette = std::make_unique<TPxPalette256>();
    Index = TPxLvovEngine::SearchPortRange(FCancel, FPicture, FOptions, *palette, FFirst, FLast, Error);
  }

  // The results of the range, read by FindBestPortParallel after Run has returned.
  int32_t Index = -1;
  double Error = 0;

private:
  TPxCancel FCancel;
  TPxImage &FPicture;
  const TPxDestEngineOptions &FOptions;
  int32_t FFirst, FLast;
};

} // namespace

int32_t TPxLvovEngine::FindBestPortParallel(TPxCancel ACancel, TPxImage &APicture, TPxDestEngineOptions &AOptions) {
  // The jobs only read the options: its palettes are made here, so that no job creates one.
  AOptions.GetPalette();
  AOptions.GetMasterPalette();
  AOptions.GetFixedPalette();
  TPxJobList jobs;
  TPxWorkSplitter splitter;
  splitter.Init(LvovPortCodeCount, 0);
  int32_t first, last;
  // The splitter counts from 0 and the list from 1, so both ends go up by one; the end is
  // inclusive, so a range 0..20 searches items 1..21.
  while (splitter.Next(first, last))
    jobs.Add<TPxLvovEngineJob>(ACancel, APicture, AOptions, first + 1, last + 1);
  jobs.Run(ACancel);
  int32_t best = -1;
  double error = 0;
  // Jobs are compared in the order they were added, not the order they finish, and a later one has
  // to be strictly better. The result therefore does not depend on timing.
  for (int32_t i = 0; i < jobs.GetCount(); ++i) {
    const auto &job = static_cast<const TPxLvovEngineJob &>(jobs.GetJob(i));
    if (best < 0 || job.Error < error) {
      best = job.Index;
      error = job.Error;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------------------------------------
// Engines

std::string_view TPxLvovEngine::PlatformName() const {
  return "Lvov";
}

std::string_view TPxLvovEngine::ModeName() const {
  return "256x256x2";
}

std::unique_ptr<TPxDestEngineOptions> TPxLvovEngine::CreateOptions() const {
  return PxCreateOptions<TPxLvovEngineOptions>();
}

void TPxLvovEngine::DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const {
  ABuilder.AddPositionControls(1u << 10 | 1u << 14); // "1:1", "7:5"
  ABuilder.AddPaletteSeparator();
  ABuilder.AddPaletteIndexCombo();
  // The position of an item is its PaletteIndex: "Auto" has to come first as 0, so that item n
  // stands for LvovPortCodes[n - 1].
  ABuilder.AddPaletteIndexItem("Auto", nullptr);
  auto palette = std::make_unique<TPxPalette256>();
  for (int32_t index = 1; index <= LvovPortCodeCount; ++index) {
    FillPortPalette(LvovPortCodes[index - 1], true, *palette);
    ABuilder.AddPaletteIndexItem(LvovPaletteItemText(index), palette.get());
  }
  ABuilder.AddResultPalette(4, 1, true);
  ABuilder.AddPaletteIndexLabel();
  ABuilder.AddDitheringControls(false, false);
}

std::unique_ptr<TPxBitmap> TPxLvovEngine::Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *,
                                                  TPxPalette256 *, TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                                  std::unique_ptr<TPxStreamList> &AStreams) const {
  // The screen does no bounds checks: a picture of another size would write past it.
  const TPxSize64 native = AOptions.GetNativeSize();
  if (ASource.Width() != PxSizeWidth(native) || ASource.Height() != PxSizeHeight(native))
    RaiseInternalError();
  TPxImage image(ASource);
  image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  // The search jobs read the picture at once.
  image.CacheLinearAndLuminance();
  // The corrections are already in the picture's pixels; with zeros, the dithering that receives
  // these options has none left to apply.
  AOptions.SetLightnessFix(0);
  AOptions.SetSaturationFix(0);
  // Read before SetPaletteIndex below replaces the list item with the port value.
  int32_t index = AOptions.PaletteIndex();
  if (index == 0)
    index =
        ProcessorCount() < 2 ? FindBestPort(ACancel, image, AOptions) : FindBestPortParallel(ACancel, image, AOptions);
  const uint8_t port = PortOfIndex(index);
  AOptions.SetPaletteIndex(port);
  AOptions.SetSecondPaletteIndex(-1);
  TPxPalette256 &work = AOptions.GetPalette();
  // Pixel-value order until the dithering is done, because the values written to the screen are
  // positions in this palette.
  FillPortPalette(port, false, work);
  auto streams = std::make_unique<TPxStreamList>();
  TPxStream &stream = streams->Add("lvs", TPxLvovScreen::GetFileSize(image.Width(), image.Height()));
  // The screen writes into the stream's own bytes, so no copy follows the dithering; the port byte
  // is stored right here.
  TPxLvovScreen screen(image.Width(), image.Height(), stream.Memory(), port);
  image.FitLuminanceToPalette(work);
  std::unique_ptr<TPxBitmap> preview = image.ConvertToPalette(ACancel, AOptions, &screen, &work, nullptr);
  // Sorting has to wait until the conversion is over: done earlier, it would change which colour a
  // pixel value stands for.
  FillPortPalette(port, true, work);
  // Handed over last, so an exception on the way leaves AStreams as it was and frees the partial
  // file.
  AStreams = std::move(streams);
  return preview;
}

namespace {

// Convert takes the size from the options' GetNativeSize, so another options class is enough to
// give this mode its own size.
class TPxLvov2Engine final : public TPxLvovEngine {
public:
  std::string_view ModeName() const override { return "200x225x2"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxLvov2EngineOptions>();
  }
};

const TPxLvov2Engine Lvov2Engine;
const TPxLvovEngine LvovEngine;

} // namespace

void RegisterPlatformLvov(TPxDestEngineList &AList) {
  AList.AddEngine(Lvov2Engine);
  AList.AddEngine(LvovEngine);
}
