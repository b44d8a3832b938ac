/*
 * Checks the palette grid, the typed combos, the library and fixed-palette combos and the index
 * label with small palettes made on the spot. Palettes meant for the combos go into the shared
 * library through a scope object that is declared first, so the widgets are gone before its
 * destructor clears the temporary palettes. Drawing is checked by reading single pixels of the
 * grid's cached image. Dropping is checked twice over: file lists go straight to DropFiles, and
 * drag events are sent to the widget to see whether it accepts them.
 */
#include "PxPaletteControls.h"

#include "ExpectRaises.h"
#include "PxPalette.h"
#include "PxPaletteList.h"
#include "PxPaletteRGB.h"
#include "SysUtils.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "UiTestSupport.h"

namespace {

// A palette of ACount grey levels 0, 1, 2, ... (distinct colours).
std::unique_ptr<TPxPalette256> GreyPalette(int ACount, const char *AName) {
  auto p = std::make_unique<TPxPalette256>();
  // A level is cut to eight bits, so the greys stay distinct only for counts up to 256.
  for (int i = 0; i < ACount; ++i)
    p->AddStdRGB({uint8_t(i), uint8_t(i), uint8_t(i)});
  p->FileName = AName;
  p->Generated = true; // so that RemoveTemporary takes it away again
  return p;
}

// Library palettes added by a test leave with it.
struct TLibraryScope {
  // Clears by the Generated mark, not by what this object added: a palette without the mark
  // outlives the test.
  ~TLibraryScope() { PxPaletteLibrary().RemoveTemporary(); }
  TPxPalette256 &Add(std::unique_ptr<TPxPalette256> APalette) {
    // The pointer is taken before the move, which leaves APalette null. The reference returned is
    // good only until the library drops the palette.
    TPxPalette256 *raw = APalette.get();
    PxPaletteLibrary().Add(std::move(APalette));
    return *raw;
  }
};

// Comparing the whole list checks number, order and wording of the items at once.
QStringList ItemTexts(const QComboBox &ACombo) {
  QStringList texts;
  for (int i = 0; i < ACombo.count(); ++i)
    texts << ACombo.itemText(i);
  return texts;
}

TEST(PxDestPalette, GridShapeSwatchesAndCrosses) {
  TPxDestPalette grid;
  grid.SetBorderStyle(TPxBorderControl::bsNone);
  grid.SetCellSize(12);
  grid.SetColumns(16);
  grid.SetRows(1);
  // One pixel more than the cells take: 16 columns of 12 give 193, one row gives 13.
  EXPECT_EQ(grid.size(), QSize(12 * 16 + 1, 12 + 1));
  auto palette = GreyPalette(8, "p");
  // Red 200 sets every swatch apart from white and the green level tells the cells apart: cell 3
  // is (200, 60, 0).
  for (int i = 0; i < 8; ++i)
    palette->GetPColor(i)->InitStdRGB({uint8_t(200), uint8_t(20 * i), uint8_t(0)});
  // An excluded colour keeps its place in the palette but is drawn like an empty cell, with a
  // cross.
  palette->GetPColor(5)->Excluded = true;
  grid.SetPalette(palette.get());
  const QImage &image = grid.Cache();
  ASSERT_EQ(image.size(), QSize(193, 13));
  const QRgb white = qRgb(255, 255, 255);
  for (int cell = 0; cell < 16; ++cell) {
    const bool swatch = cell < 8 && cell != 5;
    // (x + 3, y + 6) lies inside the cell and off both diagonals.
    const QRgb side = image.pixel(cell * 12 + 3, 6);
    // Both diagonals meet at (6, 6) of a 12-pixel cell, so this pixel shows a cross if there is
    // one.
    const QRgb centre = image.pixel(cell * 12 + 6, 6);
    if (swatch) {
      EXPECT_EQ(side, qRgb(200, 20 * cell, 0)) << cell;
    } else {
      EXPECT_EQ(side, white) << cell;
      EXPECT_NE(centre, white) << cell; // the cross passes through the centre
    }
  }
  // Cell 0 holds a colour, yet on a disabled grid both its pixels are white: neither swatch nor
  // cross is drawn.
  grid.setEnabled(false);
  const QImage &disabled = grid.Cache();
  EXPECT_EQ(disabled.pixel(3, 6), white);
  EXPECT_EQ(disabled.pixel(6, 6), white);
  // Sizes below the minimum are raised.
  grid.SetCellSize(2);
  grid.SetColumns(0);
  EXPECT_EQ(grid.CellSize(), 5);
  EXPECT_EQ(grid.Columns(), 1);
}

// A value without an item is treated in two ways: usage and mode raise an error, while the aspect
// combo clears its selection and reports -1.
TEST(PxTypedCombos, UnlistedValues) {
  TPxPaletteUgaseComboBox usage;
  usage.AddUsage(0);
  usage.AddUsage(2);
  EXPECT_EQ(ItemTexts(usage), QStringList({"15 colors", "16 colors"}));
  usage.SelectUsage(2);
  EXPECT_EQ(usage.GetUsage(), 2);
  // Position 1 exists but holds usage 2, so a lookup by position instead of by value would wrongly
  // succeed here.
  ExpectOSError([&] { usage.SelectUsage(1); }, 87u);
  TPxPaletteModeComboBox mode;
  mode.AddMode(10);
  mode.AddMode(14);
  // The first letter is the Cyrillic U+0421; a Latin C in the expected text would not match.
  EXPECT_EQ(mode.itemText(1), QString::fromUtf8("\u0421olor"));
  EXPECT_THROW(mode.SelectMode(13), EOSError);
  TPxPixelAspectRatioComboBox aspect;
  aspect.AddAspectRatio(10);
  aspect.SelectAspectRatio(10);
  EXPECT_EQ(aspect.GetAspectRatio(), 10);
  aspect.SelectAspectRatio(3);
  EXPECT_EQ(aspect.currentIndex(), -1);
  EXPECT_EQ(aspect.GetAspectRatio(), -1);
}

TEST(PxPaletteModeComboBox, EditButtonOnlyForCustom) {
  TPxPaletteModeComboBox mode;
  mode.AddMode(0);
  mode.AddMode(20);
  QWidget button;
  bool canEdit = true;
  mode.CanEditCustomPalette = [&] { return canEdit; };
  // The mode is chosen before the button is attached, and a QWidget starts enabled, so
  // SetEditButton itself has to bring the button up to date.
  mode.SelectMode(0);
  mode.SetEditButton(&button);
  EXPECT_FALSE(button.isEnabled());
  mode.SelectMode(20);
  mode.Change();
  EXPECT_TRUE(button.isEnabled());
  // The combo cannot notice that the callback's answer has changed; the button follows only once
  // UpdateEditButton asks again.
  canEdit = false;
  mode.UpdateEditButton();
  EXPECT_FALSE(button.isEnabled());
}

TEST(PxPaletteComboBox, LevelTypesThenLibraryAndSilentFallback) {
  TLibraryScope library;
  TPxPalette256 &listed = library.Add(GreyPalette(4, "Four greys"));
  TPxPaletteComboBox combo;
  combo.Fill();
  // Counted from the library as it is now, so palettes it already holds do not upset the test.
  ASSERT_EQ(combo.count(), 10 + PxPaletteLibrary().Count());
  EXPECT_EQ(combo.itemText(0), "RGB888");
  EXPECT_EQ(combo.itemText(9), "RGB111");
  int changes = 0;
  combo.OnChange = [&](QWidget *) { ++changes; };
  combo.SetPalette(&listed);
  EXPECT_EQ(combo.GetPalette(), &listed);
  EXPECT_EQ(combo.GetPaletteType(), ptColored);
  EXPECT_EQ(changes, 1);
  // This palette is not in the library, so the combo has no item for it. It goes back to item 0, a
  // level type without a palette object, and the change count stays at 1.
  TPxPalette256 stranger;
  combo.SetPalette(&stranger);
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(combo.GetPalette(), nullptr);
  EXPECT_EQ(combo.GetPaletteType(), ptRGB888);
  EXPECT_EQ(changes, 1);
}

TEST(PxFixedPaletteComboBox, ListsSmallerPalettesInsideTheMaster) {
  TLibraryScope library;
  auto master = GreyPalette(16, "master");
  TPxPalette256 &fourteen = library.Add(GreyPalette(14, "fourteen"));
  // All fifteen greys are in the master as well, but with a master of 16 colours the list takes 14
  // and leaves out 15.
  library.Add(GreyPalette(15, "fifteen"));
  auto outside = GreyPalette(3, "outside");
  // Small enough to be listed, but (200, 0, 0) is no grey of the master, so one foreign colour
  // keeps the palette out.
  outside->GetPColor(2)->InitStdRGB({200, 0, 0});
  library.Add(std::move(outside));
  TPxFixedPaletteComboBox combo;
  TPxDestPalette view;
  combo.SetPaletteView(&view);
  combo.SetMasterPalette(master.get());
  EXPECT_EQ(ItemTexts(combo), QStringList({"None", "fourteen"}));
  combo.SetPalette(&fourteen);
  EXPECT_EQ(view.Palette().GetCount(), 14);
  // A library change that removes the chosen palette falls back to "None".
  PxPaletteLibrary().RemoveTemporary();
  // The test does not refill the combo; it has to follow the library by itself. The
  // fourteen-colour reference must not be used from here on.
  EXPECT_EQ(ItemTexts(combo), QStringList({"None"}));
  EXPECT_EQ(combo.GetPalette(), nullptr);
  EXPECT_EQ(view.Palette().GetCount(), 0);
}

// A level palette as the master: palettes are listed by membership of its colours, however many it has.
TEST(PxFixedPaletteComboBox, ListsPalettesInsideALevelMaster) {
  TLibraryScope library;
  auto levels = TPxPaletteRGB::CreateFromType(ptMSX9938, false);
  auto inside = GreyPalette(2, "inside");
  // A 3-bit level n is n * 255 / 7, rounded: 1, 2 and 3 give 36, 73 and 109, and 4 gives 146.
  inside->GetPColor(0)->InitStdRGB({36, 73, 109});
  inside->GetPColor(1)->InitStdRGB({255, 0, 146});
  library.Add(std::move(inside));
  library.Add(GreyPalette(3, "outside")); // greys 1 and 2 are no 3-bit levels
  TPxFixedPaletteComboBox combo;
  combo.SetMasterPalette(levels.get());
  EXPECT_EQ(ItemTexts(combo), QStringList({"None", "inside"}));
}

TEST(PxDestPalette, DroppedPaletteFileJoinsTheLibrary) {
  TLibraryScope library;
  TCollectedErrors errors;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto saved = GreyPalette(3, "dropped");
  const std::string file = QDir(dir.path()).filePath("dropped.pal").toStdString();
  saved->SaveToJascFile(file);
  // Taken before any drop, so the later counts show what each drop added.
  const int before = PxPaletteLibrary().Count();

  TPxDestPalette readOnly;
  readOnly.SetReadOnly(true);
  EXPECT_FALSE(readOnly.DropFiles({QString::fromStdString(file)}));
  EXPECT_EQ(PxPaletteLibrary().Count(), before);

  // An editable grid without a linked combo: the palette joins the library, nothing is selected.
  TPxDestPalette unlinked;
  EXPECT_FALSE(unlinked.DropFiles({}));
  // Only the first file is taken: the second does not exist, yet the drop succeeds and adds one
  // palette.
  EXPECT_TRUE(unlinked.DropFiles({QString::fromStdString(file), "second-is-ignored.pal"}));
  EXPECT_EQ(PxPaletteLibrary().Count(), before + 1);

  // Linked: the dropped palette is selected in the combo.
  TPxPaletteComboBox combo;
  combo.Fill();
  TPxDestPalette linked;
  linked.SetPaletteCombo(&combo);
  EXPECT_TRUE(linked.DropFiles({QString::fromStdString(file)}));
  // Stops the test here on null, since the next line and the last one go through this pointer.
  ASSERT_NE(combo.GetPalette(), nullptr);
  EXPECT_EQ(combo.GetPalette()->GetCount(), 3);

  // A file that cannot be read is shown, not raised.
  EXPECT_FALSE(linked.DropFiles({QDir(dir.path()).filePath("missing.pal")}));
  EXPECT_EQ(errors.Messages.size(), 1u);
  combo.GetPalette()->Generated = true; // leaves with the other test palettes
}

TEST(PxDestPalette, FollowsTheDriverAndRefusesDragsWhenReadOnly) {
  TPxPaletteComboBox combo;
  combo.Fill();
  combo.setCurrentIndex(0); // a level type: the result palette is made by the conversion
  TPxDestPalette grid;
  grid.SetPaletteCombo(&combo);
  auto palette = GreyPalette(4, "result");
  grid.DestPaletteChanged(palette.get(), 0, -1);
  EXPECT_EQ(grid.Palette().GetCount(), 4);
  grid.DestResultChanged(0, 1, nullptr, nullptr, false);
  EXPECT_EQ(grid.Palette().GetCount(), 4);
  grid.DestResultChanged(0, 1, nullptr, nullptr, true); // a new conversion started
  EXPECT_EQ(grid.Palette().GetCount(), 0);
  // With following off the same call that filled the grid before leaves it empty.
  grid.SetFollowResult(false);
  grid.DestPaletteChanged(palette.get(), 0, -1);
  EXPECT_EQ(grid.Palette().GetCount(), 0);

  QMimeData files;
  // No such file is made here: the drag is judged by its kind of data before anything is read.
  files.setUrls({QUrl::fromLocalFile("/tmp/some.pal")});
  for (bool readOnly : {false, true}) {
    grid.SetReadOnly(readOnly);
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&grid, &enter);
    EXPECT_EQ(enter.isAccepted(), !readOnly);
  }
  QMimeData text;
  text.setText("not a file");
  // Editable again, so that the refusal below comes from the missing file and not from the
  // read-only state.
  grid.SetReadOnly(false);
  QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&grid, &enter);
  EXPECT_FALSE(enter.isAccepted());
}

TEST(PxPaletteIndexLabel, ShowsOneOrTwoNumbers) {
  TPxPaletteIndexLabel label;
  // A second index of -1 means there is none. The label needs only the indexes, so a null palette
  // will do.
  label.DestPaletteChanged(nullptr, 3, -1);
  EXPECT_EQ(label.Caption(), "3");
  label.DestPaletteChanged(nullptr, 3, 5);
  EXPECT_EQ(label.Caption(), "3, 5");
}

} // namespace
