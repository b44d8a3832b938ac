/*
 * Shows the source's picture in a modal window, lets the user drag a rectangular frame over it and
 * writes the dragged rectangle back to the source. The dialog works on a copy of the region, so
 * the source sees one change, after the window has closed. In the view, events only change the
 * region or drag state and clear validity flags; the next paint rebuilds what is stale, first the
 * composed overlay of the visible part, then the window-sized bitmap with frame and handles.
 * Pointer positions are converted to picture pixels before they reach the drag arithmetic.
 */
#include "RegionFormUnit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>

#include "MainFormUnit.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxPaletteControls.h"
#include "PxSource.h"
#include "zorvShellFormUtils.h"

namespace {

// The frame is drawn as a dashed line the way a cosmetic dashed pen draws it: 18 pixels on, 6 off.
constexpr int32_t CDashOn = 18, CDashPeriod = 24;

void XorPixel(QImage &AImage, int32_t AX, int32_t AY) {
  // The frame and handles may lie partly outside the window, so pixels out of range are skipped
  // here rather than by the callers.
  if (AX < 0 || AY < 0 || AX >= AImage.width() || AY >= AImage.height())
    return;
  // Inverts the colour bits and leaves the top byte; a pixel inverted twice gets its colour back.
  // The cast needs an image of 32 bits per pixel.
  reinterpret_cast<QRgb *>(AImage.scanLine(AY))[AX] ^= 0x00FFFFFFu;
}

// A dashed closed polyline through APoints, each segment without its end point (so every corner is
// inverted once); the dash pattern runs on along the whole line.
void XorDashedPolygon(QImage &AImage, const QPoint (&APoints)[4]) {
  // Counts across all four sides: steps 0 to 17 are drawn and 18 to 23 skipped, so after a side of
  // 20 pixels the next one starts with the last 4 pixels of the gap.
  int32_t step = 0;
  for (int i = 0; i < 4; ++i) {
    QPoint p = APoints[i];
    const QPoint end = APoints[(i + 1) % 4];
    // Unit steps meet the end point only because each side is horizontal or vertical; a slanted
    // side with unequal extents would run past it and never stop.
    const int32_t dx = end.x() > p.x() ? 1 : end.x() < p.x() ? -1 : 0;
    const int32_t dy = end.y() > p.y() ? 1 : end.y() < p.y() ? -1 : 0;
    while (p != end) {
      if (step++ % CDashPeriod < CDashOn)
        XorPixel(AImage, p.x(), p.y());
      p += QPoint(dx, dy);
    }
  }
}

void XorSquare(QImage &AImage, int32_t AX, int32_t AY) {
  // Nine by nine pixels, the same reach of 4 that PxRegionHandleAt tests, so the drawn square is
  // exactly the area that can be grabbed.
  for (int32_t y = AY - 4; y <= AY + 4; ++y)
    for (int32_t x = AX - 4; x <= AX + 4; ++x)
      XorPixel(AImage, x, y);
}

Qt::CursorShape HandleCursor(int32_t AHandle) {
  // Handles are numbered row by row from the top left, so opposite ones add up to 10 and share a
  // cursor; 5, the centre, moves the whole region.
  switch (AHandle) {
  case 1:
  case 9: return Qt::SizeFDiagCursor;
  case 2:
  case 8: return Qt::SizeVerCursor;
  case 3:
  case 7: return Qt::SizeBDiagCursor;
  case 4:
  case 6: return Qt::SizeHorCursor;
  default: return Qt::SizeAllCursor;
  }
}

TPxRegionOverlaySettings SettingsOf(const TPxDestEngineOptions &AOptions) {
  TPxRegionOverlaySettings s;
  s.NativeSize = AOptions.GetNativeSize();
  s.AspectPair = AOptions.GetPixelAspectRatio();
  s.PositionMode = AOptions.PositionMode();
  s.CellWidth = AOptions.GetCellWidth();
  s.CellHeight = AOptions.GetCellHeight();
  return s;
}

} // namespace

// ---- Region view ----

TPxSourceImage::TPxSourceImage(QWidget *AParent) : TPxSourceDestImage(AParent) {
  // Without tracking, Qt reports moves only while a button is down, and the cursor would not
  // change over a handle.
  viewport()->setMouseTracking(true);
}

TPxSourceImage::~TPxSourceImage() {
  SetSource(nullptr);
}

void TPxSourceImage::SetSource(TPxSource *ASource) {
  // With no source left to report a picture, the view has to clear itself.
  if (PxLinkClient(FSource, ASource, this) && !FSource)
    SourceBitmapChanged(nullptr);
}

void TPxSourceImage::SourceBitmapChanged(const TBitmap32 *ABitmap) {
  // A drag holds coordinates of the old picture, so it ends with it.
  FDragging = false;
  FDarkened.Reset(ABitmap);
  FOverlayPicture = TBitmap32();
  FOverlayFailed = false;
  // The region falls back to the whole picture, so a caller's region must be set after the source.
  FRegion = ABitmap ? TRect{0, 0, ABitmap->Width(), ABitmap->Height()} : TRect{};
  SetPicture(ABitmap);
  InvalidateOverlay();
}

void TPxSourceImage::SourceFreed(TPxSource *ASource) {
  if (ASource != FSource)
    return;
  FSource = nullptr;
  SourceBitmapChanged(nullptr);
}

void TPxSourceImage::SetRegion(const TRect &ARegion) {
  if (ARegion == FRegion)
    return;
  FRegion = ARegion;
  InvalidateOverlay();
}

void TPxSourceImage::SetSettings(const TPxRegionOverlaySettings &ASettings) {
  FSettings = ASettings;
  InvalidateOverlay();
}

void TPxSourceImage::InvalidateOverlay() {
  // Two levels: this flag covers the composed pixels, the next one the window-sized bitmap.
  // Scrolling and resizing clear only the second, because the composed part is also checked
  // against the visible rectangle.
  FOverlayValid = false;
  FOverlayBitmapValid = false;
  viewport()->update();
}

void TPxSourceImage::FrameCorners(QPoint &AC1, QPoint &AC2) const {
  // Right and Bottom are exclusive: a region {10, 10, 20, 20} gives the picture points (9, 9) and
  // (20, 20), so the frame runs around the region without covering its pixels.
  AC1 = ImageToClient(QPoint(FRegion.Left - 1, FRegion.Top - 1));
  AC2 = ImageToClient(QPoint(FRegion.Right, FRegion.Bottom));
}

int32_t TPxSourceImage::HandleAt(QPoint AClient) const {
  if (!FPicture)
    return 0;
  QPoint c1, c2;
  FrameCorners(c1, c2);
  return PxRegionHandleAt(c1.x(), c1.y(), c2.x(), c2.y(), AClient.x(), AClient.y());
}

TRect TPxSourceImage::VisibleRect() const {
  if (!FPicture)
    return {};
  const QPoint origin = ClientToImage(QPoint(0, 0));
  const QSize size = viewport()->size();
  // The origin is negative where the window shows margin: with origin -8, a window 300 wide and a
  // picture 284 wide, the columns are 0 to min(292, 284) = 284.
  TRect r{std::max(origin.x(), 0), std::max(origin.y(), 0), std::min(origin.x() + size.width(), FPicture->Width()),
          std::min(origin.y() + size.height(), FPicture->Height())};
  return r.IsEmpty() ? TRect{} : r;
}

void TPxSourceImage::ComposeOverlay(const TRect &AVisible) {
  PxComposeRegionOverlay(FDarkened, FRegion, FSettings, AVisible, FOverlayPicture);
}

void TPxSourceImage::UpdateOverlayBitmap() {
  if (FOverlayBitmapValid && FOverlayBitmap.size() == viewport()->size())
    return;
  PrepareBuffer();
  if (FPicture && !FPicture->Empty()) {
    const TRect visible = VisibleRect();
    if (!FOverlayFailed && (!FOverlayValid || visible != FOverlayRect)) {
      // Cleared before composing, so that an exception halfway cannot leave a partly written
      // overlay marked as valid.
      FOverlayValid = false;
      ComposeOverlay(visible);
      FOverlayRect = visible;
      FOverlayValid = true;
    }
    if (!FOverlayFailed && !FOverlayPicture.Empty()) {
      // The image wraps the overlay's memory without copying it, so it must not outlive or overlap
      // a change of FOverlayPicture.
      const QImage overlay(reinterpret_cast<const uchar *>(FOverlayPicture.Bits()), FOverlayPicture.Width(),
                           FOverlayPicture.Height(), FOverlayPicture.Width() * 4, QImage::Format_RGB32);
      QPainter p(&FBuffer);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(ImageToClient(QPoint(FOverlayRect.Left, FOverlayRect.Top)), overlay);
    }
    QPoint c1, c2;
    FrameCorners(c1, c2);
    const QPoint corners[4] = {c1, QPoint(c2.x(), c1.y()), c2, QPoint(c1.x(), c2.y())};
    // Inversion works on what the buffer already holds, so it comes after the overlay. It also
    // runs when the overlay has failed, and the region can still be dragged.
    XorDashedPolygon(FBuffer, corners);
    for (int32_t i = 1; i <= 9; ++i) {
      int32_t x, y;
      PxRegionHandlePoint(c1.x(), c1.y(), c2.x(), c2.y(), i, x, y);
      XorSquare(FBuffer, x, y);
    }
  }
  FOverlayBitmap = FBuffer;
  FOverlayBitmapValid = true;
}

void TPxSourceImage::paintEvent(QPaintEvent *) {
  // Nothing may leave Qt's event handler: a failure drops the overlay and its memory, the picture is
  // painted without it, and the error is shown once the paint is over (a message box inside a paint
  // would start a second one).
  try {
    UpdateOverlayBitmap();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Set before the second attempt, which then skips composing; the overlay's memory is released
    // first as well.
    FOverlayFailed = true;
    FOverlayValid = false;
    FOverlayPicture = TBitmap32();
    FDarkened.Reset(nullptr);
    FOverlayBitmapValid = false;
    try {
      UpdateOverlayBitmap();
    } catch (...) {
      FOverlayBitmap = QImage();
    }
    // The captured pointer keeps the exception alive until the timer fires, and passing the view
    // as context cancels the call if the view is destroyed before that.
    QTimer::singleShot(0, this, [this, error] {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception &e) {
        PxShowException(this, e);
      } catch (...) {
      }
    });
  }
  QPainter p(viewport());
  p.drawImage(0, 0, FOverlayBitmap);
}

void TPxSourceImage::ScrollBy(int32_t ADx, int32_t ADy) {
  FOverlayBitmapValid = false;
  TPxSourceDestImage::ScrollBy(ADx, ADy);
}

void TPxSourceImage::resizeEvent(QResizeEvent *AEvent) {
  FOverlayBitmapValid = false;
  TPxSourceDestImage::resizeEvent(AEvent);
}

void TPxSourceImage::ShowCursorOf(int32_t AHandle) {
  if (AHandle == 0)
    viewport()->unsetCursor();
  else
    viewport()->setCursor(HandleCursor(AHandle));
}

void TPxSourceImage::mousePressEvent(QMouseEvent *AEvent) {
  // Another press during a drag ends it and is swallowed; the region stays as last dragged.
  if (FDragging) {
    FDragging = false;
    return;
  }
  const QPoint at = AEvent->position().toPoint();
  const int32_t handle = AEvent->button() == Qt::LeftButton ? HandleAt(at) : 0;
  if (handle == 0) {
    TPxSourceDestImage::mousePressEvent(AEvent);
    return;
  }
  const QPoint origin = ClientToImage(at);
  // Moving by handle 5 is computed from this start, not from the previous step: {10, 10, 50, 50}
  // grabbed at (30, 30) and taken to (35, 28) becomes {15, 8, 55, 48}.
  FDrag = TPxRegionDrag{handle, origin.x(), origin.y(), FRegion};
  FDragging = true;
}

void TPxSourceImage::mouseMoveEvent(QMouseEvent *AEvent) {
  const QPoint at = AEvent->position().toPoint();
  if (!FDragging) {
    ShowCursorOf(HandleAt(at));
    return;
  }
  const QPoint p = ClientToImage(at);
  TRect region = FRegion;
  // FPicture is set here, since a drag starts only on a handle found over a picture and a picture
  // change ends it.
  if (!PxRegionDragStep(region, FDrag, p.x(), p.y(), FPicture->Width(), FPicture->Height()))
    return;
  // Asked after the step, which may have mirrored the handle: dragging corner 1 past the right
  // edge makes it 3, with the other diagonal cursor.
  ShowCursorOf(FDrag.Handle);
  FRegion = region;
  InvalidateOverlay();
}

void TPxSourceImage::mouseReleaseEvent(QMouseEvent *AEvent) {
  if (FDragging)
    FDragging = false;
  else
    TPxSourceDestImage::mouseReleaseEvent(AEvent);
}

// ---- Region dialog ----

TRegionForm::TRegionForm(TPxSource *ASource, QWidget *AOwner) : TzorvShellUIForm(AOwner, AOwner) {
  setWindowTitle("Region");
  FImage = new TPxSourceImage(this);
  FImage->SetSource(ASource);
}

TRegionForm::~TRegionForm() = default;

QSize TRegionForm::GetInitialClientSize() {
  const TBitmap32 *picture = FImage->Picture();
  if (!picture)
    return TzorvShellUIForm::GetInitialClientSize();
  const QSize whole(picture->Width() + 2 * GetUI().MarginX(), picture->Height() + 2 * GetUI().MarginY());
  // A picture larger than the screen: the window with its frame fits in the available area (the frame of
  // a window not yet shown is the style's estimate), and the view scrolls.
  if (!screen())
    return whole;
  // Each direction is limited separately: 3000 x 500 wanted, 1920 x 1040 available and a 16 x 39
  // frame give 1904 x 500.
  return whole.boundedTo((screen()->availableGeometry().size() - PxWindowFrameExtent(*this)).expandedTo(QSize(1, 1)));
}

void TRegionForm::showEvent(QShowEvent *AEvent) {
  TzorvShellUIForm::showEvent(AEvent);
  // Where the window manager adds the frame (and places the window) only once the window is mapped, the
  // window is put (and cut) inside the available area at the first move or resize that knows the frame;
  // a second later the user's own moves are left alone.
  FPlaceOnScreen = true;
  QTimer::singleShot(0, this, [this] { PlaceOnScreen(); });
  QTimer::singleShot(1000, this, [this] { FPlaceOnScreen = false; });
}

void TRegionForm::moveEvent(QMoveEvent *AEvent) {
  TzorvShellUIForm::moveEvent(AEvent);
  PlaceOnScreen();
}

void TRegionForm::resizeEvent(QResizeEvent *AEvent) {
  TzorvShellUIForm::resizeEvent(AEvent);
  PlaceOnScreen();
}

void TRegionForm::PlaceOnScreen() {
  // Equal sizes mean that no frame is known yet, so the flag stays set for a later move or resize.
  if (!FPlaceOnScreen || frameGeometry().size() == size())
    return;
  // Cleared first, because moving or cutting the window can bring control back here through
  // moveEvent and resizeEvent.
  FPlaceOnScreen = false;
  KeepWindowOnScreen(this);
}

void TRegionForm::ArrangeControls() {
  FImage->setGeometry(0, 0, LayoutClientWidth(), LayoutClientHeight());
}

void TRegionForm::keyPressEvent(QKeyEvent *AEvent) {
  TzorvShellUIForm::keyPressEvent(AEvent);
  const int key = AEvent->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
    AEvent->accept();
    SetModalResult(mrOk);
  }
}

void TRegionForm::Execute(TRect &ARect, const TPxDestEngineOptions &AOptions) {
  Execute(ARect, SettingsOf(AOptions));
}

void TRegionForm::Execute(TRect &ARect, const TPxRegionOverlaySettings &ASettings) {
  // Both values go in before the modal loop, so the first paint already shows them.
  FImage->SetRegion(ARect);
  FImage->SetSettings(ASettings);
  ShowModal();
  ARect = FImage->Region();
}

void PxSelectRegion(TPxSource &ASource, TPxDest &ADest, QWidget *AOwner) {
  TRect region = ASource.Region();
  {
    const std::unique_ptr<TRegionForm> form = CreateForm<TRegionForm>(&ASource, AOwner);
    if (ADest.Options())
      form->Execute(region, *ADest.Options());
    else
      form->Execute(region, TPxRegionOverlaySettings{});
  }
  // The block above has destroyed the dialog, and with it the view's link, before the source
  // changes its region.
  ASource.SetRegion(region);
}
