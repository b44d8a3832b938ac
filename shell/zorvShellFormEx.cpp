/*
 * Gives a top-level window its first bounds, refits it when its screen, DPI or work area changes,
 * and batches geometry changes. Setters store differences from the real geometry while an update
 * is open, getters add them back, and the outermost end applies the sum. Fitting runs inside such
 * an update: it raises the size to the minimum, redoes the layout, cuts what exceeds the work area
 * and shrinks the metrics until the window fits or cannot shrink further. Construction must finish
 * its sizing before it sets the constructed flag, and fit before it centres.
 */
#include "zorvShellFormEx.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

#include "ScopeExit.h"
#include "zorvShellBaseExtension.h"
#include "zorvShellFormUtils.h"

namespace {

// Opens a bounds update for the scope.
auto BoundsUpdate(TzorvShellUIForm *AForm) {
  AForm->BeginBoundsUpdate();
  // The caller must keep the returned guard in a named variable; a discarded one would end the
  // update at once.
  return TScopeExit([AForm] { AForm->EndBoundsUpdate(); });
}

int32_t Sign(int32_t v) {
  return (v > 0) - (v < 0);
}

// The one-pixel walk back onto the suggested monitor gives up after this many steps (monitors that do not
// touch).
constexpr int MaxMonitorWalkSteps = 65536;

} // namespace

TzorvShellUIForm::TzorvShellUIForm(QWidget *ownerWindow, QWidget *centerWindow)
    : TzorvShellBaseUIForm(nullptr, Qt::Window) {
  FOwnerWindow = ownerWindow ? ownerWindow : centerWindow;
  // Reads the owner just stored, so one given window fills both roles; with neither, both stay
  // null.
  FCenterWindow = centerWindow ? centerWindow : FOwnerWindow.data();
}

TzorvShellUIForm::~TzorvShellUIForm() = default;

bool TzorvShellUIForm::IsConstructed() const {
  return FUIFormConstructed && TzorvShellBaseUIForm::IsConstructed();
}

bool TzorvShellUIForm::CanArrange() const {
  // While an update is open the recorded size has not reached the widget yet, so arranging is
  // refused.
  return FBoundsUpdateCount == 0 && TzorvShellBaseUIForm::CanArrange();
}

void TzorvShellUIForm::AdjustInitialBounds(TRect &) {}

QSize TzorvShellUIForm::GetMinSize() {
  return QSize(0, 0);
}

QSize TzorvShellUIForm::GetInitialClientSize() {
  // Equal minimum and maximum sizes or the fixed-size hint mark a window that cannot be resized;
  // the 0, 0 it returns makes AfterConstruction keep the present size.
  bool sizeable = minimumSize() != maximumSize() && !(windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
  return sizeable ? QSize(LayoutClientWidth(), LayoutClientHeight()) : QSize(0, 0);
}

void TzorvShellUIForm::AfterConstruction() {
  create(); // the frame is known from here on, so the initial rectangle is the frame's
  TRect initial;
  const QScreen *monitor = FCenterWindow ? MonitorFromWindow(FCenterWindow) : GetPrimaryMonitor();
  if (!GetMonitorWorkArea(monitor, initial))
    initial = Bounds(0, 0, 640, 480);
  TRect adjusted = initial;
  AdjustInitialBounds(adjusted);
  // Decided by comparison, so an override that leaves the rectangle as it was still gets the
  // initial client size and the centring.
  FInitialBoundsCustomized = adjusted != initial;
  PlatformSetBounds(adjusted.Left, adjusted.Top, adjusted.Width(), adjusted.Height());

  TzorvShellBaseUIForm::AfterConstruction();
  // The form has no Qt parent, so this native link is what ties it to its owner. It needs both
  // native windows and is skipped when the owner has none yet.
  if (FOwnerWindow && FOwnerWindow->window()->windowHandle() && windowHandle())
    windowHandle()->setTransientParent(FOwnerWindow->window()->windowHandle());

  if (!FInitialBoundsCustomized) {
    QSize client = GetInitialClientSize();
    if (client.width() > 0)
      SetLayoutClientWidth(client.width());
    if (client.height() > 0)
      SetLayoutClientHeight(client.height());
  }
  // Must precede the fit: ApplyDpi does nothing until IsConstructed is true, so the first fit
  // would otherwise lay nothing out.
  FUIFormConstructed = true;
  FitToWorkArea();
  if (!FInitialBoundsCustomized && FCenterOnCreate) {
    // Centring uses the fitted size. As the constructor lets each window stand in for the other,
    // the owner branch is reached when the centre window has been destroyed since.
    if (FCenterWindow)
      CenterWindowOver(this, FCenterWindow);
    else if (FOwnerWindow)
      CenterWindowOver(this, FOwnerWindow);
    else if (!parentWidget())
      CenterWindowOnMainMonitor(this);
  }

  if (QWindow *window = windowHandle())
    connect(window, &QWindow::screenChanged, this, [this](QScreen *) {
      // Moves the DPI and work area signals to the new screen first; a screen with the same DPI
      // then needs no new layout.
      WatchScreen();
      uint32_t dpi = GetWindowDpi(this);
      if (dpi != GetUI().DpiX() || dpi != GetUI().DpiY()) {
        TRect frame;
        GetWindowFrameBounds(this, frame);
        DpiChanged(dpi, dpi, frame);
      }
    });
  WatchScreen();
}

void TzorvShellUIForm::WatchScreen() {
  // Drops the old screen's connections, which would otherwise keep calling this form and pile up
  // with each screen change.
  disconnect(FScreenDpiConnection);
  disconnect(FScreenAreaConnection);
  QScreen *s = screen();
  if (!s)
    return;
  FScreenDpiConnection = connect(s, &QScreen::logicalDotsPerInchChanged, this, [this](qreal) {
    uint32_t dpi = GetWindowDpi(this);
    TRect frame;
    GetWindowFrameBounds(this, frame);
    DpiChanged(dpi, dpi, frame);
  });
  FScreenAreaConnection =
      connect(s, &QScreen::availableGeometryChanged, this, [this](const QRect &) { DisplayChanged(); });
}

// ---- bounds updates ----

void TzorvShellUIForm::PlatformSetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  QRect frame = frameGeometry();
  // move places the frame but resize sets the client area, so the frame's thickness is taken off:
  // a width of 640 with borders of 16 in total resizes to 624.
  int32_t frameWidth = frame.width() - QWidget::width();
  int32_t frameHeight = frame.height() - QWidget::height();
  move(left, top);
  resize(std::max(0, width - frameWidth), std::max(0, height - frameHeight));
}

void TzorvShellUIForm::BeginBoundsUpdate() {
  // Just the outermost begin clears the records, so a nested update keeps what its caller has
  // recorded. The minimum is lifted because Qt would hold a smaller size to the old one.
  if (FBoundsUpdateCount++ == 0) {
    FPendingLeft = FPendingTop = FPendingWidth = FPendingHeight = 0;
    FNonClientWidthDelta = FNonClientHeightDelta = 0;
    setMinimumSize(0, 0);
  }
}

void TzorvShellUIForm::EndBoundsUpdate() {
  // Runs before the count drops, since the getters add the recorded differences only while an
  // update is open.
  if (FBoundsUpdateCount == 1)
    PlatformSetBounds(LayoutLeft(), LayoutTop(), LayoutWidth(), LayoutHeight());
  if (--FBoundsUpdateCount == 0) {
    QSize minSize = GetMinSize();
    QRect frame = frameGeometry();
    // GetMinSize speaks of the frame and Qt's minimum of the client area, so the borders are
    // subtracted, never going below 0.
    setMinimumSize(std::max(0, minSize.width() - (frame.width() - QWidget::width())),
                   std::max(0, minSize.height() - (frame.height() - QWidget::height())));
  }
}

int32_t TzorvShellUIForm::LayoutLeft() const {
  return x() + (FBoundsUpdateCount > 0 ? FPendingLeft : 0);
}
int32_t TzorvShellUIForm::LayoutTop() const {
  return y() + (FBoundsUpdateCount > 0 ? FPendingTop : 0);
}
int32_t TzorvShellUIForm::LayoutWidth() const {
  return frameGeometry().width() + (FBoundsUpdateCount > 0 ? FPendingWidth : 0);
}
int32_t TzorvShellUIForm::LayoutHeight() const {
  return frameGeometry().height() + (FBoundsUpdateCount > 0 ? FPendingHeight : 0);
}
int32_t TzorvShellUIForm::LayoutClientWidth() const {
  // A frame difference serves for the client too, as the borders stay the same: with a frame of
  // 616 and a client of 600, SetLayoutWidth(516) records -100 and this gives 500.
  return QWidget::width() + (FBoundsUpdateCount > 0 ? FPendingWidth - FNonClientWidthDelta : 0);
}
int32_t TzorvShellUIForm::LayoutClientHeight() const {
  return QWidget::height() + (FBoundsUpdateCount > 0 ? FPendingHeight - FNonClientHeightDelta : 0);
}

void TzorvShellUIForm::SetLayoutLeft(int32_t value) {
  if (FBoundsUpdateCount > 0)
    FPendingLeft = value - x();
  else
    move(value, y());
}
void TzorvShellUIForm::SetLayoutTop(int32_t value) {
  if (FBoundsUpdateCount > 0)
    FPendingTop = value - y();
  else
    move(x(), value);
}
void TzorvShellUIForm::SetLayoutWidth(int32_t value) {
  if (FBoundsUpdateCount > 0)
    FPendingWidth = value - frameGeometry().width();
  else
    PlatformSetBounds(x(), y(), value, frameGeometry().height());
}
void TzorvShellUIForm::SetLayoutHeight(int32_t value) {
  if (FBoundsUpdateCount > 0)
    FPendingHeight = value - frameGeometry().height();
  else
    PlatformSetBounds(x(), y(), frameGeometry().width(), value);
}
void TzorvShellUIForm::SetLayoutClientWidth(int32_t value) {
  if (FBoundsUpdateCount > 0)
    FPendingWidth = value + FNonClientWidthDelta - QWidget::width();
  else
    resize(value, QWidget::height());
}
void TzorvShellUIForm::SetLayoutClientHeight(int32_t value) {
  if (FBoundsUpdateCount > 0)
    FPendingHeight = value + FNonClientHeightDelta - QWidget::height();
  else
    resize(QWidget::width(), value);
}

void TzorvShellUIForm::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (FBoundsUpdateCount > 0) {
    SetLayoutLeft(left);
    SetLayoutTop(top);
    SetLayoutWidth(width);
    SetLayoutHeight(height);
  } else {
    PlatformSetBounds(left, top, width, height);
  }
}

// ---- fitting ----

void TzorvShellUIForm::ApplyCurrentDpi() {
  ApplyDpi(GetUI().DpiX(), GetUI().DpiY());
}

bool TzorvShellUIForm::ResetOversize(const QSize &minSize, const TRect &workArea) {
  bool oversize = false;
  // With a work area 1024 wide, a window of 1200 and a minimum of 900 becomes 900. A minimum of
  // 1100 gives 1100, still too wide, which leaves the rest to the shrink loop. The result tells
  // that something was cut, not that it now fits.
  if (LayoutWidth() > workArea.Width()) {
    SetLayoutWidth(minSize.width() > 0 ? minSize.width() : workArea.Width());
    oversize = true;
  }
  if (LayoutHeight() > workArea.Height()) {
    SetLayoutHeight(minSize.height() > 0 ? minSize.height() : workArea.Height());
    oversize = true;
  }
  return oversize;
}

void TzorvShellUIForm::FitToWorkArea() {
  const auto update = BoundsUpdate(this);
  if (!FFitWorkArea) {
    ApplyCurrentDpi();
    return;
  }
  QSize minSize = GetMinSize();
  if (minSize.width() > 0 && LayoutWidth() < minSize.width())
    SetLayoutWidth(minSize.width());
  if (minSize.height() > 0 && LayoutHeight() < minSize.height())
    SetLayoutHeight(minSize.height());
  TzorvUpdateLock lock(this);
  ApplyCurrentDpi();

  TRect work;
  if (!GetMonitorWorkArea(MonitorFromWindow(this), work))
    return;
  if (!ResetOversize(minSize, work))
    return;
  // Lays out again for the cut size; the layout may change the size, so the loop tests the
  // recorded values afterwards.
  ApplyCurrentDpi();
  auto fits = [&] { return LayoutWidth() <= work.Width() && LayoutHeight() <= work.Height(); };
  while (!fits()) {
    // At the font's lower limit the loop gives up and the window stays larger than the work area.
    if (!GetUI().Shrink())
      return;
    // Asked again after each step, because an override may derive its minimum from the metrics
    // that just shrank.
    minSize = GetMinSize();
    ResetOversize(minSize, work);
    ApplyCurrentDpi();
  }
}

void TzorvShellUIForm::DpiChanged(uint32_t dpiX, uint32_t dpiY, const TRect &suggested) {
  if (!IsConstructed())
    return;
  CloseTheme();
  ThemeChanged();
  const auto update = BoundsUpdate(this);
  // The bounds and the new DPI must both be in place before the fit, which starts from the
  // recorded size and re-applies the DPI held by the metrics.
  SetBounds(suggested.Left, suggested.Top, suggested.Width(), suggested.Height());
  GetUI().SetDpiXY(this, dpiX, dpiY);
  FitToWorkArea();
  // Keeps the horizontal middle of the suggestion: left 100 and width 800 put it at 500, so a
  // fitted width of 600 gives left 200.
  SetLayoutLeft(suggested.Left + suggested.Width() / 2 - LayoutWidth() / 2);
  // Keep the window on the monitor of the suggested rectangle.
  try {
    const QScreen *target = MonitorFromRect(suggested);
    for (int step = 0; target && step < MaxMonitorWalkSteps; ++step) {
      const QScreen *current = MonitorFromRect(Bounds(LayoutLeft(), LayoutTop(), LayoutWidth(), LayoutHeight()));
      if (!current || current == target)
        break;
      // Steps each axis towards the target's origin: from a monitor at 0, 0 to one at 1920, 0 left
      // grows by one and top stays.
      SetLayoutLeft(LayoutLeft() + Sign(target->geometry().left() - current->geometry().left()));
      SetLayoutTop(LayoutTop() + Sign(target->geometry().top() - current->geometry().top()));
      FitToWorkArea();
    }
  } catch (...) {
    // A failed monitor query ends the correction; the window keeps the place it has.
  }
}

void TzorvShellUIForm::DisplayChanged() {
  {
    const auto update = BoundsUpdate(this);
    GetUI().UpdateFont();
    FitToWorkArea();
  }
  // Stands outside the block so that the update has ended and the window has its new bounds.
  KeepWindowOnScreen(this);
}
