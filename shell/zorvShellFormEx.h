// The top-level window class of the library and the program: initial size and placement from the
// monitor's work area, a minimum size, fitting to the work area by shrinking the layout, deferred
// bounds updates, and re-layout when the window's screen, DPI or work area changes.  Main thread only.
#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QSize>

#include <cstdint>

#include "Types.h"
#include "zorvShellForm.h"

class TzorvShellUIForm : public TzorvShellBaseUIForm {
  Q_OBJECT
public:
  // The window the form belongs to and the window it is centred over; each stands in for the other
  // when missing.  The form stays a top-level window of its own (the owner is its transient parent).
  explicit TzorvShellUIForm(QWidget *ownerWindow = nullptr, QWidget *centerWindow = nullptr);
  ~TzorvShellUIForm() override;

  // Initial rectangle (the work area of the centre window's monitor, or 0, 0, 640 x 480 without one),
  // initial client size, first fit to the work area and placement over the centre or owner window.
  void AfterConstruction() override;
  bool IsConstructed() const override;
  bool CanArrange() const override;

  // Bounds updates nest; while one is open the layout setters only record, and the outermost end moves
  // and sizes the window once and sets its minimum size from GetMinSize (0 while an update is open).
  void BeginBoundsUpdate();
  void EndBoundsUpdate();
  // Layout code reads these rather than the widget's geometry, so it sees the size that will be applied.
  // Left, Top, Width and Height are the frame's; the client values are the inside.
  int32_t LayoutLeft() const;
  int32_t LayoutTop() const;
  int32_t LayoutWidth() const;
  int32_t LayoutHeight() const;
  int32_t LayoutClientWidth() const;
  int32_t LayoutClientHeight() const;
  void SetLayoutLeft(int32_t value);
  void SetLayoutTop(int32_t value);
  void SetLayoutWidth(int32_t value);
  void SetLayoutHeight(int32_t value);
  void SetLayoutClientWidth(int32_t value);
  void SetLayoutClientHeight(int32_t value);
  // The frame's bounds: recorded while an update is open, applied at once otherwise.
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);

  // Raises the size to the minimum, re-lays out, and where the window is larger than its monitor's work
  // area cuts it (to the minimum, or the work area) and shrinks the layout step by step until it fits or
  // the font reaches 10 pixels.  Without FitWorkArea it only re-applies the DPI.
  void FitToWorkArea();

  // The window's screen now has another DPI; suggested is the frame Windows-style placement proposes.
  void DpiChanged(uint32_t dpiX, uint32_t dpiY, const TRect &suggested);
  // A screen was added, removed or its work area changed: re-create the font, fit, keep on screen.
  void DisplayChanged();

  QWidget *OwnerWindow() const { return FOwnerWindow; }
  QWidget *CenterWindow() const { return FCenterWindow; }
  bool CenterOnCreate() const { return FCenterOnCreate; }
  void SetCenterOnCreate(bool value) { FCenterOnCreate = value; }
  bool FitWorkArea() const { return FFitWorkArea; }
  void SetFitWorkArea(bool value) { FFitWorkArea = value; }
  bool InitialBoundsCustomized() const { return FInitialBoundsCustomized; }
  int32_t BoundsUpdateCount() const { return FBoundsUpdateCount; }

protected:
  // May change the initial frame rectangle; a changed one is neither resized nor centred afterwards.
  virtual void AdjustInitialBounds(TRect &rect);
  // Minimum frame size, 0 meaning none.
  virtual QSize GetMinSize();
  // Initial client size, 0 meaning keep; the base keeps the current client size of a resizable window.
  virtual QSize GetInitialClientSize();

private:
  void PlatformSetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  bool ResetOversize(const QSize &minSize, const TRect &workArea);
  void ApplyCurrentDpi();
  void WatchScreen();

  QPointer<QWidget> FOwnerWindow;
  QPointer<QWidget> FCenterWindow;
  bool FInitialBoundsCustomized = false;
  bool FCenterOnCreate = true;
  bool FFitWorkArea = true;
  bool FUIFormConstructed = false;
  int32_t FBoundsUpdateCount = 0;
  int32_t FPendingLeft = 0;
  int32_t FPendingTop = 0;
  int32_t FPendingWidth = 0;
  int32_t FPendingHeight = 0;
  int32_t FNonClientWidthDelta = 0;
  int32_t FNonClientHeightDelta = 0;
  QMetaObject::Connection FScreenDpiConnection;
  QMetaObject::Connection FScreenAreaConnection;
};
