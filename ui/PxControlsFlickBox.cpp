/*
 * Shows a list of frames in a loop, moving on by one frame per display refresh. The box enlarges
 * its frames once, in its constructor; after that a tick only picks the next image and paints it.
 * Showing the box creates the pacer, and hiding or destroying the box drops it, so the pacer's
 * reference to the box stays valid. The pacer re-arms a single-shot timer after each frame.
 */
#include "PxControlsFlickBox.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "PxBitmaps.h"
#include "PxSettings.h"
#include "TBitmap32.h"

namespace {

std::optional<double> GRefreshOverride;

// 0 means the rate cannot pace frames: no screen, or a reported value that is infinite, NaN or not
// positive. An override is returned as given, even without a screen.
double RateOf(const QScreen *AScreen) {
  if (GRefreshOverride)
    return *GRefreshOverride;
  if (!AScreen)
    return 0;
  const double rate = AScreen->refreshRate();
  return std::isfinite(rate) && rate > 0 ? rate : 0;
}

const QScreen *PrimaryScreen() {
  return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}

} // namespace

double PxDisplayRefreshRate() {
  return RateOf(PrimaryScreen());
}

void PxOverrideDisplayRefreshRate(std::optional<double> AHz) {
  GRefreshOverride = AHz;
}

bool DwmFlushAvailable() {
  return PxDisplayRefreshRate() > 0;
}

// ---- Pacer ----

TPxFlickeringThread::TPxFlickeringThread(TPxFlickBox &ABox, double ARefreshRate) : FBox(ABox) {
  // A period below 1 ms would only spin the event loop: no display refreshes that fast.
  FPeriod = std::chrono::nanoseconds(std::max<int64_t>(1000000, std::llround(1e9 / ARefreshRate)));
  FTimer.setTimerType(Qt::PreciseTimer);
  // Single shot, because ScheduleNext works out a new interval for each tick.
  FTimer.setSingleShot(true);
  connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
  FStart = std::chrono::steady_clock::now();
  ScheduleNext();
}

TPxFlickeringThread::~TPxFlickeringThread() {
  FTimer.stop();
}

void TPxFlickeringThread::Tick() {
  FBox.ShowNextFrame();
  ScheduleNext();
}

// Deadlines are whole periods from the start, so the average rate is the display's even though the timer
// counts in milliseconds; rounding up means a tick is never early for its refresh.
void TPxFlickeringThread::ScheduleNext() {
  const auto now = std::chrono::steady_clock::now();
  const int64_t passed = (now - FStart) / FPeriod;
  // At 60 Hz the period is 16666667 ns. A tick at 55 ms has passed = 3, so the next deadline is
  // refresh 4 at 66.7 ms. FRefreshes + 1 keeps a timer that fires early from getting the same
  // deadline twice.
  FRefreshes = std::max(FRefreshes + 1, passed + 1);
  const auto due = FStart + FRefreshes * FPeriod;
  FTimer.start(std::chrono::ceil<std::chrono::milliseconds>(due - now));
}

// ---- Box ----

TPxFlickBox::TPxFlickBox(QWidget *AParent, int32_t AWidth, int32_t AHeight, const TPxBitmapList &AFrames, int32_t AZoom)
    : QWidget(AParent), FFrames(std::make_unique<TPxBitmap32List>()) {
  const int32_t zoom = std::max(1, AZoom);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(AWidth * zoom, AHeight * zoom);
  for (int32_t i = 0; i < AFrames.Count(); ++i) {
    const TPxBitmap &frame = AFrames.GetBitmap(i);
    auto picture = std::make_unique<TBitmap32>();
    if (frame.Width() == AWidth && frame.Height() == AHeight)
      *picture = frame.ToBitmap32(zoom, zoom);
    else
      ScaleNearest(AWidth, AHeight, *picture, frame.ToBitmap32(1, 1), zoom);
    // The image shares the picture's pixels. Moving the unique_ptr into FFrames leaves the bitmap
    // where it is, so the view stays valid as long as FFrames keeps that bitmap unchanged.
    FImages.emplace_back(reinterpret_cast<const uchar *>(picture->Bits()), picture->Width(), picture->Height(),
                         picture->Width() * 4, QImage::Format_RGB32);
    FFrames->Add(std::move(picture));
  }
}

TPxFlickBox::~TPxFlickBox() {
  StopThread();
}

int32_t TPxFlickBox::FrameCount() const {
  return FFrames->Count();
}

void TPxFlickBox::ShowNextFrame() {
  const int32_t count = FFrames->Count();
  if (count == 0)
    return;
  if (FIndex >= count)
    FIndex = 0;
  // The index moves on even while the box is invisible. repaint paints at once; update could merge
  // two frames into one paint.
  FCurrent = FIndex;
  FIndex = FIndex + 1 == count ? 0 : FIndex + 1;
  if (isVisible())
    repaint();
}

void TPxFlickBox::StartThread() {
  StopThread();
  // This is the rate of the screen the box is on, which need not be the primary screen that
  // DwmFlushAvailable asks. With rate 0 no pacer is made.
  const double rate = RateOf(screen());
  if (rate > 0)
    FThread = std::make_unique<TPxFlickeringThread>(*this, rate);
}

void TPxFlickBox::StopThread() {
  FThread.reset();
}

void TPxFlickBox::showEvent(QShowEvent *AEvent) {
  QWidget::showEvent(AEvent);
  StartThread();
}

void TPxFlickBox::hideEvent(QHideEvent *AEvent) {
  StopThread();
  QWidget::hideEvent(AEvent);
}

void TPxFlickBox::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // FCurrent is -1 until the first tick, so the box starts as plain background.
  if (FCurrent >= 0 && FCurrent < static_cast<int32_t>(FImages.size()))
    p.drawImage(0, 0, FImages[static_cast<size_t>(FCurrent)]);
  else
    p.fillRect(rect(), palette().color(backgroundRole()));
}
