/*
 * Checks the label and the combo boxes largely by what they draw. A second control is set up so
 * that its plain drawing is the expected picture, and the two renderings are compared, so no
 * stored images are needed. Sizes are likewise worked out from the font in use. The accelerator
 * test instead sends keys and looks at where the focus ends up.
 */
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "zorvShellFormExControls.h"
#include "zorvShellLabel.h"

namespace {

// ---- label ----

TEST(Label, AutoSizeFollowsTheCaption) {
  QWidget parent;
  TLabel label(&parent);
  EXPECT_EQ(label.size(), QSize(65, 17)); // until it is first shown
  parent.show();
  EXPECT_EQ(label.size(), QFontMetrics(label.font()).size(Qt::TextShowMnemonic, QStringLiteral(" ")));
  // Going through x first makes the second call a real change back to empty. An empty caption is
  // measured as one blank, which keeps the height of a line.
  label.SetCaption(QStringLiteral("x"));
  label.SetCaption(QString());
  EXPECT_EQ(label.size(), QFontMetrics(label.font()).size(Qt::TextShowMnemonic, QStringLiteral(" ")));

  label.SetCaption(QStringLiteral("&Width:"));
  EXPECT_EQ(label.size(), QFontMetrics(label.font()).size(Qt::TextShowMnemonic, QStringLiteral("&Width:")));

  // A right-aligned label keeps its right edge and grows to the left.
  label.SetAlignment(taRightJustify);
  label.move(200, 10);
  const int right = label.geometry().right();
  label.SetCaption(QStringLiteral("&Width in pixels:"));
  EXPECT_EQ(label.geometry().right(), right);
  EXPECT_LT(label.x(), 200);
  EXPECT_EQ(label.y(), 10);
}

TEST(Label, EllipsisAndAutoSizeExcludeEachOther) {
  TLabel label;
  label.SetCaption(QStringLiteral("Some text"));
  label.SetEllipsisPosition(epEndEllipsis);
  EXPECT_FALSE(label.AutoSize());
  // Either setting switches the other off, and turning AutoSize back on must restore this size
  // after the resize to 20 pixels.
  const QSize kept = label.size();
  label.resize(20, kept.height());
  EXPECT_EQ(label.size(), QSize(20, kept.height())); // no longer sized to the text
  label.SetAutoSize(true);
  EXPECT_EQ(label.EllipsisPosition(), epNone);
  EXPECT_EQ(label.size(), kept);
}

TEST(Label, WrappedEndEllipsisDropsWholeWords) {
  QFontMetrics fm(QApplication::font());
  // Leaves room for "alpha beta..." and a little more, so the cut has to come before gamma,
  // between words and not inside one.
  const int width =
      fm.horizontalAdvance(QStringLiteral("alpha beta...")) + fm.horizontalAdvance(QStringLiteral("...")) + 2;
  TLabel cut;
  cut.SetCaption(QStringLiteral("alpha beta gamma delta epsilon"));
  cut.SetWordWrap(true);
  cut.SetEllipsisPosition(epEndEllipsis);
  cut.resize(width, fm.height()); // one line

  TLabel expected;
  expected.SetCaption(QStringLiteral("alpha beta..."));
  expected.SetWordWrap(true);
  expected.SetAutoSize(false);
  expected.resize(cut.size());
  EXPECT_EQ(Render(cut), Render(expected));
  // A guard for the comparison above: the same text without an ellipsis must look different, or
  // equal pictures would prove nothing.
  TLabel uncut;
  uncut.SetCaption(cut.Caption());
  uncut.SetWordWrap(true);
  uncut.SetAutoSize(false);
  uncut.resize(cut.size());
  EXPECT_NE(Render(cut), Render(uncut));

  TLabel fits; // tall enough: drawn whole
  fits.SetCaption(cut.Caption());
  fits.SetWordWrap(true);
  fits.SetEllipsisPosition(epWordEllipsis);
  fits.resize(width, fm.height() * 10);
  TLabel whole;
  whole.SetCaption(cut.Caption());
  whole.SetWordWrap(true);
  whole.SetAutoSize(false);
  whole.resize(fits.size());
  EXPECT_EQ(Render(fits), Render(whole));
}

TEST(Label, LayoutMovesTheTextDown) {
  TLabel top, bottom;
  for (TLabel *l : {&top, &bottom}) {
    l->SetCaption(QStringLiteral("Mode"));
    l->SetAutoSize(false);
    l->resize(60, 40);
  }
  bottom.SetLayout(tlBottom);
  QImage a = Render(top), b = Render(bottom);
  // Finds the first row with a pixel that is not white, or -1 for a blank picture. The captions
  // are the same, so the gap above the ink cancels out: with a text height of 15 the difference is
  // 40 - 15 = 25.
  auto firstInkRow = [](const QImage &image) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != qRgb(255, 255, 255))
          return y;
    return -1;
  };
  const int textHeight = QFontMetrics(top.font()).height();
  EXPECT_EQ(firstInkRow(b) - firstInkRow(a), 40 - textHeight);
}

TEST(Label, AcceleratorFocusesItsControl) {
  QWidget window;
  TLabel label(&window);
  QLineEdit other(&window), target(&window);
  label.SetCaption(QStringLiteral("&Open"));
  label.SetFocusControl(&target);
  window.show();
  // Keyboard focus needs an active window. Each of the three rounds then starts with the focus in
  // the other field, so a move to the target comes from the accelerator.
  QApplication::setActiveWindow(&window);
  other.setFocus();
  QTest::keyClick(&window, Qt::Key_O, Qt::AltModifier);
  EXPECT_TRUE(target.hasFocus());

  other.setFocus();
  label.SetShowAccelChar(false);
  QTest::keyClick(&window, Qt::Key_O, Qt::AltModifier);
  EXPECT_TRUE(other.hasFocus());

  label.SetShowAccelChar(true);
  target.setEnabled(false);
  QTest::keyClick(&window, Qt::Key_O, Qt::AltModifier);
  EXPECT_TRUE(other.hasFocus());
}

// ---- combo boxes ----

class TBracketCombo : public TzorvShellComboBox {
public:
  QString GetItemText(int index) const override { return QLatin1Char('<') + itemText(index) + QLatin1Char('>'); }
};

TEST(ComboBox, ItemsShowTheirItemText) {
  TBracketCombo bracket;
  bracket.addItems({QStringLiteral("one"), QStringLiteral("two")});
  bracket.setCurrentIndex(1);
  // The reference combo holds the brackets in its item texts, so equal pictures mean that the
  // other one drew GetItemText and not the stored text, both when closed and as list rows.
  TzorvShellComboBox plain;
  plain.addItems({QStringLiteral("<one>"), QStringLiteral("<two>")});
  plain.setCurrentIndex(1);
  bracket.resize(120, 24);
  plain.resize(120, 24);
  EXPECT_EQ(Render(bracket), Render(plain)); // the closed box

  QImage a(120, 20, QImage::Format_ARGB32), b(120, 20, QImage::Format_ARGB32);
  for (bool selected : {false, true}) {
    a.fill(Qt::white);
    b.fill(Qt::white);
    QPainter pa(&a), pb(&b);
    bracket.DrawItem(pa, 0, QRect(0, 0, 120, 20), selected);
    plain.DrawItem(pb, 0, QRect(0, 0, 120, 20), selected);
    pa.end();
    pb.end();
    EXPECT_EQ(a, b) << selected;
  }
  QImage untouched = a;
  QPainter p(&a);
  // Two items have the indexes 0 and 1; -1 and 2 must leave the image as it is, background
  // included.
  bracket.DrawItem(p, -1, a.rect(), false);
  bracket.DrawItem(p, 2, a.rect(), false);
  p.end();
  EXPECT_EQ(a, untouched);
}

TEST(ComboBox, ItemHeightIsTheHeightOfqW) {
  TzorvShellComboBox combo;
  TzorvShellComboBoxEx images;
  EXPECT_EQ(combo.ItemHeight(), MeasureItemHeight(combo.font()));
  EXPECT_EQ(images.GetItemHeight(), MeasureItemHeight(images.font()));
  QFont larger = combo.font();
  larger.setPixelSize(PinnedFontPixels * 2);
  combo.setFont(larger);
  images.setFont(larger);
  EXPECT_EQ(combo.ItemHeight(), MeasureItemHeight(larger));
  EXPECT_EQ(images.GetItemHeight(), MeasureItemHeight(larger));
  // Without this the heights above could agree while the larger font had no effect.
  EXPECT_GT(combo.ItemHeight(), MeasureItemHeight(QApplication::font()));
}

} // namespace
