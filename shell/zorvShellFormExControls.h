// Edit and combo-box controls whose sizes follow the layout code: the item height of the combo boxes is
// the height of "qW" in the control's font.  Main thread only.
#pragma once

#include <QComboBox>
#include <QLineEdit>

class QPainter;

// A single-line edit; its height is set by the layout (TzorvShellUI::SizeEditHeight).
class TzorvShellEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit TzorvShellEdit(QWidget *parent = nullptr);
};

// A combo box whose items (in the list and in the closed box) show GetItemText.
class TzorvShellComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit TzorvShellComboBox(QWidget *parent = nullptr);

  // The text shown for an item; the base gives the item's own text.
  virtual QString GetItemText(int index) const;
  // Height of one list item in pixels.
  int ItemHeight() const { return FItemHeight; }
  // One item: highlight colours when selected, else the window colours; the text 2 pixels in from the
  // left, one line, vertically centred, "&" shown as it is.  Nothing for an index outside the items.
  virtual void DrawItem(QPainter &painter, int index, const QRect &rect, bool selected) const;

protected:
  void changeEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  int FItemHeight = 0;
};

// A combo box with item images, list items "qW" high.
class TzorvShellComboBoxEx : public QComboBox {
  Q_OBJECT
public:
  explicit TzorvShellComboBoxEx(QWidget *parent = nullptr);
  int GetItemHeight() const { return FItemHeight; }

protected:
  void changeEvent(QEvent *event) override;

private:
  int FItemHeight = 0;
};

// Height of "qW" in a font: the item height of the combo boxes.
int MeasureItemHeight(const QFont &font);
// Sets itemHeight to the font's item height when that differs.
void RemeasureItemHeight(const QFont &font, int &itemHeight);
