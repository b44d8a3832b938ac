/*
 * Turns the region picture of a linked source into a converted result in two stages, a resize to
 * the options' size and an engine's conversion of that picture, and keeps the clients informed.
 * The driver runs at most one thread per stage and polls it from timer ticks: the resize stage
 * collects its picture and goes on to the work stage, which collects the result. Generation
 * numbers record what a thread was started for, so an outdated outcome is dropped when collected.
 * The driver's own state has no lock and belongs to the thread that ticks it and calls its
 * setters. PxConvertPicture runs the same two jobs in sequence on the calling thread.
 */
#include "PxDest.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxOptionFields.h"
#include "PxPalette.h"
#include "PxPaletteList.h"
#include "PxProgress.h"
#include "PxResample.h"
#include "PxSettings.h"
#include "PxSource.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <pthread.h>
#include <utility>

namespace {

// Names the calling thread for debuggers and sanitizer reports (at most 15 characters).
void NameThread(const char *AName) {
  // Linux refuses a name over 15 characters instead of cutting it, and the return value is ignored
  // here, so a longer name would leave the thread's name unchanged.
  pthread_setname_np(pthread_self(), AName);
}

int32_t RoundToInt(double AValue) {
  return static_cast<int32_t>(Round(AValue));
}

// Whether drawing ASource into ARect of a picture of AWidth x AHeight is a plain copy: it fills the
// picture at its own size.
bool IsPlainCopy(int32_t AWidth, int32_t AHeight, const TRect &ARect, const TBitmap32 &ASource) {
  // Equal sizes are not enough: a 320 x 200 source centred in a 320 x 200 picture with aspect 1:2
  // gets a region of 160 x 200, which still has to be drawn.
  return AWidth == ASource.Width() && AHeight == ASource.Height() && ARect == TRect{0, 0, AWidth, AHeight};
}

// Draws ASource into ARect of ADest: a plain copy when it fills ADest at its own size, else resampled.
void DrawInto(TBitmap32 &ADest, const TRect &ARect, const TBitmap32 &ASource) {
  if (IsPlainCopy(ADest.Width(), ADest.Height(), ARect, ASource))
    ADest = ASource;
  else
    PxStretchLanczos(ADest, ARect, ASource);
}

// A conversion's own copy of a source palette, only of one that holds colours; caches filled so the
// engine's jobs only read.
std::unique_ptr<TPxPalette256> CopyFilledPalette(TPxPalette256 *APalette) {
  // An empty palette is treated like a missing one: the job then gets a null palette pointer.
  if (!APalette || APalette->GetCount() == 0)
    return nullptr;
  auto copy = std::make_unique<TPxPalette256>();
  copy->Assign(APalette);
  copy->PrepareCaches();
  return copy;
}

// Whether ARect covers all of ABitmap (no border to fill).
bool CoversPicture(const TRect &ARect, const TBitmap32 &ABitmap) {
  // A region larger than the picture counts too, such as one running from -20 to 180 across a
  // width of 160.
  return ARect.Left <= 0 && ARect.Top <= 0 && ARect.Right >= ABitmap.Width() && ARect.Bottom >= ABitmap.Height();
}

} // namespace

// Paints the border around the region and makes the pixels inside opaque. The region's colours
// stay as they are, so it can be called again with another colour on the same picture. When the
// region covers everything it returns at once and leaves the alpha bytes untouched.
void FillOutsideRect(TBitmap32 &ABitmap, const TRect &ARect, uint32_t AColor) {
  const int32_t w = ABitmap.Width(), h = ABitmap.Height();
  if (CoversPicture(ARect, ABitmap))
    return;
  // The top byte of AColor is dropped and replaced by full alpha.
  const TColor32 fill = 0xFF000000u | (AColor & 0xFFFFFFu);
  for (int32_t y = 0; y < h; ++y) {
    TColor32 *row = ABitmap.ScanLine(y);
    const bool inside = y >= ARect.Top && y < ARect.Bottom;
    for (int32_t x = 0; x < w; ++x)
      if (!inside || x < ARect.Left || x >= ARect.Right)
        row[x] = fill;
      else
        row[x] |= 0xFF000000u;
  }
}

// Finds where a source of the given size, already corrected for the pixel aspect, lands in a
// picture of AWidth x AHeight. The rectangle may reach outside the picture, so whoever draws into
// it must clip.
TRect PxPlaceRegion(double ASourceWidth, double ASourceHeight, int32_t AWidth, int32_t AHeight, TPxPositionMode AMode) {
  int32_t w, h;
  switch (AMode) {
  case TPxPositionMode::Stretched: return TRect{0, 0, AWidth, AHeight};
  case TPxPositionMode::Centred:
    w = RoundToInt(ASourceWidth);
    h = RoundToInt(ASourceHeight);
    break;
  case TPxPositionMode::FitSourceInResult: {
    const TPxFitSize size = FitInside(ASourceWidth, ASourceHeight, AWidth, AHeight);
    w = size.Width;
    h = size.Height;
    break;
  }
  default: {
    const TPxFitSize size = FitCover(ASourceWidth, ASourceHeight, AWidth, AHeight);
    w = size.Width;
    h = size.Height;
    break;
  }
  }
  // Centres the region; a larger one gets negative offsets. A centred 320 x 200 source in 160 x
  // 100 starts at -80, -50 and shows its middle part.
  return Bounds((AWidth - w) / 2, (AHeight - h) / 2, w, h);
}

// Makes the picture the engine will convert and, if asked, a second one for showing with square
// pixels. Resized stays null when the source already fits exactly, and callers then use the source
// itself. ResizedRect is set in either case.
void TPxDestResizeJob::Run() {
  const int64_t a = PxSizeWidth(Aspect), b = PxSizeHeight(Aspect);
  const double m = static_cast<double>(std::max(a, b)), n = static_cast<double>(std::min(a, b));
  const TBitmap32 &source = *Source;
  // The larger aspect part keeps its side and the other side shrinks. With aspect 1:2 a 320 x 200
  // source counts as 160 x 200. Dividing by a double keeps the fraction until the final rounding.
  ResizedRect = PxPlaceRegion(source.Width() * a / m, source.Height() * b / m, Width, Height, PositionMode);
  // A plain copy would hold the region's pixels and no border: none is made.
  if (!IsPlainCopy(Width, Height, ResizedRect, source)) {
    Resized = std::make_unique<TBitmap32>(Width, Height);
    // White is a placeholder for the border; FillOutsideRect paints the real border colour later,
    // once ResizedRect is known to the caller.
    Resized->Clear(0xFFFFFFFFu);
    PxStretchLanczos(*Resized, ResizedRect, source);
  }
  if (!MakeDisplay)
    return;
  // With square pixels no display picture is made, and the display rectangle equals the resized
  // one.
  DisplayRect = ResizedRect;
  if (a != b) {
    // Here the sides grow instead: 160 x 200 with aspect 1:2 is shown as 320 x 200. The display
    // picture is drawn from the source again, not stretched from Resized, so it keeps detail the
    // narrow picture lost.
    const int32_t dw = RoundToInt(Width * b / n), dh = RoundToInt(Height * a / n);
    ResizedDisplay = std::make_unique<TBitmap32>(dw, dh);
    ResizedDisplay->Clear(0xFFFFFFFFu);
    DisplayRect = PxPlaceRegion(source.Width(), source.Height(), dw, dh, PositionMode);
    DrawInto(*ResizedDisplay, DisplayRect, source);
  }
}

// Runs the engine and turns every exception into job state, because the work thread calls this
// without a handler and an escaping exception would end the process. Afterwards there is either a
// ResultHandle, or an Error text, or neither after a cancel, which the driver passes over in
// silence.
void TPxDestWorkJob::Run() {
  try {
    std::unique_ptr<TPxBitmap> preview =
        EngineClass->Convert(Cancel, *Source, Palette1, Palette2, *Options, *Progress, Streams);
    if (!preview)
      throw Exception("No result");
    // The mirror setting comes first so that frames and handle are both taken with it off, and the
    // handle goes last because the preview gives it up.
    preview->SetMirror(false);
    Frames = preview->ExtractFrames();
    ResultHandle = preview->DetachHandle();
    // The views and Copy show what saving writes: the pixels through the DIB's colour table.
    if (MakeResult32)
      Result32 = std::make_unique<TBitmap32>(PxDIBToBitmap32(*ResultHandle));
  } catch (const EAbort &) {
    Error.clear();
    DropOutputs();
  } catch (const EOSError &e) {
    // The system's own text of codes 86 and 87 ("The parameter is incorrect.") is what the engines raise
    // for a palette type or palette mode that does not fit the mode: say which.
    const bool paletteCode = e.ErrorCode() == ERROR_INVALID_PASSWORD || e.ErrorCode() == ERROR_INVALID_PARAMETER;
    // The text is compared as well as the code, so an error that carries its own message under one
    // of these codes keeps that message.
    Error = paletteCode && e.what() == SysErrorMessage(e.ErrorCode()) ? PxPaletteMismatchMessage(*EngineClass, *Options)
                                                                      : std::string(e.what());
    DropOutputs();
  } catch (const std::exception &e) {
    Error = e.what();
    DropOutputs();
  } catch (...) {
    Error = "Conversion failed";
    DropOutputs();
  }
}

// A failed or cancelled conversion has no result; the driver reports nothing.
void TPxDestWorkJob::DropOutputs() {
  ResultHandle.reset();
  Result32.reset();
  Frames.reset();
  Streams.reset();
}

// ---- One conversion path ----

std::unique_ptr<TPxDestEngineOptions> PxCreateModeOptions(const TPxDestEngineClass &AClass) {
  // Every mode starts with the same position mode and a black border, whatever its class would
  // choose; the update object spans both setters.
  std::unique_ptr<TPxDestEngineOptions> options = AClass.CreateOptions();
  TPxOptionsUpdate update(*options);
  options->SetPositionMode(PxFirstPositionMode);
  options->SetBorderColor(0);
  return options;
}

// Gives the size a picture of AWidth x AHeight should have in this mode: corrected for pixel
// aspect, reduced to the maximum, then raised to the minimum. With aspect 1:2, a 640 x 400 picture
// becomes 320 x 400 before the limits apply.
TPxFitSize PxPictureDimension(const TPxDestEngineOptions &AOptions, int32_t AWidth, int32_t AHeight) {
  const TPxSize64 aspect = AOptions.GetPixelAspectRatio();
  const double a = PxSizeWidth(aspect), b = PxSizeHeight(aspect), m = std::max(a, b);
  int32_t w = RoundToInt(AWidth * a / m), h = RoundToInt(AHeight * b / m);
  const TPxSize64 maxSize = AOptions.GetMaxSize();
  if (w > PxSizeWidth(maxSize) || h > PxSizeHeight(maxSize)) {
    const TPxFitSize fit = FitInside(w, h, PxSizeWidth(maxSize), PxSizeHeight(maxSize));
    w = fit.Width;
    h = fit.Height;
  }
  const TPxSize64 minSize = AOptions.GetMinSize();
  // The minimum is applied last and to each side alone, so it wins over the maximum and may change
  // the proportions.
  return TPxFitSize{std::max(w, PxSizeWidth(minSize)), std::max(h, PxSizeHeight(minSize))};
}

void PxFitOptionsToPicture(TPxDestEngineOptions &AOptions, int32_t AWidth, int32_t AHeight) {
  // A locked side is kept only if it has a real size; a locked side still at 0 is filled in like
  // an unlocked one.
  const bool keepWidth = AOptions.LockDimension() && AOptions.GetWidth() >= 1;
  const bool keepHeight = AOptions.LockDimension() && AOptions.GetHeight() >= 1;
  if (keepWidth && keepHeight)
    return;
  // Both sides are worked out before either is set, so the first setter cannot influence the
  // second value.
  const TPxFitSize size = PxPictureDimension(AOptions, AWidth, AHeight);
  TPxOptionsUpdate update(AOptions);
  if (!keepWidth)
    AOptions.SetWidth(size.Width);
  if (!keepHeight)
    AOptions.SetHeight(size.Height);
}

// Blocks until the conversion is done. Exceptions of the resize reach the caller, while those of
// the engine end up in AJob.Error. The caller may pass null for ACancel.
void PxConvertPicture(std::shared_ptr<const TBitmap32> APicture, TPxPalette256 *APalette1, TPxPalette256 *APalette2,
                      const TPxDestEngineClass &AClass, TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                      const std::atomic<uint8_t> *ACancel, TPxDestWorkJob &AJob) {
  // Stands in for a missing cancel byte so that the job has a valid one to read. It lives on this
  // stack frame, which is one reason why AJob.Cancel is cleared at the end.
  const std::atomic<uint8_t> never{0};
  if (!ACancel)
    ACancel = &never;
  TPxDestResizeJob resize;
  resize.Source = APicture.get();
  resize.Width = AOptions.GetWidth();
  resize.Height = AOptions.GetHeight();
  resize.Aspect = AOptions.GetPixelAspectRatio();
  resize.PositionMode = AOptions.PositionMode();
  resize.MakeDisplay = false;
  resize.Run();
  // Without a resized picture the picture itself is converted: a copy would hold the same pixels and
  // fill no border.
  std::shared_ptr<const TBitmap32> picture = std::move(APicture);
  // From here the picture's owner is the local share, which keeps it alive while the job reads it
  // through a raw pointer.
  if (resize.Resized) {
    FillOutsideRect(*resize.Resized, resize.ResizedRect, AOptions.BorderColor());
    picture = std::move(resize.Resized);
  }
  resize.Source = nullptr;
  // Returning here leaves AJob untouched, so a cancel during the resize shows neither a result nor
  // an error from this call.
  if (ACancel->load(std::memory_order_relaxed) != 0)
    return;
  // The copies the driver's work thread makes: options of the mode's class, palettes only with colours
  // and with their caches filled.
  std::unique_ptr<TPxDestEngineOptions> options = AClass.CreateOptions();
  options->Assign(AOptions);
  const std::unique_ptr<TPxPalette256> palette1 = CopyFilledPalette(APalette1), palette2 = CopyFilledPalette(APalette2);
  AJob.Source = picture.get();
  AJob.Palette1 = palette1.get();
  AJob.Palette2 = palette2.get();
  AJob.EngineClass = &AClass;
  AJob.Options = options.get();
  AJob.BorderColor = options->BorderColor();
  AJob.Progress = &AProgress;
  AJob.Cancel = ACancel;
  AJob.MakeResult32 = false;
  AJob.Run();
  // What the job pointed at lives only here.
  AJob.Source = nullptr;
  AJob.Palette1 = AJob.Palette2 = nullptr;
  AJob.Options = nullptr;
  AJob.Cancel = nullptr;
}

// ---- Threads ----

class TPxDest::TResizeThread {
public:
  // The job is filled completely before the thread starts. After that the thread owns it until
  // Finished returns true; the release store and acquire load make its pictures visible to the
  // reader.
  TResizeThread(uint32_t AGeneration, std::shared_ptr<const TBitmap32> ASource, int32_t AWidth, int32_t AHeight,
                TPxSize64 AAspect, TPxPositionMode APositionMode)
      : Generation(AGeneration), Source(std::move(ASource)) {
    Job.Source = Source.get();
    Job.Width = AWidth;
    Job.Height = AHeight;
    Job.Aspect = AAspect;
    Job.PositionMode = APositionMode;
    Job.MakeDisplay = true;
    FThread = std::thread([this] {
      NameThread("px-resize");
      try {
        Job.Run();
      } catch (...) {
        // The exception is carried over to the driver, where ResizeTick rethrows it, and half-made
        // pictures are dropped so they cannot be taken for a result.
        Error = std::current_exception();
        Job.Resized.reset();
        Job.ResizedDisplay.reset();
      }
      FFinished.store(true, std::memory_order_release);
    });
  }
  // A resize has no cancel byte, so destroying a running one waits for it to end. The driver
  // therefore checks Finished before it lets go of one in normal use.
  ~TResizeThread() { FThread.join(); }
  bool Finished() const { return FFinished.load(std::memory_order_acquire); }

  const uint32_t Generation;
  // The region picture as it was when the resize started; the source makes a new one for a new region.
  const std::shared_ptr<const TBitmap32> Source;
  TPxDestResizeJob Job;
  // What ended the resize without pictures (read after Finished).
  std::exception_ptr Error;

private:
  std::atomic<bool> FFinished{false};
  std::thread FThread;
};

// One running conversion with private copies of the palettes and options, so the driver may change
// its own while the engine works. The engine class and the progress object are only referenced and
// must outlive the thread.
class TPxDest::TWorkThread {
public:
  TWorkThread(uint32_t AGeneration, std::shared_ptr<const TBitmap32> ASource, TPxPalette256 *APalette1,
              TPxPalette256 *APalette2, const TPxDestEngineClass &AClass,
              std::unique_ptr<TPxDestEngineOptions> AOptions, TPxDestProgress &AProgress)
      : Generation(AGeneration), Source(std::move(ASource)), Options(std::move(AOptions)) {
    Palette1 = CopyFilledPalette(APalette1);
    Palette2 = CopyFilledPalette(APalette2);
    Job.Source = Source.get();
    Job.Palette1 = Palette1.get();
    Job.Palette2 = Palette2.get();
    Job.EngineClass = &AClass;
    Job.Options = Options.get();
    Job.BorderColor = Options->BorderColor();
    Job.Progress = &AProgress;
    Job.Cancel = &Cancel;
    FThread = std::thread([this] {
      NameThread("px-work");
      Job.Run();
      FFinished.store(true, std::memory_order_release);
    });
  }
  ~TWorkThread() {
    // The cancel byte is set before joining; without it the join would wait for the whole
    // conversion.
    Cancel.store(1, std::memory_order_relaxed);
    FThread.join();
  }
  bool Finished() const { return FFinished.load(std::memory_order_acquire); }

  std::atomic<uint8_t> Cancel{0};
  const uint32_t Generation;
  // The picture converted, a share that the driver never changes while the thread holds it.
  const std::shared_ptr<const TBitmap32> Source;
  std::unique_ptr<TPxPalette256> Palette1, Palette2;
  std::unique_ptr<TPxDestEngineOptions> Options;
  TPxDestWorkJob Job;

private:
  std::atomic<bool> FFinished{false};
  std::thread FThread;
};

// ---- Driver ----

TPxDest::TPxDest(TPxPaletteList *APaletteLibrary)
    : FPaletteLibrary(APaletteLibrary), FResultPalette(std::make_unique<TPxPalette256>()),
      FProgress(std::make_unique<TPxDestProgress>()) {}

// Unlinking the source first shows the clients an empty state while the driver is still whole.
// DestFreed goes over a copy of the list because clients may unlink themselves in it. The threads
// end last, but before the members they refer to, such as FProgress.
TPxDest::~TPxDest() {
  SetSource(nullptr);
  const std::vector<IPxObserver *> clients = FClients;
  for (IPxObserver *client : clients)
    if (auto *c = dynamic_cast<IPxDestClient *>(client))
      c->DestFreed(this);
  FResizeThread.reset();
  FWorkThread.reset(); // cancels, then waits
}

// Calls the clients that implement TInterface. The loop runs over a copy, so a callback may add or
// remove clients; one added meanwhile waits for the next round, and one removed is still called in
// this one.
template <class TInterface, class TCall> void TPxDest::Notify(TCall ACall) {
  const std::vector<IPxObserver *> clients = FClients;
  for (IPxObserver *client : clients)
    if (auto *c = dynamic_cast<TInterface *>(client))
      ACall(*c);
}

const TBitmap32 *TPxDest::ShownResized() const {
  return (FIgnorePixelAspect || !FResizedDisplay) ? FResized.get() : FResizedDisplay.get();
}

TPxSize64 TPxDest::ShownAspect() const {
  return (FIgnorePixelAspect || !FOptions) ? PxMakeSize(1, 1) : FOptions->GetPixelAspectRatio();
}

// AFlag true means that a newer picture is still to come, false that the state sent is settled;
// NotifyResult uses it the same way.
void TPxDest::NotifySource(bool AFlag) {
  const TBitmap32 *bitmap = ShownResized();
  Notify<IPxDestClient>([&](IPxDestClient &c) { c.DestSourceChanged(FScale, bitmap, AFlag); });
}

void TPxDest::NotifyResult(bool AFlag) {
  const TPxSize64 aspect = ShownAspect();
  TPxBitmapList *frames = FShowFrames ? FFrames.get() : nullptr;
  Notify<IPxDestClient>([&](IPxDestClient &c) { c.DestResultChanged(aspect, FScale, FResult.get(), frames, AFlag); });
}

void TPxDest::NotifyViews() {
  if (FResized)
    NotifySource(false);
  if (FResult)
    NotifyResult(false);
}

// Records which stages need ticks and reports only real changes, so the stages can call it freely
// on every pass.
void TPxDest::SetTimers(bool AResize, bool AWork) {
  if (AResize == FResizeTimerEnabled && AWork == FWorkTimerEnabled)
    return;
  FResizeTimerEnabled = AResize;
  FWorkTimerEnabled = AWork;
  if (OnTimersChanged)
    OnTimersChanged();
}

// Drops everything taken from the old source before linking the new one. A resize still running is
// left alone and is discarded by ResizeStage when it ends.
void TPxDest::SetSource(TPxSource *ASource) {
  if (ASource == FSource)
    return;
  if (FSource)
    FSource->RemoveClient(this);
  FSource = nullptr;
  FSourceBitmap = nullptr;
  FSourcePalette1 = FSourcePalette2 = nullptr;
  FResized.reset();
  FResizedDisplay.reset();
  Restart(true);
  if (ASource) {
    // Set before AddClient, so that a region picture reported during linking is recognised as the
    // linked source's own and shared instead of copied.
    FSource = ASource;
    ASource->AddClient(this);
  }
}

void TPxDest::SourceFreed(TPxSource *ASource) {
  if (ASource != FSource)
    return;
  FSource = nullptr; // the source unlinks its clients itself
  FSourceBitmap = nullptr;
  FSourcePalette1 = FSourcePalette2 = nullptr;
  FResized.reset();
  FResizedDisplay.reset();
  Restart(true);
}

// Conversion works on the region picture, so a change of the whole picture needs no action here.
void TPxDest::SourceBitmapChanged(const TBitmap32 *) {}

void TPxDest::SourceRegionChanged(const TBitmap32 *ABitmap, TPxPalette256 *APalette1, TPxPalette256 *APalette2) {
  // Makes a resize still running for the previous region outdated, so ResizeStage will not accept
  // its picture.
  ++FSourceGeneration;
  // The linked source's own region picture is shared, not copied; a picture from any other sender is
  // copied once, since nothing promises that it stays unchanged.
  if (!ABitmap)
    FSourceBitmap.reset();
  else if (FSource && FSource->RegionBitmap() == ABitmap)
    FSourceBitmap = FSource->SharedRegionBitmap();
  else
    FSourceBitmap = std::make_shared<const TBitmap32>(*ABitmap);
  // Kept as raw pointers and copied only when a conversion starts, so the palettes must stay alive
  // until the source changes them or is unlinked.
  FSourcePalette1 = APalette1;
  FSourcePalette2 = APalette2;
  FResized.reset();
  FResizedDisplay.reset();
  Restart(true);
}

void TPxDest::SetEngine(const TPxDestEngineClass &AClass) {
  // The old options go before the engine that created them is replaced. Position mode and border
  // colour carry over to the new ones.
  FOptions.reset();
  FEngine = AClass.Create();
  FOptions = FEngine->CreateOptions();
  {
    TPxOptionsUpdate update(*FOptions);
    FOptions->SetPositionMode(FLastPositionMode);
    FOptions->SetBorderColor(FBorderColor);
    if (FSourceBitmap) {
      // Only a starting size, and none is set without a picture; ResizeStage waits while either
      // side is below 1.
      FOptions->SetWidth(FSourceBitmap->Width());
      FOptions->SetHeight(FSourceBitmap->Height());
    }
  }
  FPixelScale = AClass.PixelScale();
  Restart(true);
}

void TPxDest::BeginUpdate() {
  ++FUpdateCount;
}

void TPxDest::EndUpdate() {
  // Calls may nest. Each end restarts, but the resize stage starts only once the count is back to
  // 0.
  --FUpdateCount;
  Restart(false);
}

void TPxDest::DropResult() {
  FResultError.clear();
  FResult.reset();
  FResultBitmap.reset();
  FStreams.reset();
  FFrames.reset();
  // Emptied rather than replaced, because clients have been given this object's address through
  // DestPaletteChanged.
  FResultPalette->Clear();
}

// Invalidates the current result and starts over. AFlag says that the clients must also expect a
// new resized picture; a change of options alone passes false.
void TPxDest::Restart(bool AFlag) {
  // While clients receive the result palette they may store it in the options, and the restart
  // that follows would throw away the result just delivered.
  if (FNotifying)
    return;
  // A conversion in progress is now outdated; WorkStage sees the different number and cancels it.
  ++FWorkGeneration;
  DropResult();
  if (FSourceBitmap) {
    if (AFlag)
      NotifySource(true);
    NotifyResult(true);
    if (FUpdateCount == 0)
      ResizeStage();
  } else {
    NotifySource(false);
    NotifyResult(false);
  }
}

void TPxDest::DropResized() {
  FResized.reset();
  FResizedDisplay.reset();
  FFailedResize.reset();
  FResizeError = nullptr;
}

void TPxDest::ResizeTick() {
  ResizeStage();
  if (FResizeError) {
    // Taken out before raising, so the error is raised once. FFailedResize stays and prevents the
    // same request from being tried again.
    const std::exception_ptr error = std::exchange(FResizeError, nullptr);
    SetTimers(false, FWorkTimerEnabled);
    std::rethrow_exception(error);
  }
}

// Needs FOptions; ResizeStage has checked it before asking.
TPxDest::TResizeRequest TPxDest::CurrentResizeRequest() const {
  return {FSourceGeneration, FOptions->GetWidth(), FOptions->GetHeight(), FOptions->GetPixelAspectRatio(),
          FOptions->PositionMode()};
}

void TPxDest::WorkTick() {
  WorkStage();
}

bool TPxDest::WorkFinished() const {
  // True between the end of the thread and the WorkStage call that collects it.
  return FWorkThread && FWorkThread->Finished();
}

// Moves the resize forward without waiting: collects a finished thread, checks whether the resized
// picture still matches the options, then either goes on to WorkStage or starts a new resize. An
// outdated resize is left to finish first, which keeps it to one thread at a time.
void TPxDest::ResizeStage() {
  if (FResizeThread) {
    if (!FResizeThread->Finished())
      return;
    TPxDestResizeJob &job = FResizeThread->Job;
    if (FSourceBitmap && FResizeThread->Generation == FSourceGeneration && !FResizeThread->Error) {
      // No resized picture of its own: the region picture as it is.
      FResized = job.Resized ? std::shared_ptr<const TBitmap32>(std::move(job.Resized)) : FResizeThread->Source;
      FResizedDisplay = std::move(job.ResizedDisplay);
      FLastPositionMode = job.PositionMode;
      FLastAspect = job.Aspect;
      FResizedRect = job.ResizedRect;
      FDisplayRect = job.DisplayRect;
      // Set before SetBorderColor, which sends the scale to the views. A zoom of 2 with a pixel
      // scale of 3 gives 6.
      FScale = FZoom * FPixelScale;
      // Paints the white border in the chosen colour and, border or not, announces the new picture
      // to the clients.
      if (FOptions)
        SetBorderColor(FOptions->BorderColor());
    } else if (FSourceBitmap && FResizeThread->Error) {
      // Kept only when made for the current picture and settings: another request resizes anew.
      FFailedResize = TResizeRequest{FResizeThread->Generation, job.Width, job.Height, job.Aspect, job.PositionMode};
      FResizeError = FResizeThread->Error;
    }
    FResizeThread.reset();
    SetTimers(false, FWorkTimerEnabled);
  }
  if (!FSourceBitmap) {
    DropResized();
    return;
  }
  // Nothing to convert into before the options have a size (a free-size mode chosen before any picture
  // was open, until the settings panel sizes it): engines are never handed an empty picture.
  if (!FEngine || !FOptions || FOptions->GetWidth() < 1 || FOptions->GetHeight() < 1)
    return;
  // A resize made for another size, aspect or position mode is made again; the position mode may have
  // changed while the resize ran, after the settings panel's own check.
  if (FResized && (FResized->Width() != FOptions->GetWidth() || FResized->Height() != FOptions->GetHeight() ||
                   FLastAspect != FOptions->GetPixelAspectRatio() || FLastPositionMode != FOptions->PositionMode()))
    DropResized();
  // The picture is still good, for instance after a change of colour settings, so only the
  // conversion runs again.
  if (FResized) {
    SetTimers(false, FWorkTimerEnabled);
    WorkStage();
    return;
  }
  if (FFailedResize) {
    if (*FFailedResize == CurrentResizeRequest()) {
      // Not made again: the views stop waiting, and the timer stays on only until ResizeTick has raised
      // the error.
      NotifySource(false);
      NotifyResult(false);
      SetTimers(FResizeError != nullptr, FWorkTimerEnabled);
      return;
    }
    FFailedResize.reset();
    FResizeError = nullptr;
  }
  if (FPaletteLibrary)
    FPaletteLibrary->RemoveTemporary();
  // Cleared before WorkStage copies the options, so that a generated palette is not handed to the
  // next conversion as its input.
  if (FOptions->GetPalette().Generated)
    FOptions->GetPalette().Clear();
  FResizeThread =
      std::make_unique<TResizeThread>(FSourceGeneration, FSourceBitmap, FOptions->GetWidth(), FOptions->GetHeight(),
                                      FOptions->GetPixelAspectRatio(), FOptions->PositionMode());
  SetTimers(true, FWorkTimerEnabled);
}

// Collects a finished conversion and starts the next one if a result is still wanted. While a
// thread runs it returns early, even for a cancelled one, and the next tick looks again.
void TPxDest::WorkStage() {
  if (FWorkThread) {
    TWorkThread &thread = *FWorkThread;
    if (thread.Generation != FWorkGeneration)
      thread.Cancel.store(1, std::memory_order_relaxed);
    // The border colour is compared separately because SetBorderColor does not raise the
    // generation. A result with the old colour is dropped without marking the generation done, so
    // the code below converts again.
    const bool acceptable =
        FSourceBitmap && FResized && thread.Generation == FWorkGeneration && thread.Job.BorderColor == FBorderColor;
    if (!thread.Finished()) {
      if (acceptable) {
        int32_t total, done;
        FProgress->GetProgress(total, done);
        // Progress is passed on only when it has changed since the last tick.
        if (total != FLastTotal || done != FLastDone) {
          FLastTotal = total;
          FLastDone = done;
          Notify<IPxDestProgressClient>([&](IPxDestProgressClient &c) { c.DestProgressChanged(total, done); });
        }
      }
      return;
    }
    // Set for failures as well, which keeps a failing conversion from being started again on every
    // tick.
    if (acceptable)
      FDoneGeneration = FWorkGeneration;
    if (acceptable && thread.Job.ResultHandle) {
      FResultBitmap = std::move(thread.Job.ResultHandle);
      FResult = std::move(thread.Job.Result32);
      FStreams = std::move(thread.Job.Streams);
      FFrames = std::move(thread.Job.Frames);
      // The palette comes from the thread's own copy of the options, the one the engine worked
      // with.
      FResultPalette->Assign(&thread.Options->GetPalette());
      const int32_t index1 = thread.Options->PaletteIndex(), index2 = thread.Options->SecondPaletteIndex();
      NotifyResult(false);
      FNotifying = true;
      try {
        Notify<IPxDestClient>([&](IPxDestClient &c) { c.DestPaletteChanged(FResultPalette.get(), index1, index2); });
      } catch (...) {
        // Reset on an exception too; otherwise Restart would ignore every later change.
        FNotifying = false;
        throw;
      }
      FNotifying = false;
    } else if (acceptable && !thread.Job.Error.empty()) {
      FResultError = thread.Job.Error;
      Notify<IPxDestClient>([&](IPxDestClient &c) { c.DestResultFailed(FResultError); });
    }
    FWorkThread.reset();
    SetTimers(FResizeTimerEnabled, false);
  }
  if (FSourceBitmap && FResized) {
    // A failed conversion leaves no result; it is not run again until the next request.
    if (FResult || FDoneGeneration == FWorkGeneration) {
      SetTimers(FResizeTimerEnabled, false);
      return;
    }
    if (!FEngine)
      return;
    // The thread gets its own copy, since FOptions may change while it runs.
    std::unique_ptr<TPxDestEngineOptions> options = FEngine->CreateOptions();
    options->Assign(*FOptions);
    StartWork(FResized, std::move(options));
  } else {
    DropResult();
  }
}

// Requires that no work thread is running, because all of them report through the same FProgress.
// The counts are zeroed before the start so that the previous run's progress is not shown.
void TPxDest::StartWork(std::shared_ptr<const TBitmap32> APicture, std::unique_ptr<TPxDestEngineOptions> AOptions) {
  FLastTotal = FLastDone = 0;
  FProgress->SetProgress(0, 0);
  FWorkThread = std::make_unique<TWorkThread>(FWorkGeneration, std::move(APicture), FSourcePalette1, FSourcePalette2,
                                              FEngine->Class(), std::move(AOptions), *FProgress);
  SetTimers(FResizeTimerEnabled, true);
}

// Repaints the border without a new resize. Without a resized picture it just stores the colour,
// which SetEngine uses for new options.
void TPxDest::SetBorderColor(uint32_t AColor) {
  FBorderColor = AColor;
  if (!FResized)
    return;
  // A source used directly as the resized picture covers it fully and so skips this block; the
  // source's own pixels are not painted.
  if (!CoversPicture(FResizedRect, *FResized)) {
    // Filled in place only while nothing else holds the picture (a work thread may still read it).
    std::shared_ptr<TBitmap32> filled = FResized.use_count() == 1 ? std::const_pointer_cast<TBitmap32>(FResized)
                                                                  : std::make_shared<TBitmap32>(*FResized);
    FillOutsideRect(*filled, FResizedRect, AColor);
    FResized = std::move(filled);
  }
  if (FResizedDisplay)
    FillOutsideRect(*FResizedDisplay, FDisplayRect, AColor);
  NotifySource(false);
}

void TPxDest::SetZoom(int32_t AZoom) {
  AZoom = std::max(AZoom, 1);
  if (AZoom == FZoom)
    return;
  FZoom = AZoom;
  // FZoom is kept apart from the scale because the next accepted resize recomputes the scale from
  // it.
  SetScale(AZoom * FPixelScale);
}

void TPxDest::SetScale(int32_t AScale) {
  AScale = std::max(AScale, 1);
  if (AScale == FScale)
    return;
  FScale = AScale;
  NotifyViews();
}

// Affects only what the views are shown; the conversion and its result stay as they are.
void TPxDest::SetIgnorePixelAspect(bool AValue) {
  if (AValue == FIgnorePixelAspect)
    return;
  FIgnorePixelAspect = AValue;
  NotifyViews();
}

void TPxDest::SetShowFrames(bool AValue) {
  if (AValue == FShowFrames)
    return;
  FShowFrames = AValue;
  NotifyViews();
}

// Converts an edited picture in place of the source. It accepts a picture of the result bitmap's
// size or of exactly twice the resized size, and ignores any other, as well as calls while a
// thread runs or no result exists.
void TPxDest::PasteResult(const TBitmap32 &APicture) {
  if (FResizeThread || FWorkThread || !FResult || !FResized || !FEngine)
    return;
  TBitmap32 picture;
  if (APicture.Width() == 2 * FResized->Width() && APicture.Height() == 2 * FResized->Height()) {
    picture.SetSize(FResized->Width(), FResized->Height());
    for (int32_t y = 0; y < picture.Height(); ++y)
      for (int32_t x = 0; x < picture.Width(); ++x) {
        double sum[3] = {0, 0, 0};
        for (int32_t k = 0; k < 4; ++k) {
          // Bit 0 of k steps right and bit 1 steps down, covering the 2 x 2 block. Averaging in
          // linear light keeps the brightness: two black and two white pixels give about 188, not
          // 128.
          const TColor32 p = APicture.Pixel(2 * x + (k & 1), 2 * y + (k >> 1));
          sum[0] += SRGB8BitToLinear((p >> 16) & 0xFF);
          sum[1] += SRGB8BitToLinear((p >> 8) & 0xFF);
          sum[2] += SRGB8BitToLinear(p & 0xFF);
        }
        picture.SetPixel(x, y,
                         0xFF000000u | (uint32_t{LinearToSRGBByte(sum[0] / 4)} << 16) |
                             (uint32_t{LinearToSRGBByte(sum[1] / 4)} << 8) | LinearToSRGBByte(sum[2] / 4));
      }
  } else if (FResultBitmap && APicture.Width() == FResultBitmap->Width && APicture.Height() == FResultBitmap->Height) {
    picture = APicture;
  } else {
    return;
  }
  // Raises the generation by hand instead of calling Restart, which would convert the source
  // again. The picture has been copied by now, so DropResult may free the bitmap it came from.
  ++FWorkGeneration;
  DropResult();
  NotifyResult(true);
  std::unique_ptr<TPxDestEngineOptions> options = FEngine->CreateOptions();
  options->Assign(*FOptions);
  // Corrections and dithering are switched off in the copy alone, so they are not applied a second
  // time; FOptions keeps them for the next normal conversion.
  options->SetLightnessFix(0);
  options->SetSaturationFix(0);
  options->SetDitherMethod(TPxDitherMethod::None);
  options->SetHAMPrevLines(0);
  StartWork(std::make_shared<const TBitmap32>(std::move(picture)), std::move(options));
}

// Brings a new client up to date at once, with the resized picture in place of a result and with
// the last error if there is one. The list is not checked for duplicates; RemoveClient takes out
// all entries of a client.
void TPxDest::AddClient(IPxObserver *AClient) {
  FClients.push_back(AClient);
  if (auto *c = dynamic_cast<IPxDestClient *>(AClient)) {
    // The resized picture as it is shown, without frames.
    const bool square = !FOptions || FIgnorePixelAspect || !FResizedDisplay;
    c->DestResultChanged(square ? PxMakeSize(1, 1) : FOptions->GetPixelAspectRatio(), FScale,
                         square ? FResized.get() : FResizedDisplay.get(), nullptr, false);
    if (!FResultError.empty())
      c->DestResultFailed(FResultError);
  }
}

void TPxDest::RemoveClient(IPxObserver *AClient) {
  FClients.erase(std::remove(FClients.begin(), FClients.end(), AClient), FClients.end());
}

bool PxLinkClient(TPxDest *&ALink, TPxDest *ADest, IPxObserver *AClient) {
  if (ADest == ALink)
    return false;
  if (ALink)
    ALink->RemoveClient(AClient);
  // The link is set before AddClient, which calls the client back immediately, so the client
  // already finds its new driver there. The return value tells whether the link changed.
  ALink = ADest;
  if (ALink)
    ALink->AddClient(AClient);
  return true;
}
