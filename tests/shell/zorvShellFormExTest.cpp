#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "zorvShellFormEx.h"
#include "zorvShellFormUtils.h"

namespace {

TRect WorkArea() {
  TRect work;
  EXPECT_TRUE(GetMonitorWorkArea(GetPrimaryMonitor(), work));
  return work;
}

TRect Frame(const QWidget &w) {
  TRect r;
  GetWindowFrameBounds(&w, r);
  return r;
}

// How much wider and higher the frame is than the client area.
QSize FrameExtra(const QWidget &w) {
  return w.frameGeometry().size() - w.size();
}

// ---- placement rules on rectangles ----

TEST(Placement, KeepInsideTheWorkArea) {
  const TRect work{100, 50, 900, 650}; // 800 x 600 at (100, 50)
  struct TCase {
    const char *Name;
    TRect Window;
    bool SizeToFit;
    TRect Expected;
  } cases[] = {
      {"inside", {200, 100, 400, 300}, true, {200, 100, 400, 300}},
      {"over the right edge", {800, 100, 1000, 300}, false, {700, 100, 900, 300}},
      {"over the bottom edge", {200, 600, 400, 700}, false, {200, 550, 400, 650}},
      {"left of and above", {0, 0, 200, 100}, false, {100, 50, 300, 150}},
      // 100 pixels wider than the work area: the left edge ends on the work area's left edge ...
      {"too wide", {150, 100, 1050, 200}, false, {100, 100, 1000, 200}},
      // ... and with a maximize box the window is also 100 pixels narrower.
      {"too wide, sized to fit", {150, 100, 1050, 200}, true, {100, 100, 900, 200}},
      {"too large both ways", {-50, -50, 1000, 800}, true, {100, 50, 900, 650}},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(MoveRectIntoWorkArea(c.Window, work, c.SizeToFit), c.Expected) << c.Name;
}

TEST(Placement, CentringTruncatesEachHalfOnItsOwn) {
  // Over a rectangle: x = 300 div 2 + 0 - 101 div 2 = 100, y = 200 div 2 - 51 div 2 = 75.
  EXPECT_EQ(CenterRectOnRect(Bounds(7, 9, 101, 51), TRect{0, 0, 300, 200}), Bounds(100, 75, 101, 51));
  EXPECT_EQ(CenterRectOnRect(Bounds(0, 0, 101, 51), TRect{-301, -201, 0, 0}), Bounds(-201, -126, 101, 51));
  // On a work area: x = (800 + 10 - 0 - 111) div 2 + 0 = 349, y = (600 + 10 - 0 - 61) div 2 = 274.
  EXPECT_EQ(CenterRectOnWorkArea(Bounds(10, 10, 101, 51), TRect{0, 0, 800, 600}), Bounds(349, 274, 101, 51));
  EXPECT_EQ(CenterRectOnWorkArea(Bounds(0, 0, 100, 50), TRect{100, 50, 900, 650}), Bounds(450, 325, 100, 50));
}

TEST(Placement, WindowsOnTheScreen) {
  const TRect work = WorkArea();
  QWidget wide;
  wide.setGeometry(work.Left + 50, work.Top + 50, work.Width() + 100, 100);
  KeepWindowOnScreen(&wide);
  EXPECT_EQ(Frame(wide), Bounds(work.Left, work.Top + 50, work.Width(), 100)); // resizable: cut to fit

  QWidget fixed;
  fixed.setFixedSize(work.Width() + 100, 100);
  fixed.move(work.Left + 50, work.Top + 50);
  KeepWindowOnScreen(&fixed);
  EXPECT_EQ(Frame(fixed), Bounds(work.Left, work.Top + 50, work.Width() + 100, 100));
  EXPECT_FALSE(HasMaximizeBox(&fixed));

  QWidget small;
  small.resize(200, 100);
  CenterWindowOnMainMonitor(&small);
  EXPECT_EQ(Frame(small), CenterRectOnWorkArea(Bounds(0, 0, 200, 100), work));

  QWidget over;
  over.setGeometry(work.Right - 100, work.Top + 100, 100, 100);
  CenterWindowOver(&small, &over); // centred on a window at the right edge, then kept on the screen
  EXPECT_EQ(Frame(small), Bounds(work.Right - 200, work.Top + 100, 200, 100));
  CenterWindowOver(&small, nullptr);
  EXPECT_EQ(Frame(small), CenterRectOnWorkArea(Bounds(0, 0, 200, 100), work));
  EXPECT_EQ(MonitorFromWindow(&small), GetPrimaryMonitor());
  EXPECT_EQ(MonitorFromRect(Bounds(-5000, -5000, 10, 10)), GetPrimaryMonitor()); // the nearest
}

// ---- the top-level form ----

// A form whose minimum width is a number of MarginX spacings, so that shrinking the layout shrinks it.
class TTestForm : public TzorvShellUIForm {
public:
  using TzorvShellUIForm::TzorvShellUIForm;
  QSize InitialClient{0, 0};
  int MinMargins = 0;
  int FixedMinWidth = 0;
  int MinSizeQueries = 0;
  bool CustomBounds = false;
  int LastArrangedClientWidth = -1;

protected:
  void AdjustInitialBounds(TRect &rect) override {
    if (CustomBounds)
      rect = Bounds(10, 20, 300, 200);
  }
  QSize GetMinSize() override {
    ++MinSizeQueries;
    return QSize(FixedMinWidth ? FixedMinWidth : MinMargins * GetUI().MarginX(), 0);
  }
  QSize GetInitialClientSize() override { return InitialClient; }
  void ArrangeControls() override { LastArrangedClientWidth = LayoutClientWidth(); }
};

template <class... TSetUp> std::unique_ptr<TTestForm> MakeForm(void (*setUp)(TTestForm &), QWidget *owner = nullptr) {
  auto form = std::make_unique<TTestForm>(owner);
  setUp(*form);
  form->AfterConstruction();
  return form;
}

TEST(UIForm, InitialSizeAndPlacement) {
  const TRect work = WorkArea();
  auto plain = CreateForm<TzorvShellUIForm>();
  EXPECT_EQ(Frame(*plain), work); // the work area, kept as the initial client size
  EXPECT_EQ(plain->BoundsUpdateCount(), 0);

  auto sized = MakeForm([](TTestForm &f) { f.InitialClient = QSize(400, 300); });
  EXPECT_EQ(sized->size(), QSize(400, 300));
  QSize frame = QSize(400, 300) + FrameExtra(*sized);
  EXPECT_EQ(Frame(*sized), CenterRectOnWorkArea(Bounds(0, 0, frame.width(), frame.height()), work));
  EXPECT_EQ(sized->LastArrangedClientWidth, 400);

  auto custom = MakeForm([](TTestForm &f) {
    f.CustomBounds = true;
    f.InitialClient = QSize(400, 300);
  });
  EXPECT_TRUE(custom->InitialBoundsCustomized());
  EXPECT_EQ(Frame(*custom), Bounds(10, 20, 300, 200)); // neither resized nor centred

  QWidget owner;
  owner.setGeometry(work.Left + 20, work.Top + 30, 300, 200);
  auto owned = MakeForm([](TTestForm &f) { f.InitialClient = QSize(100, 80); }, &owner);
  EXPECT_EQ(owned->CenterWindow(), &owner);
  frame = owned->frameGeometry().size();
  EXPECT_EQ(Frame(*owned), CenterRectOnRect(Bounds(0, 0, frame.width(), frame.height()), Frame(owner)));
}

TEST(UIForm, OversizeIsCutToTheWorkAreaWithoutShrinking) {
  const TRect work = WorkArea();
  auto form = MakeForm([](TTestForm &f) { f.InitialClient = QSize(3000, 2000); });
  EXPECT_EQ(Frame(*form), work);
  EXPECT_EQ(form->LastArrangedClientWidth, form->width()); // laid out again at the cut size
  EXPECT_EQ(form->GetUI().ShrinkCount(), 0);
  EXPECT_EQ(form->minimumWidth(), 0);
}

TEST(UIForm, MinimumLargerThanTheWorkAreaShrinksTheLayout) {
  const TRect work = WorkArea();
  // The minimum is one MarginX more than fits, so one shrink step makes it fit.
  auto probe = TzorvShellUI::Create(nullptr, 0, 0);
  static int margins;
  margins = work.Width() / probe->MarginX() + 1;
  auto form = MakeForm([](TTestForm &f) {
    f.InitialClient = QSize(200, 100);
    f.MinMargins = margins;
  });
  EXPECT_EQ(form->GetUI().ShrinkCount(), 1);
  EXPECT_EQ(Frame(*form).Width(), margins * form->GetUI().MarginX());
  EXPECT_LE(Frame(*form).Width(), work.Width());
  EXPECT_EQ(form->minimumWidth(), form->width());

  // A minimum that never fits: every step is taken, the minimum asked anew each time, down to 10 pixels.
  auto huge = MakeForm([](TTestForm &f) {
    f.InitialClient = QSize(200, 100);
    f.FixedMinWidth = 100000;
  });
  EXPECT_EQ(huge->GetUI().FontHeight(), -10);
  EXPECT_LT(huge->GetUI().MinSpacing(), 4);
  EXPECT_EQ(Frame(*huge).Width(), 100000);
  int steps = 0;
  while (probe->Shrink())
    ++steps;
  EXPECT_EQ(huge->MinSizeQueries, 1 + steps + 1); // before fitting, after each step, at the end of the update
}

TEST(UIForm, BoundsUpdatesApplyOnceAtTheOutermostEnd) {
  auto form = MakeForm([](TTestForm &f) {
    f.InitialClient = QSize(300, 200);
    f.FixedMinWidth = 250;
  });
  const int extra = FrameExtra(*form).width();
  EXPECT_EQ(form->minimumWidth(), 250 - extra);
  const QRect before = form->geometry();
  form->BeginBoundsUpdate();
  EXPECT_EQ(form->minimumWidth(), 0);
  form->BeginBoundsUpdate();
  form->SetBounds(before.x() + 5, before.y() + 6, 320, 210);
  form->SetLayoutClientWidth(330);
  EXPECT_EQ(form->LayoutLeft(), before.x() + 5);
  EXPECT_EQ(form->LayoutWidth(), 330 + extra);
  EXPECT_EQ(form->LayoutClientHeight(), 210 - FrameExtra(*form).height());
  form->EndBoundsUpdate();
  EXPECT_EQ(form->geometry(), before); // the inner end only counts down
  form->EndBoundsUpdate();
  EXPECT_EQ(Frame(*form), Bounds(before.x() + 5, before.y() + 6, 330 + extra, 210));
  EXPECT_EQ(form->minimumWidth(), 250 - extra);
}

TEST(UIForm, WithoutFittingOnlyTheDpiIsApplied) {
  auto form = std::make_unique<TTestForm>();
  form->InitialClient = QSize(3000, 2000);
  form->SetFitWorkArea(false);
  form->AfterConstruction();
  EXPECT_EQ(form->width(), 3000);
  EXPECT_EQ(form->LastArrangedClientWidth, 3000); // left oversized
}

TEST(UIForm, DisplayAndDpiChanges) {
  const TRect work = WorkArea();
  auto form = MakeForm([](TTestForm &f) { f.InitialClient = QSize(300, 200); });
  ASSERT_TRUE(form->GetUI().Shrink());
  form->move(work.Right + 500, work.Top);
  form->DisplayChanged();
  EXPECT_EQ(form->GetUI().ShrinkCount(), 0); // the font is made anew
  EXPECT_EQ(Frame(*form).Right, work.Right); // and the window is back on the screen

  uint32_t dpi = form->GetUI().DpiY() * 3 / 2;
  TRect suggested = Bounds(work.Left + 100, work.Top + 40, 450, 300);
  form->DpiChanged(dpi, dpi, suggested);
  EXPECT_EQ(form->GetUI().DpiY(), dpi);
  EXPECT_EQ(form->font().pixelSize(), -form->GetUI().FontHeight());
  EXPECT_EQ(Frame(*form), suggested); // centred on the suggested rectangle, which fits
  EXPECT_EQ(form->BoundsUpdateCount(), 0);

  TTestForm early;
  early.DpiChanged(dpi, dpi, suggested); // before construction ends: dropped
  EXPECT_EQ(early.LastArrangedClientWidth, -1);
}

} // namespace
