/*
 * Measures and lays out windows in dialog units and runs them modally. A TzorvShellUI holds a
 * resolution and a font, from which it derives the average character size and then the spacings; a
 * new font or resolution runs that chain again. TzorvShellBaseUIForm makes its TzorvShellUI on
 * demand, and its resolution, theme and size changes lead to ArrangeControls. Code that creates a
 * form must call AfterConstruction before relying on its layout. ShowModal hands over to a runner
 * if one is set, and otherwise blocks in a nested event loop until SetModalResult ends it.
 */
#include "zorvShellForm.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

#include "ScopeExit.h"
#include "SysUtils.h"
#include "zorvShellBaseExtension.h"
#include "zorvShellFormUtils.h"

namespace {

constexpr char AverageCharLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Dialog units of each spacing and whether they are horizontal, in the order of TzorvShellUI::TSpacing.
struct TSpacingUnits {
  int32_t Units;
  bool Horizontal;
};
// Horizontal units are quarters of the average character width, vertical ones eighths of the
// character height; ComputeSpacings does the conversion. The order must match TSpacing, because
// the index is the only link between the two.
constexpr TSpacingUnits SpacingUnits[TzorvShellUI::SpacingCount] = {
    {7, true}, {7, false}, {11, false}, {6, true},  {7, false}, {3, true},  {3, false},
    {4, true}, {4, false}, {7, true},   {7, false}, {4, true},  {4, false},
};

// A local static is built on first use, so a runner can be set even while other static objects are
// still being initialised.
TzorvModalRunner &ModalRunner() {
  static TzorvModalRunner runner;
  return runner;
}

} // namespace

// Returns the runner it replaces so that the caller can put it back. An empty runner brings back
// the event loop in ShowModal.
TzorvModalRunner SetModalRunner(TzorvModalRunner runner) {
  TzorvModalRunner previous = std::move(ModalRunner());
  ModalRunner() = std::move(runner);
  return previous;
}

void MeasureFontCharSize(const QFont &font, QSize &intSize, QSizeF &exactSize) {
  QFontMetrics fm(font);
  AverageCharSizeFromExtent(fm.horizontalAdvance(QString::fromLatin1(AverageCharLetters)), fm.height(), intSize,
                            exactSize);
}

// The width is that of the 52 letters together. An extent of 325 gives 6 as the whole size and
// 6.25 as the exact one; over 40 characters that is 240 against 250 pixels, which is why
// CharWidths uses the exact value.
void AverageCharSizeFromExtent(int width, int height, QSize &intSize, QSizeF &exactSize) {
  intSize = QSize(width / 52, height);
  exactSize = QSizeF(width / 52.0, height);
}

// ---- TzorvShellUI ----

TzorvShellUI::TzorvShellUI(QWidget *window, uint32_t dpiX, uint32_t dpiY) {
  // One missing resolution replaces both, so a half-given pair is not mixed with the window's own.
  if (dpiX == 0 || dpiY == 0)
    dpiX = dpiY = window ? GetWindowDpi(window) : GetSystemDpi();
  FDpiX = dpiX;
  FDpiY = dpiY;
}

// The constructor stores just the resolution; font, character size and spacings are valid from
// here on.
void TzorvShellUI::AfterConstruction() {
  UpdateFont();
}

std::unique_ptr<TzorvShellUI> TzorvShellUI::Create(QWidget *window, uint32_t dpiX, uint32_t dpiY) {
  auto ui = std::make_unique<TzorvShellUI>(window, dpiX, dpiY);
  ui->AfterConstruction();
  return ui;
}

// The font lasts until the next UpdateFont, so a change of resolution or theme replaces it with
// the message font.
void TzorvShellUI::SetFont(const QFont &font) {
  FFont = font;
  FontChanged();
}

// Negative, as Windows writes a character height without leading: 10 points at 96 dpi give -13.
int32_t TzorvShellUI::FontHeight() const {
  if (FFont.pixelSize() > 0)
    return -FFont.pixelSize();
  return -static_cast<int32_t>(Round(FFont.pointSizeF() * FDpiY / 72.0));
}

void TzorvShellUI::SetFontHeight(int32_t height) {
  FFont.setPixelSize(std::max(1, height < 0 ? -height : height));
  FontChanged();
}

bool TzorvShellUI::SetDpi(QWidget *window, uint32_t dpi) {
  return SetDpiXY(window, dpi, dpi);
}

bool TzorvShellUI::SetDpiXY(QWidget *window, uint32_t dpiX, uint32_t dpiY) {
  if (dpiX == 0 || dpiY == 0)
    dpiX = dpiY = window ? GetWindowDpi(window) : GetSystemDpi();
  // An unchanged resolution leaves the font alone, including one that was set by hand or made
  // smaller by Shrink.
  if (dpiX == FDpiX && dpiY == FDpiY)
    return false;
  FDpiX = dpiX;
  FDpiY = dpiY;
  UpdateFont();
  return true;
}

QFont TzorvShellUI::CreateMessageFont() const {
  QFont font = QGuiApplication::instance() ? QGuiApplication::font() : QFont();
  int32_t systemDpi = static_cast<int32_t>(GetSystemDpi());
  int32_t pixels = font.pixelSize() > 0
                       ? font.pixelSize()
                       : static_cast<int32_t>(Round(std::max(font.pointSizeF(), 1.0) * systemDpi / 72.0));
  // The application's font is sized for the system's resolution and is scaled to this object's: 12
  // pixels at 96 dpi become 18 at 144.
  if (static_cast<int32_t>(FDpiY) != systemDpi)
    pixels = MulDiv(pixels, static_cast<int32_t>(FDpiY), systemDpi);
  font.setPixelSize(std::max(1, pixels));
  return font;
}

QFont TzorvShellUI::CreateFontHandle() {
  return CreateMessageFont();
}

void TzorvShellUI::UpdateFont() {
  FFont = CreateFontHandle();
  FontChanged();
}

void TzorvShellUI::MeasureCharSize(const QFont &font, QSize &intSize, QSizeF &exactSize) const {
  MeasureFontCharSize(font, intSize, exactSize);
}

void TzorvShellUI::FontChanged() {
  // A new font starts with full spacings; what Shrink took off was meant for the old one.
  FShrinkCount = 0;
  QSize intSize;
  QSizeF exactSize;
  MeasureCharSize(FFont, intSize, exactSize);
  FCharWidth = intSize.width();
  FCharHeight = intSize.height();
  FCharWidthExact = exactSize.width();
  FCharHeightExact = exactSize.height();
  ComputeSpacings();
}

void TzorvShellUI::ComputeSpacings() {
  FMinSpacing = INT32_MAX;
  for (int i = 0; i < SpacingCount; ++i) {
    const TSpacingUnits &s = SpacingUnits[i];
    // With characters of 6 by 13 pixels, 7 horizontal units give 11 pixels (10.5 rounded) and 7
    // vertical units also 11 (11.375 rounded). Each step of Shrink then takes one pixel off.
    FSpacings[i] = (s.Horizontal ? MulDiv(s.Units, FCharWidth, 4) : MulDiv(s.Units, FCharHeight, 8)) - FShrinkCount;
    FMinSpacing = std::min(FMinSpacing, FSpacings[i]);
  }
}

// Makes the layout one step tighter and returns false when nothing is left to give, so a caller
// can repeat it until the content fits. Spacings go first, until the smallest is below 4 pixels;
// then the font loses one pixel, say from -13 to -12, which restores the full spacings for the
// next round. A font of 10 pixels or less is not reduced further.
bool TzorvShellUI::Shrink() {
  if (FMinSpacing >= 4) {
    ++FShrinkCount;
    ComputeSpacings();
    return true;
  }
  if (FontHeight() >= -10)
    return false;
  SetFontHeight(FontHeight() + 1);
  return true;
}

int32_t TzorvShellUI::CharWidths(double n) const {
  return static_cast<int32_t>(Round(n * FCharWidthExact));
}
int32_t TzorvShellUI::CharHeights(double n) const {
  return static_cast<int32_t>(Round(n * FCharHeightExact));
}

void TzorvShellUI::SetLineHeight(QWidget *control) const {
  control->resize(control->width(), MulDiv(8, FCharHeight, 8));
}

// Measures with the button's own font, which may differ from the UI font. The least size is 50 by
// 14 dialog units, or 75 by 23 pixels for characters of 6 by 13; a text 80 pixels wide asks for 98
// with its margin of three characters. The style's size hint can raise both.
void TzorvShellUI::SizeButton(QAbstractButton *control) const {
  QSize charSize;
  QSizeF exact;
  MeasureFontCharSize(control->font(), charSize, exact);
  QSize text = QFontMetrics(control->font()).size(Qt::TextShowMnemonic, control->text());
  int32_t cx = charSize.width(), cy = charSize.height();
  int32_t width = std::max(MulDiv(50, cx, 4), text.width() + 3 * cx);
  int32_t height = std::max(MulDiv(14, cy, 8), text.height());
  QSize need = control->sizeHint();
  control->resize(std::max(width, need.width()), std::max(height, need.height()));
}

int32_t TzorvShellUI::SizeButtonArray(std::span<QAbstractButton *const> buttons) const {
  int32_t width = 0;
  for (QAbstractButton *b : buttons) {
    SizeButton(b);
    width = std::max(width, b->width());
  }
  // A second pass is needed because the widest button is known only after all have been sized;
  // heights stay as they are.
  for (QAbstractButton *b : buttons)
    b->resize(width, b->height());
  return width;
}

int32_t TzorvShellUI::SizeButtonList(const QList<QAbstractButton *> &buttons) const {
  return SizeButtonArray(std::span<QAbstractButton *const>(buttons.data(), static_cast<size_t>(buttons.size())));
}

void TzorvShellUI::SizeButtonPair(QAbstractButton *a, QAbstractButton *b) const {
  QAbstractButton *const buttons[] = {a, b};
  SizeButtonArray(buttons);
}

void TzorvShellUI::SizeButtonTriple(QAbstractButton *a, QAbstractButton *b, QAbstractButton *c) const {
  QAbstractButton *const buttons[] = {a, b, c};
  SizeButtonArray(buttons);
}

void TzorvShellUI::SizeCheckBox(QAbstractButton *control) const {
  QStyleOptionButton option;
  option.initFrom(control);
  bool radio = qobject_cast<QRadioButton *>(control) != nullptr;
  QStyle *style = control->style();
  int32_t glyphWidth =
      style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, &option, control);
  int32_t glyphHeight =
      style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight, &option, control);
  if (glyphWidth <= 0 || glyphHeight <= 0)
    glyphWidth = glyphHeight = 13; // the classic check-box glyph
  QSize size(glyphWidth, glyphHeight);
  if (!control->text().isEmpty()) {
    // The blank in front of the text stands for the gap between glyph and label.
    QSize text = QFontMetrics(control->font()).size(Qt::TextShowMnemonic, QLatin1Char(' ') + control->text());
    size = QSize(glyphWidth + text.width() + 2, std::max(text.height(), glyphHeight));
  }
  control->resize(size.expandedTo(control->sizeHint()));
}

void TzorvShellUI::SizeEditHeight(QWidget *control) const {
  int32_t height = QFontMetrics(control->font()).size(0, QStringLiteral("qW")).height();
  control->resize(control->width(), std::max(height, control->sizeHint().height()));
}

void TzorvShellUI::AlignToClientTop(QWidget *control, QWidget *other) const {
  // Global coordinates let the two widgets have different parents. The difference is then applied
  // as an offset: a content top at 100 against 104 moves the control down by 4.
  int32_t delta = other->mapToGlobal(other->contentsRect().topLeft()).y() -
                  control->mapToGlobal(control->contentsRect().topLeft()).y();
  control->move(control->x(), control->y() + delta);
}

void TzorvShellUI::AlignLabelToControl(QWidget *label, QWidget *control) const {
  // Text in a drop-down combo box sits one pixel lower than in an edit.
  int32_t lift = qobject_cast<QComboBox *>(control) ? 0 : 1;
  // Both widgets must share a parent, since their positions are compared directly. A label 13 high
  // beside an edit 21 high at 50 lands at 53.
  label->move(label->x(), (control->height() - label->height()) / 2 + control->y() - lift);
}

void TzorvShellUI::CenterVertically(QWidget *a, QWidget *b) const {
  b->move(b->x(), a->height() / 2 + a->y() - b->height() / 2);
}

// ---- TzorvShellBaseUIForm ----

TzorvShellBaseUIForm::TzorvShellBaseUIForm(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

TzorvShellBaseUIForm::~TzorvShellBaseUIForm() = default;

std::unique_ptr<TzorvShellUI> TzorvShellBaseUIForm::UIClass(QWidget *window, uint32_t dpiX, uint32_t dpiY) {
  return std::make_unique<TzorvShellUI>(window, dpiX, dpiY);
}

TzorvShellUI &TzorvShellBaseUIForm::GetUI() {
  if (!FUI) {
    // Before the native window exists the system's resolution is used; AfterConstruction corrects
    // it later through SetDpi.
    FUI = UIClass(testAttribute(Qt::WA_WState_Created) ? this : nullptr, 0, 0);
    FUI->AfterConstruction();
  }
  return *FUI;
}

// To be called once the object is fully built. The native window is created first, so that SetDpi
// can ask it for its resolution.
void TzorvShellBaseUIForm::AfterConstruction() {
  if (isWindow())
    create(); // a form inside another window stays a plain child widget

  CloseTheme();
  ThemeChanged();
  GetUI().SetDpi(this, 0);
  setFont(FUI->Font());
  // Must be set before RefreshUI, because ApplyDpi does nothing for a form that is not yet
  // constructed.
  FConstructed = true;
  RefreshUI();
}

void TzorvShellBaseUIForm::RefreshUI() {
  ApplyDpi(0, 0);
}

void TzorvShellBaseUIForm::ApplyDpi(uint32_t dpiX, uint32_t dpiY) {
  if (!IsConstructed())
    return;
  // The result is ignored on purpose of RefreshUI, which needs the layout done again even at the
  // same resolution.
  GetUI().SetDpiXY(this, dpiX, dpiY);
  ApplyUI();
}

// The font comes first and ArrangeControls after UIChanged, so that controls are placed by the new
// measures.
void TzorvShellBaseUIForm::ApplyUI() {
  setFont(GetUI().Font());
  UIChanged();
  ArrangeControls();
  update();
}

void TzorvShellBaseUIForm::HandleThemeChange() {
  // RefreshUI alone would keep the old font, since SetDpiXY rebuilds it only for a changed
  // resolution.
  GetUI().UpdateFont();
  CloseTheme();
  ThemeChanged();
  RefreshUI();
  update();
}

void TzorvShellBaseUIForm::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (!CanArrange())
    return;
  // Marks the layout as running, because moving and sizing controls in ArrangeControls can lead to
  // further resize events.
  const auto arranging = PxFlagScope(FArranging);
  TzorvUpdateLock lock(this);
  ArrangeControls();
  update();
}

void TzorvShellBaseUIForm::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // Such events can arrive before AfterConstruction has run, when there is nothing to refresh.
  // Font changes are not handled here, so the setFont in ApplyUI does not start another round.
  if ((event->type() == QEvent::StyleChange || event->type() == QEvent::ThemeChange) && FUI && FConstructed)
    HandleThemeChange();
}

int32_t TzorvShellBaseUIForm::ShowModal() {
  // The destructor clears the modal state on each way out, exceptions included, so FModalLoop does
  // not keep pointing at a loop that is gone.
  struct TModalScope {
    TzorvShellBaseUIForm &Form;
    explicit TModalScope(TzorvShellBaseUIForm &f) : Form(f) {
      Form.FModal = true;
      Form.FModalResult = mrNone;
    }
    ~TModalScope() {
      Form.FModal = false;
      Form.FModalLoop = nullptr;
    }
  } scope(*this);
  // Works on a copy, so the runner may be replaced while it runs. The form is not shown here; the
  // result is what the runner left through SetModalResult, or mrNone.
  if (TzorvModalRunner runner = ModalRunner()) {
    runner(*this);
    return FModalResult;
  }
  Qt::WindowModality modality = windowModality();
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
  activateWindow();
  // A result set while the form was being shown found no loop to quit; starting one now would
  // leave nothing to end it.
  if (FModalResult == mrNone) {
    QEventLoop loop;
    FModalLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
  }
  hide();
  setWindowModality(modality);
  return FModalResult;
}

void TzorvShellBaseUIForm::SetModalResult(int32_t value) {
  FModalResult = value;
  // Setting mrNone stores the value but keeps the loop running. Without a loop the result is just
  // stored for ShowModal to return.
  if (value != mrNone && FModalLoop)
    FModalLoop->quit();
}

void TzorvShellBaseUIForm::closeEvent(QCloseEvent *event) {
  if (!FModal) {
    QWidget::closeEvent(event);
    return;
  }
  // A modal form is not closed but ends its loop; ShowModal hides it.
  event->ignore();
  SetModalResult(mrCancel);
}
