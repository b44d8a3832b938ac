// The platforms' own panel controls inside the panels of their registered modes: the Okean-240 palette
// combo with its pictures and the PMD 85 attribute colours; the pixel-aspect rows of the BBC Micro modes.
#include "PxPlatformControls.h"

#include "PxColor.h"
#include "PxControls.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPaletteControls.h"
#include "PxPaletteType.h"
#include "zorvShellForm.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

struct TBuiltPanel {
  std::unique_ptr<TPxDestEngineOptions> Options;
  std::unique_ptr<TPxDestEngineUIEx> Panel;
};

// The registered mode's panel over its default options, sized and laid out as the main window does.
TBuiltPanel BuildModePanel(const char *APlatform, const char *AMode, QWidget &AParent) {
  const TPxDestEngineClass *engine = PxDestEngineRegistry().FindEngine(APlatform, AMode);
  EXPECT_NE(engine, nullptr) << APlatform << " " << AMode;
  TBuiltPanel built;
  built.Options = engine->CreateOptions();
  built.Panel = PxCreateSettingsPanel(*engine, *built.Options, &AParent);
  built.Panel->resize(400, 800);
  auto ui = TzorvShellUI::Create(&AParent, 96, 96);
  built.Panel->UIChanged(*ui);
  int32_t top = 0;
  built.Panel->ArrangeControls(*ui, top);
  return built;
}

// A widget's top in the panel's coordinates.
int TopInPanel(const QWidget &AWidget, const QWidget &APanel) {
  return AWidget.mapTo(&APanel, QPoint(0, 0)).y();
}
int LeftInPanel(const QWidget &AWidget, const QWidget &APanel) {
  return AWidget.mapTo(&APanel, QPoint(0, 0)).x();
}

} // namespace

TEST(PxPlatformControls, OkeanPaletteComboNamesPicturesAndPlace) {
  for (const char *mode : {"256x256x2", "256x256x4 Gigascreen"}) {
    SCOPED_TRACE(mode);
    QWidget parent;
    TBuiltPanel built = BuildModePanel("Okean-240", mode, parent);
    TPxDestEngineUIEx &panel = *built.Panel;
    ASSERT_EQ(panel.CustomControls.size(), 1u);
    auto *control = dynamic_cast<TPxOkeanPaletteControl *>(panel.CustomControls[0]);
    ASSERT_NE(control, nullptr);
    TPxPaletteIndexComboBoxEx &combo = *control->Combo;
    const QStringList expected = {"Auto",
                                  "Black/Red/Green/Blue (0)",
                                  "White/Red/Green/Blue (1)",
                                  "Red/Green/Cyan/Yellow (2)",
                                  "Black/Red/Magenta/White (3)",
                                  "Black/Red/Yellow/Blue (4)",
                                  "Black/Blue/Green/Yellow (5)",
                                  "Green/White/Yellow/Blue (6)"};
    ASSERT_EQ(combo.count(), expected.size());
    for (int i = 0; i < combo.count(); ++i)
      EXPECT_EQ(combo.itemText(i), expected[i]) << i;
    EXPECT_EQ(combo.maxVisibleItems(), 8);
    EXPECT_EQ(combo.currentIndex(), 0);

    // One picture per item, a character height - 2 high and four times as wide; set 3's third colour is
    // cyan, "Auto" has no colours.
    auto ui = TzorvShellUI::Create(&parent, 96, 96);
    const int h = ui->CharHeights(1) - 2;
    ASSERT_EQ(combo.Images.size(), 8u);
    for (const QImage &image : combo.Images)
      EXPECT_EQ(image.size(), QSize(4 * h, h));
    const int c = h - 1, middle = h / 2;
    EXPECT_EQ(combo.Images[3].pixel(3 + 2 * c + middle, middle), qRgb(0, 255, 255));
    EXPECT_EQ(combo.Images[1].pixel(3 + middle, middle), qRgb(0, 0, 0));
    EXPECT_NE(combo.Images[0].pixel(3 + middle, middle), qRgb(0, 0, 0));
    EXPECT_EQ(combo.iconSize(), QSize(4 * h, h));

    // The rows: the separator, then the combo at the controls' column with its label, then the palette
    // modes and the result palette.
    EXPECT_LT(TopInPanel(*control->Separator, panel), TopInPanel(combo, panel));
    EXPECT_GT(TopInPanel(*control->Separator, panel), TopInPanel(*panel.BorderColorButton, panel));
    EXPECT_EQ(LeftInPanel(combo, panel), panel.ControlsLeft());
    EXPECT_LT(LeftInPanel(*control->Label, panel), panel.ControlsLeft());
    EXPECT_LT(TopInPanel(combo, panel), panel.ModeCombo->y());
    EXPECT_LT(panel.ModeCombo->y(), panel.ResultPalette->y());
    EXPECT_EQ(control->Label->FocusControl(), &combo);

    // A chosen set reaches the options and their working palette; "Auto" empties it.
    combo.setCurrentIndex(3);
    combo.Change();
    EXPECT_EQ(built.Options->PaletteIndex(), 3);
    const int32_t colors = std::string(mode) == "256x256x2" ? 4 : 16;
    ASSERT_EQ(built.Options->GetPalette().GetCount(), colors);
    EXPECT_EQ(built.Options->GetPalette().GetRGBQuad(colors == 4 ? 2 : 10), 0x00FFFFu); // cyan
    combo.setCurrentIndex(0);
    combo.Change();
    EXPECT_EQ(built.Options->PaletteIndex(), 0);
    EXPECT_EQ(built.Options->GetPalette().GetCount(), 0);
  }
}

// The CGA background combo: the fifteen names with a swatch each, placed after the palette-type combo; a
// chosen background reaches the options and the working palette of a fixed palette type.
TEST(PxPlatformControls, CgaBackgroundComboNamesSwatchesAndChoice) {
  QWidget parent;
  TBuiltPanel built = BuildModePanel("IBM", "CGA 320x200x2", parent);
  TPxDestEngineUIEx &panel = *built.Panel;
  ASSERT_EQ(panel.CustomControls.size(), 1u);
  auto *control = dynamic_cast<TPxCgaBackgroundControl *>(panel.CustomControls[0]);
  ASSERT_NE(control, nullptr);
  TPxPaletteIndexComboBoxEx &combo = *control->Combo;
  ASSERT_EQ(combo.count(), 15);
  EXPECT_EQ(combo.itemText(0), "Black");
  EXPECT_EQ(combo.itemText(6), "Brown");
  EXPECT_EQ(combo.itemText(14), "White");
  EXPECT_EQ(combo.currentIndex(), 0);
  auto ui = TzorvShellUI::Create(&parent, 96, 96);
  const int h = ui->CharHeights(1) - 2;
  ASSERT_EQ(combo.Images.size(), 15u);
  EXPECT_EQ(combo.Images[0].size(), QSize(h + 3, h));
  EXPECT_EQ(combo.Images[8].pixel((h + 3) / 2, h / 2), qRgb(0x55, 0x55, 0xFF));
  EXPECT_EQ(control->Label->FocusControl(), &combo);
  EXPECT_EQ(LeftInPanel(combo, panel), panel.ControlsLeft());
  EXPECT_GT(TopInPanel(combo, panel), TopInPanel(*panel.BorderColorButton, panel));

  ASSERT_NE(panel.PaletteTypeCombo, nullptr);
  panel.PaletteTypeCombo->SelectPaletteType(ptBackCyanMagentaWhiteLow);
  combo.setCurrentIndex(8);
  combo.Change();
  EXPECT_EQ(built.Options->BorderColorIndex(), 8);
  ASSERT_EQ(built.Options->GetPalette().GetCount(), 4);
  EXPECT_EQ(built.Options->GetPalette().GetRGBQuad(0), 0x5555FFu);
}

TEST(PxPlatformControls, PMD85AttributeColoursOnlyForCustom) {
  QWidget parent;
  TBuiltPanel built = BuildModePanel("PMD 85", "288x256x2", parent);
  TPxDestEngineUIEx &panel = *built.Panel;
  TPxDestEngineOptions &options = *built.Options;
  ASSERT_EQ(panel.CustomControls.size(), 1u);
  auto *control = dynamic_cast<TPxPMD85AttributeControls *>(panel.CustomControls[0]);
  ASSERT_NE(control, nullptr);
  const char *captions[4] = {"Attribute 00:", "Attribute 01:", "Attribute 10:", "Attribute 11:"};
  const uint32_t colors[4] = {0xFFFFFF, 0x00FFFF, 0xFFFF00, 0xFF0000};
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(control->Labels[row]->Caption().toStdString(), captions[row]);
    EXPECT_EQ(control->Swatches[row]->GetRGB(), colors[row]) << row;
    EXPECT_EQ(control->Buttons[row]->text(), "Select...");
    // Placed under the palette rows and above the dithering, swatch at the controls' column.
    EXPECT_EQ(LeftInPanel(*control->Swatches[row], panel), panel.ControlsLeft());
    EXPECT_GT(LeftInPanel(*control->Buttons[row], panel), LeftInPanel(*control->Swatches[row], panel));
    EXPECT_EQ(control->Swatches[row]->width(), 2 * control->Buttons[row]->height());
    EXPECT_GT(TopInPanel(*control->Swatches[row], panel), panel.ResultPalette->y());
    EXPECT_LT(TopInPanel(*control->Buttons[row], panel), panel.DitheringSeparator->y());
    for (QWidget *w : {static_cast<QWidget *>(control->Labels[row]), static_cast<QWidget *>(control->Swatches[row]),
                       static_cast<QWidget *>(control->Buttons[row])})
      EXPECT_FALSE(w->isEnabled()) << row; // "Standard" is selected
  }
  EXPECT_LT(TopInPanel(*control->Buttons[0], panel), TopInPanel(*control->Buttons[1], panel));

  QColor offered;
  QColor answer = QColor::fromRgb(0x12, 0x34, 0x56);
  bool confirm = true;
  control->ChooseColor = [&](QWidget *, QColor &AColor) {
    offered = AColor;
    AColor = answer;
    return confirm;
  };
  // Under "Standard" a new swatch colour stays out of the options.
  control->SelectColor(1);
  EXPECT_EQ(offered.rgb(), QColor::fromRgb(0x00FFFF).rgb());
  EXPECT_EQ(control->Swatches[1]->GetRGB(), 0x123456u);
  EXPECT_EQ(options.AttributeColor(1).B, 0xFF);

  // "Custom" enables the rows and takes the swatches; the working palette follows.
  panel.PaletteTypeCombo->setCurrentIndex(6);
  panel.PaletteTypeCombo->Change();
  EXPECT_EQ(options.PaletteType(), ptPMD85GCustom);
  EXPECT_TRUE(control->Buttons[2]->isEnabled());
  EXPECT_TRUE(control->Swatches[0]->isEnabled());
  EXPECT_EQ(options.GetPalette().GetRGBQuad(2), 0x123456u);
  answer = QColor::fromRgb(0x80, 0x40, 0x20);
  control->SelectColor(3);
  EXPECT_EQ(options.AttributeColor(3).R, 0x80);
  EXPECT_EQ(options.GetPalette().GetRGBQuad(4), 0x804020u);
  // A cancelled choice changes nothing.
  confirm = false;
  answer = QColor::fromRgb(1, 2, 3);
  control->SelectColor(0);
  EXPECT_EQ(control->Swatches[0]->GetRGB(), 0xFFFFFFu);
  EXPECT_EQ(options.AttributeColor(0).G, 0xFF);
  confirm = true;

  // Another type keeps the last custom colours.
  panel.PaletteTypeCombo->setCurrentIndex(3);
  panel.PaletteTypeCombo->Change();
  EXPECT_EQ(options.PaletteType(), ptPMD85D);
  EXPECT_FALSE(control->Buttons[0]->isEnabled());
  answer = QColor::fromRgb(9, 9, 9);
  control->SelectColor(3);
  EXPECT_EQ(options.AttributeColor(3).R, 0x80);
  EXPECT_EQ(options.AttributeColor(1).R, 0x12);
}

// The BBC Micro panels have no aspect list of their own: a mode of square pixels shows no aspect row, the
// others offer their own aspect and square pixels, their own selected.
TEST(PxPlatformControls, BBCMicroPixelAspectRows) {
  const struct {
    const char *Mode;
    QStringList Items;
    int Selected;
  } rows[] = {
      {"0 640x256x1", {"1:2", "1:1"}, 0}, {"1 320x256x2", {}, -1},
      {"2 160x256x4", {"1:1", "2:1"}, 1}, {"4 320x256x1", {}, -1},
      {"5 160x256x2", {"1:1", "2:1"}, 1},
  };
  for (const auto &row : rows) {
    QWidget parent;
    const TBuiltPanel built = BuildModePanel("BBC Micro", row.Mode, parent);
    const TPxPixelAspectRatioComboBox *combo = built.Panel->PixelAspectCombo;
    if (row.Items.isEmpty()) {
      EXPECT_EQ(combo, nullptr) << row.Mode;
      EXPECT_EQ(built.Panel->PixelAspectLabel, nullptr) << row.Mode;
      continue;
    }
    ASSERT_NE(combo, nullptr) << row.Mode;
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
      items << combo->itemText(i);
    EXPECT_EQ(items, row.Items) << row.Mode;
    EXPECT_EQ(combo->currentIndex(), row.Selected) << row.Mode;
  }
}
