/*
 * Provides the input and display controls shared by the program's forms, and the base that links a
 * client to a driver. Edits do not report each keystroke: a text change marks FChangePending and
 * restarts a timer, and FireChange calls OnChange once when the timer runs out or the focus
 * leaves. The track bar builds on this by pairing a slider with an integer edit, with two flags
 * that keep one from echoing the other's change. Combo boxes, check boxes and buttons pass the
 * user's action straight to a callback.
 */
#include "PxControls.h"

#include "PxDest.h"
#include "ScopeExit.h"
#include "SysUtils.h"
#include "zorvShellForm.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <climits>

// ---- Driver link ----

TPxWantDest::~TPxWantDest() {
  // FDest is null after DestFreed, so a driver that went first is not touched here.
  if (FDest)
    FDest->RemoveClient(this);
}

void TPxWantDest::SetDest(TPxDest *ADest) {
  // DestChanged runs only when PxLinkClient returns true.
  if (PxLinkClient(FDest, ADest, this))
    DestChanged();
}

void TPxWantDest::DestFreed(TPxDest *ADest) {
  // A notice from a driver other than the linked one is ignored.
  if (ADest != FDest)
    return;
  // Cleared before DestChanged, so the handler already sees that there is no driver.
  FDest = nullptr;
  DestChanged();
}

// ---- Timers ----

namespace {

class TQtChangeTimer : public TPxChangeTimer {
public:
  TQtChangeTimer(int AIntervalMs, std::function<void()> ATick) {
    FTimer.setInterval(AIntervalMs);
    // The connection has no context object; it ends with FTimer, which this object owns, so the
    // tick cannot outlive it.
    QObject::connect(&FTimer, &QTimer::timeout, [tick = std::move(ATick)] { tick(); });
  }
  void Start() override { FTimer.start(); }
  void Stop() override { FTimer.stop(); }
  bool Active() const override { return FTimer.isActive(); }

private:
  QTimer FTimer;
};

// A function-local static is built on first use, so it is ready even for a call made during static
// initialization.
TPxChangeTimerFactory &TimerFactory() {
  static TPxChangeTimerFactory factory;
  return factory;
}

QString TrimmedQ(const QString &AText) {
  return QString::fromStdString(Trim(AText.toStdString()));
}

// The grey-text colour of the system.
QColor GrayTextColor(const QWidget &AWidget) {
  return AWidget.palette().color(QPalette::Disabled, QPalette::WindowText);
}

} // namespace

// Affects timers made from now on; existing ones stay as they are. An empty function brings back
// the QTimer version.
void PxSetChangeTimerFactory(TPxChangeTimerFactory AFactory) {
  TimerFactory() = std::move(AFactory);
}

std::unique_ptr<TPxChangeTimer> PxCreateChangeTimer(int AIntervalMs, std::function<void()> ATick) {
  if (TimerFactory())
    return TimerFactory()(AIntervalMs, std::move(ATick));
  return std::make_unique<TQtChangeTimer>(AIntervalMs, std::move(ATick));
}

// ---- TPxSeparator ----

TPxSeparator::TPxSeparator(QWidget *AParent) : TLabel(AParent) {
  SetAlignment(taCenter);
}

// Fits the height to the text but keeps the width, since the lines fill the rest of it. The
// measured text width is kept for paintEvent.
void TPxSeparator::AdjustBounds() {
  if (!AutoSize())
    return;
  QRect measured = rect();
  DoDrawText(nullptr, measured, DT_EXPANDTABS | DT_CALCRECT | (WordWrap() ? DT_WORDBREAK : 0));
  FTextWidth = measured.width();
  setGeometry(x(), y(), width(), measured.height());
}

void TPxSeparator::paintEvent(QPaintEvent *AEvent) {
  TLabel::paintEvent(AEvent);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  const int y = height() / 2;
  // The lines stop 5 pixels from the centred text. With width 200 and text width 60, the text
  // covers 70 to 130, the left line ends at 65 and the right one starts at 135.
  const int b = (width() - FTextWidth) / 2 - 5;
  painter.drawLine(-1, y, b, y);
  painter.drawLine(b + FTextWidth + 10, y, width(), y);
}

// ---- TPxEdit ----

TPxEdit::TPxEdit(QWidget *AParent) : TzorvShellEdit(AParent) {
  FChangeTimer = PxCreateChangeTimer(ChangeDelayMs, [this] { FireChange(); });
  connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
}

TPxEdit::~TPxEdit() = default;

QString TPxEdit::GetTrimmedText() const {
  return TrimmedQ(text());
}

// Goes through the normal textChanged signal, unlike TPxIntEdit::SetValue, which raises
// FSettingText.
void TPxEdit::SetTrimmedText(const QString &AText) {
  setText(TrimmedQ(AText));
}

bool TPxEdit::TimerActive() const {
  return FChangeTimer->Active();
}

// Stopping first makes the full delay start again, so a burst of typing leads to one report.
void TPxEdit::RestartTimer() {
  FChangeTimer->Stop();
  FChangeTimer->Start();
}

void TPxEdit::StopTimer() {
  FChangeTimer->Stop();
}

void TPxEdit::TextChanged() {
  if (FSettingText)
    return;
  const QString trimmed = GetTrimmedText();
  // Compared after trimming: going from "a" to "a " reports nothing.
  if (trimmed != FLastText) {
    FLastText = trimmed;
    FChangePending = true;
    RestartTimer();
  }
}

void TPxEdit::FireChange() {
  FChangeTimer->Stop();
  if (!FChangePending)
    return;
  // Reset before the callback, so a focus change caused by the handler does not report the same
  // edit twice.
  FChangePending = false;
  if (OnChange)
    OnChange(this);
}

void TPxEdit::focusOutEvent(QFocusEvent *AEvent) {
  // Leaving the field reports a pending change at once instead of waiting for the timer.
  FireChange();
  TzorvShellEdit::focusOutEvent(AEvent);
}

// ---- TPxIntEdit ----

TPxIntEdit::TPxIntEdit(QWidget *AParent, int32_t AMin, int32_t AMax)
    : TPxEdit(AParent), FMinValue(AMin), FMaxValue(AMax) {}

int32_t TPxIntEdit::GetValue() const {
  bool ok = false;
  const QString text = GetTrimmedText();
  // A decimal integer with an optional sign, as StrToIntDef reads it.
  const qlonglong read = text.toLongLong(&ok, 10);
  // Unreadable or empty text, and numbers beyond 32 bits, become FEmptyValue, which is then
  // limited to the range as well. With a range of 0 to 100, "250" gives 100, but "99999999999"
  // gives the empty value.
  int32_t value = ok && read >= INT32_MIN && read <= INT32_MAX ? static_cast<int32_t>(read) : FEmptyValue;
  if (value < FMinValue)
    value = FMinValue;
  if (value > FMaxValue)
    value = FMaxValue;
  return value;
}

void TPxIntEdit::SetValue(int32_t AValue) {
  // Only the timer is stopped. FChangePending stays set, and focusOutEvent depends on that.
  StopTimer();
  {
    const auto setting = PxFlagScope(FSettingText);
    // Values up to the threshold show as blank: with a threshold of -1, 0 is shown and -1 is not.
    setText(AValue > FBlankThreshold ? QString::number(AValue) : QString());
  }
  // Read back from the text, so later typing is compared with the value the edit really yields.
  FLastValue = GetValue();
}

void TPxIntEdit::TextChanged() {
  if (FSettingText)
    return;
  const int32_t v = GetValue();
  // Compares numbers, not text: changing "7" to "07" reports nothing.
  if (v != FLastValue) {
    FLastValue = v;
    FChangePending = true;
    RestartTimer();
  }
}

void TPxIntEdit::focusOutEvent(QFocusEvent *AEvent) {
  // Rewrites the text as the limited value, so "250" becomes "100" when the maximum is 100. The
  // base call then reports the pending change with the corrected text in place.
  SetValue(GetValue());
  TPxEdit::focusOutEvent(AEvent);
}

// ---- TPxComboBox ----

void TPxComboBoxRelatedInfo::Apply() const {
  if (!Control)
    return;
  const bool selected = Combo->currentIndex() == ItemIndex;
  Control->setEnabled(Invert ? !selected : selected);
}

TPxComboBox::TPxComboBox(QWidget *AParent) : TzorvShellComboBox(AParent) {
  setEditable(false);
  // The activated signal comes from the user's choice. Setting the index in code does not reach
  // Change, so related controls then need a call to ApplyRelated.
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) { Change(); });
}

TPxComboBox::~TPxComboBox() {
  while (!FRelated.empty())
    FRelated.pop_back();
}

void TPxComboBox::AddRelated(int32_t AItemIndex, QWidget *AControl, bool AInvert) {
  auto info = std::make_unique<TPxComboBoxRelatedInfo>(TPxComboBoxRelatedInfo{this, AItemIndex, AControl, AInvert});
  // Identifies the entry for later removal; the address stays valid when the vector grows because
  // the entry lives on the heap.
  TPxComboBoxRelatedInfo *raw = info.get();
  FRelated.push_back(std::move(info));
  // A destroyed control drops out of the list, so no dangling control is touched.
  connect(AControl, &QObject::destroyed, this, [this, raw] {
    auto it = std::find_if(FRelated.begin(), FRelated.end(), [raw](const auto &p) { return p.get() == raw; });
    if (it != FRelated.end())
      FRelated.erase(it);
  });
  raw->Apply();
}

int32_t TPxComboBox::RelatedCount() const {
  return static_cast<int32_t>(FRelated.size());
}

void TPxComboBox::AddValueItem(const QString &AText, int64_t AValue) {
  addItem(AText, QVariant::fromValue<qlonglong>(AValue));
}

// Returns -1 when nothing is selected; an item added without a value reads as 0.
int64_t TPxComboBox::SelectedValue() const {
  const int i = currentIndex();
  return i < 0 ? -1 : itemData(i).toLongLong();
}

// With duplicate values the first item wins; -1 means none matches.
int32_t TPxComboBox::IndexOfValue(int64_t AValue) const {
  for (int i = 0; i < count(); ++i)
    if (itemData(i).toLongLong() == AValue)
      return i;
  return -1;
}

void TPxComboBox::Change() {
  if (OnChange)
    OnChange(this);
  // Runs after the callback, so an index changed by the handler is taken into account.
  ApplyRelated();
}

void TPxComboBox::ApplyRelated() {
  for (const auto &info : FRelated)
    info->Apply();
}

// ---- TPxComboBoxEx, TPxCheckBox, TPxButton ----

TPxComboBoxEx::TPxComboBoxEx(QWidget *AParent) : TzorvShellComboBoxEx(AParent) {
  setEditable(false);
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) { Change(); });
}

void TPxComboBoxEx::Change() {
  if (OnChange)
    OnChange(this);
}

TPxCheckBox::TPxCheckBox(QWidget *AParent) : QCheckBox(AParent) {
  // The clicked signal is not sent by setChecked, so loading a state in code does not call
  // OnClick.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (OnClick)
      OnClick(this);
  });
}

TPxButton::TPxButton(QWidget *AParent) : QPushButton(AParent) {
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (OnClick)
      OnClick(this);
  });
}

// ---- TPxTrackBar ----

TPxTrackBar::TPxTrackBar(QWidget *AParent, int32_t AEmptyValue) : QSlider(Qt::Horizontal, AParent) {
  // The range and value must not change before FValueEdit exists, because sliderChange uses it for
  // both.
  setPageStep(1);
  setTickPosition(QSlider::NoTicks);
  // The edit is a sibling placed beside the slider, not its child. The slider must therefore move,
  // show, hide, enable and delete it itself.
  FValueEdit = new TPxIntEdit(AParent, minimum(), maximum());
  FValueEdit->SetEmptyValue(AEmptyValue);
  // One below the minimum, so that the minimum itself is still shown as a number.
  FValueEdit->SetBlankThreshold(minimum() - 1);
  FValueEdit->SetValue(value());
  FValueEdit->OnChange = [this](QWidget *) { ValueEditChanged(); };
  PlaceEdit();
}

TPxTrackBar::~TPxTrackBar() {
  delete FValueEdit;
}

void TPxTrackBar::sliderChange(SliderChange AChange) {
  QSlider::sliderChange(AChange);
  switch (AChange) {
  case SliderRangeChange:
    FValueEdit->SetMinValue(minimum());
    FValueEdit->SetBlankThreshold(minimum() - 1);
    FValueEdit->SetMaxValue(maximum());
    FValueEdit->SetValue(value());
    break;
  case SliderValueChange:
    // Called for changes made in code as well as by the user, and before the edit shows the new
    // value.
    if (OnChange)
      OnChange(this);
    // When the change came from the edit, its text is left alone so that typing is not disturbed.
    if (!FChangingFromEdit) {
      FChangingFromTrackBar = true;
      FValueEdit->SetValue(value());
      FChangingFromTrackBar = false;
    }
    break;
  default: break;
  }
}

void TPxTrackBar::ValueEditChanged() {
  if (FChangingFromTrackBar)
    return;
  const auto changing = PxFlagScope(FChangingFromEdit);
  // GetValue is already within the slider's range. An unchanged value makes setValue do nothing,
  // so OnChange is not called.
  setValue(FValueEdit->GetValue());
}

bool TPxTrackBar::event(QEvent *AEvent) {
  const bool result = QSlider::event(AEvent);
  if (AEvent->type() == QEvent::ParentChange) {
    // Qt hides a widget when it gets a new parent, so the edit is shown again below if the slider
    // counts as visible.
    FValueEdit->setParent(parentWidget());
    if (parentWidget() && isVisibleTo(parentWidget()))
      FValueEdit->show();
    PlaceEdit();
  } else if (AEvent->type() == QEvent::ShowToParent)
    FValueEdit->show();
  else if (AEvent->type() == QEvent::HideToParent)
    FValueEdit->hide();
  return result;
}

void TPxTrackBar::moveEvent(QMoveEvent *AEvent) {
  QSlider::moveEvent(AEvent);
  PlaceEdit();
}

void TPxTrackBar::resizeEvent(QResizeEvent *AEvent) {
  QSlider::resizeEvent(AEvent);
  PlaceEdit();
}

void TPxTrackBar::changeEvent(QEvent *AEvent) {
  QSlider::changeEvent(AEvent);
  if (AEvent->type() == QEvent::EnabledChange)
    FValueEdit->setEnabled(isEnabled());
}

void TPxTrackBar::PlaceEdit() {
  // Centres the edit on the slider: with y 20, height 16 and an edit 22 high, its top is 20 + 8 -
  // 11 = 17.
  FValueEdit->move(x() + width() + FEditGap, y() + height() / 2 - FValueEdit->height() / 2);
}

void TPxTrackBar::UIChanged(TzorvShellUI &AUI) {
  resize(width(), AUI.CharHeight() + 3);
  AUI.SizeEditHeight(FValueEdit);
  FValueEdit->resize(AUI.CharWidths(5), FValueEdit->height());
  FEditGap = MulDiv(4, AUI.CharWidth(), 4); // 4 horizontal dialog units
  // Needed although resize may already have placed the edit, because the gap and the edit's size
  // changed since.
  PlaceEdit();
}

// ---- TPxBorderControl, TPxColorBox ----

TPxBorderControl::TPxBorderControl(QWidget *AParent) : QFrame(AParent) {
  SetBorderStyle(bsSingle);
}

void TPxBorderControl::SetBorderStyle(TBorderStyle AValue) {
  FBorderStyle = AValue;
  setFrameStyle(AValue == bsSingle ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
  update();
}

// The frame's thickness on both sides together: width 100 with contents 96 wide gives 4.
QSize TPxBorderControl::BorderSize() const {
  const QRect c = contentsRect();
  return QSize(width() - c.width(), height() - c.height());
}

TPxColorBox::TPxColorBox(QWidget *AParent) : TPxBorderControl(AParent) {
  // Qt no longer clears the background, so paintEvent has to cover the whole contents area.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

uint32_t TPxColorBox::GetRGB() const {
  return FColor;
}

void TPxColorBox::SetRGB(uint8_t AR, uint8_t AG, uint8_t AB) {
  // Packs the parts as 0xRRGGBB: 255, 128, 0 becomes 0xFF8000.
  SetColor((uint32_t(AR) << 16) | (uint32_t(AG) << 8) | AB);
}

void TPxColorBox::SetColor(uint32_t ARGB) {
  // Drops the top byte, so an alpha part is not kept.
  FColor = ARGB & 0xFFFFFFu;
  update();
}

void TPxColorBox::paintEvent(QPaintEvent *AEvent) {
  {
    // The inner block ends this painter before QFrame::paintEvent opens its own on the same
    // widget.
    QPainter painter(this);
    painter.fillRect(contentsRect(), isEnabled() ? QColor::fromRgb(FColor) : GrayTextColor(*this));
  }
  QFrame::paintEvent(AEvent);
}

void TPxColorBox::changeEvent(QEvent *AEvent) {
  TPxBorderControl::changeEvent(AEvent);
  // The fill depends on the enabled state: a disabled box is painted grey, while FColor is kept.
  if (AEvent->type() == QEvent::EnabledChange)
    update();
}
