/*
 * Checks how the panel controls turn typing and selections into change notifications, and how they
 * place and paint themselves. Typed changes wait for a delay, which TManualTimers holds back until
 * FireAll, so no test waits for real time; losing the focus delivers a pending change at once.
 * TCounter, hooked to OnChange, shows that several edits make one notification and that an
 * unchanged value makes none. The other tests cover controls tied to a combo's selection, the
 * track bar with its value box, the separator's caption gap and the colour box's byte order.
 */
#include "PxControls.h"

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "UiTestSupport.h"

namespace {

struct TCounter {
  int Count = 0;
  // The handler holds this counter's address, so the counter must stay in place while a control
  // may still call it.
  TPxNotifyEvent Handler() {
    return [this](QWidget *) { ++Count; };
  }
};

TEST(PxIntEdit, TypedValueFiresOnceAfterTheDelayClampedToTheRange) {
  TManualTimers timers;
  TPxIntEdit edit(nullptr, 0, 10);
  // Set before OnChange is assigned, so the starting value cannot be counted.
  edit.SetValue(3);
  TCounter changes;
  edit.OnChange = changes.Handler();
  edit.setText("1");
  // Replaces the pending "1": one notification follows, with 12 clamped to 10.
  edit.setText("12");
  EXPECT_EQ(changes.Count, 0);
  EXPECT_TRUE(edit.TimerActive());
  timers.FireAll();
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(edit.GetValue(), 10);
  EXPECT_FALSE(edit.TimerActive());
  // Leaving rewrites the typed "12" as the value in force; nothing is pending any more, so the
  // count stays 1.
  SendFocusOut(edit);
  EXPECT_EQ(edit.text(), "10");
  EXPECT_EQ(changes.Count, 1);
}

TEST(PxIntEdit, OnlyAChangeOfTheClampedValueCounts) {
  TManualTimers timers;
  TPxIntEdit edit(nullptr, 0, 100);
  // The value that text without a number stands for, as "abc" does below.
  edit.SetEmptyValue(5);
  edit.SetValue(7);
  TCounter changes;
  edit.OnChange = changes.Handler();
  // Still 7 once the blanks are ignored, so no change starts; leaving only tidies the text.
  edit.setText("  7 ");
  EXPECT_FALSE(edit.ChangePending());
  SendFocusOut(edit);
  EXPECT_EQ(changes.Count, 0);
  EXPECT_EQ(edit.text(), "7");
  edit.setText("abc");
  EXPECT_EQ(edit.GetValue(), 5);
  SendFocusOut(edit); // leaving delivers the pending change at once
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(edit.text(), "5");
  edit.setText("500"); // clamps to 100
  edit.setText("100"); // same clamped value: the pending change stays one
  timers.FireAll();
  EXPECT_EQ(changes.Count, 2);
  // A delivered change must not be repeated.
  timers.FireAll();
  EXPECT_EQ(changes.Count, 2);
}

TEST(PxIntEdit, BlankThresholdAndProgramValues) {
  TManualTimers timers;
  TPxIntEdit edit(nullptr, 0, 256);
  // Values up to the threshold are shown as an empty box: 0 and 1 are blank, 2 is the first one
  // written out.
  edit.SetBlankThreshold(1);
  TCounter changes;
  edit.OnChange = changes.Handler();
  const struct {
    int32_t Value;
    const char *Shown;
  } rows[] = {{0, ""}, {1, ""}, {2, "2"}, {256, "256"}};
  for (const auto &row : rows) {
    edit.SetValue(row.Value);
    EXPECT_EQ(edit.text(), row.Shown) << row.Value;
    // Leaving a blank box must not turn its empty text into a new value.
    SendFocusOut(edit);
  }
  timers.FireAll();
  EXPECT_EQ(changes.Count, 0);
}

TEST(PxEdit, TrimmedTextChangesRestartTheDelay) {
  TManualTimers timers;
  TPxEdit edit;
  TCounter changes;
  edit.OnChange = changes.Handler();
  edit.setText("abc");
  edit.setText(" abc  "); // same trimmed text: no restart
  edit.setText("abcd");
  EXPECT_EQ(changes.Count, 0);
  timers.FireAll();
  EXPECT_EQ(changes.Count, 1);
  edit.setText("x");
  SendFocusOut(edit);
  EXPECT_EQ(changes.Count, 2);
  EXPECT_FALSE(edit.TimerActive());
  // The first focus loss has already delivered "x", so the second finds nothing to do.
  SendFocusOut(edit);
  EXPECT_EQ(changes.Count, 2);
  edit.SetTrimmedText("  y ");
  EXPECT_EQ(edit.text(), "y");
}

TEST(PxComboBox, RelatedControlsFollowTheSelection) {
  TPxComboBox combo;
  for (int i = 0; i < 3; ++i)
    combo.AddValueItem(QString::number(i), i * 10);
  QWidget inverted, plain;
  combo.setCurrentIndex(-1);
  // The last argument inverts the relation: this control is disabled at index 0 and enabled
  // elsewhere, while the plain one is enabled only at its own index 2.
  combo.AddRelated(0, &inverted, true);
  combo.AddRelated(2, &plain, false);
  const struct {
    int Index;
    bool InvertedEnabled, PlainEnabled;
  } rows[] = {{-1, true, false}, {0, false, false}, {1, true, false}, {2, true, true}};
  for (const auto &row : rows) {
    combo.setCurrentIndex(row.Index);
    combo.Change();
    EXPECT_EQ(inverted.isEnabled(), row.InvertedEnabled) << row.Index;
    EXPECT_EQ(plain.isEnabled(), row.PlainEnabled) << row.Index;
  }
  // The last row left index 2 selected, whose value is 2 * 10.
  EXPECT_EQ(combo.SelectedValue(), 20);
  EXPECT_EQ(combo.IndexOfValue(10), 1);
}

TEST(PxComboBox, DestroyedRelatedControlDropsOut) {
  TPxComboBox combo;
  combo.AddValueItem("a", 0);
  auto *control = new QWidget;
  combo.AddRelated(0, control, false);
  EXPECT_EQ(combo.RelatedCount(), 1);
  delete control;
  EXPECT_EQ(combo.RelatedCount(), 0);
  // Must not reach the deleted control.
  combo.Change();
}

TEST(PxTrackBar, ValueBoxFollowsAndMovesTheTrackBar) {
  TManualTimers timers;
  QWidget parent;
  parent.show(); // moves of hidden widgets reach them only when shown
  auto *bar = new TPxTrackBar(&parent, 0);
  bar->show();
  EXPECT_TRUE(bar->ValueEdit()->isVisible());
  bar->setRange(-90, 90);
  bar->setValue(-90);
  EXPECT_EQ(bar->ValueEdit()->text(), "-90");
  // The box is the bar's sibling, not its child, so the bar has to pass on its own moves and
  // enabled state, as checked below.
  EXPECT_EQ(bar->ValueEdit()->parentWidget(), &parent);
  TCounter changes;
  bar->OnChange = changes.Handler();
  bar->setValue(30);
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(bar->ValueEdit()->text(), "30");
  // Typing waits for the delay, so the bar stays at 30 until the timers fire and then goes to 90,
  // the clamped 200.
  bar->ValueEdit()->setText("200");
  EXPECT_EQ(bar->value(), 30);
  timers.FireAll();
  EXPECT_EQ(bar->value(), 90);
  EXPECT_EQ(changes.Count, 2);
  bar->setEnabled(false);
  EXPECT_FALSE(bar->ValueEdit()->isEnabled());
  bar->setGeometry(10, 20, 100, 30);
  // The bar's right edge is 10 + 100; below, the box is centred on the bar's middle, 20 + 30 / 2.
  EXPECT_EQ(bar->ValueEdit()->x(), 110 + bar->EditGap());
  EXPECT_EQ(bar->ValueEdit()->y(), 20 + 15 - bar->ValueEdit()->height() / 2);
}

TEST(PxSeparator, LinesLeaveAGapAroundTheCaption) {
  QWidget parent;
  auto *separator = new TPxSeparator(&parent);
  separator->SetCaption("Palette");
  const int tw = separator->TextWidth();
  ASSERT_GT(tw, 0);
  separator->setGeometry(0, 0, 300, separator->height());
  EXPECT_EQ(separator->TextWidth(), tw);
  const QImage image = Render(*separator);
  const int y = separator->height() / 2;
  // The last pixel of the left line. With a caption 40 wide it is 125: pixels 126 to 174 stay
  // white and the right line starts at 175.
  const int b = (300 - tw) / 2 - 5;
  const QRgb white = qRgb(255, 255, 255);
  EXPECT_NE(image.pixel(b, y), white);
  EXPECT_EQ(image.pixel(b + 1, y), white);
  EXPECT_EQ(image.pixel(b + tw + 9, y), white);
  EXPECT_NE(image.pixel(b + tw + 10, y), white);
  EXPECT_NE(image.pixel(299, y), white);
}

TEST(PxColorBox, RgbBytes) {
  TPxColorBox box;
  EXPECT_EQ(box.GetRGB(), 0u);
  box.SetRGB(0x12, 0x34, 0x56);
  // Red is the high byte and blue the low one.
  EXPECT_EQ(box.GetRGB(), 0x123456u);
}

} // namespace
