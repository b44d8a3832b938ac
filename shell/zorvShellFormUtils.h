// Window placement: centring over a window or on a monitor and keeping windows inside a monitor's work
// area.  Rectangles are in the Windows convention (exclusive Right and Bottom, see Types.h); a window's
// rectangle is its frame.  Main thread only.
#pragma once

#include <cstdint>

#include "Types.h"

class QScreen;
class QWidget;

// Logical DPI of the primary screen; 96 without a screen.
uint32_t GetSystemDpi();

// The primary screen, or none.
QScreen *GetPrimaryMonitor();
// The screen that shares most of the rectangle with it, else the one nearest to it; none without
// screens (MONITOR_DEFAULTTONEAREST).
QScreen *MonitorFromRect(const TRect &rect);
QScreen *MonitorFromWindow(const QWidget *window);
// The work area of a screen (its available geometry); false without a screen.
bool GetMonitorWorkArea(const QScreen *monitor, TRect &workArea);

// The window's frame rectangle; false for no window.
bool GetWindowFrameBounds(const QWidget *window, TRect &rect);
// Moves the window, keeping its size, to rect's position.
void SetWindowPos(QWidget *window, const TRect &rect);

// The rules of the placement functions on plain rectangles.
// Centre of w on r: x = r.Width div 2 + r.Left - w.Width div 2, likewise y (truncating divisions).
TRect CenterRectOnRect(const TRect &w, const TRect &r);
// Centre of w on a work area: x = (work.Right + w.Left - work.Left - w.Right) div 2 + work.Left.
TRect CenterRectOnWorkArea(const TRect &w, const TRect &work);
// Shifts w left and up where it overhangs the right and bottom edges, then right and down onto the left
// and top edges (so an oversized window keeps its left and top edges on the work area); with sizeToFit
// (a window with a maximize box) it is also cut to the work area's size.
TRect MoveRectIntoWorkArea(const TRect &w, const TRect &work, bool sizeToFit);

void CenterWindowOnRect(QWidget *window, const TRect &rect);
// Over another window, kept inside that window's monitor; over nothing, on the main monitor.
void CenterWindowOver(QWidget *window, const QWidget *over);
// On the monitor of the active window, else the primary monitor.
void CenterWindowOnMainMonitor(QWidget *window);
// A resizable window with a maximize button is also cut to the work area.
void MoveWindowIntoWorkArea(QWidget *window, const QScreen *monitor);
void KeepWindowOnScreen(QWidget *window);
// Whether the window has a maximize button (and so may be sized to the work area).
bool HasMaximizeBox(const QWidget *window);
