/*
 * Paints and measures a caption through one routine, DoDrawText, so that the label's size and its
 * drawing follow the same rules. The setters here return early on an unchanged value and otherwise
 * repaint, measure again or renew the shortcut, as the property needs. AdjustBounds measures with
 * DT_CALCRECT and sets the geometry while auto-sizing is on; paintEvent measures only to place
 * text that is not at the top. The accelerator key is taken from the caption and comes back as a
 * shortcut event, which moves the focus.
 */
#include "zorvShellLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeySequence>
#include <QPainter>
#include <QShortcutEvent>
#include <QStyle>

#include <climits>

namespace {

int ToQtFlags(uint32_t flags) {
  int qt = (flags & DT_RIGHT) ? Qt::AlignRight : (flags & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
  qt |= Qt::AlignTop;
  if (flags & DT_WORDBREAK)
    qt |= Qt::TextWordWrap;
  if (flags & DT_SINGLELINE)
    qt |= Qt::TextSingleLine;
  if (flags & DT_EXPANDTABS)
    qt |= Qt::TextExpandTabs;
  // Both mnemonic flags swallow the "&" of a prefix and differ only in whether the underline is
  // drawn; with DT_NOPREFIX the character stays visible.
  if (!(flags & DT_NOPREFIX))
    qt |= (flags & DT_HIDEPREFIX) ? Qt::TextHideMnemonic : Qt::TextShowMnemonic;
  return qt;
}

// The rectangle the text needs: as wide as the text on one line, or within rect's width when it wraps.
QRect CalcRect(const QFontMetrics &fm, const QRect &rect, uint32_t flags, const QString &text) {
  int qt = ToQtFlags(flags);
  if (flags & DT_WORDBREAK) {
    // The huge height lets wrapped text grow downwards without limit, and halving INT_MAX leaves
    // room for adding the top coordinate.
    QRect r = fm.boundingRect(QRect(rect.left(), rect.top(), rect.width(), INT_MAX / 2), qt, text);
    return QRect(rect.left(), rect.top(), r.width(), r.height());
  }
  QSize size = fm.size(qt, text);
  return QRect(rect.left(), rect.top(), size.width(), size.height());
}

// Shortens text by its last word (before the last space or tab), or by its last character, keeping
// surrogate pairs whole.
void CutLastWord(QString &text) {
  // Repeated calls turn "one two three" into "one two", "one", "on", "o" and finally an empty
  // string, so a loop around this function ends.
  int at = std::max(text.lastIndexOf(QLatin1Char(' ')), text.lastIndexOf(QLatin1Char('\t')));
  if (at >= 0) {
    text.truncate(at);
    return;
  }
  int length = text.size() - 1;
  if (length > 0 && text.at(length).isLowSurrogate() && text.at(length - 1).isHighSurrogate())
    --length;
  text.truncate(std::max(0, length));
}

} // namespace

TLabel::TLabel(QWidget *parent) : QWidget(parent) {
  resize(65, 17);
  FShowAccelCue = style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this) != 0;
}

void TLabel::SetCaption(const QString &caption) {
  if (caption == FCaption)
    return;
  FCaption = caption;
  UpdateShortcut();
  update();
  AdjustBounds();
}

void TLabel::SetAlignment(TAlignment value) {
  if (value == FAlignment)
    return;
  FAlignment = value;
  update();
}

void TLabel::SetAutoSize(bool value) {
  if (value == FAutoSize)
    return;
  FAutoSize = value;
  // Keeps auto-sizing and an ellipsis from being on together; SetEllipsisPosition clears FAutoSize
  // in turn, so the one switched on last wins.
  FEllipsisPosition = epNone;
  AdjustBounds();
}

void TLabel::SetGlowSize(int32_t value) {
  if (value == FGlowSize)
    return;
  FGlowSize = value;
  update();
}

void TLabel::SetLayout(TTextLayout value) {
  if (value == FLayout)
    return;
  FLayout = value;
  update();
}

void TLabel::SetWordWrap(bool value) {
  if (value == FWordWrap)
    return;
  FWordWrap = value;
  AdjustBounds();
  update();
}

void TLabel::SetShowAccelChar(bool value) {
  if (value == FShowAccelChar)
    return;
  FShowAccelChar = value;
  UpdateShortcut();
  update();
}

void TLabel::SetEllipsisPosition(TEllipsisPosition value) {
  if (value == FEllipsisPosition)
    return;
  FEllipsisPosition = value;
  FAutoSize = false;
  update();
}

void TLabel::SetTransparent(bool value) {
  if (value == Transparent())
    return;
  // The attribute promises Qt that paintEvent covers every pixel, which holds because paintEvent
  // fills the background whenever Transparent() is false.
  setAttribute(Qt::WA_OpaquePaintEvent, !value);
  update();
}

QString TLabel::GetLabelText() const {
  return FCaption;
}

void TLabel::UpdateShortcut() {
  // The old key is released first, so the label holds at most one shortcut and an id of 0 means
  // none. A caption of "&Open" grabs Alt+O.
  if (FShortcutId)
    releaseShortcut(FShortcutId);
  FShortcutId = 0;
  QKeySequence key = QKeySequence::mnemonic(FCaption);
  if (FShowAccelChar && !key.isEmpty())
    FShortcutId = grabShortcut(key);
}

void TLabel::DoDrawText(QPainter *painter, QRect &rect, uint32_t flags) {
  QString text = GetLabelText();
  // The space gives the measurement a line of text to work on when the caption would show nothing,
  // so an auto-sized label keeps a line's height.
  if ((flags & DT_CALCRECT) && (text.isEmpty() || (FShowAccelChar && text == QLatin1String("&"))))
    text += QLatin1Char(' ');
  if (!text.isEmpty()) {
    if (!FShowAccelChar)
      flags |= DT_NOPREFIX;
    else if (!FShowAccelCue)
      flags |= DT_HIDEPREFIX;
  }
  QFontMetrics fm(font());
  Qt::TextElideMode elide = Qt::ElideNone;
  if (FEllipsisPosition != epNone && !FAutoSize) {
    flags &= ~DT_EXPANDTABS;
    elide = FEllipsisPosition == epPathEllipsis ? Qt::ElideMiddle : Qt::ElideRight;
    if (FWordWrap && (FEllipsisPosition == epEndEllipsis || FEllipsisPosition == epWordEllipsis)) {
      const QString dots = QStringLiteral("...");
      // Wrapping is measured in a width reduced by the dots, so that they still fit when added to
      // a line.
      QRect narrowed = rect.adjusted(0, 0, -fm.horizontalAdvance(dots), 0);
      QString shortened = text, measured = text;
      // The font's height as Windows gives it: minus the character height.
      const int fontHeight = -QFontInfo(font()).pixelSize();
      for (;;) {
        int height = CalcRect(fm, narrowed, flags | DT_CALCRECT, measured).height();
        if (height <= this->height() || height <= fontHeight)
          break;
        CutLastWord(shortened);
        if (shortened.isEmpty())
          break;
        // The dots go on a copy, so the next cut removes a word and not the dots: "one two three"
        // is tried as "one two..." and then "one...". If nothing is left, the full text is drawn.
        measured = shortened + dots;
      }
      if (!shortened.isEmpty())
        text = measured;
      elide = Qt::ElideNone;
    }
  }
  if (flags & DT_CALCRECT) {
    rect = CalcRect(fm, rect, flags, text);
    return;
  }
  if (!painter || text.isEmpty())
    return;
  // Elision yields a single line, so wrapped text with a path ellipsis is drawn unshortened.
  if (elide != Qt::ElideNone && !(flags & DT_WORDBREAK))
    text = fm.elidedText(text, elide, rect.width(), ToQtFlags(flags));
  painter->setFont(font());
  style()->drawItemText(painter, rect, ToQtFlags(flags), palette(), isEnabled(), text, foregroundRole());
}

void TLabel::AdjustBounds() {
  if (!FAutoSize)
    return;
  // With word wrap the current width limits the lines and the measured width then replaces it, so
  // the next measurement starts from that narrower width.
  QRect measured = rect();
  DoDrawText(nullptr, measured, DT_EXPANDTABS | DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : 0));
  TAlignment alignment = FAlignment;
  // In a right-to-left layout left and right swap, so the edge that stays fixed is the one the
  // text visibly leans on.
  if (layoutDirection() == Qt::RightToLeft && alignment != taCenter)
    alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
  int left = x();
  // At x 10 and width 65, a text 40 wide moves the left edge to 10 + 25 = 35, and the right edge
  // stays at 75.
  if (alignment == taRightJustify)
    left += width() - measured.width();
  setGeometry(left, y(), measured.width(), measured.height());
}

void TLabel::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  QRect r = rect();
  if (!Transparent())
    painter.fillRect(r, palette().color(backgroundRole()));
  uint32_t flags = DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0) |
                   (FAlignment == taRightJustify ? DT_RIGHT
                    : FAlignment == taCenter     ? DT_CENTER
                                                 : DT_LEFT);
  if (FLayout != tlTop) {
    QRect calc = r;
    DoDrawText(nullptr, calc, flags | DT_CALCRECT);
    // A height of 40 with text 17 high leaves 23: bottom layout shifts by 23, centre by 11. Text
    // taller than the label gives a negative shift and moves up.
    int shift = height() - (calc.y() + calc.height());
    r.translate(0, FLayout == tlBottom ? shift : shift / 2);
  }
  DoDrawText(&painter, r, flags);
}

bool TLabel::event(QEvent *e) {
  if (e->type() == QEvent::Polish) // first shown: measured as soon as it is on screen
    AdjustBounds();
  if (e->type() == QEvent::Shortcut && static_cast<QShortcutEvent *>(e)->shortcutId() == FShortcutId) {
    QWidget *target = FFocusControl;
    // If the target is gone, disabled or takes no focus, the event goes on to QWidget::event.
    if (target && isEnabled() && FShowAccelChar && target->isEnabled() && target->focusPolicy() != Qt::NoFocus) {
      target->setFocus(Qt::ShortcutFocusReason);
      return true;
    }
  }
  return QWidget::event(e);
}

void TLabel::changeEvent(QEvent *e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::FontChange) {
    AdjustBounds();
  } else if (e->type() == QEvent::StyleChange) {
    FShowAccelCue = style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this) != 0;
    update();
  }
}
