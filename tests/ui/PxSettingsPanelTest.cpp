/*
 * Builds settings panels from short declarations and checks that their controls and the engine
 * options stay in step. A small engine class runs a test's lambda against the panel builder; the
 * finished panel is resized, given its metrics and only then arranged, since the rows are placed
 * by the sizes the controls have by that time. A test then changes a control, triggers its change
 * and reads the options back, or goes through PxChangeMode with a driver and watches whether work
 * restarts. The last tests walk the registry and hold each mode's panel against its option fields
 * and its default options.
 */
#include "PxSettingsPanel.h"

#include "ExpectRaises.h"
#include "PxBitmaps.h"
#include "PxControls.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxOptionFields.h"
#include "PxPalette.h"
#include "PxPaletteControls.h"
#include "PxPaletteList.h"
#include "PxPaletteType.h"
#include "PxPlatformControls.h"
#include "PxSource.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "zorvShellForm.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "UiTestSupport.h"

namespace {

// A mode whose panel is whatever the test declares.
class TTestEngine : public TPxDestEngineClass {
public:
  // The declaration is kept and run for each panel built from this engine, so it must give the
  // same controls when it runs a second time.
  explicit TTestEngine(std::function<void(IPxPanelBuilder &, TPxDestEngineOptions &)> ADeclare)
      : FDeclare(std::move(ADeclare)) {}
  std::string_view PlatformName() const override { return "Test"; }
  std::string_view ModeName() const override { return "Panel"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxDestEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    FDeclare(ABuilder, AOptions);
  }
  // Gives no bitmap: the tests look at panels, options and the start of work, not at a converted
  // picture.
  std::unique_ptr<TPxBitmap> Convert(TPxCancel, const TBitmap32 &, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &) const override {
    return nullptr;
  }

private:
  std::function<void(IPxPanelBuilder &, TPxDestEngineOptions &)> FDeclare;
};

// The same fixed values for each call, so a test can ask for the metrics again and compare them
// with sizes the panel took earlier.
std::unique_ptr<TzorvShellUI> Metrics(QWidget &AWindow) {
  return TzorvShellUI::Create(&AWindow, 96, 96);
}

// Builds, sizes and lays out the panel as the main window does.
std::unique_ptr<TPxDestEngineUIEx> BuildPanel(const TPxDestEngineClass &AClass, TPxDestEngineOptions &AOptions,
                                              QWidget &AParent) {
  // The panel has a Qt parent and a unique_ptr owner at once. Callers declare the parent first, so
  // the panel is destroyed first and leaves the parent's child list; the other way round it would
  // be deleted twice.
  auto panel = PxCreateSettingsPanel(AClass, AOptions, &AParent);
  panel->resize(400, 800);
  auto ui = Metrics(AParent);
  // Has to come before ArrangeControls: controls take their sizes from the metrics here, and the
  // rows are then placed by those sizes.
  panel->UIChanged(*ui);
  // The running top edge of the next row, passed by reference and moved down as rows are placed.
  int32_t top = 0;
  panel->ArrangeControls(*ui, top);
  return panel;
}

TEST(PxSettingsPanel, DitheringListOrderAndMethodNumbers) {
  TTestEngine engine([](IPxPanelBuilder &B, TPxDestEngineOptions &) { B.AddDitheringControls(true, false); });
  auto options = engine.CreateOptions();
  {
    // Setters are called inside an update bracket. The inner block closes it before the panel is
    // built from the options.
    TPxOptionsUpdate update(*options);
    options->SetDitherMethod(static_cast<TPxDitherMethod>(3));
  }
  QWidget parent;
  auto panel = BuildPanel(engine, *options, parent);
  TPxComboBox &combo = *panel->DitherMethodCombo;
  ASSERT_EQ(combo.count(), 9);
  EXPECT_EQ(combo.itemText(1), QString::fromUtf8("Floyd\u2013Steinberg"));
  EXPECT_EQ(combo.currentText(), "Burkes");
  // The list order is not the numbering: Stucki is item 3 but method 7, Burkes item 4 but method
  // 3. A combo that stored its position would pass for the first three items only.
  const struct {
    const char *Item;
    int Method;
  } rows[] = {{"None", 0},
              {"Floyd\u2013Steinberg", 1},
              {"Jarvis, Judice & Ninke", 2},
              {"Stucki", 7},
              {"Burkes", 3},
              {"Sierra", 4},
              {"Two-row Sierra", 5},
              {"Sierra Lite", 6},
              {"Atkinson", 8}};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(combo.itemText(i), QString::fromUtf8(rows[i].Item));
    // Change stands for the user's choice: the tests call it after setCurrentIndex to have the new
    // item written to the options.
    combo.setCurrentIndex(i);
    combo.Change();
    EXPECT_EQ(static_cast<int>(options->DitherMethod()), rows[i].Method) << rows[i].Item;
  }
  // "None" disables the diffusion row and the boxes, whose values are still written.
  combo.setCurrentIndex(0);
  combo.Change();
  for (QWidget *w : std::initializer_list<QWidget *>{
           panel->ErrorDiffusionLabel, panel->ErrorDiffusionTrackBar, panel->LimitErrorInsideBlockCheckBox,
           panel->LimitErrorAtBlockBoundaryCheckBox, panel->SerpentineCheckBox})
    EXPECT_FALSE(w->isEnabled());
  // Flipped while the box is disabled, so a value skipped when the panel is applied would differ
  // from the options.
  panel->SerpentineCheckBox->setChecked(!options->SerpentineScanning());
  const bool serpentine = panel->SerpentineCheckBox->isChecked();
  panel->SettingsChanged(nullptr);
  EXPECT_EQ(options->SerpentineScanning(), serpentine);
  combo.setCurrentIndex(1);
  combo.Change();
  EXPECT_TRUE(panel->ErrorDiffusionTrackBar->isEnabled());
  EXPECT_TRUE(panel->SerpentineCheckBox->isEnabled());
  // Method 9 has no item: nothing is shown.
  {
    TPxOptionsUpdate update(*options);
    options->SetDitherMethod(TPxDitherMethod::Ordered2x2);
  }
  // A second panel takes its items from the options afresh. Unlike an unlisted palette mode or
  // usage, which stops the build in the tests below, an unlisted dither method only leaves the
  // combo without a selection.
  auto other = BuildPanel(engine, *options, parent);
  EXPECT_EQ(other->DitherMethodCombo->currentIndex(), -1);
}

// A mode's hooks reach the two block-limit boxes: here they are offered only away from "Black/white".
TEST(PxSettingsPanel, HooksEnableTheBlockLimitBoxes) {
  class TLimitEngine final : public TTestEngine {
  public:
    TLimitEngine()
        : TTestEngine([](IPxPanelBuilder &B, TPxDestEngineOptions &) {
            // Bit n of the mask offers palette mode n, so the combo gets modes 0 and 14.
            B.AddPaletteModeControls(1u << 0 | 1u << 14);
            B.AddDitheringControls(true, true);
          }) {}
    void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const override {
      for (TPxPanelControl box :
           {TPxPanelControl::LimitErrorInsideBlockCheckBox, TPxPanelControl::LimitErrorAtBlockBoundaryCheckBox}) {
        // Asked inside the hook itself, so a call made before the dithering rows exist would fail
        // the test.
        EXPECT_TRUE(AControls.HasControl(box));
        AControls.SetControlEnabled(box, AOptions.PaletteMode() != TPxPaletteMode::BlackWhite);
      }
    }
  } engine;
  auto options = engine.CreateOptions();
  QWidget parent;
  auto panel = BuildPanel(engine, *options, parent);
  // The options start in black/white, so both boxes are expected to be off before anything is
  // chosen.
  panel->UpdateControlStates();
  EXPECT_FALSE(panel->LimitErrorInsideBlockCheckBox->isEnabled());
  EXPECT_FALSE(panel->LimitErrorAtBlockBoundaryCheckBox->isEnabled());
  panel->ModeCombo->SelectMode(static_cast<uint8_t>(TPxPaletteMode::Color));
  // The test does not call UpdateControlStates again: Change has to store the mode first and run
  // the hook after it. The hook reads the options and not the combo, so the other order would
  // leave the boxes disabled.
  panel->ModeCombo->Change();
  EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color);
  EXPECT_TRUE(panel->LimitErrorInsideBlockCheckBox->isEnabled());
  EXPECT_TRUE(panel->LimitErrorAtBlockBoundaryCheckBox->isEnabled());
}

TEST(PxSettingsPanel, MaxColorCountAndTrackBarsThroughTheDelay) {
  // Holds delayed changes back until FireAll, so the test needs no waiting and knows when a typed
  // value is taken.
  TManualTimers timers;
  TTestEngine engine([](IPxPanelBuilder &B, TPxDestEngineOptions &) {
    B.AddMaxColorCountEdit(2, 64);
    B.AddDitheringControls(false, false);
  });
  auto options = engine.CreateOptions();
  QWidget parent;
  auto panel = BuildPanel(engine, *options, parent);
  // Leaving the box applies it at once, and 1 is raised to the lower limit of 2.
  panel->MaxColorCountEdit->setText("1");
  SendFocusOut(*panel->MaxColorCountEdit);
  EXPECT_EQ(options->MaxColorCount(), 2);
  // Here the box keeps the focus; the text reaches the options only when the delay's timer fires.
  panel->MaxColorCountEdit->setText("");
  timers.FireAll();
  EXPECT_EQ(options->MaxColorCount(), 64); // an empty box means the maximum
  // Typed values are held to the bar's range, so -200 ends as -90 in both the bar and the options.
  panel->LightnessFixTrackBar->ValueEdit()->setText("-200");
  timers.FireAll();
  EXPECT_EQ(panel->LightnessFixTrackBar->value(), -90);
  EXPECT_EQ(options->LightnessFix(), -90);
}

TEST(PxSettingsPanel, ValueAFreshListDoesNotHoldFailsTheBuild) {
  TTestEngine engine([](IPxPanelBuilder &B, TPxDestEngineOptions &) {
    // Declared before the row that fails, so some controls already exist when the error is raised
    // and the check for left-over widgets has something to find.
    B.AddDitheringControls(false, false);
    B.AddPaletteModeControls(1u << 0 | 1u << 1); // the options hold another mode
  });
  auto options = engine.CreateOptions();
  {
    TPxOptionsUpdate update(*options);
    options->SetPaletteMode(TPxPaletteMode::Color);
  }
  QWidget parent;
  ExpectOSError([&] { PxCreateSettingsPanel(engine, *options, &parent); }, 87u);
  // The half-built panel has to take its controls with it: after the error the parent is as empty
  // as before.
  EXPECT_TRUE(parent.findChildren<QWidget *>().isEmpty());
}

// A change that fails leaves no panel, not the former one: the old panel is gone, the area is
// empty and one message is reported. What was switched off for the change, such as the window's
// repainting, has to be on again, or the next change could not work normally.
TEST(PxSettingsPanel, FailedModeChangeClosesItsBracketsAndTheNextOneWorks) {
  TCollectedErrors errors;
  TTestEngine failing([](IPxPanelBuilder &B, TPxDestEngineOptions &) {
    B.AddUsageControls(1u << 2); // the default usage 0 is not offered
  });
  TTestEngine working([](IPxPanelBuilder &B, TPxDestEngineOptions &) { B.AddDitheringControls(false, false); });
  QWidget window;
  QWidget area(&window);
  // Declared before the panel, which points to it, so the panel is destroyed first.
  TPxDest dest(&PxPaletteLibrary());
  std::unique_ptr<TPxDestEngineUIEx> panel;
  ASSERT_TRUE(PxChangeMode(window, area, dest, working, panel));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Dest(), &dest);
  // The driver is handed on to the controls as well, not just kept by the panel.
  EXPECT_EQ(panel->DitherMethodCombo->Dest(), &dest);

  EXPECT_FALSE(PxChangeMode(window, area, dest, failing, panel));
  EXPECT_EQ(panel, nullptr);
  EXPECT_TRUE(area.findChildren<QWidget *>().isEmpty());
  EXPECT_TRUE(window.updatesEnabled());
  ASSERT_EQ(errors.Messages.size(), 1u);

  ASSERT_TRUE(PxChangeMode(window, area, dest, working, panel));
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(window.updatesEnabled());
  // Still the one message of the failed change; the successful one adds none.
  EXPECT_EQ(errors.Messages.size(), 1u);
}

TEST(PxSettingsPanel, FailedModeChangeStillRestartsTheDriver) {
  TCollectedErrors errors;
  TTestEngine failing([](IPxPanelBuilder &B, TPxDestEngineOptions &) { B.AddUsageControls(1u << 2); });
  TTestEngine working([](IPxPanelBuilder &B, TPxDestEngineOptions &) { B.AddDitheringControls(false, false); });
  TPxSource source;
  // The driver needs a picture, as without one there would be no work to restart.
  source.LoadFromFile(PX_TEST_DATA "/pictures/foo3x5x4indexed.png");
  QWidget window;
  QWidget area(&window);
  TPxDest dest(&PxPaletteLibrary());
  dest.SetSource(&source);
  std::unique_ptr<TPxDestEngineUIEx> panel;
  ASSERT_TRUE(PxChangeMode(window, area, dest, working, panel));
  // Lets the work of the first mode finish, so that work seen after the failure can only come from
  // the restart.
  Settle(dest);
  // The driver's update is closed again after the failure: its closing restart starts work.
  EXPECT_FALSE(PxChangeMode(window, area, dest, failing, panel));
  // Either state will do: how far the restarted work has come at this moment depends on timing.
  EXPECT_TRUE(dest.Resizing() || dest.Converting());
  Settle(dest);
  dest.SetSource(nullptr);
}

TEST(PxSettingsPanel, PositionAspectChoices) {
  const struct {
    uint8_t Aspect;
    QStringList Items;
    int Selected;
  } rows[] = {
      {10, {}, -1},
      {18, {"1:1", "2:1", "2.276:1"}, 2},
  };
  for (const auto &row : rows) {
    TTestEngine engine([](IPxPanelBuilder &B, TPxDestEngineOptions &) { B.AddPositionControls(0); });
    auto options = engine.CreateOptions();
    {
      TPxOptionsUpdate update(*options);
      // Set before the panel is built, because the build decides by the options' aspect whether
      // there is an aspect row and which items it gets.
      options->SetPixelAspect(row.Aspect);
    }
    QWidget parent;
    auto panel = BuildPanel(engine, *options, parent);
    if (row.Items.isEmpty()) {
      // An aspect of 10 gives no row at all, not a combo with a single item; a null pointer is the
      // sign for a control the mode does not have.
      EXPECT_EQ(panel->PixelAspectCombo, nullptr);
      continue;
    }
    ASSERT_NE(panel->PixelAspectCombo, nullptr);
    QStringList items;
    for (int i = 0; i < panel->PixelAspectCombo->count(); ++i)
      items << panel->PixelAspectCombo->itemText(i);
    EXPECT_EQ(items, row.Items);
    EXPECT_EQ(panel->PixelAspectCombo->currentIndex(), row.Selected);
  }
}

TEST(PxSettingsPanel, DimensionFollowsTheRegionWithAspectAndLimits) {
  TTestEngine engine([](IPxPanelBuilder &B, TPxDestEngineOptions &) {
    B.AddDimensionControls(false);
    B.AddPositionControls(0);
  });
  // A region of 4096 x 1024 is too wide and becomes 2048 x 512, still 4 to 1; 4 x 4 is raised to 8
  // x 8. Pixels twice as wide need half the columns, so aspect 17 turns 320 x 200 into 160 x 200.
  // Pixels twice as high need half the lines, so aspect 1 turns it into 320 x 100.
  const struct {
    uint8_t Aspect;
    int W, H, ExpectW, ExpectH;
  } rows[] = {{10, 4096, 1024, 2048, 512},
              {10, 4, 4, 8, 8},
              {10, 320, 200, 320, 200},
              {17, 320, 200, 160, 200},
              {1, 320, 200, 320, 100}}; // "2:1" (1, 2) and "1:2" (2, 1)
  for (const auto &row : rows) {
    auto options = engine.CreateOptions();
    {
      TPxOptionsUpdate update(*options);
      options->SetPixelAspect(row.Aspect);
    }
    QWidget parent;
    auto panel = BuildPanel(engine, *options, parent);
    // Takes the size of the picture region, not the size wanted: aspect and limits are worked in
    // here, and the result goes to both the edits and the options.
    panel->SetDimension(row.W, row.H);
    EXPECT_EQ(panel->WidthEdit->GetValue(), row.ExpectW) << row.W;
    EXPECT_EQ(panel->HeightEdit->GetValue(), row.ExpectH) << row.H;
    EXPECT_EQ(options->GetWidth(), row.ExpectW);
    EXPECT_EQ(options->GetHeight(), row.ExpectH);
    // Locked: a new region changes nothing.
    panel->LockCheckBox->setChecked(true);
    // A region of 100 x 100 fits the limits and would give a width unlike that of any row above,
    // so a lock that did not hold would show.
    panel->SetDimension(100, 100);
    EXPECT_EQ(options->GetWidth(), row.ExpectW);
  }
}

TEST(PxSettingsPanel, CommonPaletteGroupMaxColorCountBlanksUpToOne) {
  TTestEngine engine([](IPxPanelBuilder &B, TPxDestEngineOptions &) { B.AddPaletteControls(); });
  auto options = engine.CreateOptions();
  QWidget parent;
  auto panel = BuildPanel(engine, *options, parent);
  ASSERT_NE(panel->PaletteCombo, nullptr);
  EXPECT_EQ(panel->PaletteCombo->currentIndex(), 0);
  // This link is what lets a palette file dropped on the result grid be selected in the combo.
  EXPECT_EQ(panel->ResultPalette->PaletteCombo(), panel->PaletteCombo);
  EXPECT_EQ(panel->ResultPalette->Columns(), 16);
  EXPECT_EQ(panel->ResultPalette->Rows(), 16);
  EXPECT_EQ(panel->FixedPaletteView->Columns(), 16);
  EXPECT_EQ(panel->FixedPaletteView->Rows(), 1);
  // An empty box is stored as 0. A count of 1 is treated as no entry and blanked, so 2 is the
  // smallest count kept, and 999 is cut to 256. The edit declared with limits of its own differs:
  // there an empty box stores the maximum.
  const struct {
    const char *Typed, *Shown;
    int Stored;
  } rows[] = {{"1", "", 0}, {"2", "2", 2}, {"", "", 0}, {"999", "256", 256}};
  for (const auto &row : rows) {
    panel->MaxColorCountEdit->setText(row.Typed);
    SendFocusOut(*panel->MaxColorCountEdit);
    EXPECT_EQ(panel->MaxColorCountEdit->text(), row.Shown) << row.Typed;
    EXPECT_EQ(options->MaxColorCount(), row.Stored) << row.Typed;
  }
}

// A platform's fixed-palette chooser that takes only palettes of two colours.
class TTwoColourFixedCombo : public TPxFixedPaletteComboBox {
public:
  using TPxFixedPaletteComboBox::TPxFixedPaletteComboBox;

protected:
  // Decides by the number of colours alone and does not ask the base class, so whatever rule that
  // has for accepting a palette is not applied here.
  bool AcceptsPalette(TPxPalette256 *APalette) override { return APalette->GetCount() == 2; }
};

TEST(PxSettingsPanel, FixedPaletteCombosAndCustomControlsByName) {
  // Names have to be registered before a panel that declares them is built; the last check shows
  // that an unknown name raises an error.
  PxRegisterFixedPaletteCombo("TTwoColourFixedCombo",
                              [](QWidget *AParent) { return new TTwoColourFixedCombo(AParent); });
  // The factory returns a plain pointer: the widget belongs to the panel it gets as its parent.
  PxRegisterCustomControl("TestBox", [](TPxDestEngineUIEx &APanel) { return new QWidget(&APanel); });
  TTestEngine engine([](IPxPanelBuilder &B, TPxDestEngineOptions &) {
    B.AddFixedPaletteControlsOfClass("TTwoColourFixedCombo", 8, 2);
    B.AddCustomControl("TestBox");
  });
  auto options = engine.CreateOptions();
  QWidget parent;
  auto panel = BuildPanel(engine, *options, parent);
  EXPECT_NE(dynamic_cast<TTwoColourFixedCombo *>(panel->FixedPaletteCombo), nullptr);
  EXPECT_EQ(panel->FixedPaletteView->Columns(), 8);
  // The view shows the palette chosen in its combo, so it must not be overwritten by the results
  // of a conversion.
  EXPECT_FALSE(panel->FixedPaletteView->FollowResult());
  ASSERT_EQ(panel->CustomControls.size(), 1u);
  EXPECT_GT(panel->CustomControls[0]->y(), panel->FixedPaletteView->y());
  TTestEngine unknown([](IPxPanelBuilder &B, TPxDestEngineOptions &) { B.AddCustomControl("NoSuchControl"); });
  EXPECT_THROW(PxCreateSettingsPanel(unknown, *options, &parent), Exception);
}

// A custom control with rows of its own: a registered label and an edit for the options' palette index.
class TIndexRows : public QWidget, public IPxCustomPanelControl {
public:
  explicit TIndexRows(TPxDestEngineUIEx &APanel) : QWidget(&APanel) {
    // Label and edit are children of this widget and are deleted with it; the public pointers are
    // there for the test to read.
    Label = new TPxLabel(this);
    Label->SetCaption(QStringLiteral("A much longer label than the others:"));
    // Registering makes the label count when the panel works out its label column. Without it the
    // long text would run under the edit.
    APanel.AddLabel(Label);
    Edit = new TPxIntEdit(this, 0, 9);
  }
  // Writes through the options it is given and keeps no pointer to them, so the control does not
  // depend on which options the panel holds.
  void ApplyToOptions(TPxDestEngineOptions &AOptions) override { AOptions.SetPaletteIndex(Edit->GetValue()); }
  // Only the width follows the character size; the edit keeps its own height, which ArrangeRows
  // uses as the height of the row.
  void UIChanged(TzorvShellUI &AUI) override { Edit->resize(AUI.CharWidths(4), Edit->height()); }
  void ArrangeRows(TzorvShellUI &, int32_t ALabelsLeft, int32_t AControlsLeft, int32_t ARowGap,
                   int32_t &ATop) override {
    // The widget starts at the panel's left edge and spans its whole width, so the column
    // positions passed in hold unchanged for the children inside it.
    setGeometry(0, ATop, parentWidget()->width(), Edit->height());
    Label->move(ALabelsLeft, 0);
    Edit->move(AControlsLeft, 0);
    // Moves the running top past this row and its gap; left out, the next declared row would be
    // laid over this one.
    ATop += height() + ARowGap;
  }
  TPxLabel *Label;
  TPxIntEdit *Edit;
};

// The hooks of a custom control: its label joins the label column, its rows are placed in declared order
// and its value reaches the options with the other controls'.
TEST(PxSettingsPanel, CustomControlRowsAndValues) {
  PxRegisterCustomControl("TIndexRows", [](TPxDestEngineUIEx &APanel) { return new TIndexRows(APanel); });
  TTestEngine engine([](IPxPanelBuilder &B, TPxDestEngineOptions &) {
    B.AddPositionControls(0);
    B.AddCustomControl("TIndexRows");
    B.AddDitheringControls(false, false);
  });
  auto options = engine.CreateOptions();
  QWidget parent;
  auto panel = BuildPanel(engine, *options, parent);
  ASSERT_EQ(panel->CustomControls.size(), 1u);
  auto &rows = dynamic_cast<TIndexRows &>(*panel->CustomControls[0]);
  EXPECT_EQ(panel->ControlsLeft(), panel->PositionCombo->x());
  // The label is longer than the others on purpose: it has to push the column of all the controls
  // to the right, not only that of its own edit.
  EXPECT_GE(panel->ControlsLeft(), rows.Label->width());
  EXPECT_EQ(rows.Edit->x(), panel->ControlsLeft());
  EXPECT_GT(rows.y(), panel->BorderColorButton->y());
  // The dithering group is declared after the custom control, so it has to start below the custom
  // rows.
  EXPECT_GE(panel->DitheringSeparator->y(), rows.y() + rows.height());
  auto ui = Metrics(parent);
  EXPECT_EQ(rows.Edit->width(), ui->CharWidths(4));
  // Set by code, without an event of its own; applying the whole panel has to ask the custom
  // control for its value too.
  rows.Edit->SetValue(7);
  panel->SettingsChanged(nullptr);
  EXPECT_EQ(options->PaletteIndex(), 7);
}

// Options replace their master palette when a setting changes; the fixed-palette list, refilled when the
// palette library changes, takes the master in force.
TEST(PxSettingsPanel, FixedPaletteListFollowsAReplacedMasterPalette) {
  const TPxDestEngineClass &engine = *PxDestEngineRegistry().FindEngine("Common", "Palette");
  auto options = engine.CreateOptions();
  // Each change is bracketed by itself, so it is complete when the lambda returns.
  const auto setType = [&](TPxPaletteType AType) {
    TPxOptionsUpdate update(*options);
    options->SetPaletteType(AType);
  };
  setType(ptRGB222);
  QWidget parent;
  auto panel = BuildPanel(engine, *options, parent);
  // Changed behind the panel's back: nothing tells the combo, which may still know the master that
  // was in force when it was built.
  setType(ptRGB111);
  const auto add = [](const char *AName, std::initializer_list<TPxStdRGBColor> AColors) {
    auto palette = std::make_unique<TPxPalette256>();
    for (const TPxStdRGBColor &c : AColors)
      palette->AddStdRGB(c);
    palette->FileName = AName;
    palette->Generated = true; // RemoveTemporary takes it away again
    PxPaletteLibrary().Add(std::move(palette));
  };
  // Two-bit levels are multiples of 85, one-bit levels only 0 and 255. The first palette fits the
  // old master alone, the second fits both, so the missing first name proves that the new master
  // is used and the second name proves that the list was refilled.
  add("levels222", {{85, 85, 85}, {170, 0, 0}});
  add("levels111", {{0, 0, 0}, {255, 0, 0}});
  EXPECT_EQ(panel->FixedPaletteCombo->findText("levels222"), -1);
  // Position 0 belongs to the "None" item, so a palette found in the list is at 1 or later.
  EXPECT_GE(panel->FixedPaletteCombo->findText("levels111"), 1);
  PxPaletteLibrary().RemoveTemporary();
}

// A mode's control-state hook reaches the limit-error boxes and the dimension edits: the boxes follow
// the palette mode, the edits turn to the alert colour for widths the mode cannot store.
class TStatesEngine : public TTestEngine {
public:
  TStatesEngine()
      : TTestEngine([](IPxPanelBuilder &B, TPxDestEngineOptions &) {
          B.AddDimensionControls(false);
          B.AddPaletteModeControls((1u << 0) | (1u << 14));
          B.AddDitheringControls(true, false);
        }) {}
  void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const override {
    const bool limits = AOptions.PaletteMode() != TPxPaletteMode::BlackWhite;
    for (TPxPanelControl box :
         {TPxPanelControl::LimitErrorInsideBlockCheckBox, TPxPanelControl::LimitErrorAtBlockBoundaryCheckBox}) {
      EXPECT_TRUE(AControls.HasControl(box));
      AControls.SetControlEnabled(box, limits);
    }
    // The limit itself is still fine: 300 raises no alert, 301 does.
    const bool alert = AOptions.GetWidth() > 300;
    for (TPxPanelControl edit : {TPxPanelControl::WidthEdit, TPxPanelControl::HeightEdit})
      AControls.SetControlAlert(edit, alert);
  }
};

TEST(PxSettingsPanel, HooksReachTheLimitBoxesAndAlertTheDimensionEdits) {
  TStatesEngine engine;
  auto options = engine.CreateOptions();
  QWidget parent;
  auto panel = BuildPanel(engine, *options, parent);
  // Read for this edit instead of written as a fixed colour, so the test does not depend on the
  // style in use.
  const QColor normal = QApplication::palette(panel->WidthEdit).color(QPalette::Base);
  const QColor alert(247, 160, 165);
  // AMode is a position in the list, 0 for black/white and 1 for colour. Neither control reports a
  // change by itself here; the one SettingsChanged call applies both and runs the hook.
  const auto check = [&](int AMode, int32_t AWidth, bool ALimits, bool AAlert) {
    panel->ModeCombo->setCurrentIndex(AMode);
    panel->WidthEdit->SetValue(AWidth);
    panel->SettingsChanged(nullptr);
    EXPECT_EQ(panel->LimitErrorInsideBlockCheckBox->isEnabled(), ALimits) << AMode;
    EXPECT_EQ(panel->LimitErrorAtBlockBoundaryCheckBox->isEnabled(), ALimits) << AMode;
    for (TPxIntEdit *edit : {panel->WidthEdit, panel->HeightEdit})
      EXPECT_EQ(edit->palette().color(QPalette::Base), AAlert ? alert : normal) << AWidth;
  };
  check(0, 200, false, false);
  check(1, 400, true, true);
  // Goes back from the alert on purpose: the edits have to regain their normal colour, and 300
  // tests the edge of the range.
  check(1, 300, true, false);
}

// A mode of one fixed size (its options ignore other widths and heights).
class TFixedSizeOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  // Reported as the size of the mode whatever is set; the tests below type other widths and expect
  // 256 x 192 back.
  TPxSize64 GetNativeSize() const override { return PxMakeSize(256, 192); }
};

class TFixedSizeEngine : public TTestEngine {
public:
  using TTestEngine::TTestEngine;
  // The declaration still comes from the test's lambda; only the kind of options is replaced.
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override { return PxCreateOptions<TFixedSizeOptions>(); }
};

TEST(PxSettingsPanel, RestartsOnlyWhenTheOptionsReportAModification) {
  // Keeps delayed changes from firing in the middle of the test, where they could raise the work
  // generation unasked.
  TManualTimers timers;
  TFixedSizeEngine engine([](IPxPanelBuilder &B, TPxDestEngineOptions &) {
    B.AddDimensionControls(false);
    B.AddStyleControls();
  });
  QWidget window;
  QWidget area(&window);
  TPxDest dest(&PxPaletteLibrary());
  std::unique_ptr<TPxDestEngineUIEx> panel;
  ASSERT_TRUE(PxChangeMode(window, area, dest, engine, panel));
  // These options belong to the driver, which got them with the mode change, so the reference is
  // good only while this mode stays.
  TPxDestEngineOptions &options = *dest.Options();
  // The generation rises with each restart of the work, so comparing it shows whether a conversion
  // was started, even when none has finished.
  uint32_t generation = dest.WorkGeneration();
  // The same item again: nothing changes, no conversion.
  TPxComboBox &style = *panel->StyleCombo;
  style.Change();
  EXPECT_EQ(dest.WorkGeneration(), generation);
  style.setCurrentIndex(2);
  style.Change();
  EXPECT_EQ(static_cast<int>(options.FlickerStyle()), 2);
  // Exactly one more: a single choice must not restart the work twice.
  EXPECT_EQ(dest.WorkGeneration(), generation + 1);
  generation = dest.WorkGeneration();
  // A width typed into a fixed-size mode is replaced by the native width; no conversion starts.
  panel->WidthEdit->setText("300");
  SendFocusOut(*panel->WidthEdit);
  EXPECT_EQ(options.GetWidth(), 256);
  // The edit is set back as well as the options, so the panel does not go on showing a width the
  // mode refused.
  EXPECT_EQ(panel->WidthEdit->text(), "256");
  EXPECT_EQ(dest.WorkGeneration(), generation);
}

// The two-frame mix calculation: the last row of the palette group, its item the options' value, a change
// a palette change that restarts the conversion.
TEST(PxSettingsPanel, MixCalculationRowEndsThePaletteGroup) {
  TManualTimers timers;
  TCollectedErrors errors;
  TFixedSizeEngine engine([](IPxPanelBuilder &B, TPxDestEngineOptions &) {
    B.AddPaletteSeparator();
    B.AddCustomPaletteCombo({ptPulsar, ptColoredLinear, ptAlone}, ptColoredLinear);
    B.AddResultPalette(16, 16, true);
    B.AddMixCalculationControls();
    B.AddColorUsageControls(false);
  });
  QWidget window;
  QWidget area(&window);
  TPxDest dest(&PxPaletteLibrary());
  std::unique_ptr<TPxDestEngineUIEx> panel;
  ASSERT_TRUE(PxChangeMode(window, area, dest, engine, panel));
  TPxDestEngineOptions &options = *dest.Options();
  // The steps of BuildPanel again, needed because PxChangeMode made this panel; the positions
  // checked below hold only after them.
  panel->resize(400, 800);
  auto ui = Metrics(window);
  panel->UIChanged(*ui);
  int32_t top = 0;
  panel->ArrangeControls(*ui, top);

  TPxComboBox &combo = *panel->CalculationCombo;
  ASSERT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.itemText(0), "Standard");
  EXPECT_EQ(combo.itemText(1), "Linear");
  EXPECT_EQ(combo.currentIndex(), static_cast<int>(options.MixCalculation()));
  EXPECT_EQ(panel->CalculationLabel->Caption(), "&Calculation:");
  EXPECT_EQ(panel->CalculationLabel->FocusControl(), &combo);
  EXPECT_EQ(combo.x(), panel->ControlsLeft());
  // The colour usage row is declared last, so the combo has to lie between the result palette and
  // that row.
  EXPECT_GT(combo.y(), panel->ResultPalette->y());
  EXPECT_LT(combo.y(), panel->ColorUsageCombo->y());
  // Label and combo differ in height, so their tops need not agree; it is enough that the label's
  // middle falls within the combo.
  const int middle = panel->CalculationLabel->y() + panel->CalculationLabel->height() / 2;
  EXPECT_GE(middle, combo.y());
  EXPECT_LE(middle, combo.y() + combo.height());

  const uint32_t generation = dest.WorkGeneration();
  // Goes to the other of the two items whichever is the default, so there is a real change to
  // report.
  combo.setCurrentIndex(1 - combo.currentIndex());
  combo.Change();
  EXPECT_EQ(static_cast<int>(options.MixCalculation()), combo.currentIndex());
  EXPECT_EQ(dest.WorkGeneration(), generation + 1);
  EXPECT_TRUE(errors.Messages.empty());
}

TEST(PxSettingsPanel, NativeDimensionWithoutAPicture) {
  TFixedSizeEngine engine([](IPxPanelBuilder &B, TPxDestEngineOptions &) { B.AddDimensionControls(true); });
  auto options = engine.CreateOptions();
  QWidget parent;
  auto panel = BuildPanel(engine, *options, parent);
  // Any width but the native one, so that the click has something to put right.
  panel->WidthEdit->SetValue(100);
  // With a picture the button can also offer the picture's size. Without one the click sets 256 x
  // 192, and the button keeps its native caption instead of switching over.
  panel->NativeDimensionClick(nullptr);
  EXPECT_EQ(panel->WidthEdit->GetValue(), 256);
  EXPECT_EQ(panel->HeightEdit->GetValue(), 192);
  EXPECT_FALSE(panel->ShowingImageDimension);
  EXPECT_EQ(panel->NativeDimensionButton->text(), "&Native dimension");
}

TEST(PxSettingsPanel, LabelsFocusTheirControlsAndListsStartAsDeclared) {
  TTestEngine engine([](IPxPanelBuilder &B, TPxDestEngineOptions &) {
    B.AddDimensionControls(true);
    B.AddPositionControls(0);
    B.AddColorUsageControls(false);
    B.AddHamControls(true, false, true, false, true);
  });
  auto options = engine.CreateOptions();
  {
    TPxOptionsUpdate update(*options);
    // Both values differ from what the controls start with, so the checks below can tell a fixed
    // start from one read out of the options.
    options->SetColorUsage(TPxColorUsage::BrightOnly);
    options->SetHAMMaxChangeCount(4);
  }
  QWidget parent;
  auto panel = BuildPanel(engine, *options, parent);
  EXPECT_EQ(panel->DimensionLabel->FocusControl(), panel->WidthEdit);
  EXPECT_EQ(panel->PositionLabel->FocusControl(), panel->PositionCombo);
  // The border colour row has no control that the label's shortcut could lead to.
  EXPECT_EQ(panel->BorderColorLabel->FocusControl(), nullptr);
  EXPECT_EQ(panel->ColorUsageLabel->FocusControl(), panel->ColorUsageCombo);
  EXPECT_EQ(panel->NativeDimensionButton->text(), "&Native dimension");
  // The colour usage starts at its first item whatever the options hold.
  ASSERT_EQ(panel->ColorUsageCombo->count(), 3);
  EXPECT_EQ(panel->ColorUsageCombo->currentText(), "Dark and bright");
  EXPECT_EQ(panel->ColorUsageCombo->itemText(2), "Bright only");
  EXPECT_EQ(panel->HamPrevLinesLabel->Caption(), "Extra lines:");
  EXPECT_EQ(panel->HamMaxChangeCountTrackBar->minimum(), 1);
  EXPECT_EQ(panel->HamMaxChangeCountTrackBar->maximum(), 4);
  // The bar runs from 1 to 4 and starts at 1 although the options hold 4.
  EXPECT_EQ(panel->HamMaxChangeCountTrackBar->value(), 1);
  // Labels sit in the label column, controls right of it.
  EXPECT_GT(panel->ControlsLeft(), panel->PositionLabel->x() + panel->PositionLabel->width() - 1);
  EXPECT_EQ(panel->PositionCombo->x(), panel->ControlsLeft());
  EXPECT_LT(panel->PositionCombo->y(), panel->ColorUsageCombo->y());
  // Each label stands beside its control: the label's middle lies within the control's height.
  const std::pair<QWidget *, QWidget *> rows[] = {
      {panel->DimensionLabel, panel->WidthEdit},
      {panel->PositionLabel, panel->PositionCombo},
      {panel->BorderColorLabel, panel->BorderColorButton},
      {panel->ColorUsageLabel, panel->ColorUsageCombo},
      {panel->HamPrevLinesLabel, panel->HamPrevLinesTrackBar},
      {panel->HamMaxChangeCountLabel, panel->HamMaxChangeCountTrackBar},
  };
  // Starts at -1 so that a first row at the very top, at 0, also counts as lower than the one
  // before.
  int previousTop = -1;
  for (const auto &[label, control] : rows) {
    const int middle = label->y() + label->height() / 2;
    EXPECT_GE(middle, control->y()) << static_cast<TLabel *>(label)->Caption().toStdString();
    EXPECT_LE(middle, control->y() + control->height()) << static_cast<TLabel *>(label)->Caption().toStdString();
    EXPECT_GT(control->y(), previousTop) << static_cast<TLabel *>(label)->Caption().toStdString();
    previousTop = control->y();
  }
  // The lock box shares the row of the width edit, centred on the same line, so it is left out of
  // the list of rows above.
  EXPECT_EQ(panel->LockCheckBox->y() + panel->LockCheckBox->height() / 2,
            panel->WidthEdit->y() + panel->WidthEdit->height() / 2);
  // Applying writes the start values over what the options held: bright only becomes dark and
  // bright, and 4 changes become 1.
  panel->SettingsChanged(nullptr);
  EXPECT_EQ(options->ColorUsage(), TPxColorUsage::DarkAndBright);
  EXPECT_EQ(options->HAMMaxChangeCount(), 1);
}

TEST(PxSettingsPanel, PaletteImageStrip) {
  auto palette = std::make_unique<TPxPalette256>();
  palette->AddStdRGB({255, 0, 0});
  palette->AddStdRGB({0, 0, 255});
  // Three transparent pixels come first, then four cells, each 9 wide for a height of 10: 3 + 4 *
  // 9 = 39. Cell n has its centre at 3 + 9n + 4, which is 7 for the red cell, 16 for the blue one
  // and 25 for the first empty one.
  QImage image(3 + 4 * 9, 10, QImage::Format_ARGB32);
  TPxDestEngineUIEx::DrawPaletteImage(palette.get(), image);
  EXPECT_EQ(qAlpha(image.pixel(1, 5)), 0);
  EXPECT_EQ(image.pixel(3 + 4, 4), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(3 + 9 + 4, 4), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(3 + 18 + 2, 4), qRgb(255, 255, 255)); // beside the cross of an empty cell
  EXPECT_NE(image.pixel(3 + 18 + 4, 4), qRgb(255, 255, 255)); // on it
}

// The palette-number combo takes its items from the declaration: text, a strip of the item's colours
// (crosses without), the options' PaletteIndex selected, every item visible when dropped down; choosing an
// item stores its position.
TEST(PxSettingsPanel, PaletteIndexItemsShowTheirColours) {
  TTestEngine engine([](IPxPanelBuilder &B, TPxDestEngineOptions &) {
    // The combo has to be declared before its items, which are then added to it in order.
    B.AddPaletteIndexCombo();
    B.AddPaletteIndexItem("Auto", nullptr);
    // One palette serves all three items: it is cleared and refilled for each and is gone when the
    // declaration ends. The builder therefore has to take the colours during the call and must not
    // keep the pointer.
    auto palette = std::make_unique<TPxPalette256>();
    for (uint8_t level : {0x00, 0x80, 0xFF}) {
      palette->Clear();
      palette->AddStdRGB({level, 0, 0});
      palette->AddStdRGB({0, 0, 0xFF});
      B.AddPaletteIndexItem("Red " + std::to_string(level), palette.get());
    }
  });
  auto options = engine.CreateOptions();
  {
    TPxOptionsUpdate update(*options);
    options->SetPaletteIndex(2);
  }
  QWidget parent;
  auto panel = BuildPanel(engine, *options, parent);
  TPxPaletteIndexComboBoxEx &combo = *panel->PaletteIndexCombo;
  ASSERT_EQ(combo.count(), 4);
  EXPECT_EQ(combo.itemText(0), "Auto");
  EXPECT_EQ(combo.itemText(3), "Red 255");
  // The second red item, since "Auto" takes position 0 and the options were set to 2 before the
  // build.
  EXPECT_EQ(combo.currentIndex(), 2);
  EXPECT_EQ(combo.maxVisibleItems(), 4);
  ASSERT_EQ(combo.Images.size(), 4u);
  const QImage &strip = combo.Images[3];
  // Cells are h - 1 wide behind a margin of 3, so four of them end at 3 + 4 * (h - 1) = 4h - 1 and
  // just fit a strip 4h wide. The second cell starts at 3 + (h - 1).
  const int h = strip.height();
  EXPECT_EQ(strip.width(), 4 * h);
  EXPECT_EQ(strip.pixel(3 + h / 2, h / 2), qRgb(255, 0, 0));
  EXPECT_EQ(strip.pixel(3 + (h - 1) + h / 2, h / 2), qRgb(0, 0, 255));
  EXPECT_FALSE(combo.itemIcon(3).isNull());
  EXPECT_NE(combo.Images[0].pixel(3 + h / 2, h / 2), qRgb(255, 0, 0)); // "Auto": crosses only
  combo.setCurrentIndex(1);
  combo.Change();
  EXPECT_EQ(options->PaletteIndex(), 1);
}

// What the window's panel offers for each option field, read from its controls: the fields the controls
// write (as ApplyControlsToOptions and the platforms' own controls write them), each with the values its
// items stand for or the limits of its edit or track bar.
TPxOfferedOptions PanelOffers(const TPxDestEngineUIEx &APanel, std::string &AUnknown) {
  TPxOfferedOptions offers;
  // Enters one field in a form that can be compared: a list is sorted and freed of duplicates, so
  // the order of a combo's items does not matter, and its limits are taken from its ends. A plain
  // range has no values and keeps the limits it came with.
  const auto add = [&](const char *AName, TPxOfferedValues AValues) {
    // Puts in an empty entry to learn whether the name is new; the entry gets its content at the
    // end in either case.
    auto [it, added] = offers.Fields.emplace(AName, TPxOfferedValues{});
    if (!added) { // two controls of one field (short lists): what either offers
      // Ranges are written out so that they can be joined with lists: the range 0 to 2 and the
      // list 1, 3 give 0, 1, 2, 3 once sorted and freed of duplicates.
      std::vector<int64_t> both;
      for (const TPxOfferedValues *offer : {&it->second, &AValues})
        if (offer->Values.empty())
          for (int64_t v = offer->Min; v <= offer->Max; ++v)
            both.push_back(v);
        else
          both.insert(both.end(), offer->Values.begin(), offer->Values.end());
      AValues.Values = std::move(both);
    }
    std::sort(AValues.Values.begin(), AValues.Values.end());
    AValues.Values.erase(std::unique(AValues.Values.begin(), AValues.Values.end()), AValues.Values.end());
    if (!AValues.Values.empty()) {
      AValues.Min = AValues.Values.front();
      AValues.Max = AValues.Values.back();
    }
    it->second = std::move(AValues);
  };
  // An empty value list marks a range, for which the two limits alone count.
  const auto range = [&](const char *AName, int64_t AMin, int64_t AMax) { add(AName, {AMin, AMax, {}}); };
  // A null pointer means the panel has no such box, and then the field must not appear in the
  // offer at all.
  const auto flag = [&](const char *AName, const QWidget *ABox) {
    if (ABox)
      range(AName, 0, 1);
  };
  // A list applied by the value of its items, or by their positions.
  const auto values = [&](const char *AName, const QComboBox *ACombo) {
    if (!ACombo)
      return;
    // Reads the data stored with each item, not its text or position, because that is the value
    // these combos stand for.
    TPxOfferedValues offer;
    for (int i = 0; i < ACombo->count(); ++i)
      offer.Values.push_back(ACombo->itemData(i).toLongLong());
    add(AName, offer);
  };
  // For lists whose position is the value: three items offer 0 to 2. An empty list is skipped, as
  // it would give a range ending at -1.
  const auto positions = [&](const char *AName, const QComboBox *ACombo) {
    if (ACombo && ACombo->count() > 0)
      range(AName, 0, ACombo->count() - 1);
  };
  const auto track = [&](const char *AName, const QSlider *ABar) {
    if (ABar)
      range(AName, ABar->minimum(), ABar->maximum());
  };
  if (APanel.WidthEdit)
    range("Width", APanel.WidthEdit->MinValue(), APanel.WidthEdit->MaxValue());
  if (APanel.HeightEdit)
    range("Height", APanel.HeightEdit->MinValue(), APanel.HeightEdit->MaxValue());
  flag("LockDimension", APanel.LockCheckBox);
  positions("PositionMode", APanel.PositionCombo);
  values("PixelAspect", APanel.PixelAspectCombo);
  if (APanel.BorderColorBox)
    range("BorderColor", 0, 0xFFFFFF);
  // Both palette-type combos, and the level types further down, go under one name; should a panel
  // have more than one of them, their values are joined.
  values("PaletteType", APanel.PaletteTypeCombo);
  values("PaletteType", APanel.PaletteTypeComboEx);
  positions("PaletteIndex", APanel.PaletteIndexCombo);
  positions("BorderColorIndex", APanel.BorderColorIndexCombo);
  if (const TPxPaletteComboBox *combo = APanel.PaletteCombo) {
    // The level types; a library palette sets ptColored with it as the master palette.
    TPxOfferedValues levels;
    // Values below ptColored are the level types. The other items are library palettes, which vary
    // with the library and so are reported by the flag and not as values.
    for (int i = 0; i < combo->count(); ++i)
      if (const int64_t value = combo->itemData(i).toLongLong(); value < ptColored)
        levels.Values.push_back(value);
    add("PaletteType", levels);
    offers.ColoredWithMasterPalette = true;
  }
  values("PaletteUsage", APanel.UsageCombo);
  values("PaletteMode", APanel.ModeCombo);
  if (APanel.MaxColorCountEdit)
    range("MaxColorCount", APanel.MaxColorCountEdit->MinValue(), APanel.MaxColorCountEdit->MaxValue());
  flag("KeepWholePalette", APanel.KeepWholePaletteCheckBox);
  flag("UseAsGrayPalette", APanel.GrayPaletteCheckBox);
  flag("UseOnlyOriginalColors", APanel.OriginalColorsCheckBox);
  positions("MixCalculation", APanel.CalculationCombo);
  values("ColorUsage", APanel.ColorUsageCombo);
  track("MaxFlickering", APanel.MaxFlickeringTrackBar);
  positions("FlickerStyle", APanel.StyleCombo);
  flag("SafeMode", APanel.SafeModeCheckBox);
  track("HAMInitialPaletteLines", APanel.HamInitialLinesTrackBar);
  track("HAMPrevLines", APanel.HamPrevLinesTrackBar);
  track("HAMNextLines", APanel.HamNextLinesTrackBar);
  track("HAMMaxChangeCount", APanel.HamMaxChangeCountTrackBar);
  track("LightnessFix", APanel.LightnessFixTrackBar);
  track("SaturationFix", APanel.SaturationFixTrackBar);
  values("DitherMethod", APanel.DitherMethodCombo);
  track("ErrorDiffusion", APanel.ErrorDiffusionTrackBar);
  flag("LimitErrorInsideBlock", APanel.LimitErrorInsideBlockCheckBox);
  flag("LimitErrorAtBlockBoundary", APanel.LimitErrorAtBlockBoundaryCheckBox);
  flag("SerpentineScanning", APanel.SerpentineCheckBox);
  positions("CellMethod", APanel.CellMethodCombo);
  flag("WriteFileHeader", APanel.FileFormatCheckBox);
  // Free text has neither values nor limits, so an empty entry only records that the field is
  // offered.
  if (APanel.CommentEdit)
    add("Comment", {});
  // A platform's own controls are told apart by their class. One that fits none of the known
  // classes is reported by name, so that a new control makes the test fail until it is read here;
  // if there are several, the last name stays.
  for (QWidget *control : APanel.CustomControls)
    if (const auto *okean = dynamic_cast<const TPxOkeanPaletteControl *>(control))
      positions("PaletteIndex", okean->Combo);
    else if (const auto *cga = dynamic_cast<const TPxCgaBackgroundControl *>(control))
      positions("BorderColorIndex", cga->Combo);
    else if (!dynamic_cast<const TPxPMD85AttributeControls *>(control)) // colours, no field by name
      AUnknown = control->metaObject()->className();
  return offers;
}

// The values of an offer, as a list when it is short enough to list.
std::string OfferText(const TPxOfferedValues &AOffer) {
  // A range spanning at most 64 is written out number by number, so the range 0 to 2 and the list
  // 0, 1, 2 give the same text and count as equal. A wider range is given by its two ends, so it
  // matches only another range.
  std::ostringstream text;
  if (AOffer.Values.empty() && AOffer.Max - AOffer.Min > 64)
    text << AOffer.Min << " to " << AOffer.Max;
  else if (AOffer.Values.empty())
    for (int64_t v = AOffer.Min; v <= AOffer.Max; ++v)
      text << (v == AOffer.Min ? "" : " ") << v;
  else
    for (size_t i = 0; i < AOffer.Values.size(); ++i)
      text << (i == 0 ? "" : " ") << AOffer.Values[i];
  return text.str();
}

// The window's panel of every registered mode and the option fields by name (pxtool's -o) offer the same
// fields with the same values: a list or a range changed on one side only fails here.
TEST(PxSettingsPanel, EveryModesPanelOffersWhatItsOptionFieldsTake) {
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  int modes = 0;
  for (int32_t p = 0; p < registry.Count(); ++p) {
    const TPxDestSubTypes &subTypes = registry.GetSubTypes(p);
    for (int32_t m = 0; m < subTypes.Count(); ++m) {
      const TPxDestEngineClass &engine = subTypes.GetEngineClass(m);
      const std::string name = registry.GetPlatformName(p) + " / " + subTypes.GetModeName(m);
      std::unique_ptr<TPxDestEngineOptions> options = PxCreateModeOptions(engine);
      QWidget parent;
      const std::unique_ptr<TPxDestEngineUIEx> panel = BuildPanel(engine, *options, parent);
      // Stays empty unless PanelOffers meets a platform control it cannot read.
      std::string unknown;
      const TPxOfferedOptions window = PanelOffers(*panel, unknown);
      EXPECT_EQ(unknown, "") << name << ": a control of the platform's own that this test does not read";
      const TPxOfferedOptions fields = PxOfferedOptions(engine);
      // Joined over both sides: a field that only one side has keeps an empty text for the other,
      // so it fails the comparison instead of being passed over.
      std::map<std::string, std::pair<std::string, std::string>> offers; // field: shown, taken
      for (const auto &[field, offer] : window.Fields)
        offers[field].first = OfferText(offer);
      for (const auto &[field, offer] : fields.Fields)
        offers[field].second = OfferText(offer);
      for (const auto &[field, offer] : offers)
        EXPECT_EQ(offer.first, offer.second) << name << ": " << field << " as the window offers it and as -o takes it";
      // Checked apart from the fields, because library palettes have no values in the lists.
      EXPECT_EQ(window.ColoredWithMasterPalette, fields.ColoredWithMasterPalette) << name;
      ++modes;
    }
  }
  // With an empty registry the loops would check nothing and the test would pass; this makes it
  // fail.
  EXPECT_GT(modes, 0);
}

// Every registered mode's panel builds against the mode's default options, and applying an untouched
// panel reports no modification.
TEST(PxSettingsPanel, EveryRegisteredModeBuildsAndAppliesUnchanged) {
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  int modes = 0;
  for (int32_t p = 0; p < registry.Count(); ++p) {
    const TPxDestSubTypes &subTypes = registry.GetSubTypes(p);
    for (int32_t m = 0; m < subTypes.Count(); ++m) {
      const TPxDestEngineClass &engine = subTypes.GetEngineClass(m);
      const std::string name = registry.GetPlatformName(p) + " / " + subTypes.GetModeName(m);
      auto options = engine.CreateOptions();
      // A mode without a native size starts at 0 x 0, below its own minimum; the driver gives it the
      // region's size, which the dimension edits can hold.  Without a picture the first apply would raise
      // it to the minimum.
      const TPxSize64 minSize = options->GetMinSize();
      if (options->GetWidth() < PxSizeWidth(minSize) || options->GetHeight() < PxSizeHeight(minSize)) {
        TPxOptionsUpdate update(*options);
        // Each side is raised by itself, so a side that is already large enough keeps its size.
        options->SetWidth(std::max(options->GetWidth(), PxSizeWidth(minSize)));
        options->SetHeight(std::max(options->GetHeight(), PxSizeHeight(minSize)));
      }
      QWidget parent;
      // Declared outside the try block because the second step uses it, and after the parent so
      // that it is destroyed first.
      std::unique_ptr<TPxDestEngineUIEx> panel;
      // Errors are caught mode by mode, so one that fails is reported by name and the rest are
      // still tested.
      try {
        panel = BuildPanel(engine, *options, parent);
      } catch (const std::exception &e) {
        ADD_FAILURE() << name << ": " << e.what();
        continue;
      }
      // Kept apart from the build, so the message tells which of the two steps failed.
      try {
        panel->SettingsChanged(nullptr);
      } catch (const std::exception &e) {
        ADD_FAILURE() << name << " applying: " << e.what();
        continue;
      }
      // Applying writes the value of each control back. A control that rounded, cut or could not
      // show a default would change the options here.
      EXPECT_FALSE(options->Modified()) << name;
      // Reached only by modes that were built and applied without an error, so the last check also
      // fails if none got that far.
      ++modes;
    }
  }
  EXPECT_GT(modes, 0);
}

} // namespace
