/*
 * Tests the layout metrics, the sizing and aligning of single controls, and the order in which the
 * base form calls its hooks. The metric tests feed a fixed letter extent through an override, so
 * the expected spacings are plain arithmetic, while the control tests recompute their sizes from
 * Qt's font and style metrics. The form tests record hook calls as strings and compare whole
 * sequences, so both the order and the number of calls matter. Objects built directly need
 * AfterConstruction before they are ready; those from Create and CreateForm are used without it.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "SysUtils.h"
#include "zorvShellForm.h"
#include "zorvShellFormUtils.h"

namespace {

// Metrics whose 52-letter extent is pinned, so dialog units can be checked against worked numbers.
class TPinnedUI : public TzorvShellUI {
public:
  // A virtual call made while the base constructor runs would not reach the override below, and
  // the two fields are not set by then. PinnedUI therefore calls AfterConstruction on the finished
  // object.
  TPinnedUI(int extentWidth, int height) : TzorvShellUI(nullptr, 96, 96), FWidth(extentWidth), FHeight(height) {}

protected:
  // The font is ignored, so a smaller font leaves the character size unchanged. The shrink test
  // relies on this when it expects the full spacings again after a font step.
  void MeasureCharSize(const QFont &, QSize &intSize, QSizeF &exactSize) const override {
    AverageCharSizeFromExtent(FWidth, FHeight, intSize, exactSize);
  }

private:
  int FWidth, FHeight;
};

std::unique_ptr<TPinnedUI> PinnedUI(int extentWidth, int height) {
  auto ui = std::make_unique<TPinnedUI>(extentWidth, height);
  ui->AfterConstruction();
  return ui;
}

// Returns the spacings in enum order, which the expected tables must follow; the cast needs values
// running from 0 to SpacingCount - 1.
std::vector<int32_t> Spacings(const TzorvShellUI &ui) {
  std::vector<int32_t> s;
  for (int i = 0; i < TzorvShellUI::SpacingCount; ++i)
    s.push_back(ui.Spacing(static_cast<TzorvShellUI::TSpacing>(i)));
  return s;
}

TEST(UIMetrics, AverageCharacterSizeFromThe52Letters) {
  auto ui = PinnedUI(300, 16);
  EXPECT_EQ(ui->CharWidth(), 5);
  EXPECT_DOUBLE_EQ(ui->CharWidthExact(), 300 / 52.0);
  EXPECT_EQ(ui->CharHeight(), 16);
  // Multiplies the exact width, not the truncated one: 4 x 5.77 = 23.08 gives 23, where 4 x 5
  // would give 20.
  EXPECT_EQ(ui->CharWidths(4), 23);
  // Halves go to the even neighbour: 5.5 x 1 = 5.5 -> 6, 5.5 x 3 = 16.5 -> 16.
  auto half = PinnedUI(286, 15);
  EXPECT_EQ(half->CharWidths(1), 6);
  EXPECT_EQ(half->CharWidths(3), 16);
  EXPECT_EQ(half->CharHeights(0.5), 8);  // 7.5 -> 8
  EXPECT_EQ(half->CharHeights(1.5), 22); // 22.5 -> 22
}

TEST(UIMetrics, ThirteenSpacingsAndShrinkSteps) {
  auto ui = PinnedUI(7 * 52, 16); // CharWidth 7, CharHeight 16
  // MarginX, MarginY, GroupTopY, GroupSideX, GroupBottomY, LabelGapX, LabelGapY, RelatedGapX, RelatedGapY,
  // UnrelatedGapX, UnrelatedGapY, ButtonGapX, ButtonGapY: MulDiv(n, 7, 4) and MulDiv(n, 16, 8).
  const std::vector<int32_t> full = {12, 14, 22, 11, 14, 5, 6, 7, 8, 12, 14, 7, 8};
  EXPECT_EQ(Spacings(*ui), full);
  // The smallest is LabelGapX: 3 x 7 / 4 = 5.25, rounded to 5.
  EXPECT_EQ(ui->MinSpacing(), 5);

  // A spacing step takes one pixel off every entry. The smallest goes 5, 4, 3, and once it is
  // below 4 the next step turns to the font.
  ASSERT_TRUE(ui->Shrink());
  std::vector<int32_t> less = full;
  for (int32_t &s : less)
    --s;
  EXPECT_EQ(Spacings(*ui), less);
  EXPECT_EQ(ui->MinSpacing(), 4);
  ASSERT_TRUE(ui->Shrink());
  EXPECT_EQ(ui->MinSpacing(), 3);
  EXPECT_EQ(ui->ShrinkCount(), 2);

  // The third step makes the font one pixel smaller and starts the spacings again from full size.
  int32_t height = ui->FontHeight();
  ASSERT_TRUE(ui->Shrink());
  // Font heights are negative pixel sizes, so adding 1 makes the font smaller.
  EXPECT_EQ(ui->FontHeight(), height + 1);
  EXPECT_EQ(ui->ShrinkCount(), 0);
  EXPECT_EQ(Spacings(*ui), full);
}

TEST(UIMetrics, ShrinkStopsOnlyAtATenPixelFont) {
  auto pinned = PinnedUI(7 * 52, 16);
  pinned->SetFontHeight(-10);
  EXPECT_TRUE(pinned->Shrink()); // spacings still 4 or more
  EXPECT_TRUE(pinned->Shrink());
  // The smallest spacing is 3 and the font is at its limit of 10 pixels, so there is nothing left
  // to reduce.
  EXPECT_FALSE(pinned->Shrink());
  EXPECT_EQ(pinned->FontHeight(), -10);

  auto ui = TzorvShellUI::Create(nullptr, 0, 0);
  int steps = 0;
  // The limit of 1000 ends the test if Shrink should never return false.
  while (ui->Shrink())
    ASSERT_LT(++steps, 1000);
  EXPECT_EQ(ui->FontHeight(), -10);
  EXPECT_LT(ui->MinSpacing(), 4);
  EXPECT_GT(steps, PinnedFontPixels - 10); // at least one font step per pixel above 10
}

TEST(UIMetrics, PinnedFontAtSystemAndDoubledDpi) {
  auto ui = TzorvShellUI::Create(nullptr, 0, 0);
  EXPECT_EQ(ui->DpiX(), GetSystemDpi());
  EXPECT_EQ(ui->DpiY(), GetSystemDpi());
  EXPECT_EQ(ui->FontHeight(), -PinnedFontPixels);
  QFontMetrics fm(ui->Font());
  int extent = fm.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  EXPECT_EQ(ui->CharWidth(), extent / 52);
  EXPECT_EQ(ui->CharHeight(), fm.height());
  // DejaVu Sans at 12 pixels: 52 letters are 385 pixels wide, a line 14 pixels high.
  EXPECT_EQ(extent, 385);
  EXPECT_EQ(ui->CharWidth(), 7);
  EXPECT_EQ(ui->CharHeight(), 14);
  EXPECT_EQ(ui->MarginX(), 12); // MulDiv(7, 7, 4) = 12.25
  EXPECT_EQ(ui->MarginY(), 12); // MulDiv(7, 14, 8) = 12.25

  ASSERT_TRUE(ui->Shrink());
  // The shrink step above leaves a count of 1, which shows that setting the same DPI did not
  // rebuild the font.
  EXPECT_FALSE(ui->SetDpi(nullptr, GetSystemDpi())); // unchanged: the font and the shrink stay
  EXPECT_EQ(ui->ShrinkCount(), 1);
  EXPECT_TRUE(ui->SetDpi(nullptr, GetSystemDpi() * 3 / 2));
  EXPECT_EQ(ui->FontHeight(), -MulDiv(PinnedFontPixels, 3, 2));
  EXPECT_EQ(ui->ShrinkCount(), 0);
  // Zeros stand for the system DPI, as in Create. The result is true because the DPI was one and a
  // half times that until now.
  EXPECT_TRUE(ui->SetDpiXY(nullptr, 0, 0));
  EXPECT_EQ(ui->FontHeight(), -PinnedFontPixels);
}

// ---- control sizing ----

QSize Formula(QAbstractButton &b) {
  QSize c;
  QSizeF exact;
  // Measures the button's own font, so the result fits whatever font SizeButton has left on it.
  MeasureFontCharSize(b.font(), c, exact);
  QSize text = QFontMetrics(b.font()).size(Qt::TextShowMnemonic, b.text());
  // Four horizontal units make one character width and eight vertical units one character height.
  // A long caption gets three character widths on top of its text, and the larger value wins in
  // each direction.
  return QSize(std::max(MulDiv(50, c.width(), 4), text.width() + 3 * c.width()),
               std::max(MulDiv(14, c.height(), 8), text.height()));
}

TEST(UIControls, ButtonsAreAtLeast50By14DialogUnits) {
  auto ui = TzorvShellUI::Create(nullptr, 0, 0);
  for (const char *caption : {"", "OK", "&Save as native files and a preview picture"}) {
    QPushButton b(QString::fromUtf8(caption));
    ui->SizeButton(&b);
    // Computed after SizeButton, so that the formula and the hint see the button in its final
    // state. The style's hint can enlarge either dimension but not reduce it.
    QSize expected = Formula(b).expandedTo(b.sizeHint());
    EXPECT_EQ(b.size(), expected) << caption;
  }
  QPushButton empty;
  ui->SizeButton(&empty);
  EXPECT_EQ(empty.width(), MulDiv(50, ui->CharWidth(), 4)); // 75: more than Fusion asks for
  EXPECT_GE(empty.height(), MulDiv(14, ui->CharHeight(), 8));

  QPushButton longer(QStringLiteral("&Save as native files and a preview picture"));
  ui->SizeButton(&longer);
  QSize text = QFontMetrics(longer.font()).size(Qt::TextShowMnemonic, longer.text());
  EXPECT_EQ(longer.width(), std::max(text.width() + 3 * ui->CharWidth(), longer.sizeHint().width()));
}

TEST(UIControls, ButtonGroupsShareTheWidestWidth) {
  auto ui = TzorvShellUI::Create(nullptr, 0, 0);
  QPushButton a(QStringLiteral("OK")), b(QStringLiteral("Cancel")), c(QStringLiteral("Convert the whole folder"));
  ui->SizeButtonTriple(&a, &b, &c);
  QPushButton alone(c.text());
  // A lone button with the longest caption gives the width the group must share.
  ui->SizeButton(&alone);
  EXPECT_EQ(a.width(), alone.width());
  EXPECT_EQ(b.width(), alone.width());
  EXPECT_EQ(c.width(), alone.width());
  EXPECT_EQ(ui->SizeButtonList({}), 0);
  // The triple has already widened both buttons. The list call must size them anew from their own
  // captions, which is why the result is below the width of c.
  int32_t common = ui->SizeButtonList({&a, &b});
  EXPECT_EQ(common, a.width());
  EXPECT_LT(common, c.width());
  EXPECT_EQ(b.width(), a.width());
}

TEST(UIControls, CheckBoxesAndEdits) {
  auto ui = TzorvShellUI::Create(nullptr, 0, 0);
  QCheckBox empty;
  ui->SizeCheckBox(&empty);
  QStyle *style = empty.style();
  QSize glyph(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &empty),
              style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &empty));
  EXPECT_EQ(empty.size(), glyph.expandedTo(empty.sizeHint())); // the glyph, or what the style draws it in
  EXPECT_EQ(empty.width(), glyph.width());

  QCheckBox box(QStringLiteral("&Dither"));
  ui->SizeCheckBox(&box);
  // The blank before the caption is part of the measured text and serves as the gap after the
  // glyph; the ampersand takes no room.
  QSize text = QFontMetrics(box.font()).size(Qt::TextShowMnemonic, QStringLiteral(" &Dither"));
  QSize formula(glyph.width() + text.width() + 2, std::max(text.height(), glyph.height()));
  EXPECT_EQ(box.size(), formula.expandedTo(box.sizeHint()));
  EXPECT_GE(box.width(), box.sizeHint().width()); // never clipped by the style's larger indicator gap

  QLineEdit edit;
  ui->SizeEditHeight(&edit);
  // The height of one text line is the lower limit; the style's hint normally adds the frame.
  int qW = QFontMetrics(edit.font()).size(0, QStringLiteral("qW")).height();
  EXPECT_EQ(edit.height(), std::max(qW, edit.sizeHint().height()));
  EXPECT_GE(edit.height(), qW);

  QWidget line;
  ui->SetLineHeight(&line);
  EXPECT_EQ(line.height(), ui->CharHeight());
}

TEST(UIControls, LabelAlignment) {
  auto ui = TzorvShellUI::Create(nullptr, 0, 0);
  QWidget parent;
  QLineEdit edit(&parent);
  QComboBox combo(&parent);
  QWidget label(&parent);
  struct TCase {
    QWidget *Control;
    int ControlHeight, LabelHeight, Expected;
  } cases[] = {
      {&edit, 23, 17, 12},  // (23 - 17) div 2 + 10 - 1
      {&combo, 23, 17, 13}, // no lift beside a drop-down combo box
      {&edit, 17, 24, 6},   // (17 - 24) div 2 = -3, truncated toward zero
  };
  // The control's top is 10 throughout. The last case gives -3 + 10 - 1 = 6; rounding the half
  // down to -4 would give 5.
  for (const TCase &c : cases) {
    c.Control->setGeometry(50, 10, 80, c.ControlHeight);
    label.setGeometry(5, 0, 40, c.LabelHeight);
    ui->AlignLabelToControl(&label, c.Control);
    EXPECT_EQ(label.y(), c.Expected) << c.ControlHeight << " " << c.LabelHeight;
  }
  QWidget a(&parent), b(&parent);
  a.setGeometry(0, 10, 10, 23);
  b.setGeometry(0, 0, 10, 16);
  // The second widget is moved to the middle of the first, each height halved separately: 11 + 10
  // - 8 = 13.
  ui->CenterVertically(&a, &b);
  EXPECT_EQ(b.y(), 13); // 23 div 2 + 10 - 16 div 2

  QFrame framed(&parent);
  framed.setFrameStyle(QFrame::Box | QFrame::Plain);
  framed.setLineWidth(3);
  framed.setGeometry(0, 40, 50, 30);
  QWidget plain(&parent);
  plain.setGeometry(60, 0, 50, 30);
  // The client area starts inside the frame: top 40 plus a 3 pixel line gives 43.
  ui->AlignToClientTop(&plain, &framed);
  EXPECT_EQ(plain.y(), 43);
}

// ---- base form ----

class TRecordingForm : public TzorvShellBaseUIForm {
public:
  // Reads the metrics inside the constructor, to show that derived forms can use GetUI before
  // AfterConstruction.
  TRecordingForm() { FUIDpiInConstructor = GetUI().DpiY(); }

  std::vector<std::string> Calls;
  uint32_t FUIDpiInConstructor = 0;
  bool ResizeInArrange = false;

protected:
  void UIChanged() override { Calls.push_back("UIChanged"); }
  void ArrangeControls() override {
    Calls.push_back("ArrangeControls");
    // Resizing a visible form from within the hook raises another resize event. Without a guard in
    // the base form this would arrange again and again.
    if (ResizeInArrange)
      resize(width() + 1, height());
  }
  void ThemeChanged() override { Calls.push_back("ThemeChanged"); }
  void CloseTheme() override { Calls.push_back("CloseTheme"); }
};

TEST(BaseUIForm, HooksRunInTheirOrderOnlyAfterConstruction) {
  TRecordingForm form;
  EXPECT_EQ(form.FUIDpiInConstructor, GetSystemDpi());
  form.show(); // hidden widgets get no resize events
  form.resize(300, 200);
  EXPECT_TRUE(form.Calls.empty()) << "arranged before construction ended";
  // A refresh asked for before construction ends must not reach the hooks either.
  form.RefreshUI();
  EXPECT_TRUE(form.Calls.empty());

  form.AfterConstruction();
  // The theme hooks come first, then the metrics, and the arranging last, when everything it
  // depends on is settled. RefreshUI below runs just the last two.
  EXPECT_EQ(form.Calls, (std::vector<std::string>{"CloseTheme", "ThemeChanged", "UIChanged", "ArrangeControls"}));
  EXPECT_EQ(form.font(), form.GetUI().Font());

  form.Calls.clear();
  form.RefreshUI();
  EXPECT_EQ(form.Calls, (std::vector<std::string>{"UIChanged", "ArrangeControls"}));

  form.Calls.clear();
  form.ResizeInArrange = true;
  form.resize(320, 200);
  EXPECT_EQ(form.Calls, (std::vector<std::string>{"ArrangeControls"})); // its own resize does not arrange again
}

TEST(BaseUIForm, StyleChangeRecreatesTheFont) {
  auto form = CreateForm<TRecordingForm>();
  // Shrinking first leaves a mark: the count can drop back to 0 only if the font is made anew.
  ASSERT_TRUE(form->GetUI().Shrink());
  EXPECT_EQ(form->GetUI().ShrinkCount(), 1);
  form->Calls.clear();
  std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Fusion")));
  // setStyle does not take ownership of the style, and the change event arrives before the call
  // returns, so the hooks can be checked at once.
  form->setStyle(style.get());
  EXPECT_EQ(form->GetUI().ShrinkCount(), 0);
  EXPECT_EQ(form->Calls, (std::vector<std::string>{"CloseTheme", "ThemeChanged", "UIChanged", "ArrangeControls"}));
  // The style is declared after the form and so destroyed before it. Resetting it here keeps the
  // form from pointing to a deleted style.
  form->setStyle(nullptr);
}

} // namespace
