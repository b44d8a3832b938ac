// The conversion driver: turns the open picture's region into the chosen mode's result, live.  Every
// request resizes the region to the mode's size on a resize thread, then runs the engine's Convert on a
// work thread, and hands the resized picture, the result, its frames, palette, native streams and the
// progress to the clients.
//
// Threads: the driver's fields belong to the main thread.  The resize thread reads the open picture's
// region picture through a share of it (the source never changes a region picture it has made); the work
// thread works only on its own copies (picture, palettes, options); results cross over in the two tick
// functions after the thread has finished.  The program's two 100 ms timers call ResizeTick and WorkTick
// while ResizeTimerEnabled / WorkTimerEnabled (OnTimersChanged tells when these change); tests call the
// ticks by hand.  A generation counter makes sure that only the latest request's result is ever taken.
//
// Errors: no exception leaves a thread.  A failed resize is raised once by ResizeTick and not made again
// for the same picture and settings; a failed conversion reaches the clients as DestResultFailed with its
// message.  A client's exception passes out of the tick or call that notified it; the program's timer
// slots catch what the ticks raise and show it.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PxObservers.h"
#include "PxOptionTypes.h"
#include "Types.h"

class TBitmap32;
class TPxBitmapList;
class TPxDestEngine;
class TPxDestEngineClass;
class TPxDestEngineOptions;
class TPxDestProgress;
class TPxPalette256;
class TPxPaletteList;
class TPxStreamList;
struct TPxDIB;
struct TPxFitSize;

// Fills everything of ABitmap outside ARect with AColor ($00RRGGBB), opaque.  Nothing when ARect covers
// the whole picture.
void FillOutsideRect(TBitmap32 &ABitmap, const TRect &ARect, uint32_t AColor);

// One resize: the region resampled to Width x Height native pixels, placed by the position mode, and,
// with MakeDisplay and a non-square aspect, a second copy at the display size.  Outside the placed
// rectangles the pictures are white (the caller fills the border).  When the resized picture would be
// a plain copy of Source (the same size, placed over all of it), Resized is left empty: Source is the
// resized picture, with no border to fill.  Run on any one thread.
struct TPxDestResizeJob {
  const TBitmap32 *Source = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  TPxSize64 Aspect = PxMakeSize(1, 1);
  TPxPositionMode PositionMode = TPxPositionMode::FitResultInSource;
  bool MakeDisplay = false;
  TRect ResizedRect;
  TRect DisplayRect;
  std::unique_ptr<TBitmap32> Resized;
  std::unique_ptr<TBitmap32> ResizedDisplay;

  void Run();
};

// The rectangle a region of ASourceWidth x ASourceHeight pixels takes in a picture of AWidth x AHeight
// for a position mode; ASourceWidth and ASourceHeight are already measured in target pixels.
TRect PxPlaceRegion(double ASourceWidth, double ASourceHeight, int32_t AWidth, int32_t AHeight, TPxPositionMode AMode);

// One conversion: Convert of the engine class on Source, with the given copies.  Every exception is
// caught: the job then holds no result.  Run on any one thread.
struct TPxDestWorkJob {
  const TBitmap32 *Source = nullptr;
  TPxPalette256 *Palette1 = nullptr;
  TPxPalette256 *Palette2 = nullptr;
  const TPxDestEngineClass *EngineClass = nullptr;
  TPxDestEngineOptions *Options = nullptr;
  uint32_t BorderColor = 0; // the options' border colour when the job was made
  TPxDestProgress *Progress = nullptr;
  const std::atomic<uint8_t> *Cancel = nullptr;
  bool MakeResult32 = true; // false: no Result32 (only the window's views show it)
  // Outputs.
  std::unique_ptr<TPxDIB> ResultHandle;
  std::unique_ptr<TBitmap32> Result32; // the preview's pixels, made on the job's thread
  std::unique_ptr<TPxBitmapList> Frames;
  std::unique_ptr<TPxStreamList> Streams;
  // The message of the exception that ended a failed conversion ("" after success or a cancel).
  std::string Error;

  void Run();

private:
  void DropOutputs();
};

// ---- One conversion path for the window, the batch runner and pxtool ----

// The position mode the driver gives a mode chosen before any resize: "Fit result in source".
inline constexpr TPxPositionMode PxFirstPositionMode = TPxPositionMode::FitResultInSource;

// The options of a newly chosen mode as the driver sets them up: the class's own defaults with the
// driver's first position mode and a black border.
std::unique_ptr<TPxDestEngineOptions> PxCreateModeOptions(const TPxDestEngineClass &AClass);
// The native size a picture of AWidth x AHeight converts at, as the settings panel sets it for a new
// picture: the picture's size stretched by the pixel-aspect pair (a, b) (each side times its factor over
// the larger one, rounded), fitted inside the mode's largest size keeping its proportions, each side then
// raised to the smallest size.
TPxFitSize PxPictureDimension(const TPxDestEngineOptions &AOptions, int32_t AWidth, int32_t AHeight);
// Width and Height := PxPictureDimension (fixed-size modes ignore the writes).  With LockDimension set a side
// of at least 1 is kept: a locked size is one the settings panel's edits hold, and a side below 1 (a mode
// without a size of its own, of which only the other side was given) takes the picture's, as its edit would.
void PxFitOptionsToPicture(TPxDestEngineOptions &AOptions, int32_t AWidth, int32_t AHeight);

// One whole conversion on the calling thread, as the driver's two threads run it: APicture resized to
// the options' size by their position mode and pixel aspect, the border filled with their border colour,
// then the work job with copies of the options and of the palettes that hold colours.  AJob holds the
// result, or none and the engine's error (none and no error when ACancel stopped it).  A picture that
// is already of the options' size and fills it is converted as it is, without a resized copy; any
// other is let go as soon as it is resized, so a caller that keeps no share of it frees it for the
// conversion.  AJob gets no Result32: its callers write the result, they do not show it.
void PxConvertPicture(std::shared_ptr<const TBitmap32> APicture, TPxPalette256 *APalette1, TPxPalette256 *APalette2,
                      const TPxDestEngineClass &AClass, TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                      const std::atomic<uint8_t> *ACancel, TPxDestWorkJob &AJob);

class TPxDest : public IPxSourceClient {
public:
  // APaletteLibrary: the library whose temporary palettes a new resize drops (may be nullptr).
  explicit TPxDest(TPxPaletteList *APaletteLibrary = nullptr);
  // Unlinks the source, cancels the work thread and waits for both threads.
  ~TPxDest() override;
  TPxDest(const TPxDest &) = delete;
  TPxDest &operator=(const TPxDest &) = delete;

  void SetSource(TPxSource *ASource);
  TPxSource *Source() const { return FSource; }
  // Makes an instance of the class, its options (position mode, border colour and, with a picture open,
  // the region's size), and restarts.
  void SetEngine(const TPxDestEngineClass &AClass);
  TPxDestEngine *Engine() const { return FEngine.get(); }
  // The options the settings panel edits.
  TPxDestEngineOptions *Options() const { return FOptions.get(); }

  void BeginUpdate();
  // Restart(false), which starts work only when the count is back at 0.
  void EndUpdate();
  // Drops the result and starts a new request (nothing while DestPaletteChanged is being sent).
  void Restart(bool AFlag);
  // Frees the resized pictures so that the next restart resamples again.
  void DropResized();
  void SetBorderColor(uint32_t AColor);
  void SetZoom(int32_t AZoom);
  void SetScale(int32_t AScale);
  void SetIgnorePixelAspect(bool AValue);
  void SetShowFrames(bool AValue);
  // A picture pasted as the new result source: twice the resized size (halved in linear light) or the
  // result's size; converted again without dithering or fixes.  Ignored otherwise, or while a thread runs.
  void PasteResult(const TBitmap32 &APicture);

  void AddClient(IPxObserver *AClient);
  void RemoveClient(IPxObserver *AClient);

  // The timer handlers.  ResizeTick raises the error of a resize made for the current picture and
  // settings, once, and then leaves the timer off.
  void ResizeTick();
  void WorkTick();
  bool ResizeTimerEnabled() const { return FResizeTimerEnabled; }
  bool WorkTimerEnabled() const { return FWorkTimerEnabled; }
  // Called whenever either timer flag changes.
  std::function<void()> OnTimersChanged;

  // State for the views, actions and saving.
  const TBitmap32 *Resized() const { return FResized.get(); }
  const TBitmap32 *ResizedDisplay() const { return FResizedDisplay.get(); }
  const TRect &ResizedRect() const { return FResizedRect; }
  const TBitmap32 *Result() const { return FResult.get(); }
  // The result's pixel memory in the preview's own depth and palette (what picture saving writes).
  const TPxDIB *ResultBitmap() const { return FResultBitmap.get(); }
  TPxPalette256 &ResultPalette() const { return *FResultPalette; }
  TPxStreamList *Streams() const { return FStreams.get(); }
  // The message of the latest request's failed conversion ("" while there is none).
  const std::string &ResultError() const { return FResultError; }
  TPxBitmapList *Frames() const { return FFrames.get(); }
  bool HasFrames() const { return FFrames != nullptr; }
  bool GetShowFrames() const { return FShowFrames; }
  bool IgnorePixelAspect() const { return FIgnorePixelAspect; }
  int32_t Zoom() const { return FZoom; }
  int32_t Scale() const { return FScale; }
  uint32_t BorderColor() const { return FBorderColor; }
  TPxPositionMode LastPositionMode() const { return FLastPositionMode; }
  TPxSize64 LastAspect() const { return FLastAspect; }
  uint32_t WorkGeneration() const { return FWorkGeneration; }
  uint32_t SourceGeneration() const { return FSourceGeneration; }
  bool Resizing() const { return FResizeThread != nullptr; }
  bool Converting() const { return FWorkThread != nullptr; }
  // True once the work thread's run has ended and its outcome waits for the next WorkTick.
  bool WorkFinished() const;

  // IPxSourceClient
  void SourceBitmapChanged(const TBitmap32 *ABitmap) override;
  void SourceRegionChanged(const TBitmap32 *ABitmap, TPxPalette256 *APalette1, TPxPalette256 *APalette2) override;
  void SourceFreed(TPxSource *ASource) override;

private:
  class TResizeThread;
  class TWorkThread;
  // What a resize is made of: the region picture's generation and the options' size, aspect and position.
  struct TResizeRequest {
    uint32_t SourceGeneration = 0;
    int32_t Width = 0, Height = 0;
    TPxSize64 Aspect = 0;
    TPxPositionMode PositionMode = TPxPositionMode::FitResultInSource;
    friend bool operator==(const TResizeRequest &, const TResizeRequest &) = default;
  };
  TResizeRequest CurrentResizeRequest() const;

  void ResizeStage();
  void WorkStage();
  void StartWork(std::shared_ptr<const TBitmap32> APicture, std::unique_ptr<TPxDestEngineOptions> AOptions);
  void DropResult();
  void SetTimers(bool AResize, bool AWork);
  void NotifySource(bool AFlag);
  void NotifyResult(bool AFlag);
  // The views' two notifications after a change of how the pictures are shown.
  void NotifyViews();
  const TBitmap32 *ShownResized() const;
  TPxSize64 ShownAspect() const;
  template <class TInterface, class TCall> void Notify(TCall ACall);

  TPxPaletteList *FPaletteLibrary;
  TPxSource *FSource = nullptr;
  // The region picture, shared with the resize thread.
  std::shared_ptr<const TBitmap32> FSourceBitmap;
  TPxPalette256 *FSourcePalette1 = nullptr;
  TPxPalette256 *FSourcePalette2 = nullptr;
  uint32_t FSourceGeneration = 0;
  uint32_t FWorkGeneration = 0;
  // The work generation whose run has ended, with or without a result: no second run for it.
  uint32_t FDoneGeneration = UINT32_MAX;
  // The resized picture, shared with the work thread and never changed while it is shared (a new border
  // colour fills a copy); the region picture itself when the resize would be a plain copy of it.
  std::shared_ptr<const TBitmap32> FResized;
  std::unique_ptr<TBitmap32> FResizedDisplay;
  TRect FResizedRect;
  TRect FDisplayRect;
  TPxPositionMode FLastPositionMode = PxFirstPositionMode;
  TPxSize64 FLastAspect = 0;
  uint32_t FBorderColor = 0;
  int32_t FZoom = 1;
  int32_t FPixelScale = 1;
  int32_t FScale = 1;
  bool FIgnorePixelAspect = false;
  bool FShowFrames = false;
  std::unique_ptr<TBitmap32> FResult;
  std::unique_ptr<TPxDIB> FResultBitmap;
  std::unique_ptr<TPxPalette256> FResultPalette;
  std::unique_ptr<TPxStreamList> FStreams;
  std::unique_ptr<TPxBitmapList> FFrames;
  std::unique_ptr<TPxDestEngineOptions> FOptions;
  std::unique_ptr<TPxDestEngine> FEngine;
  int32_t FUpdateCount = 0;
  bool FNotifying = false;
  std::unique_ptr<TResizeThread> FResizeThread;
  // The request whose resize failed (not made again) and its error until ResizeTick has raised it.
  std::optional<TResizeRequest> FFailedResize;
  std::exception_ptr FResizeError;
  std::string FResultError;
  std::unique_ptr<TWorkThread> FWorkThread;
  bool FResizeTimerEnabled = false;
  bool FWorkTimerEnabled = false;
  std::unique_ptr<TPxDestProgress> FProgress;
  int32_t FLastTotal = 0;
  int32_t FLastDone = 0;
  std::vector<IPxObserver *> FClients;
};

// Moves AClient's registration from ALink to ADest and stores ADest in ALink (either may be nullptr).
// False, and nothing done, when ALink holds ADest already.
bool PxLinkClient(TPxDest *&ALink, TPxDest *ADest, IPxObserver *AClient);
