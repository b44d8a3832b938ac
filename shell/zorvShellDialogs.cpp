/*
 * Builds button descriptions and runs a modal dialog that measures, places and paints its own
 * contents. Setters store a text or add a control and then call RefreshUI. UIChanged turns the
 * current metrics into the icon, fonts and control sizes; ArrangeControls relies on those sizes,
 * fixes the width first, stacks the parts downward from it, and records the rectangles and
 * separator positions that paintEvent draws. A pressed button ends the dialog through
 * SetModalResult, except that a Help button sends an event to the owner window. Enter and Esc are
 * turned into button clicks, and Ctrl+C copies the box as text.
 */
#include "zorvShellDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <climits>

#include "SysUtils.h"
#include "zorvShellBaseExtension.h"
#include "zorvShellBaseExtensionIcons.h"
#include "zorvShellBaseExtensionImages.h"
#include "zorvShellFormUtils.h"
#include "zorvShellLabel.h"
#include "zorvShellLang.h"
#include "zorvShellStrings.h"

namespace {

// Ids that CaptionOr hands to GetUser32String when the caller gives no caption.
constexpr uint32_t IDS_BUTTON_CANCEL = 801;
constexpr uint32_t IDS_BUTTON_ABORT = 802;
constexpr uint32_t IDS_BUTTON_RETRY = 803;
constexpr uint32_t IDS_BUTTON_IGNORE = 804;
constexpr uint32_t IDS_BUTTON_YES = 805;
constexpr uint32_t IDS_BUTTON_NO = 806;
// The control id that a Help button reports with its help request.
constexpr int32_t HelpControlId = 9;
// The fallback work-area width when the window's monitor cannot be had.
constexpr int32_t DefaultWorkAreaWidth = 1024;

// An empty caption is the request for the system's text, so a button made through this helper
// cannot be given a deliberately blank caption.
std::string CaptionOr(const std::string &caption, uint32_t user32Id) {
  return caption.empty() ? GetUser32String(user32Id) : caption;
}

QString FromUtf8(const std::string &text) {
  return QString::fromStdString(text);
}

// Texts keep CR LF between their lines (as they are copied); the painter wants plain line feeds.
QString DisplayText(const QString &text) {
  QString result = text;
  result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return result;
}

// Measuring and painting share these flags; if they differed, text could wrap differently from the
// rectangle reserved for it.
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop;

// The rectangle text needs from (left, top): word-wrapped within right - left, or on its own lines.  An
// empty text needs nothing.
TRect CalcText(const QFont &font, const QString &text, int32_t left, int32_t top, int32_t right, bool wordWrap) {
  // The empty rectangle still carries left and top, so a caller that continues from Bottom moves
  // down by nothing, and one that reads Right gets left.
  if (text.isEmpty())
    return TRect{left, top, left, top};
  QFontMetrics fm(font);
  QString shown = DisplayText(text);
  if (wordWrap) {
    // The height is a practically unlimited INT_MAX / 2, because a rectangle adds top to it and
    // INT_MAX itself would overflow. A column without width is measured as one pixel wide.
    QRect r =
        fm.boundingRect(QRect(left, top, std::max(1, right - left), INT_MAX / 2), TextFlags | Qt::TextWordWrap, shown);
    // Only the size of the measured rectangle is used; the result stays anchored at (left, top)
    // wherever the font metrics put the origin.
    return Bounds(left, top, r.width(), r.height());
  }
  // Without wrapping, right is ignored and the width is that of the longest line, since line feeds
  // still break the text.
  QSize size = fm.size(0, shown);
  return Bounds(left, top, size.width(), size.height());
}

} // namespace

// ---- buttons ----

TzorvShellButton &TzorvShellButtonList::Add(const std::string &caption, int32_t modalResult, bool isDefault,
                                            bool cancel) {
  // The list holds pointers to the buttons, so the reference returned here stays valid when later
  // additions make the vector grow.
  auto button = std::make_unique<TzorvShellButton>(this);
  button->Caption = caption;
  button->ModalResult = modalResult;
  button->Default = isDefault;
  button->Cancel = cancel;
  FButtons.push_back(std::move(button));
  return *FButtons.back();
}

TzorvShellButton &TzorvShellButtonList::AddOK(const std::string &caption, bool isDefault, bool cancel) {
  return Add(CaptionOr(caption, IDS_BUTTON_OK), mrOk, isDefault, cancel);
}
TzorvShellButton &TzorvShellButtonList::AddCancel(const std::string &caption, bool isDefault, bool cancel) {
  return Add(CaptionOr(caption, IDS_BUTTON_CANCEL), mrCancel, isDefault, cancel);
}
TzorvShellButton &TzorvShellButtonList::AddAbort(const std::string &caption, bool isDefault, bool cancel) {
  return Add(CaptionOr(caption, IDS_BUTTON_ABORT), mrAbort, isDefault, cancel);
}
TzorvShellButton &TzorvShellButtonList::AddRetry(const std::string &caption, bool isDefault, bool cancel) {
  return Add(CaptionOr(caption, IDS_BUTTON_RETRY), mrRetry, isDefault, cancel);
}
TzorvShellButton &TzorvShellButtonList::AddIgnore(const std::string &caption, bool isDefault, bool cancel) {
  return Add(CaptionOr(caption, IDS_BUTTON_IGNORE), mrIgnore, isDefault, cancel);
}
TzorvShellButton &TzorvShellButtonList::AddYes(const std::string &caption, bool isDefault, bool cancel) {
  return Add(CaptionOr(caption, IDS_BUTTON_YES), mrYes, isDefault, cancel);
}
TzorvShellButton &TzorvShellButtonList::AddNo(const std::string &caption, bool isDefault, bool cancel) {
  return Add(CaptionOr(caption, IDS_BUTTON_NO), mrNo, isDefault, cancel);
}
// Differs from AddIgnore only in the default caption, which comes from the shell's strings; both
// report mrIgnore.
TzorvShellButton &TzorvShellButtonList::AddShellIgnore(const std::string &caption, bool isDefault, bool cancel) {
  return Add(caption.empty() ? GetShell32String(IDS_SHELL_SKIP) : caption, mrIgnore, isDefault, cancel);
}
TzorvShellButton &TzorvShellButtonList::AddHelp(const std::string &caption, bool isDefault, bool cancel) {
  return Add(CaptionOr(caption, IDS_BUTTON_HELP), mrHelp, isDefault, cancel);
}

const TzorvShellButton &TzorvShellButtonList::GetItem(int index) const {
  // The check comes before the cast because a negative index would turn into a huge size_t.
  if (index < 0 || index >= GetCount())
    RaiseListIndexError(index);
  return *FButtons[static_cast<size_t>(index)];
}

TzorvShellDialogButton::TzorvShellDialogButton(QWidget *parent) : QPushButton(parent) {
  setAutoDefault(true); // a focused button answers Enter itself
}

TzorvHelpEvent::TzorvHelpEvent(QWidget *item, int32_t controlId, const QPoint &mousePos)
    : QEvent(EventType()), FItem(item), FControlId(controlId), FMousePos(mousePos) {}

QEvent::Type TzorvHelpEvent::EventType() {
  // Registered once, on first use, and kept for the life of the process. Each call of
  // registerEventType hands out another id, so a receiver must compare with EventType() and not
  // register its own.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// ---- TzorvShellCustomDialogForm ----

TzorvShellCustomDialogForm::TzorvShellCustomDialogForm(QWidget *ownerWindow, QWidget *centerWindow)
    : TzorvShellUIForm(ownerWindow, centerWindow) {
  SetCloseEnabled(true);
  // paintEvent fills the whole client area itself, so Qt need not fill the background first.
  setAutoFillBackground(false);
  FInstructionFont = font();
  FContentFont = font();
  // The check box exists from the start, hidden, so the layout and Execute can use it without a
  // null test; ArrangeControls shows it once it has a text.
  FVerificationCheckBox = new QCheckBox(this);
  FVerificationCheckBox->setVisible(false);
}

TzorvShellCustomDialogForm::~TzorvShellCustomDialogForm() = default;

// The flag and the window flags are kept together: the flags decide whether the close box is
// offered, while closeEvent reads FCloseEnabled to refuse close requests that arrive another way.
void TzorvShellCustomDialogForm::SetCloseEnabled(bool value) {
  FCloseEnabled = value;
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint | (value ? Qt::WindowCloseButtonHint : Qt::WindowFlags());
  // Stops here when nothing changes, because setting window flags hides a visible window.
  if (flags == windowFlags())
    return;
  // Visibility must be read before setWindowFlags, which hides the window; afterwards a dialog
  // that was on screen is shown again.
  bool visible = isVisible();
  setWindowFlags(flags);
  if (visible)
    show();
}

TzorvShellDialogButton *TzorvShellCustomDialogForm::AddButton(const std::string &caption, int32_t modalResult,
                                                              bool isDefault, bool cancel) {
  auto *button = new TzorvShellDialogButton(this);
  button->setText(FromUtf8(caption));
  button->SetCancel(cancel);
  button->setDefault(isDefault);
  if (modalResult == mrHelp) {
    // A Help button asks the owner for help and never closes the dialog.
    button->SetModalResult(mrNone);
    // The button keeps mrNone as its result, so code that looks for the Help button through
    // ModalResult() will not find mrHelp there.
    connect(button, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
  } else {
    button->SetModalResult(modalResult);
    connect(button, &QPushButton::clicked, this, [this, button] { ButtonClicked(button); });
  }
  // The button joins the list before RefreshUI, as sizing and placing go through this list.
  // Insertion order is also the order in the row and in the copied text.
  FButtonList.emplace_back(button);
  if (isDefault)
    button->setFocus();
  RefreshUI();
  return button;
}

TzorvShellDialogButton *TzorvShellCustomDialogForm::AddOKButton(const std::string &caption, bool isDefault,
                                                                bool cancel) {
  return AddButton(CaptionOr(caption, IDS_BUTTON_OK), mrOk, isDefault, cancel);
}

TzorvShellDialogButton *TzorvShellCustomDialogForm::AddCancelButton(const std::string &caption, bool isDefault,
                                                                    bool cancel) {
  return AddButton(CaptionOr(caption, IDS_BUTTON_CANCEL), mrCancel, isDefault, cancel);
}

TzorvShellDialogButton *TzorvShellCustomDialogForm::GetButton(int index) const {
  if (index < 0 || index >= GetButtonCount())
    RaiseListIndexError(index);
  return FButtonList[static_cast<size_t>(index)];
}

// A button with mrNone leaves the dialog open, which lets further handlers connected to its
// clicked signal do the work.
void TzorvShellCustomDialogForm::ButtonClicked(TzorvShellDialogButton *button) {
  if (button->ModalResult() != mrNone)
    SetModalResult(button->ModalResult());
}

void TzorvShellCustomDialogForm::HelpButtonClick() {
  if (QWidget *owner = OwnerWindow()) {
    // The event lives on the stack: sendEvent delivers it before returning, so a receiver must not
    // keep a pointer to it. Without an owner window the click has no effect.
    TzorvHelpEvent help(this, HelpControlId, QCursor::pos());
    QCoreApplication::sendEvent(owner, &help);
  }
}

void TzorvShellCustomDialogForm::SetInstruction(const std::string &text) {
  FInstruction = text;
  RefreshUI();
}

// Collects lines until a separator line, then joins them with CR LF into one section. "A", a line
// starting with U+0001, then "B" gives the sections "A" and "B"; an empty text gives one section
// with empty text, which is not shown.
void TzorvShellCustomDialogForm::SetContent(const std::string &text) {
  // Old entries are emptied and reused instead of removed. Measuring, painting and copying skip a
  // section with empty text, so surplus entries leave no trace in the dialog.
  for (TSection &section : FSections)
    section.Text.clear();
  size_t next = 0;
  QStringList lines;
  // Does nothing without collected lines, so a separator at the very start, or two in a row, makes
  // no empty section.
  auto endSection = [&] {
    if (lines.isEmpty())
      return;
    QString joined = lines.join(QLatin1String("\r\n"));
    if (next < FSections.size())
      FSections[next].Text = joined;
    else
      FSections.push_back(TSection{joined, TRect{}});
    ++next;
    lines.clear();
  };
  // The text plus a line break, split at CR LF, LF or CR; the piece after the last break is empty.
  QString all = FromUtf8(text) + QLatin1String("\r\n");
  // The appended break guarantees that the last line is also ended inside the loop. With
  // "A\r\n\r\nB" the lines are "A", an empty one and "B": blank lines within a section are kept.
  qsizetype start = 0;
  for (qsizetype i = 0; i < all.size(); ++i) {
    QChar c = all.at(i);
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
      continue;
    QString line = all.mid(start, i - start);
    // Steps over the LF of a CR LF pair; otherwise each pair would count as two breaks and add an
    // empty line.
    if (c == QLatin1Char('\r') && i + 1 < all.size() && all.at(i + 1) == QLatin1Char('\n'))
      ++i;
    start = i + 1;
    if (!line.isEmpty() && (line.at(0) == QChar(1) || line.at(0) == QChar(2)))
      endSection();
    else
      lines.append(line);
  }
  endSection();
  RefreshUI();
}

void TzorvShellCustomDialogForm::SetVerificationText(const std::string &text) {
  FVerificationCheckBox->setText(FromUtf8(text));
  RefreshUI();
}

// A null or empty log adds no controls. The lines are copied into the memo, so the vector need not
// outlive the call; both controls are children of the form and are destroyed with it.
void TzorvShellCustomDialogForm::AddLog(const std::vector<std::string> *log) {
  if (!log || log->empty())
    return;
  FLogLabel = new TLabel(this);
  FLogLabel->SetCaption(FromUtf8(GetShellLangText(LangOperationLog)));
  // A non-null FLogMemo is what GetMinimumWidth, UIChanged and ArrangeControls test to know that a
  // log is shown.
  FLogMemo = new QPlainTextEdit(this);
  FLogMemo->setReadOnly(true);
  FLogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FLogMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FLogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QStringList lines;
  for (const std::string &line : *log)
    lines.append(FromUtf8(line));
  FLogMemo->setPlainText(lines.join(QLatin1Char('\n')));
  FLogLabel->SetFocusControl(FLogMemo);
  RefreshUI();
}

// With the bottom at 100, a line of 1 and a gap of 11, the separator goes to 100 and the bottom
// moves to 112. A second call straight away finds 100 + 12 equal to 112 and adds nothing, so no
// double lines appear.
void TzorvShellCustomDialogForm::AddSeparator(TRect &rect) {
  int32_t step = FSeparatorHeight + GetUI().UnrelatedGapY();
  if (!FSeparators.empty() && FSeparators.back() + step == rect.Bottom)
    return;
  FSeparators.push_back(rect.Bottom);
  rect.Bottom += step;
}

// Leaves the gap on both sides of the line: from y = 100 with a gap of 11 and a line of 1, the
// line is drawn at 111 and the next section starts at 123.
void TzorvShellCustomDialogForm::AddSectionSeparator(int32_t &y) {
  y += GetUI().UnrelatedGapY();
  FSeparators.push_back(y);
  y += FSeparatorHeight + GetUI().UnrelatedGapY();
}

// Undoes the last AddSeparator when nothing was placed after it, so that no line is left hanging
// directly above the footer. Anything added below has moved the bottom, and then the line stays.
void TzorvShellCustomDialogForm::RemoveTrailingSeparator(TRect &rect) {
  int32_t step = FSeparatorHeight + GetUI().UnrelatedGapY();
  if (!FSeparators.empty() && FSeparators.back() + step == rect.Bottom) {
    FSeparators.pop_back();
    rect.Bottom -= step;
  }
}

std::unique_ptr<TzorvIcon> TzorvShellCustomDialogForm::CreateStockIcon(TzorvShellDialogIcon kind, int32_t width,
                                                                       int32_t height) {
  QStyle::StandardPixmap pixmap;
  switch (kind) {
  case diError: pixmap = QStyle::SP_MessageBoxCritical; break;
  case diQuestion: pixmap = QStyle::SP_MessageBoxQuestion; break;
  case diWarning: pixmap = QStyle::SP_MessageBoxWarning; break;
  case diInformation: pixmap = QStyle::SP_MessageBoxInformation; break;
  default: return nullptr;
  }
  // The style and its pixmaps need a QApplication; a core-only or GUI-only application object gets
  // no icon.
  if (width <= 0 || height <= 0 || !qobject_cast<QApplication *>(QCoreApplication::instance()))
    return nullptr;
  try {
    // A device pixel ratio of 1.0 makes the requested size count in real pixels. The icon may
    // still come back smaller than asked for, hence the scaling below.
    QImage image = QApplication::style()->standardIcon(pixmap).pixmap(QSize(width, height), 1.0).toImage();
    if (image.isNull())
      return nullptr;
    if (image.width() != width || image.height() != height)
      image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return IconFromImage(image);
  } catch (const std::exception &) {
    return nullptr;
  }
}

// The state is written back whatever the result is, so a caller must look at the result to tell
// whether the tick should count after a cancel.
int32_t TzorvShellCustomDialogForm::Execute(bool *checked) {
  if (checked)
    FVerificationCheckBox->setChecked(*checked);
  int32_t result = ShowModal();
  if (checked)
    *checked = FVerificationCheckBox->isChecked();
  return result;
}

// ArrangeControls takes the larger of this and the preferred width. If the layout width is 300 and
// 75 characters need 450, a dialog without a log stays at 300 or what its footer needs, while a
// log raises it to at least 450.
int32_t TzorvShellCustomDialogForm::GetMinimumWidth() {
  if (GetInitialClientSize().width() == 0 || FLogMemo)
    return GetUI().CharWidths(75);
  return LayoutClientWidth();
}

int32_t TzorvShellCustomDialogForm::GetPreferredWidth() {
  if (GetInitialClientSize().width() != 0)
    return LayoutClientWidth();
  return GetUI().CharWidths(75);
}

std::unique_ptr<TzorvIcon> TzorvShellCustomDialogForm::CreateIcon(int32_t, int32_t) {
  return nullptr;
}

// A height of zero means no custom area; an override must set Bottom too, because on entry it
// holds the space left above the footer and not the end of any content.
void TzorvShellCustomDialogForm::ArrangeCustomControls(TRect &rect) {
  rect.Bottom = rect.Top;
}

// ---- metrics and layout ----

void TzorvShellCustomDialogForm::UIChanged() {
  TzorvShellUI &ui = GetUI();
  // Cleared before the new icon is made, so no image of the former DPI survives when CreateIcon
  // returns null. A width of 0 also tells ArrangeControls to start the text at the margin.
  FIcon.reset();
  FIconImage = QImage();
  FIconWidth = FIconHeight = 0;
  try {
    FIcon = CreateIcon(GetSystemMetricForDpi(SM_CXICON, ui.DpiX()), GetSystemMetricForDpi(SM_CYICON, ui.DpiY()));
    if (FIcon) {
      TSize size = GetIconSize(*FIcon);
      FIconWidth = size.cx;
      FIconHeight = size.cy;
      FIconImage = IconToImage(*FIcon);
    }
  } catch (const std::exception &) {
    FIcon.reset(); // the dialog goes without icon
    FIconImage = QImage();
    FIconWidth = FIconHeight = 0;
  }
  FIconLeft = ui.MarginX();
  FIconTop = ui.MarginY();

  if (!FInstruction.empty()) {
    FInstructionFont = ui.Font();
    FInstructionFont.setBold(true);
  }
  FContentFont = ui.Font();
  // Only the height matters here: six text lines plus the frame and the horizontal scroll bar that
  // is always on. ArrangeControls keeps this height and sets the width.
  if (FLogMemo)
    FLogMemo->resize(FLogMemo->width(), ui.CharHeights(6) + 2 * FLogMemo->frameWidth() +
                                            FLogMemo->horizontalScrollBar()->sizeHint().height());
  FSeparatorHeight = 1;

  // Buttons are sized by groups of one tag, each group to its widest caption.
  std::vector<bool> sized(FButtonList.size(), false);
  // Each pass takes the first unsized button and gathers the later ones with its tag. For tags 0,
  // 1, 0 the first pass sizes buttons 0 and 2 together and the second sizes button 1 alone.
  for (size_t i = 0; i < FButtonList.size(); ++i) {
    if (sized[i])
      continue;
    QList<QAbstractButton *> group;
    for (size_t j = i; j < FButtonList.size(); ++j)
      if (!sized[j] && FButtonList[j]->Tag() == FButtonList[i]->Tag()) {
        group.append(FButtonList[j]);
        sized[j] = true;
      }
    ui.SizeButtonList(group);
  }
  if (!FVerificationCheckBox->text().isEmpty())
    ui.SizeCheckBox(FVerificationCheckBox);
}

// Used when the preferred width is 0. It first chooses a column wide enough for the texts but no
// wider than half the work area, then widens the dialog only to what the texts fill after wrapping
// in that column.
void TzorvShellCustomDialogForm::FitWidthToText(int32_t &width, int32_t x, int32_t y) {
  TzorvShellUI &ui = GetUI();
  TRect work;
  int32_t monitor = GetMonitorWorkArea(MonitorFromWindow(this), work) ? work.Width() : DefaultWorkAreaWidth;
  int32_t half = MulDiv(monitor, 1, 2);
  int32_t minimum = GetMinimumWidth();
  int32_t w = width;

  std::vector<std::pair<const QFont *, QString>> texts{{&FInstructionFont, FromUtf8(FInstruction)}};
  for (const TSection &section : FSections)
    if (!section.Text.isEmpty())
      texts.emplace_back(&FContentFont, section.Text);

  // Half the work area wins over the minimum. On a 1920 pixel monitor a line needing 1520 is
  // limited to 960, while one needing 200 is raised to the minimum width.
  for (const auto &[font, text] : texts) {
    int32_t need = CalcText(*font, text, x, y, x, false).Right + ui.MarginX();
    need = std::min(std::max(need, minimum), half);
    w = std::max(w, need);
  }
  // Wrapped lines seldom fill the column exactly, so the real right edge is measured again; the
  // result never shrinks below the width passed in, unless the monitor itself is narrower.
  for (const auto &[font, text] : texts) {
    width = std::max(width, CalcText(*font, text, x, y, w - ui.MarginX(), true).Right + ui.MarginX());
    width = std::min(width, monitor);
  }
}

void TzorvShellCustomDialogForm::ArrangeControls() {
  TzorvShellUI &ui = GetUI();
  const int32_t line = FSeparatorHeight;
  const bool showCheck = !FVerificationCheckBox->text().isEmpty();
  FVerificationCheckBox->setVisible(showCheck);
  const int32_t checkWidth = FVerificationCheckBox->width();
  const int32_t checkHeight = FVerificationCheckBox->height();

  std::vector<TzorvShellDialogButton *> buttons;
  // An entry becomes null when its button is destroyed, and such entries take no part in the row.
  for (const auto &b : FButtonList)
    if (b)
      buttons.push_back(b);
  int32_t buttonsWidth = 0;
  bool anyLeft = false;
  if (!buttons.empty()) {
    // Three buttons of 80 with a gap of 8 and margins of 12 come to 2 * 8 + 2 * 12 + 240 = 280.
    buttonsWidth = static_cast<int32_t>(buttons.size() - 1) * ui.ButtonGapX() + 2 * ui.MarginX();
    for (TzorvShellDialogButton *b : buttons) {
      buttonsWidth += b->width();
      anyLeft = anyLeft || b->AlignLeft();
    }
  }

  // With an icon, the text column starts one gap to its right: left 12, gap 12 and width 32 give
  // 56. The separators start at the same x.
  const int32_t x = FIconWidth > 0 ? FIconLeft + ui.UnrelatedGapX() + FIconWidth : ui.MarginX();
  int32_t y = ui.MarginY();

  int32_t width = showCheck ? std::max(buttonsWidth, checkWidth + 2 * ui.MarginX()) : buttonsWidth;
  int32_t preferred = GetPreferredWidth();
  width = std::max(width, preferred);
  width = std::max(width, GetMinimumWidth());
  if (preferred == 0)
    FitWidthToText(width, x, y);

  // The check box sits beside the buttons only when no button is aligned left, since those start
  // at the same margin, and when the width suffices: margins of 12, a box of 150, a gap of 12 and
  // buttons of 280 need 466.
  const bool shareRow =
      showCheck && !anyLeft && 2 * ui.MarginX() + checkWidth + ui.UnrelatedGapX() + buttonsWidth <= width;
  int32_t footer = 0;
  // The trailing button gap is taken back at the end, so gaps count only between rows. With a line
  // of 1, margins of 11, buttons 23 high and a gap of 7: 1 + 11 + 23 + 7 + 11 - 7 = 46.
  if (showCheck || !buttons.empty()) {
    footer = line + ui.MarginY();
    if (showCheck && !shareRow)
      footer += checkHeight + ui.ButtonGapY();
    // The row of buttons; a check box alone in it needs its own height.
    int32_t rowHeight = !buttons.empty() ? buttons.front()->height() : shareRow ? checkHeight : 0;
    if (rowHeight > 0)
      footer += rowHeight + ui.ButtonGapY();
    footer += ui.MarginY() - ui.ButtonGapY();
  }

  // The layout runs again on every refresh, so the positions of the previous run must go before
  // new ones are recorded.
  ClearSeparators();
  const int32_t right = width - ui.MarginX();
  FInstructionRect = CalcText(FInstructionFont, FromUtf8(FInstruction), x, y, right, true);
  y = FInstructionRect.Bottom;
  bool placed = false;
  for (TSection &section : FSections) {
    if (section.Text.isEmpty())
      continue;
    // A separator goes only between two shown sections, not below the instruction.
    if (placed)
      AddSectionSeparator(y);
    section.Rect = CalcText(FContentFont, section.Text, x, y, right, true);
    y = section.Rect.Bottom;
    placed = true;
  }

  // If y has not moved there is no text above, and the custom area starts at the top margin
  // without a gap.
  TRect custom{x, y != ui.MarginY() ? y + ui.UnrelatedGapY() : y, right, LayoutClientHeight() - footer};
  FSeparatorLeft = x;
  FSeparatorWidth = right - x;
  // The width is set before the override runs, so that it can read the final value, and again
  // after it, because texts and footer were computed for exactly this width.
  SetLayoutClientWidth(width);
  ArrangeCustomControls(custom);
  SetLayoutClientWidth(width);

  if (FLogMemo) {
    FLogLabel->move(custom.Left, custom.Bottom);
    custom.Bottom += FLogLabel->height() + ui.RelatedGapY();
    FLogMemo->setGeometry(custom.Left, custom.Bottom, custom.Width(), FLogMemo->height());
    custom.Bottom += FLogMemo->height() + ui.UnrelatedGapY();
  }
  RemoveTrailingSeparator(custom);

  // Content ends one gap above custom.Bottom: with texts alone, the custom area starts and ends a
  // gap below them, and the subtraction leads back to their bottom. A tall icon beside a short
  // text can reach lower and then decides.
  int32_t bodyBottom = std::max(custom.Bottom - ui.UnrelatedGapY(), FIconTop + FIconHeight);
  FFooterTop = bodyBottom + ui.MarginY();

  int32_t rowY = FFooterTop + line + ui.MarginY();
  if (showCheck) {
    FVerificationCheckBox->move(ui.MarginX(), rowY);
    if (!shareRow)
      rowY += checkHeight + ui.ButtonGapY();
  }
  int32_t left = ui.MarginX();
  for (TzorvShellDialogButton *b : buttons)
    if (b->AlignLeft()) {
      b->move(left, rowY);
      left += b->width() + ui.ButtonGapX();
    }
  // The remaining buttons are placed from the right edge backwards, so the last one added ends at
  // the margin and the row still reads in insertion order.
  int32_t rightEdge = width - ui.MarginX();
  for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
    if (!(*it)->AlignLeft()) {
      (*it)->move(rightEdge - (*it)->width(), rowY);
      rightEdge -= (*it)->width() + ui.ButtonGapX();
    }
  SetLayoutClientHeight(FFooterTop + footer);
}

// ---- painting ----

void TzorvShellCustomDialogForm::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QColor grayText = palette().color(QPalette::Disabled, QPalette::WindowText);
  painter.fillRect(0, 0, width(), FFooterTop, palette().color(QPalette::Base));
  painter.fillRect(0, FFooterTop, width(), FSeparatorHeight, grayText);
  painter.fillRect(0, FFooterTop + FSeparatorHeight, width(), height() - FFooterTop - FSeparatorHeight,
                   palette().color(QPalette::Window));

  if (!FIconImage.isNull())
    painter.drawImage(QRect(FIconLeft, FIconTop, FIconWidth, FIconHeight), FIconImage);
  // Texts are drawn in the width they were measured in, so that they wrap as measured.
  painter.setPen(palette().color(QPalette::Text));
  auto drawText = [&](const QFont &font, const TRect &rect, const QString &text) {
    painter.setFont(font);
    painter.drawText(QRect(rect.Left, rect.Top, std::max(rect.Width(), FSeparatorWidth), rect.Height()),
                     TextFlags | Qt::TextWordWrap, DisplayText(text));
  };
  if (!FInstruction.empty())
    drawText(FInstructionFont, FInstructionRect, FromUtf8(FInstruction));
  for (const TSection &section : FSections)
    if (!section.Text.isEmpty())
      drawText(FContentFont, section.Rect, section.Text);
  for (int32_t y : FSeparators)
    painter.fillRect(FSeparatorLeft, y, FSeparatorWidth, FSeparatorHeight, grayText);
}

void TzorvShellCustomDialogForm::changeEvent(QEvent *event) {
  TzorvShellUIForm::changeEvent(event);
  // A new desktop font or style may have made the dialog larger.
  if ((event->type() == QEvent::ThemeChange || event->type() == QEvent::StyleChange) && IsConstructed())
    KeepWindowOnScreen(this);
}

// ---- keys, closing, copying ----

void TzorvShellCustomDialogForm::SetKeyPreview(bool value) {
  FKeyPreview = value;
  // findChildren also returns nested widgets. Filters are removed first in either case, so passing
  // false only removes them.
  for (QWidget *child : findChildren<QWidget *>()) {
    child->removeEventFilter(this);
    if (value)
      child->installEventFilter(this);
  }
}

bool TzorvShellCustomDialogForm::event(QEvent *event) {
  // Covers widgets added directly to the form after SetKeyPreview was called, which its loop could
  // not reach.
  if (event->type() == QEvent::ChildAdded && FKeyPreview)
    if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
      child->installEventFilter(this);
  return TzorvShellUIForm::event(event);
}

bool TzorvShellCustomDialogForm::eventFilter(QObject *watched, QEvent *event) {
  if (FKeyPreview && event->type() == QEvent::KeyPress && watched != this) {
    auto *key = static_cast<QKeyEvent *>(event);
    // Remembers which event was previewed, so keyPressEvent can recognise it if the control
    // ignores it and Qt passes it up to the form; otherwise Ctrl+C would copy and beep a second
    // time.
    FLastPreviewedKey = key;
    KeyDown(key);
  }
  return TzorvShellUIForm::eventFilter(watched, event);
}

void TzorvShellCustomDialogForm::keyPressEvent(QKeyEvent *event) {
  // A key a control did not take comes on to the form; the preview has seen it already.
  if (FKeyPreview && event != FLastPreviewedKey)
    KeyDown(event);
  // The pointer serves only for comparison, and a later event may lie at the same address, so it
  // is forgotten here.
  FLastPreviewedKey = nullptr;

  TzorvShellDialogButton *target = nullptr;
  if (event->key() == Qt::Key_Escape) {
    // The first matching button that can be pressed wins. isHidden tells of a button hidden on
    // purpose, whereas isVisible would also be false while the dialog itself is not shown.
    for (const auto &b : FButtonList)
      if (b && b->Cancel() && b->isEnabled() && !b->isHidden()) {
        target = b;
        break;
      }
  } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    for (const auto &b : FButtonList)
      if (b && b->isDefault() && b->isEnabled() && !b->isHidden()) {
        target = b;
        break;
      }
  }
  if (!target) {
    TzorvShellUIForm::keyPressEvent(event);
    return;
  }
  // Accepted before the click, because the click may end the dialog.
  event->accept();
  target->click();
}

void TzorvShellCustomDialogForm::KeyDown(QKeyEvent *event) {
  CopyToClipboard(event->key(), event->modifiers());
}

void TzorvShellCustomDialogForm::closeEvent(QCloseEvent *event) {
  if (!FCloseEnabled) {
    event->ignore();
    return;
  }
  TzorvShellUIForm::closeEvent(event);
}

// A box titled "Copy" with the instruction "Failed" and the buttons "&Retry" and "Cancel" gives
// the lines [Window Title], Copy, an empty one, [Content], Failed, an empty one and "[Retry]
// [Cancel]". The lines of a log are not included.
QString TzorvShellCustomDialogForm::GetClipboardText() const {
  QStringList lines{QStringLiteral("[Window Title]")};
  if (!windowTitle().isEmpty())
    lines.append(windowTitle());
  lines.append(QString());
  lines.append(QStringLiteral("[Content]"));
  if (!FInstruction.empty())
    lines.append(FromUtf8(FInstruction));
  // Shown sections are gathered first, so that the dashes fall between them and not beside an
  // emptied entry.
  QStringList sections;
  for (const TSection &section : FSections)
    if (!section.Text.isEmpty())
      sections.append(section.Text);
  for (qsizetype i = 0; i < sections.size(); ++i) {
    lines.append(sections[i]);
    if (i + 1 < sections.size())
      lines.append(QString(40, QLatin1Char('-')));
  }
  lines.append(QString());
  if (!FVerificationCheckBox->text().isEmpty()) {
    lines.append(FVerificationCheckBox->text());
    lines.append(QString());
  }
  QStringList captions;
  for (const auto &b : FButtonList)
    if (b)
      captions.append(QLatin1Char('[') + QString(b->text()).remove(QLatin1Char('&')) + QLatin1Char(']'));
  if (!captions.isEmpty())
    lines.append(captions.join(QLatin1Char(' ')));
  QString text;
  for (const QString &l : lines)
    text += l + QLatin1String("\r\n");
  return text;
}

void TzorvShellCustomDialogForm::CopyToClipboard(int key, Qt::KeyboardModifiers modifiers) {
  // Shift, Alt or Meta together with Ctrl rejects the key; the keypad flag is masked out because
  // it says where the key is, not that another one is held.
  if (key != Qt::Key_C || (modifiers & ~Qt::KeypadModifier) != Qt::ControlModifier)
    return;
  if (QClipboard *clipboard = QGuiApplication::clipboard())
    clipboard->setText(GetClipboardText());
  QApplication::beep();
}
