// The region dialog: the whole open picture at 1:1 with the region as a frame that the user drags by its
// nine handles.  What the current mode will not use is shown darkened in grey, the used part in its
// colours, the mode's attribute cells as a faint checkerboard.  Main thread only.
#pragma once

#include <QImage>

#include "PxImageViews.h"
#include "PxObservers.h"
#include "RegionFormUnitOverlay.h"
#include "TBitmap32.h"
#include "zorvShellFormEx.h"

class TPxDest;
class TPxDestEngineOptions;
class TPxSource;

// The region view.  The overlay is recomposed after a region change, a scroll or a resize, for the
// visible part of the picture only, and the grey and dim pictures are made tile by tile as parts of them
// come into view and kept, so that the first paint and a drag cost the window's pixels and not the
// picture's.  A failure while composing or painting (memory above all) is shown through the program's
// error display once, after the paint, and the view goes on showing the picture without the overlay
// until it gets another picture.
class TPxSourceImage : public TPxSourceDestImage, public IPxSourceClient {
public:
  explicit TPxSourceImage(QWidget *AParent);
  // Unlinks the source first.
  ~TPxSourceImage() override;

  // Not owned; the view registers as its client and so shows its picture at once.
  void SetSource(TPxSource *ASource);
  TPxSource *Source() const { return FSource; }
  const TRect &Region() const { return FRegion; }
  void SetRegion(const TRect &ARegion);
  const TPxRegionOverlaySettings &Settings() const { return FSettings; }
  void SetSettings(const TPxRegionOverlaySettings &ASettings);

  bool Dragging() const { return FDragging; }
  int32_t DragHandle() const { return FDragging ? FDrag.Handle : 0; }
  // The handle under a client point (0: none).
  int32_t HandleAt(QPoint AClient) const;

  // What the last paint used: the darkened pictures (the tiles made so far), the overlay of the visible
  // part and that part in picture pixels, and the window's picture with frame and handles.
  const TPxRegionDarkenedPictures &DarkenedPictures() const { return FDarkened; }
  const TBitmap32 &OverlayPicture() const { return FOverlayPicture; }
  const TRect &OverlayRect() const { return FOverlayRect; }
  const QImage &OverlayBitmap() const { return FOverlayBitmap; }
  // Brings the overlay bitmap up to date (the paint's work without the window); raises what composing
  // raises.
  void UpdateOverlayBitmap();
  // A failure of composing or painting made the view give up the overlay for this picture.
  bool OverlayFailed() const { return FOverlayFailed; }

  // IPxSourceClient
  void SourceBitmapChanged(const TBitmap32 *ABitmap) override;
  void SourceRegionChanged(const TBitmap32 *, TPxPalette256 *, TPxPalette256 *) override {}
  void SourceFreed(TPxSource *ASource) override;

protected:
  void ScrollBy(int32_t ADx, int32_t ADy) override;
  void paintEvent(QPaintEvent *AEvent) override;
  void resizeEvent(QResizeEvent *AEvent) override;
  void mousePressEvent(QMouseEvent *AEvent) override;
  void mouseMoveEvent(QMouseEvent *AEvent) override;
  void mouseReleaseEvent(QMouseEvent *AEvent) override;
  // The overlay of the visible part AVisible into FOverlayPicture.
  virtual void ComposeOverlay(const TRect &AVisible);

private:
  // The client corners of the frame: one pixel outside the region's top-left, and its bottom-right.
  void FrameCorners(QPoint &AC1, QPoint &AC2) const;
  // The part of the picture the window shows, in picture pixels.
  TRect VisibleRect() const;
  void InvalidateOverlay();
  void ShowCursorOf(int32_t AHandle);

  TPxSource *FSource = nullptr;
  TRect FRegion;
  TPxRegionOverlaySettings FSettings;
  TPxRegionDarkenedPictures FDarkened;
  TBitmap32 FOverlayPicture;
  TRect FOverlayRect;
  bool FOverlayValid = false;
  QImage FOverlayBitmap;
  bool FOverlayBitmapValid = false;
  bool FOverlayFailed = false;
  bool FDragging = false;
  TPxRegionDrag FDrag;
};

class TRegionForm : public TzorvShellUIForm {
public:
  // Caption "Region"; the view fills the client area and shows ASource's picture.
  explicit TRegionForm(TPxSource *ASource, QWidget *AOwner = nullptr);
  ~TRegionForm() override;

  TPxSourceImage *Image() const { return FImage; }
  // Shows ARect over the picture with what AOptions' mode makes of it, modally, and returns the region as
  // dragged in ARect, however the window was closed (there is no cancel).
  void Execute(TRect &ARect, const TPxDestEngineOptions &AOptions);
  void Execute(TRect &ARect, const TPxRegionOverlaySettings &ASettings);

protected:
  // The picture at 1:1 within the standard margins, cut so that the window and its frame fit in the
  // screen's available area.
  QSize GetInitialClientSize() override;
  void ArrangeControls() override;
  void showEvent(QShowEvent *AEvent) override;
  void moveEvent(QMoveEvent *AEvent) override;
  void resizeEvent(QResizeEvent *AEvent) override;
  // Enter and Esc close the window with the region as it is.
  void keyPressEvent(QKeyEvent *AEvent) override;

private:
  // Moves (and cuts) the window into the work area once its frame is known, while FPlaceOnScreen.
  void PlaceOnScreen();

  TPxSourceImage *FImage = nullptr;
  bool FPlaceOnScreen = false;
};

// "&Select region...": the region dialog over ASource with ADest's options (a driver without a mode
// shows the whole region in colour); the rectangle it returns becomes the source's region.
void PxSelectRegion(TPxSource &ASource, TPxDest &ADest, QWidget *AOwner);
