// Per-window layout metrics in dialog units and the root form class of the windowing library.
// Main thread only.
#pragma once

#include <QFont>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class QAbstractButton;
class QEventLoop;
class TzorvShellBaseUIForm;

// Modal results, as the dialogs and MessageBox give them.
inline constexpr int32_t mrNone = 0;
inline constexpr int32_t mrOk = 1;
inline constexpr int32_t mrCancel = 2;
inline constexpr int32_t mrAbort = 3;
inline constexpr int32_t mrRetry = 4;
inline constexpr int32_t mrIgnore = 5;
inline constexpr int32_t mrYes = 6;
inline constexpr int32_t mrNo = 7;
inline constexpr int32_t mrClose = 8;
inline constexpr int32_t mrHelp = 9;

// Drives a form in place of the real modal loop, so that tests see a modal box without a loop: it may
// inspect the form, press its keys and buttons, and leaves the result in the form's ModalResult.
using TzorvModalRunner = std::function<void(TzorvShellBaseUIForm &form)>;
// Installs a runner for every ShowModal (an empty one restores the real loop); returns the previous one.
// Main thread only.
TzorvModalRunner SetModalRunner(TzorvModalRunner runner);

// The average character size of a font: the extent of the 52 letters a-z, A-Z divided by 52 (truncated in
// intSize) and the character height, in pixels.
void MeasureFontCharSize(const QFont &font, QSize &intSize, QSizeF &exactSize);
// The same from the 52-letter extent: (width div 52, height) and (width / 52, height).
void AverageCharSizeFromExtent(int width, int height, QSize &intSize, QSizeF &exactSize);

// Layout metrics of one window: its DPI pair, the UI font at that DPI, the font's average character size
// and thirteen spacings.  A horizontal dialog unit is a quarter of CharWidth, a vertical one an eighth of
// CharHeight, converted with MulDiv.  Spacings are in pixels and may become zero or negative after many
// Shrink steps.  Two-phase: construct, then AfterConstruction (which creates and measures the font).
class TzorvShellUI {
public:
  enum TSpacing : uint8_t {
    spMarginX,
    spMarginY,
    spGroupTopY,
    spGroupSideX,
    spGroupBottomY,
    spLabelGapX,
    spLabelGapY,
    spRelatedGapX,
    spRelatedGapY,
    spUnrelatedGapX,
    spUnrelatedGapY,
    spButtonGapX,
    spButtonGapY,
  };
  static constexpr int SpacingCount = 13;

  // A DPI of 0 in either value takes both from window (its screen's logical DPI) or, without a window,
  // from the system.
  TzorvShellUI(QWidget *window, uint32_t dpiX, uint32_t dpiY);
  virtual ~TzorvShellUI() = default;
  TzorvShellUI(const TzorvShellUI &) = delete;
  TzorvShellUI &operator=(const TzorvShellUI &) = delete;

  virtual void AfterConstruction();
  // The base class, constructed and measured.
  static std::unique_ptr<TzorvShellUI> Create(QWidget *window, uint32_t dpiX, uint32_t dpiY);

  uint32_t DpiX() const { return FDpiX; }
  uint32_t DpiY() const { return FDpiY; }
  const QFont &Font() const { return FFont; }
  // Replaces the font; re-measures and resets the shrink count.
  void SetFont(const QFont &font);
  // The font's height as Windows gives it: minus the character height in pixels.
  int32_t FontHeight() const;
  void SetFontHeight(int32_t height);

  int32_t CharWidth() const { return FCharWidth; }
  int32_t CharHeight() const { return FCharHeight; }
  double CharWidthExact() const { return FCharWidthExact; }
  double CharHeightExact() const { return FCharHeightExact; }
  int32_t ShrinkCount() const { return FShrinkCount; }

  int32_t Spacing(TSpacing s) const { return FSpacings[s]; }
  int32_t MarginX() const { return FSpacings[spMarginX]; }
  int32_t MarginY() const { return FSpacings[spMarginY]; }
  int32_t GroupTopY() const { return FSpacings[spGroupTopY]; }
  int32_t GroupSideX() const { return FSpacings[spGroupSideX]; }
  int32_t GroupBottomY() const { return FSpacings[spGroupBottomY]; }
  int32_t LabelGapX() const { return FSpacings[spLabelGapX]; }
  int32_t LabelGapY() const { return FSpacings[spLabelGapY]; }
  int32_t RelatedGapX() const { return FSpacings[spRelatedGapX]; }
  int32_t RelatedGapY() const { return FSpacings[spRelatedGapY]; }
  int32_t UnrelatedGapX() const { return FSpacings[spUnrelatedGapX]; }
  int32_t UnrelatedGapY() const { return FSpacings[spUnrelatedGapY]; }
  int32_t ButtonGapX() const { return FSpacings[spButtonGapX]; }
  int32_t ButtonGapY() const { return FSpacings[spButtonGapY]; }
  int32_t MinSpacing() const { return FMinSpacing; }

  // Returns whether the DPI changed; a change gives the font a new size and re-measures.
  bool SetDpi(QWidget *window, uint32_t dpi);
  bool SetDpiXY(QWidget *window, uint32_t dpiX, uint32_t dpiY);

  // The desktop's UI font at DpiY, sized in pixels.
  QFont CreateMessageFont() const;
  // Gives Font a new font from CreateFontHandle.
  virtual void UpdateFont();

  // N average character widths (heights), rounded half to even.
  int32_t CharWidths(double n) const;
  int32_t CharHeights(double n) const;

  void SetLineHeight(QWidget *control) const;
  // Push buttons: at least 50 x 14 dialog units of the button's font and room for the caption plus
  // three character widths, and never less than the style needs.  Groups get the widest width, which
  // is returned (0 for an empty group).
  void SizeButton(QAbstractButton *control) const;
  int32_t SizeButtonArray(std::span<QAbstractButton *const> buttons) const;
  int32_t SizeButtonList(const QList<QAbstractButton *> &buttons) const;
  void SizeButtonPair(QAbstractButton *a, QAbstractButton *b) const;
  void SizeButtonTriple(QAbstractButton *a, QAbstractButton *b, QAbstractButton *c) const;
  // Check boxes: the glyph plus " " and the caption plus 2 pixels; the glyph alone when the caption is
  // empty; never less than the style needs.
  void SizeCheckBox(QAbstractButton *control) const;
  // Single-line edits: the height of "qW" in the control's font, or what the style needs when more.
  void SizeEditHeight(QWidget *control) const;

  void AlignToClientTop(QWidget *control, QWidget *other) const;
  void AlignLabelToControl(QWidget *label, QWidget *control) const;
  void CenterVertically(QWidget *a, QWidget *b) const;

  // One step of making the layout smaller: every spacing one pixel less while the smallest is 4 or more,
  // else the font one pixel smaller (not below 10 pixels; then false).
  bool Shrink();

protected:
  // A new font for the current DPI; the base gives CreateMessageFont.
  virtual QFont CreateFontHandle();
  // Measures the font; tests replace it to pin the character size.
  virtual void MeasureCharSize(const QFont &font, QSize &intSize, QSizeF &exactSize) const;
  void FontChanged();
  void ComputeSpacings();

private:
  uint32_t FDpiX = 96;
  uint32_t FDpiY = 96;
  QFont FFont;
  int32_t FCharWidth = 0;
  int32_t FCharHeight = 0;
  double FCharWidthExact = 0;
  double FCharHeightExact = 0;
  int32_t FShrinkCount = 0;
  int32_t FSpacings[SpacingCount] = {};
  int32_t FMinSpacing = 0;
};

// Root form: owns a TzorvShellUI and turns DPI, theme and size changes into a fixed sequence of hooks.
// Subclasses create their controls in their constructor, set fonts and sizes in UIChanged and place
// the controls in ArrangeControls.  Two-phase: construct, then AfterConstruction (CreateForm does both).
class TzorvShellBaseUIForm : public QWidget {
  Q_OBJECT
public:
  explicit TzorvShellBaseUIForm(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
  ~TzorvShellBaseUIForm() override;

  // Creates the native window, moves the metrics to its DPI and lays the form out the first time.
  virtual void AfterConstruction();

  // The metrics, created on first use: at the window's DPI once the native window exists, else at the
  // system DPI.  Called from a constructor it creates the metrics of TzorvShellBaseUIForm::UIClass.
  TzorvShellUI &GetUI();
  // Re-applies the window's DPI and always runs UIChanged and ArrangeControls again.
  void RefreshUI();
  // Applies a DPI pair (0, 0 = the window's) and redoes the layout; nothing before construction ends.
  virtual void ApplyDpi(uint32_t dpiX, uint32_t dpiY);
  virtual bool IsConstructed() const { return FConstructed; }
  virtual bool CanArrange() const { return !FArranging && IsConstructed(); }

  // Shows the form application-modal and runs until a non-zero modal result is set (or the installed
  // runner returns); hides it again and returns the result.  Closing the form while it is modal gives
  // mrCancel.
  virtual int32_t ShowModal();
  bool IsModal() const { return FModal; }
  int32_t ModalResult() const { return FModalResult; }
  // A non-zero result ends the modal loop.
  void SetModalResult(int32_t value);

protected:
  // The metrics class to create.
  virtual std::unique_ptr<TzorvShellUI> UIClass(QWidget *window, uint32_t dpiX, uint32_t dpiY);
  // After the metrics or the font changed: set the controls' fonts and sizes.
  virtual void UIChanged() {}
  // Position the controls.
  virtual void ArrangeControls() {}
  // The window's style or theme may have changed: re-read what was taken from it.
  virtual void ThemeChanged() {}
  // Release what ThemeChanged took.
  virtual void CloseTheme() {}
  void ApplyUI();
  // Re-creates the font and re-runs the layout after a style or theme change.
  void HandleThemeChange();

  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  std::unique_ptr<TzorvShellUI> FUI;
  bool FConstructed = false;
  bool FArranging = false;
  bool FModal = false;
  int32_t FModalResult = mrNone;
  QEventLoop *FModalLoop = nullptr;
};

// Keeps a widget from repainting for the scope, while its layout is redone in several steps.
class TzorvUpdateLock {
public:
  explicit TzorvUpdateLock(QWidget *w) : FWidget(w), FWasEnabled(w->updatesEnabled()) { w->setUpdatesEnabled(false); }
  ~TzorvUpdateLock() { FWidget->setUpdatesEnabled(FWasEnabled); }
  TzorvUpdateLock(const TzorvUpdateLock &) = delete;
  TzorvUpdateLock &operator=(const TzorvUpdateLock &) = delete;

private:
  QWidget *FWidget;
  bool FWasEnabled;
};

// Constructs a form and runs its AfterConstruction.
template <class TForm, class... TArgs> std::unique_ptr<TForm> CreateForm(TArgs &&...args) {
  auto form = std::make_unique<TForm>(std::forward<TArgs>(args)...);
  form->AfterConstruction();
  return form;
}
