#include "CustomFormUnit.h"

#include "MainFormUnit.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxControls.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPaletteList.h"
#include "PxSettings.h"
#include "PxSettingsPanel.h"
#include "PxSettingsStore.h"
#include "PxSource.h"
#include "TBitmap32.h"
#include "zorvShellForm.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "../core/PxPaletteMarksFixtures.h"
#include "UiTestSupport.h"

namespace {

// Entry i: (i * 37, 255 - i * 11, i * 5) bytes, all distinct for up to 23 entries.
std::unique_ptr<TPxPalette256> TestPalette(int ACount) {
  auto p = std::make_unique<TPxPalette256>();
  for (int i = 0; i < ACount; ++i)
    p->AddRGB(uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 5));
  return p;
}

// A mode that hands the picture back as its preview with a fixed result palette, and offers a 16-colour
// custom palette in 4 columns to the editor (none when the palette mode is not Custom).
class TEditorEngine : public TPxDestEngineClass {
public:
  TEditorEngine() : FResultColors(TestPalette(6)) {}
  std::string_view PlatformName() const override { return "Test"; }
  std::string_view ModeName() const override { return "Custom palette"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    auto options = PxCreateOptions<TPxDestEngineOptions>();
    options->SetPaletteMode(TPxPaletteMode::Custom);
    return options;
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPaletteModeControls((1u << 1) | (1u << 20));
  }
  void FillCustomPalette(const TPxDestEngineOptions &AOptions, TPxPalette256 &APalette,
                         int32_t &AColumns) const override {
    if (AOptions.PaletteMode() != TPxPaletteMode::Custom)
      return;
    APalette.Assign(TestPalette(16).get());
    AColumns = 4;
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &) const override {
    AOptions.GetPalette().Assign(FResultColors.get());
    return std::make_unique<TPxBitmap24>(ASource);
  }

private:
  std::unique_ptr<TPxPalette256> FResultColors;
};

// A driver on a real photo with the editor's engine, converted once.
struct TDriverFixture {
  TEditorEngine Engine;
  TPxSource Source;
  TPxDest Dest{&PxPaletteLibrary()};
  explicit TDriverFixture(const char *APicture = "baboon.jpg") {
    Source.LoadFromFile(std::string(PX_TEST_DATA) + "/pictures/" + APicture);
    Dest.SetSource(&Source);
    Dest.SetEngine(Engine);
    Settle(Dest);
  }
  ~TDriverFixture() { Dest.SetSource(nullptr); }
  const TPxColorSet &Set1() const { return Dest.Options()->CustomColorSet1(); }
};

// The modal runner of one test: runs ADrive on the shown form.
class TModalScope {
public:
  explicit TModalScope(TzorvModalRunner ARunner) : FPrevious(SetModalRunner(std::move(ARunner))) {}
  ~TModalScope() { SetModalRunner(std::move(FPrevious)); }

private:
  TzorvModalRunner FPrevious;
};

std::unique_ptr<TCustomForm> NewForm(int ACount, int AColumns = 0, IPxSettingsStore *AStore = nullptr) {
  auto palette = TestPalette(ACount);
  return CreateForm<TCustomForm>(*palette, AColumns, nullptr, AStore);
}

QPoint CellCentre(const TPxCustomPalette &AGrid, int32_t AIndex) {
  const int32_t c = AGrid.CellSize();
  return AGrid.contentsRect().topLeft() +
         QPoint((AIndex % AGrid.Columns()) * c + c / 2, (AIndex / AGrid.Columns()) * c + c / 2);
}

// A mouse event delivered straight to the widget (no window needs to be shown).
void SendMouse(QWidget &AWidget, QEvent::Type AType, QPoint APos) {
  const Qt::MouseButton button = AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(AType, QPointF(APos), AWidget.mapToGlobal(QPointF(APos)), button,
                    AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
  QApplication::sendEvent(&AWidget, &event);
}

std::vector<int> SelectedIndexes(const TPxColorSet &ASet) {
  std::vector<int> r;
  for (size_t i = 0; i < ASet.size(); ++i)
    if (ASet[i])
      r.push_back(int(i));
  return r;
}

} // namespace

TEST(CustomPaletteForm, GridShapeAndCellSizeFollowThePalette) {
  struct {
    int Count, Columns, ExpectColumns, ExpectRows;
  } cases[] = {{16, 0, 4, 4}, {17, 0, 5, 4}, {729, 0, 27, 27}, {256, 0, 16, 16}, {16, 8, 8, 2}, {1, 0, 1, 1}};
  for (const auto &c : cases) {
    auto form = NewForm(c.Count, c.Columns);
    TPxCustomPalette &grid = *form->Grid();
    EXPECT_EQ(grid.Columns(), c.ExpectColumns) << c.Count;
    EXPECT_EQ(grid.Rows(), c.ExpectRows) << c.Count;
    const int32_t height = form->GetUI().CharHeight();
    EXPECT_EQ(grid.CellSize(), (c.Count <= 512 ? height : height / 2 - 1) + 10) << c.Count;
    EXPECT_EQ(grid.contentsRect().size(),
              QSize(grid.CellSize() * c.ExpectColumns - 2, grid.CellSize() * c.ExpectRows - 2))
        << c.Count;
    // The dialog holds the grid and the buttons inside its margins, the buttons right of the grid.
    EXPECT_TRUE(form->rect().contains(grid.geometry())) << c.Count;
    EXPECT_GT(form->LoadButton()->x(), grid.geometry().right())
        << c.Count << " form " << form->width() << " x " << form->height() << " grid " << grid.width();
    EXPECT_TRUE(form->rect().contains(form->ResetButton()->geometry())) << c.Count;
    EXPECT_EQ(form->windowTitle(), "Custom palette");
  }
  // The setter's own rule.
  TPxCustomPalette grid;
  grid.SetCellSize(1);
  EXPECT_EQ(grid.CellSize(), 13);
}

// One cell with every mark, one with none: each ring lies where the grid's drawing puts it, and the
// pixels between cells belong to no cell.
TEST(CustomPaletteGrid, DrawingAndHitTest) {
  TDriverFixture driver;
  auto palette = TestPalette(4);
  TPxCustomPalette grid;
  grid.SetBorderStyle(TPxBorderControl::bsNone);
  grid.SetPalette(palette.get());
  grid.SetColumns(2);
  grid.SetRows(2);
  grid.SetCellSize(10); // pitch 20
  grid.SetDest(&driver.Dest);
  grid.Select(0);
  grid.DestPaletteChanged(palette.get(), -1, -1); // every colour is "used"
  ASSERT_EQ(grid.UsedByResult()[0], 1);
  const QImage &image = grid.Cache();
  ASSERT_EQ(image.size(), QSize(38, 38));
  const QColor grayText = grid.palette().color(QPalette::Disabled, QPalette::WindowText);
  const QColor windowText = grid.palette().color(QPalette::Active, QPalette::WindowText);
  const QColor face = grid.palette().color(QPalette::Window);
  const int c = 20;
  // Cell 0: selected (rings 0 and 1, ring 1 then red for "used"), inner grey outline at 3, swatch 5..c-8.
  EXPECT_EQ(QColor(image.pixel(0, 0)), windowText);
  EXPECT_EQ(QColor(image.pixel(c - 3, 4)), windowText);
  EXPECT_EQ(QColor(image.pixel(1, 1)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(image.pixel(3, 3)), grayText);
  EXPECT_EQ(QColor(image.pixel(c - 6, c - 6)), grayText);
  EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(0, 255, 0));
  EXPECT_EQ(QColor(image.pixel(c - 8, c - 8)), QColor(0, 255, 0));
  EXPECT_EQ(QColor(image.pixel(c - 7, c - 7)), face);
  // Cell 1: not selected, so ring 0 keeps the face colour; the red ring is there.
  EXPECT_EQ(QColor(image.pixel(c, 0)), face);
  EXPECT_EQ(QColor(image.pixel(c + 1, 1)), QColor(255, 0, 0));
  const TPxStdRGBColor rgb = palette->GetStdRGB(1);
  EXPECT_EQ(QColor(image.pixel(c + 5, 5)), QColor(rgb.R, rgb.G, rgb.B));

  struct {
    int X, Y, Index;
  } hits[] = {{0, 0, 0}, {c - 3, c - 3, 0}, {c - 2, 5, -1}, {5, c - 1, -1},    {c, 0, 1},
              {5, c, 2}, {c + 5, c + 5, 3}, {-1, 0, -1},    {2 * c + 1, 0, -1}};
  for (const auto &h : hits)
    EXPECT_EQ(grid.HitTest(h.X, h.Y), h.Index) << h.X << ", " << h.Y;
  // Beyond the palette's end nothing is hit.
  grid.SetPalette(TestPalette(3).get());
  EXPECT_EQ(grid.HitTest(c + 5, c + 5), -1);
}

// Picks reach the options at once; the conversion restarts once, when the delay after the last pick
// has passed, however many picks came before.
TEST(CustomPaletteGrid, PicksWriteTheOptionsAndRestartOnceAfterTheDelay) {
  TManualTimers timers;
  TDriverFixture driver;
  auto form = NewForm(16);
  TPxCustomPalette &grid = *form->Grid();
  grid.SetDest(&driver.Dest);
  EXPECT_TRUE(SelectedIndexes(grid.Selected()).empty());
  int changes = 0;
  grid.OnChange = [&changes](QWidget *) { ++changes; };
  const uint32_t generation = driver.Dest.WorkGeneration();

  grid.Toggle(3);
  SendMouse(grid, QEvent::MouseButtonPress, CellCentre(grid, 7));
  grid.Toggle(12);
  grid.Toggle(3); // deselected again
  EXPECT_EQ(SelectedIndexes(driver.Set1()), (std::vector<int>{7, 12}));
  EXPECT_EQ(changes, 3); // selections only
  EXPECT_TRUE(grid.ApplyPending());
  EXPECT_EQ(driver.Dest.WorkGeneration(), generation);

  timers.FireAll();
  EXPECT_EQ(driver.Dest.WorkGeneration(), generation + 1);
  EXPECT_FALSE(grid.ApplyPending());
  timers.FireAll();
  EXPECT_EQ(driver.Dest.WorkGeneration(), generation + 1);

  // The second set when asked for; a click between cells picks nothing.
  TPxCustomPalette second;
  second.SetPalette(TestPalette(16).get());
  second.SetEditsSet1(false);
  second.SetDest(&driver.Dest);
  second.Toggle(5);
  EXPECT_EQ(SelectedIndexes(driver.Dest.Options()->CustomColorSet2()), (std::vector<int>{5}));
  EXPECT_EQ(SelectedIndexes(driver.Set1()), (std::vector<int>{7, 12}));
  SendMouse(grid, QEvent::MouseButtonPress, grid.contentsRect().topLeft() + QPoint(grid.CellSize() - 1, 2));
  EXPECT_EQ(SelectedIndexes(driver.Set1()), (std::vector<int>{7, 12}));
  Settle(driver.Dest);
}

// The dialog shown modally: the picks of the user, Esc closes with the restart still pending applied at
// once; the grid then takes the current selection when opened again.
TEST(CustomPaletteForm, ClosingAppliesAPendingRestartAtOnce) {
  TManualTimers timers;
  TDriverFixture driver;
  auto form = NewForm(16);
  const uint32_t generation = driver.Dest.WorkGeneration();
  int shown = 0;
  TModalScope modal([&](TzorvShellBaseUIForm &AForm) {
    ++shown;
    auto &f = static_cast<TCustomForm &>(AForm);
    EXPECT_FALSE(f.SaveButton()->isEnabled());
    f.Grid()->Toggle(2);
    f.Grid()->Toggle(9);
    EXPECT_TRUE(f.SaveButton()->isEnabled());
    EXPECT_EQ(driver.Dest.WorkGeneration(), generation);
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_EQ(f.ModalResult(), mrOk);
  });
  form->Execute(&driver.Dest);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(driver.Dest.WorkGeneration(), generation + 1);
  EXPECT_EQ(SelectedIndexes(driver.Set1()), (std::vector<int>{2, 9}));
  timers.FireAll(); // nothing is left pending
  EXPECT_EQ(driver.Dest.WorkGeneration(), generation + 1);

  auto again = NewForm(16);
  TModalScope closeBox([&](TzorvShellBaseUIForm &AForm) {
    auto &f = static_cast<TCustomForm &>(AForm);
    EXPECT_EQ(SelectedIndexes(f.Grid()->Selected()), (std::vector<int>{2, 9}));
    EXPECT_TRUE(f.ResetButton()->isEnabled());
    f.close();
    EXPECT_EQ(f.ModalResult(), mrOk);
  });
  again->Execute(&driver.Dest);
  EXPECT_EQ(driver.Dest.WorkGeneration(), generation + 1); // nothing was changed
  Settle(driver.Dest);
}

// Save writes the selected colours in index order; Reset clears and restarts at once; Load selects the
// nearest entries again; the folder is kept as "PalettePath".  The buttons follow the selection.
TEST(CustomPaletteForm, SaveResetLoadRoundTrip) {
  TManualTimers timers;
  TCollectedErrors errors;
  TDriverFixture driver;
  TPxMemorySettingsStore store;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto form = NewForm(16, 0, &store);
  TPxCustomPalette &grid = *form->Grid();
  grid.SetDest(&driver.Dest);
  form->UpdateButtons();
  EXPECT_FALSE(form->SaveButton()->isEnabled());
  EXPECT_FALSE(form->ResetButton()->isEnabled());
  for (int i : {11, 1, 6})
    grid.Toggle(i);
  EXPECT_TRUE(form->SaveButton()->isEnabled());

  // The buttons ask the file dialog runner; a cancelled dialog changes nothing.
  std::vector<TPxFileDialogRequest> requests;
  QString answer;
  PxSetFileDialogRunner([&](QWidget *, const TPxFileDialogRequest &ARequest) {
    requests.push_back(ARequest);
    return answer;
  });
  struct TRunnerScope {
    ~TRunnerScope() { PxSetFileDialogRunner(nullptr); }
  } runnerScope;
  store.WriteString("PalettePath", "/start/");
  form->SaveButton()->click();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].Save);
  EXPECT_EQ(requests[0].Folder, "/start/");
  EXPECT_EQ(requests[0].DefaultSuffix, "pal");
  EXPECT_TRUE(requests[0].Filter.endsWith("(*.pal)")) << requests[0].Filter.toStdString();
  EXPECT_EQ(GetPalettePath(store), "/start/");

  const QString file = QDir(dir.path()).filePath("picked.pal");
  answer = file;
  form->SaveButton()->click();
  EXPECT_EQ(GetPalettePath(store), dir.path().toStdString() + "/");
  TPxPalette256 saved;
  saved.LoadFromFile(file.toStdString());
  auto palette = TestPalette(16);
  ASSERT_EQ(saved.GetCount(), 3);
  EXPECT_EQ(saved.GetStdRGB(0), palette->GetStdRGB(1));
  EXPECT_EQ(saved.GetStdRGB(1), palette->GetStdRGB(6));
  EXPECT_EQ(saved.GetStdRGB(2), palette->GetStdRGB(11));

  uint32_t generation = driver.Dest.WorkGeneration();
  form->ResetButton()->click();
  EXPECT_TRUE(SelectedIndexes(driver.Set1()).empty());
  EXPECT_EQ(driver.Dest.WorkGeneration(), generation + 1);
  EXPECT_FALSE(grid.ApplyPending());
  EXPECT_FALSE(form->SaveButton()->isEnabled());
  EXPECT_FALSE(form->ResetButton()->isEnabled());

  store.WriteString("PalettePath", "");
  generation = driver.Dest.WorkGeneration();
  form->LoadButton()->click();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_FALSE(requests[2].Save);
  EXPECT_TRUE(requests[2].Filter.startsWith("Palettes (*.pal *.act *.gpl *.png *.bmp *.gif);;"))
      << requests[2].Filter.toStdString();
  EXPECT_EQ(SelectedIndexes(driver.Set1()), (std::vector<int>{1, 6, 11}));
  EXPECT_EQ(driver.Dest.WorkGeneration(), generation + 1);
  EXPECT_EQ(GetPalettePath(store), dir.path().toStdString() + "/");
  EXPECT_TRUE(form->SaveButton()->isEnabled());

  // Deselecting the last colour by clicking leaves the buttons enabled until the next change.
  for (int i : {1, 6, 11})
    grid.Toggle(i);
  EXPECT_TRUE(SelectedIndexes(driver.Set1()).empty());
  EXPECT_TRUE(form->ResetButton()->isEnabled());

  // A palette whose colours all lie nearest to one entry selects exactly that entry.
  TPxPalette256 near;
  const TPxStdRGBColor five = palette->GetStdRGB(5);
  near.AddRGB(five.R, five.G, five.B);
  near.AddRGB(uint8_t(five.R + 1), five.G, five.B);
  near.AddRGB(five.R, uint8_t(five.G - 1), uint8_t(five.B + 1));
  const QString nearFile = QDir(dir.path()).filePath("near.pal");
  near.SaveToJascFile(nearFile.toStdString());
  form->LoadPalette(nearFile);
  EXPECT_EQ(SelectedIndexes(driver.Set1()), (std::vector<int>{5}));

  // A file that cannot be read is shown; the selection stays.
  const QString bad = QDir(dir.path()).filePath("bad.pal");
  {
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("JASC-PAL\r\n0100\r\n2\r\n1 2 3\r\n");
  }
  form->LoadPalette(bad);
  ASSERT_EQ(errors.Messages.size(), 1u);
  EXPECT_EQ(SelectedIndexes(driver.Set1()), (std::vector<int>{5}));
  Settle(driver.Dest);
}

// Palette files dropped on the grid load the first file only; text is refused.
TEST(CustomPaletteGrid, DropsLoadTheFirstFile) {
  TManualTimers timers;
  TCollectedErrors errors;
  TDriverFixture driver;
  QTemporaryDir dir;
  auto palette = TestPalette(16);
  TPxCustomPalette grid;
  grid.SetPalette(palette.get());
  grid.SetDest(&driver.Dest);
  TPxPalette256 first, second;
  first.AddStdRGB(palette->GetStdRGB(4));
  second.AddStdRGB(palette->GetStdRGB(8));
  const QString a = QDir(dir.path()).filePath("a.pal"), b = QDir(dir.path()).filePath("b.pal");
  first.SaveToJascFile(a.toStdString());
  second.SaveToJascFile(b.toStdString());

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
  QDragEnterEvent accept(QPoint(2, 2), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&grid, &accept);
  EXPECT_TRUE(accept.isAccepted());
  EXPECT_FALSE(grid.DropFiles({}));
  EXPECT_TRUE(grid.DropFiles({a, b}));
  EXPECT_EQ(SelectedIndexes(driver.Set1()), (std::vector<int>{4}));

  QMimeData text;
  text.setText("b.pal");
  QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&grid, &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_TRUE(errors.Messages.empty());
  Settle(driver.Dest);
}

// The marks: "near" equals a search per pixel of the driver's resized picture, "used" equals the entries
// found in the result palette, and follows the next result palette.
TEST(CustomPaletteGrid, MarksEqualThePerPixelSearchAndTheResultPalette) {
  for (const char *picture : {"baboon.jpg", "foo3x5x4indexed.png"}) {
    TDriverFixture driver(picture);
    ASSERT_NE(driver.Dest.Resized(), nullptr);
    auto palette = TestPalette(23);
    TPxCustomPalette grid;
    grid.SetPalette(palette.get());
    grid.SetDest(&driver.Dest);

    const TPxColorSet expected = PerPixelMarks(*driver.Dest.Resized(), *palette);
    EXPECT_TRUE(grid.NearSource() == expected) << picture;
    EXPECT_GT(PxColorSetCount(expected), 1) << picture;

    // The engine's result palette is the first 6 colours of the same series.
    EXPECT_EQ(SelectedIndexes(grid.UsedByResult()), (std::vector<int>{0, 1, 2, 3, 4, 5})) << picture;
    auto next = TestPalette(2);
    next->AddRGB(1, 2, 3);
    grid.DestPaletteChanged(next.get(), 0, -1);
    EXPECT_EQ(SelectedIndexes(grid.UsedByResult()), (std::vector<int>{0, 1})) << picture;
  }
}

// The settings panel's "Edit..." opens the editor over the mode's palette; an empty palette opens none.
TEST(CustomPaletteForm, TheSettingsPanelsEditButtonOpensTheEditor) {
  TManualTimers timers;
  TDriverFixture driver;
  QWidget window;
  QWidget area(&window);
  std::unique_ptr<TPxDestEngineUIEx> panel;
  ASSERT_TRUE(PxChangeMode(window, area, driver.Dest, driver.Engine, panel));
  TPxMemorySettingsStore store;
  panel->SetSettingsStore(&store);
  Settle(driver.Dest);
  ASSERT_NE(panel->EditPaletteButton, nullptr);
  EXPECT_TRUE(panel->EditPaletteButton->isEnabled());
  const uint32_t generation = driver.Dest.WorkGeneration();
  int shown = 0;
  TModalScope modal([&](TzorvShellBaseUIForm &AForm) {
    ++shown;
    auto &f = static_cast<TCustomForm &>(AForm);
    EXPECT_EQ(f.Grid()->Palette().GetCount(), 16);
    EXPECT_EQ(f.Grid()->Columns(), 4);
    EXPECT_EQ(f.Grid()->Dest(), &driver.Dest);
    f.Grid()->Toggle(15);
    // Hovering a colour shows its bytes.
    SendMouse(*f.Grid(), QEvent::MouseMove, CellCentre(*f.Grid(), 1));
    EXPECT_EQ(f.InfoLabel()->text(), "37, 244, 5");
    SendMouse(*f.Grid(), QEvent::MouseMove, f.Grid()->contentsRect().topLeft() + QPoint(f.Grid()->CellSize() - 1, 2));
    EXPECT_EQ(f.InfoLabel()->text(), "");
    f.SetModalResult(mrOk);
  });
  panel->EditPaletteButton->click();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(SelectedIndexes(driver.Set1()), (std::vector<int>{15}));
  EXPECT_EQ(driver.Dest.WorkGeneration(), generation + 1);

  panel->ModeCombo->SelectMode(1);
  panel->ModeCombo->Change();
  EXPECT_FALSE(panel->EditPaletteButton->isEnabled());
  TPxPalette256 empty;
  panel->EditCustomPalette(empty, 0);
  EXPECT_EQ(shown, 1);
  Settle(driver.Dest);
  panel.reset();
}
