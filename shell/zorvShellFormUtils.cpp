/*
 * Reads a window's frame and a screen's geometry into TRect, computes a new rectangle with plain
 * integer functions, and moves the window there. CenterWindowOver works in two steps: it centres
 * the window, then reads the moved frame again and pushes it into the work area. A missing window
 * or screen travels as a null pointer up to GetWindowFrameBounds or GetMonitorWorkArea, whose
 * false result makes the placement functions leave the window where it is.
 */
#include "zorvShellFormUtils.h"

#include <QApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <climits>

#include "SysUtils.h"

namespace {

TRect ToTRect(const QRect &r) {
  return Bounds(r.x(), r.y(), r.width(), r.height());
}

// Squared distance between two rectangles (0 when they touch or overlap).
int64_t Distance2(const TRect &a, const TRect &b) {
  // A value of 0 means that the rectangles overlap or touch along this axis. Edges 0..100 and
  // 130..200 give max(0, 30, -200) = 30. Widening before the subtraction keeps it from overflowing
  // 32 bits.
  int64_t dx = std::max<int64_t>({0, int64_t(b.Left) - a.Right, int64_t(a.Left) - b.Right});
  int64_t dy = std::max<int64_t>({0, int64_t(b.Top) - a.Bottom, int64_t(a.Top) - b.Bottom});
  return dx * dx + dy * dy;
}

} // namespace

uint32_t GetSystemDpi() {
  QScreen *screen = GetPrimaryMonitor();
  return screen ? static_cast<uint32_t>(Round(screen->logicalDotsPerInchY())) : 96;
}

QScreen *GetPrimaryMonitor() {
  return QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
}

QScreen *MonitorFromRect(const TRect &rect) {
  if (!QGuiApplication::instance())
    return nullptr;
  QScreen *best = nullptr;
  int64_t bestArea = 0, bestDistance = INT64_MAX;
  for (QScreen *screen : QGuiApplication::screens()) {
    TRect g = ToTRect(screen->geometry());
    int64_t w = std::min(g.Right, rect.Right) - std::max(g.Left, rect.Left);
    int64_t h = std::min(g.Bottom, rect.Bottom) - std::max(g.Top, rect.Top);
    // Both extents are tested because two negative ones, from a screen lying diagonally away,
    // would multiply to a positive area.
    int64_t area = w > 0 && h > 0 ? w * h : 0;
    int64_t distance = area > 0 ? 0 : Distance2(g, rect);
    // Distance counts only until some screen overlaps the rectangle; from then on only a larger
    // shared area wins. On a tie the earlier screen in Qt's list stays.
    if (area > bestArea || (bestArea == 0 && distance < bestDistance)) {
      best = screen;
      bestArea = area;
      bestDistance = distance;
    }
  }
  return best;
}

QScreen *MonitorFromWindow(const QWidget *window) {
  TRect r;
  if (!GetWindowFrameBounds(window, r))
    return GetPrimaryMonitor();
  QScreen *screen = MonitorFromRect(r);
  return screen ? screen : window->screen();
}

bool GetMonitorWorkArea(const QScreen *monitor, TRect &workArea) {
  if (!monitor)
    return false;
  workArea = ToTRect(monitor->availableGeometry());
  return true;
}

bool GetWindowFrameBounds(const QWidget *window, TRect &rect) {
  if (!window)
    return false;
  rect = ToTRect(window->frameGeometry());
  return true;
}

void SetWindowPos(QWidget *window, const TRect &rect) {
  // QWidget::move positions the frame, not the client area, which matches the frame rectangles
  // used here.
  window->move(rect.Left, rect.Top);
}

TRect CenterRectOnRect(const TRect &w, const TRect &r) {
  // Halving the two widths separately can differ by a pixel from CenterRectOnWorkArea: widths 300
  // and 201 give 150 - 100 = 50 here, but 99 / 2 = 49 there.
  int32_t x = r.Width() / 2 + r.Left - w.Width() / 2;
  int32_t y = r.Height() / 2 + r.Top - w.Height() / 2;
  return Bounds(x, y, w.Width(), w.Height());
}

TRect CenterRectOnWorkArea(const TRect &w, const TRect &work) {
  int32_t x = (work.Right + w.Left - work.Left - w.Right) / 2 + work.Left;
  int32_t y = (work.Bottom + w.Top - work.Top - w.Bottom) / 2 + work.Top;
  return Bounds(x, y, w.Width(), w.Height());
}

TRect MoveRectIntoWorkArea(const TRect &w, const TRect &work, bool sizeToFit) {
  TRect r = w;
  // The order decides which edges win. On a work area 0..1000, a window at 900..2100 first moves
  // to -200..1000, then to 0..1200, and sizeToFit cuts it to 0..1000.
  if (r.Right > work.Right)
    r.Offset(work.Right - r.Right, 0);
  if (r.Bottom > work.Bottom)
    r.Offset(0, work.Bottom - r.Bottom);
  if (r.Left < work.Left)
    r.Offset(work.Left - r.Left, 0);
  if (r.Top < work.Top)
    r.Offset(0, work.Top - r.Top);
  if (sizeToFit) {
    r.Right = r.Left + std::min(work.Width(), r.Width());
    r.Bottom = r.Top + std::min(work.Height(), r.Height());
  }
  return r;
}

void CenterWindowOnRect(QWidget *window, const TRect &rect) {
  TRect w;
  if (GetWindowFrameBounds(window, w))
    SetWindowPos(window, CenterRectOnRect(w, rect));
}

void CenterWindowOver(QWidget *window, const QWidget *over) {
  TRect r;
  if (window && GetWindowFrameBounds(over, r)) {
    CenterWindowOnRect(window, r);
    MoveWindowIntoWorkArea(window, MonitorFromWindow(over));
  } else {
    CenterWindowOnMainMonitor(window);
  }
}

void CenterWindowOnMainMonitor(QWidget *window) {
  if (!window)
    return;
  // The cast yields null without an application object or with one that is not a QApplication, and
  // activeWindow is then not asked.
  QWidget *active = qobject_cast<QApplication *>(QCoreApplication::instance()) ? QApplication::activeWindow() : nullptr;
  const QScreen *monitor = active && active != window ? MonitorFromWindow(active) : GetPrimaryMonitor();
  TRect w, work;
  if (GetWindowFrameBounds(window, w) && GetMonitorWorkArea(monitor, work))
    SetWindowPos(window, CenterRectOnWorkArea(w, work));
}

bool HasMaximizeBox(const QWidget *window) {
  Qt::WindowFlags flags = window->windowFlags();
  if (window->minimumSize() == window->maximumSize())
    return false;
  // With CustomizeWindowHint the button hint alone decides; otherwise only the plain Qt::Window
  // type counts, so dialogs are moved but not cut.
  if (flags & Qt::CustomizeWindowHint)
    return (flags & Qt::WindowMaximizeButtonHint) != 0;
  return window->windowType() == Qt::Window;
}

void MoveWindowIntoWorkArea(QWidget *window, const QScreen *monitor) {
  TRect w, work;
  if (!GetWindowFrameBounds(window, w) || !GetMonitorWorkArea(monitor, work))
    return;
  bool sizeToFit = HasMaximizeBox(window);
  TRect r = MoveRectIntoWorkArea(w, work, sizeToFit);
  SetWindowPos(window, r);
  // resize takes the size without the frame, so the client size shrinks by what the frame loses:
  // frame 1200, client 1184 and work width 1000 give 1184 - 200 = 984.
  if (sizeToFit && (r.Width() != w.Width() || r.Height() != w.Height()))
    window->resize(window->width() - (w.Width() - r.Width()), window->height() - (w.Height() - r.Height()));
}

void KeepWindowOnScreen(QWidget *window) {
  if (window)
    MoveWindowIntoWorkArea(window, MonitorFromWindow(window));
}
