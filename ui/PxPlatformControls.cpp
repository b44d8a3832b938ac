/*
 * Supplies the rows that only some machines' panels need: a palette-set chooser, a border colour
 * chooser, four attribute colours and a filtered list of fixed palettes. Registration stores
 * factories by name; a panel looks a name up, calls the factory with itself or as parent, and then
 * drives the custom rows through hooks. UIChanged sets the sizes and has to run before
 * ArrangeRows, which places the rows by those sizes. A user's change goes to the panel's
 * PaletteControlChanged, which comes back through ApplyToOptions to store the control's value.
 */
#include "PxPlatformControls.h"

#include "PxColor.h"
#include "PxControls.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPaletteControls.h"
#include "PxPaletteType.h"
#include "PxPlatformIBM.h"
#include "PxPlatformOkean240.h"
#include "zorvShellForm.h"

#include <QColorDialog>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <string>

namespace {

// The name of an Okean-240 set: its colours joined by "/" and its hardware number.
QString OkeanSetName(int32_t ASet) {
  TPxPalette256 palette;
  FillOkeanPalette(ASet, palette);
  std::string name;
  for (int32_t i = 0; i < palette.GetCount(); ++i)
    name += (i ? "/" : "") + ColorName(palette.GetStdRGB(i));
  // Sets count from 1 because 0 means "Auto", while the number shown counts from 0, so set 1 ends
  // in "(0)" and set 7 in "(6)".
  return QString::fromStdString(name + " (" + std::to_string(ASet - 1) + ")");
}

// The palette-type combo's item of "Custom" in the PMD 85 panel (its types are 66..72).
constexpr int32_t Pmd85CustomItem = ptPMD85GCustom - ptPMD85A;

} // namespace

void PxRegisterPlatformControls() {
  // Registering assigns over an entry of the same name, so without this flag each new panel would
  // replace the factories again.
  static bool registered = false;
  if (registered)
    return;
  registered = true;
  PxRegisterFixedPaletteCombo("TPxVectorEngineUIExFixedPaletteComboBox",
                              [](QWidget *AParent) { return new TPxVectorEngineUIExFixedPaletteComboBox(AParent); });
  // The F18A's usage "Black + 15 colors" asks for the same filter: palettes that begin with black.
  PxRegisterFixedPaletteCombo("TPxTiEngineUIExFixedPaletteComboBox",
                              [](QWidget *AParent) { return new TPxVectorEngineUIExFixedPaletteComboBox(AParent); });
  PxRegisterCustomControl("TPxOkeanPaletteCombo",
                          [](TPxDestEngineUIEx &APanel) { return new TPxOkeanPaletteControl(APanel); });
  PxRegisterCustomControl("TPxCgaBackgroundCombo",
                          [](TPxDestEngineUIEx &APanel) { return new TPxCgaBackgroundControl(APanel); });
  PxRegisterCustomControl("TPxPMD85AttributeColors",
                          [](TPxDestEngineUIEx &APanel) { return new TPxPMD85AttributeControls(APanel); });
}

// ---- Okean-240 ----

TPxOkeanPaletteControl::TPxOkeanPaletteControl(TPxDestEngineUIEx &APanel) : QWidget(&APanel) {
  Separator = new TPxSeparator(this);
  Separator->SetCaption(QStringLiteral("Palette"));
  Combo = new TPxPaletteIndexComboBoxEx(this);
  // "Auto" has to be the first item: the combo's index is stored unchanged as the PaletteIndex,
  // and the sets must land on 1 and up.
  Combo->AddItem(QStringLiteral("Auto"));
  for (int32_t set = 1; set <= OkeanSetCount; ++set)
    Combo->AddItem(OkeanSetName(set));
  Combo->setMaxVisibleItems(OkeanSetCount + 1);
  const int32_t index = APanel.Options().PaletteIndex();
  // A stored index outside the list falls back to "Auto"; with seven sets an index of 9 selects
  // item 0.
  Combo->setCurrentIndex(index >= 0 && index <= OkeanSetCount ? index : 0);
  // Attached after the first selection, so filling the combo cannot reach the panel while it is
  // still being built.
  Combo->OnChange = [&APanel](QWidget *ASender) { APanel.PaletteControlChanged(ASender); };
  Label = new TPxLabel(this);
  Label->SetCaption(QStringLiteral("P&alette:"));
  Label->SetFocusControl(Combo);
  // Adding the label to the panel makes it count in the widest label, which fixes the column where
  // the controls of all rows begin.
  APanel.AddLabel(Label);
}

// Qt reports index -1 when nothing is selected; the option then keeps its value.
void TPxOkeanPaletteControl::ApplyToOptions(TPxDestEngineOptions &AOptions) {
  if (Combo->currentIndex() >= 0)
    AOptions.SetPaletteIndex(Combo->currentIndex());
}

void TPxOkeanPaletteControl::UIChanged(TzorvShellUI &AUI) {
  // At least 2, because DrawPaletteImage leaves an image of height 1 or less unpainted.
  const int32_t height = std::max(AUI.CharHeights(1) - 2, 2);
  Combo->Images.clear();
  TPxPalette256 palette;
  for (int32_t set = 0; set <= OkeanSetCount; ++set) {
    // Four cells fit this width exactly: a margin of 3 and four steps of height - 1 end on the
    // last column. For height 14 that is 3 + 4 * 13 = 55 in an image 56 wide.
    QImage image(4 * height, height, QImage::Format_ARGB32);
    FillOkeanPalette(set, palette);
    TPxDestEngineUIEx::DrawPaletteImage(set == 0 ? nullptr : &palette, image);
    Combo->Images.push_back(image);
  }
  // Painting is held back so that the combo does not redraw for each replaced icon.
  Combo->setUpdatesEnabled(false);
  Combo->setIconSize(QSize(4 * height, height));
  for (int32_t i = 0; i < Combo->count() && i < static_cast<int32_t>(Combo->Images.size()); ++i)
    Combo->setItemIcon(i, QIcon(QPixmap::fromImage(Combo->Images[i])));
  Combo->setUpdatesEnabled(true);
  // The new icon size can change the preferred height, so the height is taken afterwards;
  // ArrangeRows sets the width.
  Combo->resize(Combo->width(), Combo->sizeHint().height());
}

void TPxOkeanPaletteControl::ArrangeRows(TzorvShellUI &AUI, int32_t ALabelsLeft, int32_t AControlsLeft, int32_t ARowGap,
                                         int32_t &ATop) {
  // This widget starts at the panel's x 0 and spans its whole width, so the panel's label and
  // control columns can be used unchanged for the children. Only ATop is in panel coordinates; the
  // children's tops count from 0.
  const int32_t width = parentWidget()->width();
  Separator->setGeometry(ALabelsLeft, 0, std::max(width - 2 * ALabelsLeft, 1), Separator->height());
  const int32_t comboTop = Separator->height() + ARowGap;
  Combo->setGeometry(AControlsLeft, comboTop, std::max(width - ALabelsLeft - AControlsLeft, 1), Combo->height());
  Label->move(ALabelsLeft, Label->y());
  AUI.AlignLabelToControl(Label, Combo);
  setGeometry(0, ATop, width, comboTop + Combo->height());
  ATop += height() + ARowGap;
}

// ---- IBM CGA ----

TPxCgaBackgroundControl::TPxCgaBackgroundControl(TPxDestEngineUIEx &APanel) : QWidget(&APanel) {
  Combo = new TPxPaletteIndexComboBoxEx(this);
  for (const TPxCgaBackground &background : CgaBackgroundColors)
    Combo->AddItem(QString::fromUtf8(background.Name.data(), static_cast<qsizetype>(background.Name.size())));
  const auto count = static_cast<int32_t>(CgaBackgroundColors.size());
  Combo->setMaxVisibleItems(count);
  const int32_t index = APanel.Options().BorderColorIndex();
  // As with the Okean sets, an index outside the list selects the first item.
  Combo->setCurrentIndex(index >= 0 && index < count ? index : 0);
  Combo->OnChange = [&APanel](QWidget *ASender) { APanel.PaletteControlChanged(ASender); };
  Label = new TPxLabel(this);
  Label->SetCaption(QStringLiteral("Border color:"));
  Label->SetFocusControl(Combo);
  APanel.AddLabel(Label);
}

void TPxCgaBackgroundControl::ApplyToOptions(TPxDestEngineOptions &AOptions) {
  if (Combo->currentIndex() >= 0)
    AOptions.SetBorderColorIndex(Combo->currentIndex());
}

void TPxCgaBackgroundControl::UIChanged(TzorvShellUI &AUI) {
  const int32_t height = std::max(AUI.CharHeights(1) - 2, 2);
  Combo->Images.clear();
  TPxPalette256 swatch;
  for (const TPxCgaBackground &background : CgaBackgroundColors) {
    // Wide enough for a single cell: the margin of 3 plus height - 1 reaches the last column.
    QImage image(height + 3, height, QImage::Format_ARGB32);
    // The palette object is reused, and the image shows entry 0 first; without clearing, every
    // swatch would show the first colour.
    swatch.Clear();
    // The colour is packed as red, green, blue from bit 16 down, so 0x0000AA gives 0, 0, 170.
    swatch.AddRGB(static_cast<uint8_t>(background.Color >> 16), static_cast<uint8_t>(background.Color >> 8),
                  static_cast<uint8_t>(background.Color));
    TPxDestEngineUIEx::DrawPaletteImage(&swatch, image);
    Combo->Images.push_back(image);
  }
  Combo->setUpdatesEnabled(false);
  Combo->setIconSize(QSize(height + 3, height));
  for (int32_t i = 0; i < Combo->count() && i < static_cast<int32_t>(Combo->Images.size()); ++i)
    Combo->setItemIcon(i, QIcon(QPixmap::fromImage(Combo->Images[i])));
  Combo->setUpdatesEnabled(true);
  Combo->resize(Combo->width(), Combo->sizeHint().height());
}

void TPxCgaBackgroundControl::ArrangeRows(TzorvShellUI &AUI, int32_t ALabelsLeft, int32_t AControlsLeft,
                                          int32_t ARowGap, int32_t &ATop) {
  const int32_t width = parentWidget()->width();
  Combo->setGeometry(AControlsLeft, 0, std::max(width - ALabelsLeft - AControlsLeft, 1), Combo->height());
  Label->move(ALabelsLeft, Label->y());
  AUI.AlignLabelToControl(Label, Combo);
  setGeometry(0, ATop, width, Combo->height());
  ATop += height() + ARowGap;
}

// ---- PMD 85 ----

TPxPMD85AttributeControls::TPxPMD85AttributeControls(TPxDestEngineUIEx &APanel) : QWidget(&APanel), FPanel(APanel) {
  static const char *const Captions[4] = {"Attribute 00:", "Attribute 01:", "Attribute 10:", "Attribute 11:"};
  ChooseColor = [](QWidget *AParent, QColor &AColor) {
    const QColor chosen = QColorDialog::getColor(AColor, AParent);
    // A cancelled dialog returns an invalid colour. AColor is written only after this test, so the
    // caller's colour survives a cancel.
    if (!chosen.isValid())
      return false;
    AColor = chosen;
    return true;
  };
  for (int32_t row = 0; row < 4; ++row) {
    Labels[row] = new TPxLabel(this);
    Labels[row]->SetCaption(QString::fromLatin1(Captions[row]));
    APanel.AddLabel(Labels[row]);
    Swatches[row] = new TPxColorBox(this);
    const TPxStdRGBColor color = APanel.Options().AttributeColor(row);
    Swatches[row]->SetRGB(color.R, color.G, color.B);
    Buttons[row] = new TPxButton(this);
    Buttons[row]->setText(QStringLiteral("Select..."));
    // The row is captured by value, because the loop variable no longer exists when the button is
    // clicked.
    Buttons[row]->OnClick = [this, row](QWidget *) { SelectColor(row); };
    // The palette-type combo has to be declared before this control, or the rows are not tied to
    // its selection. The item number 72 - 66 = 6 also relies on the combo listing the PMD 85 types
    // in order from the first.
    if (APanel.PaletteTypeCombo)
      for (QWidget *control : {static_cast<QWidget *>(Labels[row]), static_cast<QWidget *>(Swatches[row]),
                               static_cast<QWidget *>(Buttons[row])})
        APanel.PaletteTypeCombo->AddRelated(Pmd85CustomItem, control, false);
  }
}

void TPxPMD85AttributeControls::ApplyToOptions(TPxDestEngineOptions &AOptions) {
  // The type read here is already the new one, because the panel copies its own controls into the
  // options before it calls the custom ones.
  if (AOptions.PaletteType() != ptPMD85GCustom)
    return;
  // Each attribute has its own setter; the table lets row n write attribute n.
  void (TPxDestEngineOptions::*const setters[4])(TPxStdRGBColor) = {
      &TPxDestEngineOptions::SetAttributeColor0, &TPxDestEngineOptions::SetAttributeColor1,
      &TPxDestEngineOptions::SetAttributeColor2, &TPxDestEngineOptions::SetAttributeColor3};
  for (int32_t row = 0; row < 4; ++row) {
    const uint32_t rgb = Swatches[row]->GetRGB();
    (AOptions.*
     setters[row])({static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)});
  }
}

void TPxPMD85AttributeControls::UIChanged(TzorvShellUI &AUI) {
  for (int32_t row = 0; row < 4; ++row) {
    AUI.SizeButton(Buttons[row]);
    // The swatch copies the button's height, so the button must be sized first.
    Swatches[row]->resize(2 * Buttons[row]->height(), Buttons[row]->height());
  }
}

void TPxPMD85AttributeControls::ArrangeRows(TzorvShellUI &AUI, int32_t ALabelsLeft, int32_t AControlsLeft,
                                            int32_t ARowGap, int32_t &ATop) {
  int32_t top = 0;
  for (int32_t row = 0; row < 4; ++row) {
    // The gap goes between rows only: four buttons of height 20 with gaps of 10 make 110. The gap
    // below the block is added to ATop alone.
    if (row > 0)
      top += ARowGap;
    Swatches[row]->move(AControlsLeft, top);
    Buttons[row]->move(AControlsLeft + Swatches[row]->width() + AUI.RelatedGapX(), top);
    Labels[row]->move(ALabelsLeft, Labels[row]->y());
    AUI.CenterVertically(Buttons[row], Labels[row]);
    top += Buttons[row]->height();
  }
  setGeometry(0, ATop, parentWidget()->width(), top);
  ATop += top + ARowGap;
}

void TPxPMD85AttributeControls::SelectColor(int32_t ARow) {
  const uint32_t rgb = Swatches[ARow]->GetRGB();
  QColor color = QColor::fromRgb(rgb);
  // Both sides pass through QColor, which makes them opaque, so the swatch's top byte cannot make
  // equal colours look different.
  if (!ChooseColor || !ChooseColor(this, color) || color.rgb() == QColor::fromRgb(rgb).rgb())
    return;
  Swatches[ARow]->SetRGB(static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
                         static_cast<uint8_t>(color.blue()));
  FPanel.PaletteControlChanged(Swatches[ARow]);
}

// ---- Vector-06C ----

bool TPxVectorEngineUIExFixedPaletteComboBox::AcceptsPalette(TPxPalette256 *APalette) {
  // The count is tested before entry 0 is read, so an empty palette is refused under usage 1 and
  // accepted under other usages.
  return UsageFilter() != 1 || (APalette->GetCount() > 0 && APalette->GetStdRGB(0) == TPxStdRGBColor{0, 0, 0});
}
