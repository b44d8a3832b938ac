/*
 * Gives edits and combo boxes of the library their item height and drawing. Each combo measures
 * its font into its own height field, hands the delegate a reference to it and measures again on a
 * font change. The first combo also paints its list items and closed box itself, both with text
 * from GetItemText, while the second changes nothing but the height.
 */
#include "zorvShellFormExControls.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace {

// List items of the library's combo boxes: their height, and for TzorvShellComboBox their drawing.
class TComboItemDelegate : public QStyledItemDelegate {
public:
  // Holds a reference, not a copy, so a height measured later takes effect without a new delegate.
  // The combo is the parent and owns the delegate.
  TComboItemDelegate(QComboBox *combo, const int &itemHeight, bool ownerDraw)
      : QStyledItemDelegate(combo), FCombo(combo), FItemHeight(itemHeight), FOwnerDraw(ownerDraw) {}

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    if (!FOwnerDraw) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    // The cast holds because TzorvShellComboBox alone passes true for ownerDraw; another combo
    // class doing so would break it.
    static_cast<const TzorvShellComboBox *>(FCombo)->DrawItem(*painter, index.row(), option.rect,
                                                              option.state & QStyle::State_Selected);
  }
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), FItemHeight);
  }

private:
  QComboBox *FCombo;
  const int &FItemHeight;
  bool FOwnerDraw;
};

} // namespace

int MeasureItemHeight(const QFont &font) {
  // The sample pairs a descender with a capital, and no item text enters, so all rows of a combo
  // share one height.
  return QFontMetrics(font).size(0, QStringLiteral("qW")).height();
}

void RemeasureItemHeight(const QFont &font, int &itemHeight) {
  int height = MeasureItemHeight(font);
  if (height != itemHeight)
    itemHeight = height;
}

TzorvShellEdit::TzorvShellEdit(QWidget *parent) : QLineEdit(parent) {}

// ---- TzorvShellComboBox ----

TzorvShellComboBox::TzorvShellComboBox(QWidget *parent) : QComboBox(parent) {
  FItemHeight = MeasureItemHeight(font());
  setItemDelegate(new TComboItemDelegate(this, FItemHeight, true));
}

QString TzorvShellComboBox::GetItemText(int index) const {
  return itemText(index);
}

void TzorvShellComboBox::DrawItem(QPainter &painter, int index, const QRect &rect, bool selected) const {
  // Also covers an invalid model index, whose row is -1.
  if (index < 0 || index >= count())
    return;
  // The view uses the same painter for other items, so font and pen must be restored.
  painter.save();
  painter.setFont(font());
  const QPalette &pal = palette();
  painter.fillRect(rect, pal.color(selected ? QPalette::Highlight : QPalette::Base));
  painter.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter.drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   GetItemText(index));
  painter.restore();
}

void TzorvShellComboBox::changeEvent(QEvent *event) {
  QComboBox::changeEvent(event);
  if (event->type() == QEvent::FontChange)
    RemeasureItemHeight(font(), FItemHeight);
}

void TzorvShellComboBox::paintEvent(QPaintEvent *) {
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // An editable combo shows its text in its line edit, and without a current item there is no
  // index to ask for, so both keep the style option's own text.
  if (!isEditable() && currentIndex() >= 0)
    option.currentText = GetItemText(currentIndex());
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// ---- TzorvShellComboBoxEx ----

TzorvShellComboBoxEx::TzorvShellComboBoxEx(QWidget *parent) : QComboBox(parent) {
  FItemHeight = MeasureItemHeight(font());
  setItemDelegate(new TComboItemDelegate(this, FItemHeight, false));
}

void TzorvShellComboBoxEx::changeEvent(QEvent *event) {
  QComboBox::changeEvent(event);
  // The base class has handled the event by now, and the delegate sees the new height through its
  // reference.
  if (event->type() == QEvent::FontChange)
    RemeasureItemHeight(font(), FItemHeight);
}
