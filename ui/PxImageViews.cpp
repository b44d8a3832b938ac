/*
 * Draws a picture centred or scrolled over a checkerboard, keeps grouped views at the same scroll
 * position, and shows a driver's source, result, progress or failure. Driver notifications build
 * an enlarged picture and hand it to SetPicture, which copies it into a QImage and refits the
 * scroll bars. Painting goes through the virtual PrepareBuffer, where derived views draw their
 * notices over the picture. Scrolling arrives in ScrollBy, which passes the position on to the
 * group. FBusy and FLoading turn on the wait notice; in the result view BusyChanged must follow a
 * change of either, as it runs the progress clock.
 */
#include "PxImageViews.h"

#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

#include "PxBitmaps.h"
#include "PxControlsFlickBox.h"
#include "PxDest.h"
#include "PxSettings.h"
#include "ScopeExit.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "Types.h"
#include "zorvShellProgressUtils.h"

namespace {

const char *const CWaitText = "Please, wait...";
// Work shorter than this shows the notice alone; longer work gets the progress bar.  The clock ticks
// every CProgressTick ms, and a running block moves CBusyBlockStep pixels per tick.
constexpr int CProgressDelay = 500;
constexpr int CProgressTick = 100;
constexpr int32_t CBusyBlockStep = 8;

// The first QImage only wraps the bitmap's memory; copy() gives the caller pixels of its own,
// which outlive APicture. A null or empty picture gives a null image.
QImage ToImage(const TBitmap32 *APicture) {
  if (!APicture || APicture->Empty())
    return {};
  QImage image(reinterpret_cast<const uchar *>(APicture->Bits()), APicture->Width(), APicture->Height(),
               APicture->Width() * 4, QImage::Format_RGB32);
  return image.copy();
}

} // namespace

// Decides which bars a content of the given size needs in an area of AW x AH, measured without
// bars, and where they stand. ARelV and ARelH are positions as a fraction of the content; a
// negative one asks for the centre.
TPxScrollState PxComputeScrollState(int32_t AW, int32_t AH, int32_t AContentW, int32_t AContentH, int32_t ABarWidth,
                                    int32_t ABarHeight, double ARelV, double ARelH) {
  TPxScrollState s;
  if (AW <= 0 || AH <= 0 || (AContentW == 0 && AContentH == 0))
    return s;
  int32_t w = AW, h = AH;
  s.NeedV = h < AContentH;
  if (s.NeedV)
    w -= ABarWidth;
  s.NeedH = w < AContentW;
  if (s.NeedH)
    h -= ABarHeight;
  // The horizontal bar takes height, which can make the vertical one necessary. Area 100 x 100,
  // content 120 x 95, bars of 10: only the width overflows at first, then 90 < 95 calls for the
  // vertical bar too. No third pass is needed, as both bars are then on.
  if (!s.NeedV && h < AContentH) {
    s.NeedV = true;
    w -= ABarWidth;
  }
  if (s.NeedV) {
    s.PageV = h;
    // For content 1000 and page 800, a fraction of 0.1 gives 100, 0.3 gives 300 clamped to 200,
    // and -1 gives the middle, 100. NeedV implies h < AContentH, so the upper bound is above 0.
    s.PosV = ARelV >= 0 ? static_cast<int32_t>(Round(AContentH * ARelV)) : (AContentH - h) / 2;
    s.PosV = std::clamp(s.PosV, 0, AContentH - h);
  }
  if (s.NeedH) {
    s.PageH = w;
    s.PosH = ARelH >= 0 ? static_cast<int32_t>(Round(AContentW * ARelH)) : (AContentW - w) / 2;
    s.PosH = std::clamp(s.PosH, 0, AContentW - w);
  }
  return s;
}

// Turns wheel units into scroll steps, AAmount steps per 120 units, and keeps the units not yet
// used in ARemainder. With amount 7 and delta 50, 350 / 120 gives 2 steps, which use up 34 units
// and leave 16 for the next call. Small deltas therefore add up instead of being lost.
int32_t PxWheelStep(int32_t ADelta, int32_t AAmount, int32_t &ARemainder) {
  if (AAmount == 0) {
    ARemainder = 0;
    return 0;
  }
  const int32_t r = ARemainder + ADelta;
  const int32_t steps = r * AAmount / 120;
  ARemainder = r - steps * 120 / AAmount;
  return steps;
}

// ---- Scroll group ----

void TPxBaseDestImageScroll::AddView(TPxBaseDestImage *AView) {
  if (std::find(FViews.begin(), FViews.end(), AView) == FViews.end())
    FViews.push_back(AView);
}

void TPxBaseDestImageScroll::RemoveView(TPxBaseDestImage *AView) {
  std::erase(FViews, AView);
}

void TPxBaseDestImageScroll::ScrollAll(int32_t AHorz, int32_t AVert) {
  for (TPxBaseDestImage *view : FViews)
    if (!view->Syncing()) {
      view->SetHorzPos(AHorz);
      view->SetVertPos(AVert);
    }
}

// ---- Picture view ----

TPxSourceDestImage::TPxSourceDestImage(QWidget *AParent) : QAbstractScrollArea(AParent) {
  // The policies are switched only between always off and always on, by UpdateScrollBars.
  // HorzVisible and VertVisible read them, so they give the right answer even before the view is
  // shown.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

TPxSourceDestImage::~TPxSourceDestImage() = default;

void TPxSourceDestImage::SetPicture(const TBitmap32 *APicture) {
  // Only the pointer is kept here, and the caller keeps ownership. Painting uses the copy in
  // FPictureImage.
  FPicture = APicture;
  FPictureImage = ToImage(APicture);
  UpdateScrollBars();
  viewport()->update();
}

bool TPxSourceDestImage::HorzVisible() const {
  return horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}
bool TPxSourceDestImage::VertVisible() const {
  return verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}
int32_t TPxSourceDestImage::HorzPos() const {
  return HorzVisible() ? horizontalScrollBar()->value() : 0;
}
int32_t TPxSourceDestImage::VertPos() const {
  return VertVisible() ? verticalScrollBar()->value() : 0;
}

void TPxSourceDestImage::SetHorzPos(int32_t APos) {
  // Without a bar the picture is centred and the call does nothing. A changed value comes back
  // through scrollContentsBy and so reaches the scroll group.
  if (HorzVisible())
    horizontalScrollBar()->setValue(std::clamp(APos, 0, horizontalScrollBar()->maximum()));
}

void TPxSourceDestImage::SetVertPos(int32_t APos) {
  if (VertVisible())
    verticalScrollBar()->setValue(std::clamp(APos, 0, verticalScrollBar()->maximum()));
}

// An axis with a bar is shifted by the scroll position, one without is centred: a picture 100 wide
// in a viewport 300 wide starts at x = 100.
QPoint TPxSourceDestImage::ImageToClient(QPoint AP) const {
  const QSize c = viewport()->size();
  const int32_t w = FPictureImage.width(), h = FPictureImage.height();
  return {HorzVisible() ? AP.x() - HorzPos() : AP.x() + (c.width() - w) / 2,
          VertVisible() ? AP.y() - VertPos() : AP.y() + (c.height() - h) / 2};
}

QPoint TPxSourceDestImage::ClientToImage(QPoint AP) const {
  const QPoint zero = ImageToClient(QPoint(0, 0));
  return AP - zero;
}

void TPxSourceDestImage::UpdateScrollBars() {
  // Changing a policy can resize the viewport, and resizeEvent calls this method again; the flag
  // stops that nested call.
  if (FUpdatingBars)
    return;
  const auto updating = PxFlagScope(FUpdatingBars);
  const int32_t cw = FPictureImage.width(), ch = FPictureImage.height();
  const int32_t bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  int32_t w = viewport()->width(), h = viewport()->height();
  double rv = -1, rh = -1;
  if (VertVisible()) {
    // The viewport excludes a visible bar, so its extent is added back to get the full area that
    // PxComputeScrollState expects.
    w += bar;
    // Maximum plus page step is the content size the bar was set up for, so the position is kept
    // as a fraction of it. Position 300 of 1000 becomes 600 when a zoom doubles the content. An
    // axis that had no bar keeps -1 and starts centred.
    if (verticalScrollBar()->maximum() + verticalScrollBar()->pageStep() > 0)
      rv = double(verticalScrollBar()->value()) / (verticalScrollBar()->maximum() + verticalScrollBar()->pageStep());
  }
  if (HorzVisible()) {
    h += bar;
    if (horizontalScrollBar()->maximum() + horizontalScrollBar()->pageStep() > 0)
      rh = double(horizontalScrollBar()->value()) /
           (horizontalScrollBar()->maximum() + horizontalScrollBar()->pageStep());
  }
  const TPxScrollState s = PxComputeScrollState(w, h, cw, ch, bar, bar, rv, rh);
  setVerticalScrollBarPolicy(s.NeedV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(s.NeedH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // With signals blocked, the new ranges and values do not run scrollContentsBy, so refitting this
  // view does not move the other views of its group. The repaint is requested at the end instead.
  const QSignalBlocker bv(verticalScrollBar()), bh(horizontalScrollBar());
  verticalScrollBar()->setRange(0, s.NeedV ? ch - s.PageV : 0);
  verticalScrollBar()->setPageStep(s.PageV);
  // An arrow click moves 10 pixels at 96 dpi, 15 at 144 dpi.
  verticalScrollBar()->setSingleStep(std::max(1, logicalDpiY() * 10 / 96));
  verticalScrollBar()->setValue(s.PosV);
  horizontalScrollBar()->setRange(0, s.NeedH ? cw - s.PageH : 0);
  horizontalScrollBar()->setPageStep(s.PageH);
  horizontalScrollBar()->setSingleStep(std::max(1, logicalDpiX() * 10 / 96));
  horizontalScrollBar()->setValue(s.PosH);
  viewport()->update();
}

void TPxSourceDestImage::ScrollBy(int32_t, int32_t) {
  // The whole viewport is repainted, because the checkerboard stays in place while the picture
  // moves over it; shifting the old pixels would drag the pattern along.
  viewport()->update();
}

void TPxSourceDestImage::scrollContentsBy(int ADx, int ADy) {
  ScrollBy(ADx, ADy);
}

void TPxSourceDestImage::resizeEvent(QResizeEvent *AEvent) {
  QAbstractScrollArea::resizeEvent(AEvent);
  UpdateScrollBars();
}

void TPxSourceDestImage::wheelEvent(QWheelEvent *AEvent) {
  const bool horz = AEvent->angleDelta().x() != 0 && AEvent->angleDelta().y() == 0;
  const int axis = horz ? 1 : 0;
  QScrollBar *bar = horz ? horizontalScrollBar() : verticalScrollBar();
  if (!(horz ? HorzVisible() : VertVisible())) {
    // Accepted although nothing scrolls, so that the event does not go on to a parent widget.
    AEvent->accept();
    return;
  }
  const int32_t d = horz ? AEvent->angleDelta().x() : AEvent->angleDelta().y();
  const int32_t lines = QApplication::wheelScrollLines() > 0 ? QApplication::wheelScrollLines() : 3;
  // One wheel notch moves 8 pixels per line, 24 for the usual 3 lines, but no more than one page.
  const int32_t amount = std::min(lines * 8, bar->pageStep());
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  int32_t &rem = FWheelRemainder[axis];
  // Leftover units count only within one gesture: a pause longer than two double-click intervals
  // or a change of direction drops them.
  if (now - FWheelTime[axis] > 2 * QApplication::doubleClickInterval() || ((rem > 0) == (d < 0)))
    rem = 0;
  FWheelTime[axis] = now;
  const int32_t steps = PxWheelStep(d, amount, rem);
  bar->setValue(bar->value() - steps);
  AEvent->accept();
}

// Builds the complete view off screen: white with grey 8-pixel squares, then the picture.
// paintEvent copies it in one go and covers the whole viewport, as WA_OpaquePaintEvent requires.
void TPxSourceDestImage::PrepareBuffer() {
  const QSize size = viewport()->size();
  if (FBuffer.size() != size)
    FBuffer = QImage(size, QImage::Format_RGB32);
  FBuffer.fill(QColor(255, 255, 255));
  QPainter p(&FBuffer);
  for (int y = 0; y * 8 < size.height(); ++y)
    for (int x = 0; x * 8 < size.width(); ++x)
      if ((x & 1) == (y & 1))
        p.fillRect(x * 8, y * 8, 8, 8, QColor(0xEE, 0xEE, 0xEE));
  if (!FPictureImage.isNull())
    p.drawImage(ImageToClient(QPoint(0, 0)), FPictureImage);
}

void TPxSourceDestImage::paintEvent(QPaintEvent *) {
  PrepareBuffer();
  QPainter p(viewport());
  p.drawImage(0, 0, FBuffer);
}

// ---- Driver views ----

TPxBaseDestImage::TPxBaseDestImage(QWidget *AParent) : TPxSourceDestImage(AParent) {}

// Leaves the group and the driver while the object is still usable, so neither keeps a pointer to
// it. Virtual calls made from here no longer reach derived classes.
TPxBaseDestImage::~TPxBaseDestImage() {
  SetScrollGroup(nullptr);
  SetDest(nullptr);
}

void TPxBaseDestImage::SetDest(TPxDest *ADest) {
  if (ADest == FDest)
    return;
  ClearPicture();
  PxLinkClient(FDest, ADest, this);
}

void TPxBaseDestImage::ClearPicture() {
  // The view lets go of the picture before it is freed, since FPicture may point to
  // FScaledPicture.
  SetPicture(nullptr);
  FScaledPicture.reset();
}

void TPxBaseDestImage::DestFreed(TPxDest *ADest) {
  // The driver is going away, so the link is just cleared and its client list is left alone.
  if (ADest == FDest) {
    FDest = nullptr;
    ClearPicture();
  }
}

void TPxBaseDestImage::SetScrollGroup(TPxBaseDestImageScroll *AGroup) {
  if (AGroup == FScrollGroup)
    return;
  if (FScrollGroup)
    FScrollGroup->RemoveView(this);
  FScrollGroup = AGroup;
  if (FScrollGroup)
    FScrollGroup->AddView(this);
}

void TPxBaseDestImage::ScrollBy(int32_t ADx, int32_t ADy) {
  TPxSourceDestImage::ScrollBy(ADx, ADy);
  // FSyncing is set while this view is passing its position to the group; scrolls caused by the
  // other views during that time end here.
  if (!FScrollGroup || FSyncing)
    return;
  const auto syncing = PxFlagScope(FSyncing);
  FScrollGroup->ScrollAll(HorzPos(), VertPos());
}

void TPxBaseDestImage::ShowScaled(std::unique_ptr<TBitmap32> APicture) {
  FScaledPicture = std::move(APicture);
  SetPicture(FScaledPicture.get());
}

void TPxBaseDestImage::Refresh() {
  UpdateScrollBars();
  viewport()->update();
}

void TPxBaseDestImage::SetLoading(bool ALoading) {
  if (ALoading == FLoading)
    return;
  FLoading = ALoading;
  viewport()->update();
}

void TPxBaseDestImage::PrepareBuffer() {
  TPxSourceDestImage::PrepareBuffer();
  if (FBusy || FLoading)
    DrawWaitNotice(false);
}

void TPxBaseDestImage::DrawWaitNotice(bool AShowBar) {
  QPainter p(&FBuffer);
  p.setFont(font());
  const QFontMetrics fm(font());
  const int32_t tw = fm.horizontalAdvance(CWaitText), th = fm.height();
  // The box holds two text heights plus 8 pixels. At a text height of 16 it is 40 high: text at 4
  // and bar from 20 to 36, or the text alone centred at 12.
  const int32_t bw = tw + 100, bh = 2 * th + 8;
  const int32_t bl = (FBuffer.width() - bw) / 2, bt = (FBuffer.height() - bh) / 2;
  p.fillRect(bl, bt, bw, bh, Qt::white);
  const int32_t ty = AShowBar ? bt + 4 : bt + (bh - th) / 2;
  p.setPen(Qt::black);
  p.drawText(bl + (bw - tw) / 2, ty + fm.ascent(), CWaitText);
  if (!AShowBar)
    return;
  // Created at the first use, so views that never show a bar do not build a painter.
  if (!FProgressPainter) {
    FProgressPainter = std::make_unique<TzorvShellDrawProgressBar>();
    FProgressPainter->UpdateTheme(this);
  }
  const TRect bar{bl + 4, bt + bh - 4 - th, bl + bw - 4, bt + bh - 4};
  if (FProgressMaximum > 0) {
    FProgressPainter->Draw(p, bar, 0, FProgressMaximum, FProgressPosition, pbsNormal, true, false, false);
    return;
  }
  // No reports: an empty bar with a full one showing through a block a quarter as long, which runs from
  // one end to the other and back.
  FProgressPainter->Draw(p, bar, 0, 1, 0, pbsNormal, true, false, false);
  const int32_t inner = bar.Right - bar.Left, block = std::max(inner / 4, 1);
  const int32_t travel = std::max(inner - block, 1);
  // The phase runs over a there-and-back cycle. In a bar 200 wide the block is 50 and travels 150:
  // at step 10 it stands at 80, and at step 25 the phase is 200, so it is at 300 - 200 = 100 on
  // its way back. The lower limits of 1 keep the divisor above zero.
  const int32_t phase = (FBusyStep * CBusyBlockStep) % (2 * travel);
  const int32_t left = bar.Left + (phase < travel ? phase : 2 * travel - phase);
  p.setClipRect(QRect(left, bar.Top, block, bar.Bottom - bar.Top));
  FProgressPainter->Draw(p, bar, 0, 1, 1, pbsNormal, true, false, false);
}

void TPxDestOriginalImage::DestSourceChanged(int32_t AScale, const TBitmap32 *ABitmap, bool AFlag) {
  if (ABitmap) {
    auto scaled = std::make_unique<TBitmap32>();
    ZoomNearest(*scaled, *ABitmap, std::max(1, AScale));
    ShowScaled(std::move(scaled));
    FBusy = false;
  } else {
    // Without a bitmap, AFlag tells that work is going on: the old picture then stays under the
    // wait notice. Otherwise the view becomes empty.
    if (!AFlag)
      ClearPicture();
    FBusy = AFlag;
  }
  Refresh();
}

TPxDestImage::TPxDestImage(QWidget *AParent) : TPxBaseDestImage(AParent) {
  FProgressTimer = new QTimer(this);
  FProgressTimer->setInterval(CProgressTick);
  connect(FProgressTimer, &QTimer::timeout, this, [this] {
    // Ticks before the delay has passed change nothing on screen, so they cause no repaint and the
    // block starts from step 0.
    if (!ProgressShown())
      return;
    ++FBusyStep;
    viewport()->update();
  });
}

bool TPxDestImage::ProgressShown() const {
  return (FBusy || FLoading) && FBusyClock.isValid() && FBusyClock.elapsed() >= CProgressDelay;
}

void TPxDestImage::BusyChanged() {
  if (FBusy || FLoading) {
    // A running timer is left alone, so loading followed directly by conversion counts as one
    // wait: loading from 0 ms and busy from 300 ms still bring up the bar at 500 ms.
    if (!FProgressTimer->isActive()) {
      FBusyClock.start();
      FBusyStep = 0;
      FProgressTimer->start();
    }
  } else {
    FProgressTimer->stop();
    FBusyClock.invalidate();
  }
}

void TPxDestImage::SetLoading(bool ALoading) {
  TPxBaseDestImage::SetLoading(ALoading);
  BusyChanged();
}

// FFlickBox is freed as a member, before the base class deletes the viewport, its parent, so the
// box is not deleted twice.
TPxDestImage::~TPxDestImage() = default;

void TPxDestImage::DestResultChanged(TPxSize64 AAspect, int32_t AScale, const TBitmap32 *AResult,
                                     TPxBitmapList *AFrames, bool AFlag) {
  // The old preview and failure message go first, whatever the notification brings, so they never
  // cover a newer state.
  FFlickBox.reset();
  FFailure.clear();
  if (AResult) {
    int32_t w = AResult->Width(), h = AResult->Height();
    const int64_t a = PxSizeWidth(AAspect), b = PxSizeHeight(AAspect);
    // Dividing by the smaller side means the picture only grows. For a 160 x 200 result, an aspect
    // of 1 x 2 gives 320 x 200 and 2 x 1 gives 160 x 400. Equal or non-positive sides leave the
    // size alone.
    if (a != b && a > 0 && b > 0) {
      const int64_t m = std::min(a, b);
      w = static_cast<int32_t>(Round(double(w) * b / m));
      h = static_cast<int32_t>(Round(double(h) * a / m));
    }
    auto scaled = std::make_unique<TBitmap32>();
    ScaleNearest(w, h, *scaled, *AResult, std::max(1, AScale));
    ShowScaled(std::move(scaled));
    if (AFrames && DwmFlushAvailable())
      FFlickBox = std::make_unique<TPxFlickBox>(viewport(), w, h, *AFrames, std::max(1, AScale));
    FBusy = false;
  } else {
    if (!AFlag)
      ClearPicture();
    FBusy = AFlag;
    // Forgets the last job's totals; until the first progress report the bar shows the running
    // block.
    FProgressMaximum = 0;
    FProgressPosition = 0;
  }
  BusyChanged();
  Refresh();
  // Placed only after Refresh, because ImageToClient depends on the new scroll bars. show() then
  // starts the pacer through the box's showEvent.
  if (FFlickBox) {
    PlaceFlickBox();
    FFlickBox->show();
  }
}

void TPxDestImage::DestResultFailed(const std::string &AMessage) {
  FFlickBox.reset();
  ClearPicture();
  FBusy = false;
  // The failure text stays until the next result notification or until the driver is freed.
  FFailure = QString::fromUtf8(AMessage.data(), static_cast<qsizetype>(AMessage.size()));
  BusyChanged();
  Refresh();
}

void TPxDestImage::PrepareBuffer() {
  // Skips the direct base class on purpose: its version would draw the notice without a bar, and
  // here ProgressShown decides about the bar.
  TPxSourceDestImage::PrepareBuffer();
  if (FBusy || FLoading)
    DrawWaitNotice(ProgressShown());
  if (FFailure.isEmpty())
    return;
  // The message in a white box in the middle of the view, wrapped to the view's width.
  QPainter p(&FBuffer);
  p.setFont(font());
  const QFontMetrics fm(font());
  const int32_t margin = fm.height() / 2;
  // In a buffer 400 wide with a font height of 16 the margin is 8 and the text may take 368, so
  // the box is at most about 384 wide. Very narrow views still get ten average characters per
  // line.
  const int32_t width = std::max(FBuffer.width() - 4 * margin, 10 * fm.averageCharWidth());
  const int flags = Qt::AlignCenter | Qt::TextWordWrap;
  const QRect text = fm.boundingRect(QRect(0, 0, width, 1 << 20), flags, FFailure);
  QRect box(0, 0, text.width() + 2 * margin, text.height() + 2 * margin);
  box.moveCenter(FBuffer.rect().center());
  p.fillRect(box, Qt::white);
  p.setPen(Qt::black);
  p.drawText(box.adjusted(margin, margin, -margin, -margin), flags, FFailure);
}

void TPxDestImage::DestFreed(TPxDest *ADest) {
  // This test must come before the base call, which sets FDest to null.
  if (ADest == FDest) {
    FFlickBox.reset();
    FFailure.clear();
  }
  TPxBaseDestImage::DestFreed(ADest);
  FBusy = false;
  BusyChanged();
}

// The box is a child of the viewport and does not move with the picture by itself, so scrolling,
// resizing and a new result all call this after the scroll position is settled.
void TPxDestImage::PlaceFlickBox() {
  if (FFlickBox)
    FFlickBox->move(ImageToClient(QPoint(0, 0)));
}

void TPxDestImage::ScrollBy(int32_t ADx, int32_t ADy) {
  TPxBaseDestImage::ScrollBy(ADx, ADy);
  PlaceFlickBox();
}

void TPxDestImage::resizeEvent(QResizeEvent *AEvent) {
  TPxBaseDestImage::resizeEvent(AEvent);
  PlaceFlickBox();
}

void TPxDestImage::DestProgressChanged(int32_t ATotal, int32_t ADone) {
  // The values are only stored; the bar appears with the next paint, once the delay has passed.
  FProgressMaximum = ATotal;
  FProgressPosition = ADone;
  viewport()->update();
}
