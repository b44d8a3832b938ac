// The picture views of the main window: a scrollable, centring view on a checkerboard, the scroll group
// that makes several views scroll together, and the two views of the conversion driver (the resized
// source and the result with the busy text and progress).  Main thread only.
#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "PxObservers.h"

class TBitmap32;
class TPxBaseDestImage;
class TPxFlickBox;
class QTimer;
class TzorvShellDrawProgressBar;

// The scroll-bar state the views compute on every change of client or content size.  W and H are the
// client size without bars, BarWidth/BarHeight the system's vertical-bar width and horizontal-bar height;
// RelV/RelH the old relative positions (negative when the bar was hidden).  Outputs: which bars show,
// the page (client size left by the bars) and the position on each axis.
struct TPxScrollState {
  bool NeedV = false, NeedH = false;
  int32_t PageV = 0, PageH = 0;
  int32_t PosV = 0, PosH = 0;
};
TPxScrollState PxComputeScrollState(int32_t AW, int32_t AH, int32_t AContentW, int32_t AContentH, int32_t ABarWidth,
                                    int32_t ABarHeight, double ARelV, double ARelH);

// Wheel arithmetic of one axis: the pixels a delta (1/120 notches) scrolls, keeping the remainder.
// AAmount: pixels per notch (already limited to the page).  Returns the number of pixels to move
// towards the start (negative: towards the end).
int32_t PxWheelStep(int32_t ADelta, int32_t AAmount, int32_t &ARemainder);

// The scroll group: views that scroll together (not owned).
class TPxBaseDestImageScroll {
public:
  void AddView(TPxBaseDestImage *AView);
  void RemoveView(TPxBaseDestImage *AView);
  void ScrollAll(int32_t AHorz, int32_t AVert);

private:
  std::vector<TPxBaseDestImage *> FViews;
};

// A centring picture view: content = the picture's size; paints a checkerboard that does not scroll and
// the picture opaque on it.
class TPxSourceDestImage : public QAbstractScrollArea {
public:
  explicit TPxSourceDestImage(QWidget *AParent);
  ~TPxSourceDestImage() override;

  // Not owned; nullptr shows only the checkerboard.
  void SetPicture(const TBitmap32 *APicture);
  const TBitmap32 *Picture() const { return FPicture; }
  int32_t HorzPos() const;
  int32_t VertPos() const;
  void SetHorzPos(int32_t APos);
  void SetVertPos(int32_t APos);
  bool HorzVisible() const;
  bool VertVisible() const;
  // Picture coordinates to client coordinates and back.
  QPoint ImageToClient(QPoint AP) const;
  QPoint ClientToImage(QPoint AP) const;
  void UpdateScrollBars();
  // The buffer as last painted (tests look at it).
  const QImage &Buffer() const { return FBuffer; }
  virtual void PrepareBuffer();

protected:
  virtual void ScrollBy(int32_t ADx, int32_t ADy);
  void paintEvent(QPaintEvent *AEvent) override;
  void resizeEvent(QResizeEvent *AEvent) override;
  void scrollContentsBy(int ADx, int ADy) override;
  void wheelEvent(QWheelEvent *AEvent) override;

  const TBitmap32 *FPicture = nullptr;
  QImage FPictureImage;
  QImage FBuffer;

private:
  bool FUpdatingBars = false;
  int32_t FWheelRemainder[2] = {0, 0};
  qint64 FWheelTime[2] = {0, 0};
};

// A view linked to the driver and a scroll group; shows its own enlarged copy of a driver picture.
class TPxBaseDestImage : public TPxSourceDestImage, public IPxDestClient {
public:
  explicit TPxBaseDestImage(QWidget *AParent);
  ~TPxBaseDestImage() override;

  void SetDest(TPxDest *ADest);
  TPxDest *Dest() const { return FDest; }
  void SetScrollGroup(TPxBaseDestImageScroll *AGroup);
  bool Busy() const { return FBusy; }
  // A picture is being loaded: the view shows the wait notice over what it shows (not its own state).
  virtual void SetLoading(bool ALoading);
  bool Loading() const { return FLoading; }
  bool Syncing() const { return FSyncing; }
  const TBitmap32 *ScaledPicture() const { return FScaledPicture.get(); }
  void PrepareBuffer() override;

  void DestSourceChanged(int32_t, const TBitmap32 *, bool) override {}
  void DestResultChanged(TPxSize64, int32_t, const TBitmap32 *, TPxBitmapList *, bool) override {}
  void DestPaletteChanged(TPxPalette256 *, int32_t, int32_t) override {}
  void DestFreed(TPxDest *ADest) override;

protected:
  void ScrollBy(int32_t ADx, int32_t ADy) override;
  void ShowScaled(std::unique_ptr<TBitmap32> APicture);
  // Drops the shown picture and its scaled copy.
  void ClearPicture();
  void Refresh();

  // The wait notice with a progress bar: the bar shows (done, total) when the work reports them, else a
  // block that runs to and fro; AShowBar false draws the notice alone.
  void DrawWaitNotice(bool AShowBar);

  TPxDest *FDest = nullptr;
  bool FBusy = false;
  bool FLoading = false;
  std::unique_ptr<TBitmap32> FScaledPicture;
  TPxBaseDestImageScroll *FScrollGroup = nullptr;
  bool FSyncing = false;
  std::unique_ptr<TzorvShellDrawProgressBar> FProgressPainter;
  int32_t FProgressMaximum = 0;
  int32_t FProgressPosition = 0;
  // Steps of the running block of a work that reports no progress.
  int32_t FBusyStep = 0;
};

// The "Source" view: the driver's resized source, enlarged by the driver's scale.
class TPxDestOriginalImage : public TPxBaseDestImage {
public:
  using TPxBaseDestImage::TPxBaseDestImage;
  void DestSourceChanged(int32_t AScale, const TBitmap32 *ABitmap, bool AFlag) override;
};

// The "Result" view: the result stretched by the pixel aspect and the scale, with the progress.  Once a
// conversion has run longer than a moment the wait notice gets a progress bar: the conversion's reports,
// or, from a conversion that reports none, a running block, so that long work always shows itself.  When
// the driver passes frames and the display can pace them, a flick box lies exactly over the picture
// (moved with it on every scroll and resize) and shows the frames alternating; every new result
// notification frees the old box first.  A failed conversion shows its message in place of the result
// until the next result notification.
class TPxDestImage : public TPxBaseDestImage, public IPxDestProgressClient {
public:
  explicit TPxDestImage(QWidget *AParent);
  ~TPxDestImage() override;
  void DestResultChanged(TPxSize64 AAspect, int32_t AScale, const TBitmap32 *AResult, TPxBitmapList *AFrames,
                         bool AFlag) override;
  void DestResultFailed(const std::string &AMessage) override;
  void DestProgressChanged(int32_t ATotal, int32_t ADone) override;
  void DestFreed(TPxDest *ADest) override;
  int32_t ProgressPosition() const { return FProgressPosition; }
  // The wait notice shows its progress bar (the conversion or load has run longer than a moment).
  bool ProgressShown() const;
  void SetLoading(bool ALoading) override;
  // The failed conversion's message shown in place of the result ("" while there is none).
  const QString &Failure() const { return FFailure; }
  void PrepareBuffer() override;
  // The box over the picture, or nullptr while the plain result is shown.
  TPxFlickBox *FlickBox() const { return FFlickBox.get(); }

protected:
  void ScrollBy(int32_t ADx, int32_t ADy) override;
  void resizeEvent(QResizeEvent *AEvent) override;

private:
  void PlaceFlickBox();
  // Starts or stops the progress clock with the busy state.
  void BusyChanged();

  std::unique_ptr<TPxFlickBox> FFlickBox;
  QString FFailure;
  // Runs while busy: counts the moment before the bar shows and moves the running block.
  QTimer *FProgressTimer = nullptr;
  QElapsedTimer FBusyClock;
};
