/*
 * Builds the settings panel of a destination engine and carries its values into the engine's
 * options. The engine class declares its controls through the Add methods, which fill them from
 * the options and note layout groups; ArrangeControls later places the groups in that order. A
 * change runs SettingsChanged, which copies the existing controls into the options, refreshes
 * dependent controls and restarts the destination if the options were modified. An update count
 * blocks this path during construction and grouped edits. Shared code treats a null control
 * pointer as a control the mode did not declare.
 */
#include "PxSettingsPanel.h"

#include "CustomFormUnit.h"
#include "PxColor.h"
#include "PxControls.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxOptionTypes.h"
#include "PxPalette.h"
#include "PxPaletteControls.h"
#include "PxPaletteList.h"
#include "PxPlatformControls.h"
#include "PxSettings.h"
#include "PxSource.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "zorvShellForm.h"

#include <QApplication>
#include <QColorDialog>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <map>

namespace {

// The length is passed explicitly, since a string_view need not end in a null character.
QString Utf8(std::string_view AText) {
  return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size()));
}

// The table is created on first use, so a registration that runs during static initialisation
// still finds it ready. The transparent std::less<> allows lookup by string_view without building
// a std::string.
std::map<std::string, TPxCustomControlFactory, std::less<>> &CustomControlFactories() {
  static std::map<std::string, TPxCustomControlFactory, std::less<>> factories;
  return factories;
}

// A separate table from the custom controls, because these factories take a parent widget and
// yield a palette combo; one name may stand in both.
std::map<std::string, TPxFixedPaletteComboFactory, std::less<>> &FixedPaletteComboFactories() {
  static std::map<std::string, TPxFixedPaletteComboFactory, std::less<>> factories;
  return factories;
}

// Spacings of the panel in dialog units of the metrics object.
int32_t HorzDlu(const TzorvShellUI &AUI, int32_t AUnits) {
  // A horizontal unit is a quarter of the character width: 7 units at width 8 give 7 * 8 / 4 = 14
  // pixels.
  return MulDiv(AUnits, AUI.CharWidth(), 4);
}
int32_t VertDlu(const TzorvShellUI &AUI, int32_t AUnits) {
  // A vertical unit is an eighth of the character height: 7 units at height 16 give 14 pixels.
  return MulDiv(AUnits, AUI.CharHeight(), 8);
}

int32_t Right(const QWidget *AWidget) {
  // This is the first column after the widget, not its last one: x 10 and width 50 give 60, where
  // the next control can start.
  return AWidget->x() + AWidget->width();
}

} // namespace

// ---- TPxSourceDestUI ----

TPxSourceDestUI::TPxSourceDestUI(QWidget *AParent) : QWidget(AParent) {}

// Unlinks from both objects so that neither keeps a client pointer to a destroyed panel.
TPxSourceDestUI::~TPxSourceDestUI() {
  SetSource(nullptr);
  SetDest(nullptr);
}

void TPxSourceDestUI::AfterConstruction() {
  // Ends the hold that covers construction. Unlike EndUpdate it does not call SettingsChanged, so
  // finishing a panel is not taken for an edit. The count must have been raised beforehand for
  // this to balance.
  --FUpdateCount;
}

void TPxSourceDestUI::EndUpdate() {
  --FUpdateCount;
  // Holds may nest: after two BeginUpdate calls the first EndUpdate leaves the count at 1, and
  // only the second one applies the changes.
  if (FUpdateCount == 0)
    SettingsChanged(nullptr);
}

void TPxSourceDestUI::AddLabel(TLabel *ALabel) {
  FLabels.push_back(ALabel);
}

int32_t TPxSourceDestUI::GetMaxLabelWidth() const {
  int32_t width = 0;
  // Only labels passed to AddLabel count, and without any the width is 0. The labels must have
  // their final size before the layout asks.
  for (const TLabel *label : FLabels)
    width = std::max(width, label->width());
  return width;
}

void TPxSourceDestUI::SetSource(TPxSource *ASource) {
  PxLinkClient(FSource, ASource, this);
}

void TPxSourceDestUI::SetDest(TPxDest *ADest) {
  // DestChanged runs only when PxLinkClient returns true; a source has no such follow-up because
  // it is not handed on to child controls.
  if (PxLinkClient(FDest, ADest, this))
    DestChanged();
}

void TPxSourceDestUI::SourceFreed(TPxSource *ASource) {
  // The object is being freed, so the pointer is just dropped, with no call back into it. A notice
  // about some other source is ignored.
  if (ASource == FSource)
    FSource = nullptr;
}

void TPxSourceDestUI::DestFreed(TPxDest *ADest) {
  if (ADest == FDest) {
    // Cleared before DestChanged, which passes FDest on to the children; they must receive null
    // and not the object that is going away.
    FDest = nullptr;
    DestChanged();
  }
}

void TPxSourceDestUI::ArrangeControls(TzorvShellUI &AUI, int32_t &ATop) {
  // The column is the left margin, the widest label and a small gap: with characters 8 by 16 and a
  // widest label of 90 it is 14 + 90 + 6 = 110.
  FControlsLeft = HorzDlu(AUI, 7) + GetMaxLabelWidth() + VertDlu(AUI, 3);
  ATop = 0;
}

// ---- TPxDestEngineUIEx: construction helpers ----

TPxDestEngineUIEx::TPxDestEngineUIEx(QWidget *AParent, TPxDestEngineOptions &AOptions, const TPxDestEngineClass *AClass)
    : TPxSourceDestUI(AParent), FOptions(AOptions), FClass(AClass) {}

// The child widgets still exist in this body, as Qt deletes them later in the base destructor, so
// they can be unlinked one by one here.
TPxDestEngineUIEx::~TPxDestEngineUIEx() {
  // Controls that link the driver leave its client list before the panel's own links go.
  for (QWidget *child : findChildren<QWidget *>())
    if (auto *control = dynamic_cast<TPxWantDest *>(child))
      control->SetDest(nullptr);
  // Unlinked here although the base destructor does the same, because this class is still whole
  // and its own DestChanged can run.
  SetSource(nullptr);
  SetDest(nullptr);
  // The library is not owned by the panel and lives on after it, so temporary entries have to be
  // taken out explicitly.
  PxPaletteLibrary().RemoveTemporary();
}

void TPxDestEngineUIEx::AfterConstruction() {
  TPxSourceDestUI::AfterConstruction();
  // Lets the list open without scrolling; the lower bound of 1 covers a combo that got no items.
  if (PaletteTypeCombo)
    PaletteTypeCombo->setMaxVisibleItems(std::max(PaletteTypeCombo->count(), 1));
}

// A Custom entry is added each time, because ArrangeControls pairs the n-th Custom group with the
// n-th custom control. A palette control declared after the dithering group still joins the
// palette rows at their first place.
void TPxDestEngineUIEx::AddGroup(TGroup AGroup) {
  // Groups arranged as one (the palette rows, file format, comment) are placed where first declared.
  if (AGroup != TGroup::Custom && std::find(FGroups.begin(), FGroups.end(), AGroup) != FGroups.end())
    return;
  FGroups.push_back(AGroup);
}

// A registered label can push the column of all controls to the right; an unregistered one, such
// as the " x " between the two edits, cannot. AFocus may be null when the control is created later
// and linked then.
TPxLabel *TPxDestEngineUIEx::NewLabel(const char *ACaption, bool ARegistered, QWidget *AFocus) {
  auto *label = new TPxLabel(this);
  label->SetCaption(QString::fromUtf8(ACaption));
  label->SetFocusControl(AFocus);
  if (ARegistered)
    AddLabel(label);
  return label;
}

TPxSeparator *TPxDestEngineUIEx::NewSeparator(const char *ACaption) {
  auto *separator = new TPxSeparator(this);
  separator->SetCaption(QString::fromUtf8(ACaption));
  return separator;
}

// APalette chooses the handler: PaletteControlChanged does all that SettingsChanged does and then
// refreshes the shown palette. The state is set before the handler is attached, so it does not
// count as a click.
TPxCheckBox *TPxDestEngineUIEx::NewCheckBox(const QString &ACaption, bool AChecked, bool APalette) {
  auto *box = new TPxCheckBox(this);
  box->setText(ACaption);
  box->setChecked(AChecked);
  if (APalette)
    box->OnClick = [this](QWidget *ASender) { PaletteControlChanged(ASender); };
  else
    box->OnClick = [this](QWidget *ASender) { SettingsChanged(ASender); };
  return box;
}

TPxTrackBar *TPxDestEngineUIEx::NewTrackBar(int32_t AMin, int32_t AMax, int32_t AEmptyValue, int32_t APosition,
                                            bool APalette) {
  auto *bar = new TPxTrackBar(this, AEmptyValue);
  // The range comes before the value, because a Qt slider clamps a value to the range it has at
  // that moment; under the default range 150 would become 99.
  bar->setRange(AMin, AMax);
  bar->setPageStep(1);
  bar->setValue(APosition);
  if (APalette)
    bar->OnChange = [this](QWidget *ASender) { PaletteControlChanged(ASender); };
  else
    bar->OnChange = [this](QWidget *ASender) { SettingsChanged(ASender); };
  return bar;
}

// The handler is attached before the caller adds and selects items. A change signalled meanwhile
// is stopped by the update count in SettingsChanged.
TPxComboBox *TPxDestEngineUIEx::NewCombo(bool APalette) {
  auto *combo = new TPxComboBox(this);
  if (APalette)
    combo->OnChange = [this](QWidget *ASender) { PaletteControlChanged(ASender); };
  else
    combo->OnChange = [this](QWidget *ASender) { SettingsChanged(ASender); };
  return combo;
}

// ---- Builders ----

void TPxDestEngineUIEx::AddDimensionControls(bool ANativeButton) {
  AddGroup(TGroup::Dimension);
  // The engine's limits bound both edits; each packed size carries a width and a height that are
  // taken apart here.
  const TPxSize64 minSize = FOptions.GetMinSize();
  const TPxSize64 maxSize = FOptions.GetMaxSize();
  WidthEdit = new TPxIntEdit(this, PxSizeWidth(minSize), PxSizeWidth(maxSize));
  WidthEdit->SetValue(FOptions.GetWidth());
  WidthEdit->OnChange = [this](QWidget *ASender) { SettingsChanged(ASender); };
  DimensionLabel = NewLabel("&Dimension:", false, WidthEdit);
  DimensionXLabel = NewLabel(" x ", false, nullptr);
  HeightEdit = new TPxIntEdit(this, PxSizeHeight(minSize), PxSizeHeight(maxSize));
  HeightEdit->SetValue(FOptions.GetHeight());
  HeightEdit->OnChange = [this](QWidget *ASender) { SettingsChanged(ASender); };
  if (ANativeButton) {
    NativeDimensionButton = new TPxButton(this);
    NativeDimensionButton->setText(QStringLiteral("&Native dimension"));
    NativeDimensionButton->OnClick = [this](QWidget *ASender) { NativeDimensionClick(ASender); };
  }
  // The lock starts open and is not read from the options. SetDimension respects it, and
  // SettingsChanged stores it.
  LockCheckBox = NewCheckBox(QStringLiteral("Lock"), false, false);
}

void TPxDestEngineUIEx::AddPositionControls(uint32_t AAspectMask) {
  AddGroup(TGroup::Position);
  // The mode's mask is combined with the current aspect; a result of 0 leaves out the aspect row
  // entirely.
  const uint32_t mask = PxOfferedAspectMask(AAspectMask, FOptions.PixelAspect());
  PositionCombo = NewCombo(false);
  // Every mode is added in order, so index and value agree. ApplyControlsToOptions relies on this
  // when it casts the index back to a mode.
  for (uint8_t m = 0; m < PxPositionModeCount; ++m)
    PositionCombo->AddValueItem(Utf8(PxPositionModeName(static_cast<TPxPositionMode>(m))), m);
  PositionCombo->setCurrentIndex(PositionCombo->IndexOfValue(static_cast<uint8_t>(FOptions.PositionMode())));
  PositionLabel = NewLabel("P&osition:", true, PositionCombo);
  if (mask != 0) {
    PixelAspectCombo = new TPxPixelAspectRatioComboBox(this);
    // Bit i offers ratio i, so a mask of 5 offers 0 and 2. The index then differs from the ratio,
    // which is why it is read back through GetAspectRatio.
    for (uint8_t i = 0; i < PxPixelAspectCount; ++i)
      if (mask & (1u << i))
        PixelAspectCombo->AddAspectRatio(i);
    PixelAspectCombo->SelectAspectRatio(FOptions.PixelAspect());
    PixelAspectCombo->OnChange = [this](QWidget *ASender) { SettingsChanged(ASender); };
    PixelAspectLabel = NewLabel("Pixel aspect &ratio:", true, PixelAspectCombo);
  }
  BorderColorLabel = NewLabel("&Border color:", true, nullptr);
  BorderColorBox = new TPxColorBox(this);
  // The box holds the colour itself; the button only changes the box, and SettingsChanged reads
  // the colour from there.
  BorderColorBox->SetColor(FOptions.BorderColor());
  BorderColorButton = new TPxButton(this);
  BorderColorButton->setText(QStringLiteral("Select..."));
  BorderColorButton->OnClick = [this](QWidget *ASender) { SelectBorderColorClick(ASender); };
}

void TPxDestEngineUIEx::AddPaletteSeparator() {
  AddGroup(TGroup::Palette);
  PaletteSeparator = NewSeparator("Palette");
}

void TPxDestEngineUIEx::AddPaletteLabel() {
  AddGroup(TGroup::Palette);
  // No focus target yet: the chooser is created afterwards and each caller links it.
  PaletteLabel = NewLabel("P&alette:", true, nullptr);
}

void TPxDestEngineUIEx::AddPaletteControls() {
  AddPaletteSeparator();
  AddPaletteLabel();
  PaletteCombo = new TPxPaletteComboBox(this);
  PaletteCombo->Fill();
  PaletteCombo->setCurrentIndex(0);
  PaletteCombo->OnChange = [this](QWidget *ASender) { PaletteControlChanged(ASender); };
  PaletteLabel->SetFocusControl(PaletteCombo);
  // The result view must exist before it can be linked to the palette combo.
  AddResultPalette(16, 16, false);
  ResultPalette->SetPaletteCombo(PaletteCombo);
  MaxColorCountEdit = new TPxIntEdit(this, PxMaxColorCountRange.Min, PxMaxColorCountRange.Max);
  MaxColorCountEdit->SetBlankThreshold(1);
  // The empty value is 0 here, while AddMaxColorCountEdit uses its upper limit.
  MaxColorCountEdit->SetEmptyValue(0);
  MaxColorCountEdit->SetValue(FOptions.MaxColorCount());
  MaxColorCountEdit->OnChange = [this](QWidget *ASender) { SettingsChanged(ASender); };
  MaxColorCountLabel = NewLabel("Max color &count:", true, MaxColorCountEdit);
  KeepWholePaletteCheckBox =
      NewCheckBox(QStringLiteral("Keep &whole palette in output file"), FOptions.KeepWholePalette(), false);
  AddGrayPaletteCheckBox();
  AddFixedPaletteControls(16, 1);
}

// PaletteLabel is a single member shared by the palette choosers, so a mode is expected to declare
// one of them. The type is selected before the handler is attached.
void TPxDestEngineUIEx::AddCustomPaletteCombo(const std::vector<TPxPaletteType> &ATypes, TPxPaletteType AType) {
  AddPaletteLabel();
  PaletteTypeCombo = new TPxCustomPaletteComboBox(this);
  for (TPxPaletteType type : ATypes)
    PaletteTypeCombo->AddPaletteType(type);
  PaletteTypeCombo->SelectPaletteType(AType);
  PaletteTypeCombo->OnChange = [this](QWidget *ASender) { PaletteControlChanged(ASender); };
  PaletteLabel->SetFocusControl(PaletteTypeCombo);
}

void TPxDestEngineUIEx::AddCustomPaletteComboEx() {
  AddPaletteLabel();
  // Created without items; as long as nothing is selected, ApplyControlsToOptions leaves the
  // palette type alone.
  PaletteTypeComboEx = new TPxCustomPaletteComboBoxEx(this);
  PaletteTypeComboEx->OnChange = [this](QWidget *ASender) { PaletteControlChanged(ASender); };
  PaletteLabel->SetFocusControl(PaletteTypeComboEx);
}

void TPxDestEngineUIEx::AddPaletteIndexCombo() {
  AddPaletteLabel();
  // Items follow through AddPaletteIndexItem, which needs this combo to exist.
  PaletteIndexCombo = new TPxPaletteIndexComboBoxEx(this);
  PaletteIndexCombo->OnChange = [this](QWidget *ASender) { PaletteControlChanged(ASender); };
  PaletteLabel->SetFocusControl(PaletteIndexCombo);
}

void TPxDestEngineUIEx::AddPaletteIndexItem(std::string_view AText, TPxPalette256 *APalette) {
  if (!PaletteIndexCombo)
    RaiseInternalError();
  // The colours are copied, so APalette is not needed after the call. A null or empty palette
  // leaves the list empty, which is later drawn as crossed cells.
  std::vector<uint32_t> colors;
  for (int32_t i = 0; APalette && i < APalette->GetCount(); ++i)
    colors.push_back(APalette->GetRGBQuad(i));
  // FPaletteIndexColors runs parallel to the combo: entry n holds the colours of item n. It has to
  // be extended before the picture is drawn, since the drawing reads it by index.
  FPaletteIndexColors.push_back(std::move(colors));
  PaletteIndexCombo->AddItem(Utf8(AText));
  const int32_t index = PaletteIndexCombo->count() - 1;
  // A first size taken from the font; UIChanged redraws every picture once the panel's metrics are
  // known.
  DrawPaletteIndexImage(index, std::max(PaletteIndexCombo->fontMetrics().height() - 2, 2));
  // The stored index is matched as items arrive, so it takes effect when its own item is added:
  // index 2 is selected by the third call.
  if (index == FOptions.PaletteIndex())
    PaletteIndexCombo->setCurrentIndex(index);
  PaletteIndexCombo->setMaxVisibleItems(index + 1);
}

void TPxDestEngineUIEx::DrawPaletteIndexImage(int32_t AIndex, int32_t AHeight) {
  const std::vector<uint32_t> &colors = FPaletteIndexColors[static_cast<size_t>(AIndex)];
  std::unique_ptr<TPxPalette256> palette;
  // The palette pointer stays null for an empty list, and DrawPaletteImage then crosses out all
  // cells.
  if (!colors.empty()) {
    palette = std::make_unique<TPxPalette256>();
    for (uint32_t rgb : colors)
      palette->AddRGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb));
  }
  // Four times as wide as high, which leaves room for exactly four cells after the margin.
  QImage image(4 * AHeight, AHeight, QImage::Format_ARGB32);
  DrawPaletteImage(palette.get(), image);
  std::vector<QImage> &images = PaletteIndexCombo->Images;
  // Grown on demand, so items can be drawn while they are added as well as redrawn later in place.
  if (static_cast<size_t>(AIndex) >= images.size())
    images.resize(static_cast<size_t>(AIndex) + 1);
  images[static_cast<size_t>(AIndex)] = image;
  PaletteIndexCombo->setItemIcon(AIndex, QIcon(QPixmap::fromImage(image)));
  PaletteIndexCombo->setIconSize(QSize(4 * AHeight, AHeight));
}

// This combo picks an index that is stored as BorderColorIndex and handled as a palette change. It
// is separate from BorderColorBox, which holds a free RGB colour.
void TPxDestEngineUIEx::AddBorderColorCombo() {
  AddGroup(TGroup::Palette);
  BorderColorIndexLabel = NewLabel("Border color:", true, nullptr);
  BorderColorIndexCombo = new TPxComboBoxEx(this);
  BorderColorIndexCombo->OnChange = [this](QWidget *ASender) { PaletteControlChanged(ASender); };
}

// Bit u of the mask offers usage u: a mask of 6 offers 1 and 2. With mask 0 the combo stays empty
// and unselected, and the option keeps its value.
void TPxDestEngineUIEx::AddUsageControls(uint8_t AUsageMask) {
  AddGroup(TGroup::Palette);
  UsageCombo = new TPxPaletteUgaseComboBox(this);
  UsageLabel = NewLabel("&Usage:", true, UsageCombo);
  for (uint8_t u = 0; u < PxPaletteUsageCount; ++u)
    if (AUsageMask & (1u << u))
      UsageCombo->AddUsage(u);
  if (AUsageMask != 0)
    UsageCombo->SelectUsage(FOptions.PaletteUsage());
  UsageCombo->OnChange = [this](QWidget *ASender) { PaletteControlChanged(ASender); };
}

void TPxDestEngineUIEx::AddPaletteModeControls(uint32_t AModeMask) {
  AddGroup(TGroup::Palette);
  ModeCombo = new TPxPaletteModeComboBox(this);
  ModeLabel = NewLabel("&Mode:", true, ModeCombo);
  for (uint8_t m = 0; m < PxPaletteModeCount; ++m)
    if (AModeMask & (1u << m))
      ModeCombo->AddMode(m);
  if (AModeMask != 0)
    ModeCombo->SelectMode(static_cast<uint8_t>(FOptions.PaletteMode()));
  ModeCombo->OnChange = [this](QWidget *ASender) { PaletteControlChanged(ASender); };
  // A callback and not a stored answer, because the engine decides from the options as they are at
  // the time of asking.
  ModeCombo->CanEditCustomPalette = [this] { return CanEditCustomPalette(); };
  // The Edit button comes with the bit that offers mode 20 and is handed to the combo, which keeps
  // its state through UpdateEditButton.
  if (AModeMask & (1u << 20)) {
    EditPaletteButton = new TPxButton(this);
    EditPaletteButton->setText(QStringLiteral("Edit..."));
    EditPaletteButton->OnClick = [this](QWidget *ASender) { EditPaletteClick(ASender); };
    ModeCombo->SetEditButton(EditPaletteButton);
  }
}

void TPxDestEngineUIEx::AddResultPalette(int32_t AColumns, int32_t ARows, bool AReadOnly) {
  AddGroup(TGroup::Palette);
  ResultPalette = new TPxDestPalette(this);
  // The view gets a pointer to the palette inside the options, and the panel holds the options by
  // reference, so they must outlive it.
  ResultPalette->SetPalette(&FOptions.GetPalette());
  ResultPalette->SetColumns(AColumns);
  ResultPalette->SetRows(ARows);
  ResultPalette->SetReadOnly(AReadOnly);
}

void TPxDestEngineUIEx::SetResultPaletteReadOnly(bool AReadOnly) {
  // The test lets a mode call this whether or not it declared a result palette.
  if (ResultPalette)
    ResultPalette->SetReadOnly(AReadOnly);
}

void TPxDestEngineUIEx::AddMaxColorCountEdit(int32_t AMin, int32_t AMax) {
  AddGroup(TGroup::Palette);
  MaxColorCountEdit = new TPxIntEdit(this, AMin, AMax);
  MaxColorCountEdit->SetBlankThreshold(0);
  // An empty field stands for the upper limit, so no count entered means no restriction below
  // AMax.
  MaxColorCountEdit->SetEmptyValue(AMax);
  MaxColorCountEdit->SetValue(FOptions.MaxColorCount());
  MaxColorCountEdit->OnChange = [this](QWidget *ASender) { SettingsChanged(ASender); };
  MaxColorCountLabel = NewLabel("Max color &count:", true, MaxColorCountEdit);
}

void TPxDestEngineUIEx::AddPaletteIndexLabel() {
  AddGroup(TGroup::Palette);
  PaletteIndexLabel = new TPxPaletteIndexLabel(this);
  // Starts blank, and PaletteControlChanged blanks it again whenever the palette may have changed.
  PaletteIndexLabel->SetCaption(QString());
}

void TPxDestEngineUIEx::AddGrayPaletteCheckBox() {
  AddGroup(TGroup::Palette);
  // Handled as a palette change, so the result view is refreshed after a click; the "original
  // colors" box uses the plain handler.
  GrayPaletteCheckBox = NewCheckBox(QStringLiteral("Use as &gray palette"), FOptions.UseAsGrayPalette(), true);
}

void TPxDestEngineUIEx::AddOriginalColorsCheckBox() {
  AddGroup(TGroup::Palette);
  OriginalColorsCheckBox =
      NewCheckBox(QStringLiteral("Use only original colors"), FOptions.UseOnlyOriginalColors(), false);
}

void TPxDestEngineUIEx::AddFixedPaletteControlsOfClass(std::string_view AClassName, int32_t AColumns, int32_t ARows) {
  // The base combo is built directly; other names must have been registered. An unknown name and a
  // factory that returns null both end in an internal error, before the group is noted.
  if (AClassName == "TPxFixedPaletteComboBox")
    FixedPaletteCombo = new TPxFixedPaletteComboBox(this);
  else {
    auto &factories = FixedPaletteComboFactories();
    auto it = factories.find(AClassName);
    if (it == factories.end() || !(FixedPaletteCombo = it->second(this)))
      RaiseInternalError();
  }
  AddGroup(TGroup::Palette);
  FixedPaletteLabel = NewLabel("&Fixed palette:", true, FixedPaletteCombo);
  // The master palette is fetched through a callback, so the combo gets the one the options hold
  // when it asks.
  FixedPaletteCombo->SetMasterPaletteSource([this] { return &FOptions.GetMasterPalette(); });
  FixedPaletteCombo->OnChange = [this](QWidget *ASender) { SettingsChanged(ASender); };
  FixedPaletteView = new TPxDestPalette(this);
  FixedPaletteView->SetPalette(&FOptions.GetPalette());
  FixedPaletteView->SetColumns(AColumns);
  FixedPaletteView->SetRows(ARows);
  // This view shows the chosen fixed palette and must not follow the conversion result, as
  // ResultPalette does.
  FixedPaletteView->SetFollowResult(false);
  FixedPaletteView->SetPaletteCombo(FixedPaletteCombo);
  // Combo and view are linked in both directions, so both have to be created first.
  FixedPaletteCombo->SetPaletteView(FixedPaletteView);
}

void TPxDestEngineUIEx::AddZxPaletteControls(uint32_t AModeMask) {
  AddPaletteSeparator();
  AddCustomPaletteCombo(PxZxPaletteTypes(), FOptions.PaletteType());
  // With mask 0 the mode row is left out altogether, whereas calling AddPaletteModeControls with 0
  // would build an empty combo.
  if (AModeMask != 0)
    AddPaletteModeControls(AModeMask);
  AddResultPalette(16, 1, true);
}

void TPxDestEngineUIEx::AddSpectraPaletteControls(bool AWithSingleByte64, uint32_t AModeMask) {
  AddPaletteSeparator();
  AddCustomPaletteCombo(PxSpectraPaletteTypes(AWithSingleByte64), FOptions.PaletteType());
  if (AModeMask != 0)
    AddPaletteModeControls(AModeMask);
  // The view is laid out as 16 by 4, 64 cells, whichever palette types are offered, and is for
  // display only.
  AddResultPalette(16, 4, true);
}

void TPxDestEngineUIEx::AddColorUsageControls(bool AWithForceBright) {
  AddGroup(TGroup::ColorUsage);
  ColorUsageCombo = NewCombo(true);
  // The list depends on AWithForceBright, so each item carries its usage as a value; reading the
  // index instead could name another usage.
  for (TPxColorUsage usage : PxColorUsageItems(AWithForceBright))
    ColorUsageCombo->AddValueItem(Utf8(PxColorUsageName(usage)), static_cast<uint8_t>(usage));
  ColorUsageCombo->setCurrentIndex(0);
  ColorUsageLabel = NewLabel("Color &usage:", true, ColorUsageCombo);
}

void TPxDestEngineUIEx::AddMixCalculationControls() {
  AddGroup(TGroup::Palette);
  CalculationCombo = NewCombo(true);
  // All calculations are added in order, which keeps index and value equal for the cast in
  // ApplyControlsToOptions.
  for (uint8_t c = 0; c < PxMixCalculationCount; ++c)
    CalculationCombo->AddValueItem(Utf8(PxMixCalculationName(static_cast<TPxMixCalculation>(c))), c);
  CalculationCombo->setCurrentIndex(CalculationCombo->IndexOfValue(static_cast<uint8_t>(FOptions.MixCalculation())));
  CalculationLabel = NewLabel("&Calculation:", true, CalculationCombo);
}

void TPxDestEngineUIEx::AddMaxFlickeringControls() {
  AddGroup(TGroup::Flickering);
  // Uses the palette handler, so moving the bar also refreshes the result view.
  MaxFlickeringTrackBar =
      NewTrackBar(PxMaxFlickeringRange.Min, PxMaxFlickeringRange.Max, 50, FOptions.MaxFlickering(), true);
  MaxFlickeringLabel = NewLabel("Max &flickering:", true, MaxFlickeringTrackBar);
}

void TPxDestEngineUIEx::AddStyleControls() {
  AddGroup(TGroup::Style);
  StyleCombo = NewCombo(true);
  // Index and style number agree here as well, and the index is what gets stored.
  for (uint8_t s = 0; s < PxFlickerStyleCount; ++s)
    StyleCombo->AddValueItem(Utf8(PxFlickerStyleName(static_cast<TPxFlickerStyle>(s))), s);
  StyleCombo->setCurrentIndex(StyleCombo->IndexOfValue(static_cast<uint8_t>(FOptions.FlickerStyle())));
  StyleLabel = NewLabel("St&yle:", true, StyleCombo);
}

void TPxDestEngineUIEx::AddSafeModeCheckBox() {
  AddGroup(TGroup::SafeMode);
  SafeModeCheckBox = NewCheckBox(QStringLiteral("Safe mode"), FOptions.SafeMode(), true);
}

void TPxDestEngineUIEx::AddHamControls(bool ASeparator, bool AInitialLines, bool APrevLines, bool ANextLines,
                                       bool AMaxChangeCount) {
  AddGroup(TGroup::Ham);
  if (ASeparator)
    HamSeparator = NewSeparator("HAM");
  if (AInitialLines) {
    HamInitialLinesTrackBar = NewTrackBar(PxHamInitialLinesRange.Min, PxHamInitialLinesRange.Max, 1,
                                          FOptions.HAMInitialPaletteLines(), false);
    HamInitialLinesLabel = NewLabel("Initial palette lines:", true, HamInitialLinesTrackBar);
  }
  if (APrevLines) {
    HamPrevLinesTrackBar = NewTrackBar(PxHamLinesRange.Min, PxHamLinesRange.Max, 1, FOptions.HAMPrevLines(), false);
    // The caption depends on the partner row: "Prev lines:" when there is also a "Next lines:"
    // bar, "Extra lines:" when this one stands alone.
    HamPrevLinesLabel = NewLabel(ANextLines ? "Prev lines:" : "Extra lines:", true, HamPrevLinesTrackBar);
  }
  if (ANextLines) {
    HamNextLinesTrackBar = NewTrackBar(PxHamLinesRange.Min, PxHamLinesRange.Max, 1, FOptions.HAMNextLines(), false);
    HamNextLinesLabel = NewLabel("Next lines:", true, HamNextLinesTrackBar);
  }
  if (AMaxChangeCount) {
    HamMaxChangeCountTrackBar = NewTrackBar(1, FOptions.HAMMaxChangeCount(), 1, 1, false);
    HamMaxChangeCountLabel = NewLabel("Max change count:", true, HamMaxChangeCountTrackBar);
  }
}

void TPxDestEngineUIEx::AddDitheringControls(bool ALimitErrorBoxes, bool ACellMethod) {
  AddGroup(TGroup::Dithering);
  DitheringSeparator = NewSeparator("Dithering");
  DitherMethodCombo = NewCombo(false);
  // The items follow the order of PxDitherMethodItems and not the enum, so the method is kept as
  // item value and read back through SelectedValue.
  for (TPxDitherMethod method : PxDitherMethodItems)
    DitherMethodCombo->AddValueItem(Utf8(PxDitherMethodName(method)), static_cast<uint8_t>(method));
  DitherMethodCombo->setMaxVisibleItems(DitherMethodCombo->count());
  DitherMethodCombo->setCurrentIndex(DitherMethodCombo->IndexOfValue(static_cast<uint8_t>(FOptions.DitherMethod())));
  DitherMethodLabel = NewLabel("Me&thod:", true, DitherMethodCombo);
  ErrorDiffusionTrackBar =
      NewTrackBar(PxErrorDiffusionRange.Min, PxErrorDiffusionRange.Max, 100, FOptions.ErrorDiffusion(), false);
  ErrorDiffusionLabel = NewLabel("&Error diffusion:", true, ErrorDiffusionTrackBar);
  // Without these boxes their pointers are null, and the list of related controls at the end skips
  // them.
  if (ALimitErrorBoxes) {
    LimitErrorInsideBlockCheckBox =
        NewCheckBox(QStringLiteral("Limit error inside block"), FOptions.LimitErrorInsideBlock(), false);
    LimitErrorAtBlockBoundaryCheckBox =
        NewCheckBox(QStringLiteral("Limit error at block boundary"), FOptions.LimitErrorAtBlockBoundary(), false);
  }
  SerpentineCheckBox = NewCheckBox(QStringLiteral("Serpentine scanning"), FOptions.SerpentineScanning(), false);
  if (ACellMethod) {
    CellMethodCombo = NewCombo(false);
    // Cell methods are added completely and in order, so their index can be cast straight back.
    for (uint8_t c = 0; c < PxCellMethodCount; ++c)
      CellMethodCombo->AddValueItem(Utf8(PxCellMethodName(static_cast<TPxCellMethod>(c))), c);
    CellMethodCombo->setMaxVisibleItems(PxCellMethodCount);
    CellMethodCombo->setCurrentIndex(CellMethodCombo->IndexOfValue(static_cast<uint8_t>(FOptions.CellMethod())));
    CellMethodLabel = NewLabel("Cell method:", true, CellMethodCombo);
  }
  LightnessFixTrackBar = NewTrackBar(PxColorFixRange.Min, PxColorFixRange.Max, 0, FOptions.LightnessFix(), false);
  LightnessFixLabel = NewLabel("Lightness fix:", true, LightnessFixTrackBar);
  SaturationFixTrackBar = NewTrackBar(PxColorFixRange.Min, PxColorFixRange.Max, 0, FOptions.SaturationFix(), false);
  SaturationFixLabel = NewLabel("Saturation fix:", true, SaturationFixTrackBar);
  // Disabled while "None" (item 0) is selected.
  for (QWidget *related :
       std::initializer_list<QWidget *>{ErrorDiffusionLabel, ErrorDiffusionTrackBar, LimitErrorInsideBlockCheckBox,
                                        LimitErrorAtBlockBoundaryCheckBox, SerpentineCheckBox})
    if (related)
      DitherMethodCombo->AddRelated(0, related, true);
}

void TPxDestEngineUIEx::AddFileFormatSeparator() {
  AddGroup(TGroup::FileFormat);
  FileFormatSeparator = NewSeparator("File format");
}

void TPxDestEngineUIEx::AddFileFormatCheckBox(std::string_view ACaption) {
  AddGroup(TGroup::FileFormat);
  // The mode chooses only the caption; whatever it says, the box sets WriteFileHeader.
  FileFormatCheckBox = NewCheckBox(Utf8(ACaption), FOptions.WriteFileHeader(), false);
}

void TPxDestEngineUIEx::AddCommentSeparator() {
  AddGroup(TGroup::Comment);
  CommentSeparator = NewSeparator("Comment");
}

void TPxDestEngineUIEx::AddCommentEdit() {
  AddGroup(TGroup::Comment);
  CommentEdit = new TPxEdit(this);
  // Text passes as UTF-8 in both directions: fromStdString here and toStdString in
  // ApplyControlsToOptions.
  CommentEdit->SetTrimmedText(QString::fromStdString(FOptions.Comment()));
  CommentEdit->OnChange = [this](QWidget *ASender) { SettingsChanged(ASender); };
  CommentLabel = NewLabel("&Comment:", true, CommentEdit);
}

void TPxDestEngineUIEx::AddCustomControl(std::string_view AName) {
  auto &factories = CustomControlFactories();
  auto it = factories.find(AName);
  if (it == factories.end())
    RaiseInternalError();
  // The factory receives the panel itself, so the control can read the options, add labels and tie
  // itself to controls declared earlier. Order of declaration therefore matters.
  QWidget *control = it->second(*this);
  if (!control)
    RaiseInternalError();
  // Appended in step with the Custom group below, since the layout finds the control by its
  // position among the Custom groups.
  CustomControls.push_back(control);
  AddGroup(TGroup::Custom);
}

void PxRegisterFixedPaletteCombo(const std::string &AClassName, TPxFixedPaletteComboFactory AFactory) {
  // Registering a name again replaces the earlier factory; panels already built keep their combos.
  FixedPaletteComboFactories()[AClassName] = std::move(AFactory);
}

void PxRegisterCustomControl(const std::string &AName, TPxCustomControlFactory AFactory) {
  // Assignment through the index operator adds a new name or replaces the factory of a known one.
  CustomControlFactories()[AName] = std::move(AFactory);
}

// ---- Changes ----

void TPxDestEngineUIEx::SettingsChanged(QWidget *) {
  // While a hold is active nothing is copied; the outermost EndUpdate calls this method again and
  // picks up all controls at once.
  if (FUpdateCount > 0)
    return;
  {
    // The inner block ends this update object before the code below reads the options.
    TPxOptionsUpdate update(FOptions);
    ApplyControlsToOptions();
  }
  if (FixedPaletteCombo) {
    // The usage may have just changed and decides which palettes are offered, so the filter is set
    // and the list refilled before the selected palette is read.
    FixedPaletteCombo->SetUsageFilter(FOptions.PaletteUsage());
    FixedPaletteCombo->Fill();
    TPxPalette256 empty;
    TPxPalette256 *fixed = FixedPaletteCombo->GetPalette();
    // With no fixed palette selected an empty one is passed, not a null pointer.
    FOptions.SetFixedPalette(fixed ? fixed : &empty);
  }
  UpdatePaletteControlStates();
  UpdateControlStates();
  // A click that leaves the options as they were does not start a new conversion.
  if (FOptions.Modified())
    RestartDest();
}

void TPxDestEngineUIEx::RestartDest() {
  if (!FDest)
    return;
  // The resized picture depends on position mode and pixel aspect, so it is dropped only when one
  // of them differs from the last run. Changing just the dither method keeps it and saves the
  // resizing.
  if (FDest->LastPositionMode() != FOptions.PositionMode() || FDest->LastAspect() != FOptions.GetPixelAspectRatio())
    FDest->DropResized();
  FDest->Restart(false);
}

void TPxDestEngineUIEx::ApplyControlsToOptions() {
  // Controls are tested for null because a mode declares only some of them, and combos for a
  // negative index because that means no selection; in both cases the option stays as it is.
  TPxDestEngineOptions &o = FOptions;
  if (WidthEdit) {
    o.SetWidth(WidthEdit->GetValue());
    // The value is read back, so the edit shows what the options accepted and not what was typed.
    WidthEdit->SetValue(o.GetWidth());
  }
  if (HeightEdit) {
    o.SetHeight(HeightEdit->GetValue());
    HeightEdit->SetValue(o.GetHeight());
  }
  if (LockCheckBox)
    o.SetLockDimension(LockCheckBox->isChecked());
  if (PositionCombo && PositionCombo->currentIndex() >= 0)
    o.SetPositionMode(static_cast<TPxPositionMode>(PositionCombo->currentIndex()));
  if (PixelAspectCombo && PixelAspectCombo->currentIndex() >= 0)
    o.SetPixelAspect(static_cast<uint8_t>(PixelAspectCombo->GetAspectRatio()));
  if (BorderColorBox)
    o.SetBorderColor(BorderColorBox->GetRGB());
  if (PaletteTypeCombo && PaletteTypeCombo->currentIndex() >= 0)
    o.SetPaletteType(PaletteTypeCombo->GetPaletteType());
  if (PaletteTypeComboEx && PaletteTypeComboEx->currentIndex() >= 0)
    o.SetPaletteType(PaletteTypeComboEx->GetPaletteType());
  if (PaletteIndexCombo && PaletteIndexCombo->currentIndex() >= 0)
    o.SetPaletteIndex(PaletteIndexCombo->currentIndex());
  if (BorderColorIndexCombo && BorderColorIndexCombo->currentIndex() >= 0)
    o.SetBorderColorIndex(BorderColorIndexCombo->currentIndex());
  // This combo supplies both the palette and its type, so the two are stored together.
  if (PaletteCombo) {
    o.SetPalette(PaletteCombo->GetPalette());
    o.SetPaletteType(PaletteCombo->GetPaletteType());
  }
  // The usage number is asked for, not the index, because the mask may have left out some usages.
  if (UsageCombo && UsageCombo->currentIndex() >= 0)
    o.SetPaletteUsage(UsageCombo->GetUsage());
  if (ModeCombo && ModeCombo->currentIndex() >= 0)
    o.SetPaletteMode(static_cast<TPxPaletteMode>(ModeCombo->GetMode()));
  if (MaxColorCountEdit)
    o.SetMaxColorCount(MaxColorCountEdit->GetValue());
  if (KeepWholePaletteCheckBox)
    o.SetKeepWholePalette(KeepWholePaletteCheckBox->isChecked());
  if (GrayPaletteCheckBox)
    o.SetUseAsGrayPalette(GrayPaletteCheckBox->isChecked());
  if (OriginalColorsCheckBox)
    o.SetUseOnlyOriginalColors(OriginalColorsCheckBox->isChecked());
  if (CalculationCombo && CalculationCombo->currentIndex() >= 0)
    o.SetMixCalculation(static_cast<TPxMixCalculation>(CalculationCombo->currentIndex()));
  // The item's value is used, since the offered list may differ from the enum's order.
  if (ColorUsageCombo && ColorUsageCombo->currentIndex() >= 0)
    o.SetColorUsage(static_cast<TPxColorUsage>(ColorUsageCombo->SelectedValue()));
  if (MaxFlickeringTrackBar)
    o.SetMaxFlickering(MaxFlickeringTrackBar->value());
  if (StyleCombo && StyleCombo->currentIndex() >= 0)
    o.SetFlickerStyle(static_cast<TPxFlickerStyle>(StyleCombo->currentIndex()));
  if (SafeModeCheckBox)
    o.SetSafeMode(SafeModeCheckBox->isChecked());
  if (HamInitialLinesTrackBar)
    o.SetHAMInitialPaletteLines(HamInitialLinesTrackBar->value());
  if (HamPrevLinesTrackBar)
    o.SetHAMPrevLines(HamPrevLinesTrackBar->value());
  if (HamNextLinesTrackBar)
    o.SetHAMNextLines(HamNextLinesTrackBar->value());
  if (HamMaxChangeCountTrackBar)
    o.SetHAMMaxChangeCount(HamMaxChangeCountTrackBar->value());
  if (LightnessFixTrackBar)
    o.SetLightnessFix(LightnessFixTrackBar->value());
  if (SaturationFixTrackBar)
    o.SetSaturationFix(SaturationFixTrackBar->value());
  if (DitherMethodCombo && DitherMethodCombo->currentIndex() >= 0)
    o.SetDitherMethod(static_cast<TPxDitherMethod>(DitherMethodCombo->SelectedValue()));
  if (ErrorDiffusionTrackBar)
    o.SetErrorDiffusion(ErrorDiffusionTrackBar->value());
  if (LimitErrorInsideBlockCheckBox)
    o.SetLimitErrorInsideBlock(LimitErrorInsideBlockCheckBox->isChecked());
  if (LimitErrorAtBlockBoundaryCheckBox)
    o.SetLimitErrorAtBlockBoundary(LimitErrorAtBlockBoundaryCheckBox->isChecked());
  if (SerpentineCheckBox)
    o.SetSerpentineScanning(SerpentineCheckBox->isChecked());
  if (CellMethodCombo && CellMethodCombo->currentIndex() >= 0)
    o.SetCellMethod(static_cast<TPxCellMethod>(CellMethodCombo->currentIndex()));
  if (FileFormatCheckBox)
    o.SetWriteFileHeader(FileFormatCheckBox->isChecked());
  if (CommentEdit)
    o.SetComment(CommentEdit->GetTrimmedText().toStdString());
  // Custom controls come last, so their hooks see options that already hold the panel's other
  // values; the PMD 85 rows test the palette type that way.
  for (QWidget *control : CustomControls)
    if (auto *hooks = dynamic_cast<IPxCustomPanelControl *>(control))
      hooks->ApplyToOptions(o);
}

void TPxDestEngineUIEx::UpdatePaletteControlStates() {
  if (ModeCombo)
    ModeCombo->UpdateEditButton();
  if (FixedPaletteCombo) {
    // Fixed palettes are worked out against the master palette; while that has no entries, the
    // label, combo and view are disabled together.
    const bool enabled = FOptions.GetMasterPalette().GetCount() >= 1;
    if (FixedPaletteLabel)
      FixedPaletteLabel->setEnabled(enabled);
    FixedPaletteCombo->setEnabled(enabled);
    if (FixedPaletteView)
      FixedPaletteView->setEnabled(enabled);
  }
}

void TPxDestEngineUIEx::UpdateControlStates() {
  // SettingsChanged calls this after UpdatePaletteControlStates, so the engine class has the last
  // word on a control that both of them set.
  if (FClass)
    FClass->UpdateControlStates(*this, FOptions);
}

bool TPxDestEngineUIEx::CanEditCustomPalette() const {
  // Without an engine class nothing forbids editing, so the answer is true.
  return !FClass || FClass->CanEditCustomPalette(FOptions);
}

void TPxDestEngineUIEx::PaletteControlChanged(QWidget *ASender) {
  // Must come first: it stores the controls in the options, and the view below then gets the
  // resulting palette. The caption is cleared because it may refer to the palette shown before.
  SettingsChanged(ASender);
  if (ResultPalette)
    ResultPalette->SetPalette(&FOptions.GetPalette());
  if (PaletteIndexLabel)
    PaletteIndexLabel->SetCaption(QString());
}

void TPxDestEngineUIEx::SourceRegionChanged(const TBitmap32 *ABitmap, TPxPalette256 *, TPxPalette256 *) {
  // Only the size of the region matters here; without a bitmap the dimension stays as it was.
  if (ABitmap)
    SetDimension(ABitmap->Width(), ABitmap->Height());
}

void TPxDestEngineUIEx::SetDimension(int32_t AWidth, int32_t AHeight) {
  // The lock holds only while both edits contain at least 1, so a locked panel with a missing
  // width or height is still filled in.
  if (LockCheckBox && LockCheckBox->isChecked() && WidthEdit && HeightEdit && WidthEdit->GetValue() >= 1 &&
      HeightEdit->GetValue() >= 1)
    return;
  // Two edits change below; the hold turns them into a single SettingsChanged when the guard goes
  // out of scope.
  BeginUpdate();
  struct TEnd {
    TPxDestEngineUIEx *Panel;
    // EndUpdate can restart the conversion and throw, and a destructor is noexcept by default,
    // which would end the program. If an exception is already under way, only the count is
    // lowered, because a second one would terminate as well.
    ~TEnd() noexcept(false) {
      if (std::uncaught_exceptions() == 0)
        Panel->EndUpdate();
      else
        --Panel->FUpdateCount;
    }
  } end{this};
  const TPxFitSize size = PxPictureDimension(FOptions, AWidth, AHeight);
  const int32_t w = size.Width, h = size.Height;
  if (WidthEdit) {
    // The number becomes both the shown value and the edit's empty value, so the two stay equal
    // for the current picture.
    WidthEdit->SetEmptyValue(w);
    WidthEdit->SetValue(w);
  }
  if (HeightEdit) {
    HeightEdit->SetEmptyValue(h);
    HeightEdit->SetValue(h);
  }
}

void TPxDestEngineUIEx::NativeDimensionClick(QWidget *ASender) {
  const TBitmap32 *picture = FSource ? FSource->Bitmap() : nullptr;
  // The flag says that the button currently offers the image's size. If the picture has gone in
  // the meantime, the click sets the native size instead.
  if (ShowingImageDimension && picture) {
    if (WidthEdit)
      WidthEdit->SetValue(picture->Width());
    if (HeightEdit)
      HeightEdit->SetValue(picture->Height());
    // The picture's own size is given in its pixels, so square pixels go with it; the native size
    // below brings the engine's native aspect.
    if (PixelAspectCombo)
      PixelAspectCombo->SelectAspectRatio(PxSquarePixelAspect);
    ShowingImageDimension = false;
    if (NativeDimensionButton)
      NativeDimensionButton->setText(QStringLiteral("&Native dimension"));
  } else {
    const TPxSize64 native = FOptions.GetNativeSize();
    if (WidthEdit)
      WidthEdit->SetValue(PxSizeWidth(native));
    if (HeightEdit)
      HeightEdit->SetValue(PxSizeHeight(native));
    if (PixelAspectCombo)
      PixelAspectCombo->SelectAspectRatio(FOptions.NativePixelAspect());
    // The button turns into "Image dimension" only if there is a picture to go back to; otherwise
    // further clicks set the native size again.
    if (picture) {
      ShowingImageDimension = true;
      if (NativeDimensionButton)
        NativeDimensionButton->setText(QStringLiteral("&Image dimension"));
    }
  }
  SettingsChanged(ASender);
}

void TPxDestEngineUIEx::SelectBorderColorClick(QWidget *ASender) {
  const QColor chosen = QColorDialog::getColor(QColor::fromRgb(BorderColorBox->GetRGB()), this);
  // An invalid colour means the dialog was cancelled, and nothing changes.
  if (!chosen.isValid())
    return;
  BorderColorBox->SetRGB(static_cast<uint8_t>(chosen.red()), static_cast<uint8_t>(chosen.green()),
                         static_cast<uint8_t>(chosen.blue()));
  // The destination gets the colour directly as well as through the options, and before
  // SettingsChanged can restart it.
  if (FDest)
    FDest->SetBorderColor(BorderColorBox->GetRGB());
  SettingsChanged(ASender);
}

void TPxDestEngineUIEx::EditPaletteClick(QWidget *) {
  // A click comes from the event loop: errors end here, in the message box.
  try {
    auto palette = std::make_unique<TPxPalette256>();
    int32_t columns = 0;
    // Without an engine class the palette stays empty, and EditCustomPalette then returns without
    // opening a form.
    if (FClass)
      FClass->FillCustomPalette(FOptions, *palette, columns);
    EditCustomPalette(*palette, columns);
  } catch (const std::exception &e) {
    PxShowException(this, e);
  }
}

void TPxDestEngineUIEx::EditCustomPalette(TPxPalette256 &APalette, int32_t AColumns) {
  if (APalette.GetCount() < 1)
    return;
  std::unique_ptr<TCustomForm> form = CreateForm<TCustomForm>(APalette, AColumns, window(), FSettingsStore);
  // The form is owned by this scope and is destroyed when Execute returns.
  form->Execute(FDest);
}

void TPxDestEngineUIEx::DestChanged() {
  // The search covers all levels, so controls nested inside custom widgets are reached too. FDest
  // may be null, which unlinks them.
  for (QWidget *child : findChildren<QWidget *>())
    if (auto *want = dynamic_cast<IPxWantDest *>(child))
      want->SetDest(FDest);
}

void TPxDestEngineUIEx::DrawPaletteImage(TPxPalette256 *APalette, QImage &AImage) {
  const int w = AImage.width();
  const int h = AImage.height();
  // A height of 1 would give cells of size 0, and a height of 0 a division by zero below.
  if (w <= 0 || h <= 1)
    return;
  // The transparent margin needs an alpha channel, so other formats are converted, which replaces
  // the caller's image.
  if (AImage.format() != QImage::Format_ARGB32)
    AImage = AImage.convertToFormat(QImage::Format_ARGB32);
  const QPalette colors;
  AImage.fill(Qt::transparent); // the mask: the left margin shows what lies beneath
  QPainter painter(&AImage);
  painter.fillRect(3, 0, w - 3, h, Qt::white);
  painter.setPen(colors.color(QPalette::Disabled, QPalette::WindowText));
  painter.drawLine(3, 0, w - 1, 0);
  painter.drawLine(w - 1, 0, w - 1, h - 1);
  painter.drawLine(w - 1, h - 1, 3, h - 1);
  painter.drawLine(3, h - 1, 3, 0);
  // Neighbouring cells share a border line, so the step is one less than the height. In a 56 by 14
  // image it is 13, the dividers stand at 16, 29, 42 and 55, and the 12-pixel fills start at 4,
  // 17, 30 and 43.
  const int c = h - 1;
  for (int i = 0; i < w / h; ++i)
    painter.drawLine(3 + (i + 1) * c, 0, 3 + (i + 1) * c, h - 1);
  // Runs one cell further than the whole ones, to fill space left at the right; what passes the
  // edge is clipped by the painter.
  for (int i = 0; i <= w / h; ++i) {
    const int g = 3 + i * c;
    if (APalette && i < APalette->GetCount()) {
      const TPxStdRGBColor rgb = APalette->GetStdRGB(i);
      painter.fillRect(g + 1, 1, c - 1, c - 1, QColor(rgb.R, rgb.G, rgb.B));
    } else {
      // A cell without a colour, because the palette is null or too short, is crossed out.
      painter.drawLine(g, 0, g + c, c);
      painter.drawLine(g + c, 0, g, c);
    }
  }
}

// ---- Control states for the engine's hooks ----

QWidget *TPxDestEngineUIEx::ControlOf(TPxPanelControl AControl) const {
  switch (AControl) {
  case TPxPanelControl::PaletteCombo:
    // One identifier stands for whichever palette chooser the panel has, so an engine's hook need
    // not know which kind was declared. The result is null if there is none.
    return PaletteCombo       ? static_cast<QWidget *>(PaletteCombo)
           : PaletteTypeCombo ? static_cast<QWidget *>(PaletteTypeCombo)
                              : static_cast<QWidget *>(PaletteTypeComboEx);
  case TPxPanelControl::ModeCombo: return ModeCombo;
  case TPxPanelControl::EditPaletteButton: return EditPaletteButton;
  case TPxPanelControl::MaxColorCountEdit: return MaxColorCountEdit;
  case TPxPanelControl::KeepWholePaletteCheckBox: return KeepWholePaletteCheckBox;
  case TPxPanelControl::GrayPaletteCheckBox: return GrayPaletteCheckBox;
  case TPxPanelControl::FixedPaletteCombo: return FixedPaletteCombo;
  case TPxPanelControl::ResultPalette: return ResultPalette;
  case TPxPanelControl::ColorUsageCombo: return ColorUsageCombo;
  case TPxPanelControl::MaxFlickeringTrackBar: return MaxFlickeringTrackBar;
  case TPxPanelControl::StyleCombo: return StyleCombo;
  case TPxPanelControl::SafeModeCheckBox: return SafeModeCheckBox;
  case TPxPanelControl::DitherMethodCombo: return DitherMethodCombo;
  case TPxPanelControl::ErrorDiffusionTrackBar: return ErrorDiffusionTrackBar;
  case TPxPanelControl::LimitErrorInsideBlockCheckBox: return LimitErrorInsideBlockCheckBox;
  case TPxPanelControl::LimitErrorAtBlockBoundaryCheckBox: return LimitErrorAtBlockBoundaryCheckBox;
  case TPxPanelControl::SerpentineCheckBox: return SerpentineCheckBox;
  case TPxPanelControl::CellMethodCombo: return CellMethodCombo;
  case TPxPanelControl::WidthEdit: return WidthEdit;
  case TPxPanelControl::HeightEdit: return HeightEdit;
  case TPxPanelControl::FileFormatCheckBox: return FileFormatCheckBox;
  case TPxPanelControl::CommentEdit: return CommentEdit;
  }
  return nullptr;
}

bool TPxDestEngineUIEx::HasControl(TPxPanelControl AControl) const {
  return ControlOf(AControl) != nullptr;
}

void TPxDestEngineUIEx::SetControlEnabled(TPxPanelControl AControl, bool AEnabled) {
  // A control that was not declared is ignored, which lets an engine use the same hook for panels
  // with different controls.
  if (QWidget *control = ControlOf(AControl))
    control->setEnabled(AEnabled);
}

void TPxDestEngineUIEx::SetControlVisible(TPxPanelControl AControl, bool AVisible) {
  // Hiding a control does not close its row: the layout goes by whether a control exists, not by
  // whether it is visible.
  if (QWidget *control = ControlOf(AControl))
    control->setVisible(AVisible);
}

void TPxDestEngineUIEx::SetControlAlert(TPxPanelControl AControl, bool AAlert) {
  QWidget *control = ControlOf(AControl);
  if (!control)
    return;
  // The alert shade of the edits whose value a mode cannot store; otherwise the style's own base colour.
  static const QColor AlertColor(247, 160, 165);
  QPalette palette = control->palette();
  // The normal shade is taken from the application's palette, because the control's own palette
  // may still hold the alert colour.
  palette.setColor(QPalette::Base, AAlert ? AlertColor : QApplication::palette(control).color(QPalette::Base));
  control->setPalette(palette);
}

// ---- Sizes and layout ----

void TPxDestEngineUIEx::UIChanged(TzorvShellUI &AUI) {
  for (TPxIntEdit *edit : {WidthEdit, HeightEdit, MaxColorCountEdit})
    if (edit) {
      AUI.SizeEditHeight(edit);
      // Room for six characters, with the height that SizeEditHeight has just set.
      edit->resize(AUI.CharWidths(6), edit->height());
    }
  if (CommentEdit)
    AUI.SizeEditHeight(CommentEdit);
  const int32_t comboWidth = AUI.CharWidths(25);
  for (QWidget *combo : std::initializer_list<QWidget *>{
           PositionCombo, PixelAspectCombo, PaletteCombo, PaletteTypeCombo, FixedPaletteCombo, UsageCombo, ModeCombo,
           BorderColorIndexCombo, CalculationCombo, StyleCombo, DitherMethodCombo, CellMethodCombo})
    if (combo)
      combo->resize(comboWidth, combo->sizeHint().height());
  if (ColorUsageCombo)
    ColorUsageCombo->resize(AUI.CharWidths(30), ColorUsageCombo->sizeHint().height());
  if (PaletteIndexCombo) {
    // The pictures depend on the character height, so they are all redrawn; this also sets the
    // icon size before the preferred height is read.
    for (int32_t i = 0; i < PaletteIndexCombo->count(); ++i)
      DrawPaletteIndexImage(i, std::max(AUI.CharHeights(1) - 2, 2));
    // This width is provisional: the layout later stretches the combo to the right margin and
    // keeps only the height.
    PaletteIndexCombo->resize(comboWidth, PaletteIndexCombo->sizeHint().height());
  }
  for (TPxTrackBar *bar :
       {MaxFlickeringTrackBar, HamInitialLinesTrackBar, HamPrevLinesTrackBar, HamNextLinesTrackBar,
        HamMaxChangeCountTrackBar, LightnessFixTrackBar, SaturationFixTrackBar, ErrorDiffusionTrackBar})
    if (bar) {
      // The width is set before the bar's own UIChanged, so that it works with its final width.
      bar->resize(comboWidth, bar->height());
      bar->UIChanged(AUI);
    }
  for (TPxButton *button : {NativeDimensionButton, BorderColorButton, EditPaletteButton})
    if (button)
      AUI.SizeButton(button);
  // The box follows the button's height, so this has to come after the buttons were sized.
  if (BorderColorBox && BorderColorButton)
    BorderColorBox->resize(2 * BorderColorButton->height(), BorderColorButton->height());
  // Direct children only: check boxes inside custom controls are left to those controls' own hook.
  for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (auto *box = dynamic_cast<TPxCheckBox *>(child))
      AUI.SizeCheckBox(box);
  for (TPxDestPalette *view : {ResultPalette, FixedPaletteView})
    if (view)
      view->SetCellSize(AUI.CharWidths(1) + 2);
  for (QWidget *control : CustomControls)
    if (auto *hooks = dynamic_cast<IPxCustomPanelControl *>(control))
      hooks->UIChanged(AUI);
}

void TPxDestEngineUIEx::ArrangeControls(TzorvShellUI &AUI, int32_t &ATop) {
  // Sets the controls' column and resets ATop to 0; both are needed before the first group is
  // placed.
  TPxSourceDestUI::ArrangeControls(AUI, ATop);
  size_t custom = 0;
  for (TGroup group : FGroups) {
    ArrangeGroup(group, AUI, ATop, custom);
    // Counts the Custom groups passed so far, which is the index of the next custom control.
    if (group == TGroup::Custom)
      ++custom;
  }
}

void TPxDestEngineUIEx::ArrangeGroup(TGroup AGroup, TzorvShellUI &AUI, int32_t &ATop, size_t ACustomIndex) {
  const int32_t margin = HorzDlu(AUI, 7);
  const int32_t rowGap = VertDlu(AUI, 7);
  const int32_t halfGap = VertDlu(AUI, 4);
  const int32_t controlGap = HorzDlu(AUI, 7);
  const int32_t smallGap = HorzDlu(AUI, 4);
  const int32_t left = FControlsLeft;
  // Can be negative in a very narrow panel, so its users raise it to at least 1. For width 400,
  // margin 14 and column 110 it is 276.
  const int32_t fullWidth = width() - margin - left;

  // The row helpers share a pattern: a missing control returns before ATop changes, so it leaves
  // no gap; otherwise ATop moves on by the control's height and the gap. They differ in how the
  // label is lined up.
  auto comboRow = [&](QWidget *ALabel, QWidget *ACombo) {
    if (!ACombo)
      return;
    ACombo->move(left, ATop);
    if (ALabel) {
      ALabel->move(margin, ALabel->y());
      AUI.AlignLabelToControl(ALabel, ACombo);
    }
    ATop += ACombo->height() + rowGap;
  };
  auto editRow = [&](QWidget *ALabel, QWidget *AEdit) {
    if (!AEdit)
      return;
    AEdit->move(left, ATop);
    if (ALabel) {
      ALabel->move(margin, ALabel->y());
      AUI.AlignToClientTop(ALabel, AEdit);
    }
    ATop += AEdit->height() + rowGap;
  };
  auto trackRow = [&](QWidget *ALabel, QWidget *ABar) {
    if (!ABar)
      return;
    ABar->move(left, ATop);
    if (ALabel) {
      ALabel->move(margin, ALabel->y());
      AUI.CenterVertically(ABar, ALabel);
    }
    ATop += ABar->height() + rowGap;
  };
  // A check box carries its own text, so it starts at the labels' margin and not in the controls'
  // column.
  auto checkRow = [&](QWidget *ABox) {
    if (!ABox)
      return;
    ABox->move(margin, ATop);
    ATop += ABox->height() + rowGap;
  };
  auto separatorRow = [&](QWidget *ASeparator) {
    if (!ASeparator)
      return;
    ASeparator->setGeometry(margin, ATop, width() - margin - margin, ASeparator->height());
    ATop += ASeparator->height() + rowGap;
  };
  auto fullWidthRow = [&](QWidget *ALabel, QWidget *AControl) {
    if (!AControl)
      return;
    // The control is resized first and then placed like any combo row.
    AControl->resize(std::max(fullWidth, 1), AControl->height());
    comboRow(ALabel, AControl);
  };

  switch (AGroup) {
  case TGroup::Dimension: {
    int32_t rowHeight = WidthEdit->height();
    if (NativeDimensionButton) {
      // The row is as high as its taller member, and the other is centred: an edit of 22 beside a
      // button of 26 is moved down by 2.
      rowHeight = std::max(WidthEdit->height(), NativeDimensionButton->height());
      WidthEdit->move(left, ATop + (rowHeight - WidthEdit->height()) / 2);
    } else
      WidthEdit->move(left, ATop);
    // The row is built from left to right, each part starting where the previous one ends, so
    // these moves cannot be reordered.
    DimensionXLabel->move(Right(WidthEdit), DimensionXLabel->y());
    HeightEdit->move(Right(DimensionXLabel), WidthEdit->y());
    DimensionLabel->move(margin, DimensionLabel->y());
    AUI.AlignToClientTop(DimensionLabel, WidthEdit);
    AUI.AlignToClientTop(DimensionXLabel, WidthEdit);
    // The lock box follows the height edit, or the button if there is one; next carries that
    // position along.
    int32_t next = Right(HeightEdit) + controlGap;
    if (NativeDimensionButton) {
      NativeDimensionButton->move(next, ATop + (rowHeight - NativeDimensionButton->height()) / 2);
      next = Right(NativeDimensionButton) + controlGap;
    }
    LockCheckBox->move(next, LockCheckBox->y());
    AUI.CenterVertically(WidthEdit, LockCheckBox);
    ATop += rowHeight + rowGap;
    break;
  }
  case TGroup::Position:
    comboRow(PositionLabel, PositionCombo);
    comboRow(PixelAspectLabel, PixelAspectCombo);
    // AddPositionControls creates the border colour controls unconditionally, so they need no null
    // test here.
    BorderColorBox->move(left, ATop);
    BorderColorButton->move(Right(BorderColorBox) + smallGap, ATop);
    BorderColorLabel->move(margin, BorderColorLabel->y());
    AUI.CenterVertically(BorderColorButton, BorderColorLabel);
    ATop += BorderColorButton->height() + rowGap;
    break;
  case TGroup::Palette: {
    // Picks the chooser that gets the "Palette" label, in a fixed order of preference; the calls
    // below pass the label only to that one.
    QWidget *paletteCombo = PaletteCombo         ? static_cast<QWidget *>(PaletteCombo)
                            : PaletteTypeCombo   ? static_cast<QWidget *>(PaletteTypeCombo)
                            : PaletteTypeComboEx ? static_cast<QWidget *>(PaletteTypeComboEx)
                                                 : static_cast<QWidget *>(PaletteIndexCombo);
    separatorRow(PaletteSeparator);
    checkRow(OriginalColorsCheckBox);
    comboRow(paletteCombo == PaletteCombo ? PaletteLabel : nullptr, PaletteCombo);
    comboRow(paletteCombo == PaletteTypeCombo ? PaletteLabel : nullptr, PaletteTypeCombo);
    fullWidthRow(paletteCombo == PaletteTypeComboEx ? PaletteLabel : nullptr, PaletteTypeComboEx);
    fullWidthRow(paletteCombo == PaletteIndexCombo ? PaletteLabel : nullptr, PaletteIndexCombo);
    // With no chooser the label belongs to the result palette. ATop is not advanced, so the next
    // row starts at the same height.
    if (!paletteCombo && PaletteLabel && ResultPalette) {
      PaletteLabel->move(margin, ATop);
    }
    comboRow(BorderColorIndexLabel, BorderColorIndexCombo);
    comboRow(UsageLabel, UsageCombo);
    if (ModeCombo) {
      // comboRow moves ATop past the row, so its top is kept for the Edit button, which is placed
      // on the same row.
      const int32_t top = ATop;
      comboRow(ModeLabel, ModeCombo);
      if (EditPaletteButton) {
        EditPaletteButton->move(Right(ModeCombo) + controlGap, top);
        AUI.CenterVertically(ModeCombo, EditPaletteButton);
      }
    }
    if (ResultPalette) {
      ResultPalette->move(left, ATop);
      if (PaletteIndexLabel) {
        // The index label stands to the right of the palette and adds no height of its own.
        PaletteIndexLabel->move(Right(ResultPalette) + controlGap, PaletteIndexLabel->y());
        AUI.CenterVertically(ResultPalette, PaletteIndexLabel);
      }
      ATop += ResultPalette->height() + rowGap;
    }
    editRow(MaxColorCountLabel, MaxColorCountEdit);
    checkRow(KeepWholePaletteCheckBox);
    checkRow(GrayPaletteCheckBox);
    fullWidthRow(FixedPaletteLabel, FixedPaletteCombo);
    if (FixedPaletteView) {
      FixedPaletteView->move(left, ATop);
      ATop += FixedPaletteView->height() + rowGap;
    }
    comboRow(CalculationLabel, CalculationCombo);
    break;
  }
  case TGroup::ColorUsage: comboRow(ColorUsageLabel, ColorUsageCombo); break;
  case TGroup::Flickering: trackRow(MaxFlickeringLabel, MaxFlickeringTrackBar); break;
  case TGroup::Style: comboRow(StyleLabel, StyleCombo); break;
  case TGroup::SafeMode: checkRow(SafeModeCheckBox); break;
  case TGroup::Ham:
    separatorRow(HamSeparator);
    trackRow(HamInitialLinesLabel, HamInitialLinesTrackBar);
    trackRow(HamPrevLinesLabel, HamPrevLinesTrackBar);
    trackRow(HamNextLinesLabel, HamNextLinesTrackBar);
    trackRow(HamMaxChangeCountLabel, HamMaxChangeCountTrackBar);
    break;
  case TGroup::Dithering:
    separatorRow(DitheringSeparator);
    comboRow(DitherMethodLabel, DitherMethodCombo);
    trackRow(ErrorDiffusionLabel, ErrorDiffusionTrackBar);
    if (LimitErrorInsideBlockCheckBox) {
      LimitErrorInsideBlockCheckBox->move(margin, ATop);
      // A smaller gap, 4 units instead of 7, keeps the two limit boxes together as a pair.
      ATop += LimitErrorInsideBlockCheckBox->height() + halfGap;
    }
    checkRow(LimitErrorAtBlockBoundaryCheckBox);
    checkRow(SerpentineCheckBox);
    comboRow(CellMethodLabel, CellMethodCombo);
    trackRow(LightnessFixLabel, LightnessFixTrackBar);
    trackRow(SaturationFixLabel, SaturationFixTrackBar);
    break;
  case TGroup::FileFormat:
    separatorRow(FileFormatSeparator);
    checkRow(FileFormatCheckBox);
    break;
  case TGroup::Comment:
    separatorRow(CommentSeparator);
    if (CommentEdit) {
      // Only the width changes; the height was set in UIChanged and decides how far the next row
      // moves down.
      CommentEdit->resize(std::max(fullWidth, 1), CommentEdit->height());
      editRow(CommentLabel, CommentEdit);
    }
    break;
  case TGroup::Custom:
    // The hook places its own rows and advances ATop itself. A control without the hooks is simply
    // put in the controls' column at its present size.
    if (ACustomIndex < CustomControls.size()) {
      QWidget *control = CustomControls[ACustomIndex];
      if (auto *hooks = dynamic_cast<IPxCustomPanelControl *>(control))
        hooks->ArrangeRows(AUI, margin, left, rowGap, ATop);
      else {
        control->move(left, ATop);
        ATop += control->height() + rowGap;
      }
    }
    break;
  }
}

// ---- Creation ----

std::unique_ptr<TPxDestEngineUIEx> PxCreateSettingsPanel(const TPxDestEngineClass &AClass,
                                                         TPxDestEngineOptions &AOptions, QWidget *AParent) {
  // Must precede DeclareUI, which may ask for the platform controls by name and would otherwise
  // end in an internal error.
  PxRegisterPlatformControls();
  auto panel = std::make_unique<TPxDestEngineUIEx>(AParent, AOptions, &AClass);
  AClass.DeclareUI(*panel, AOptions);
  // Called after all controls are declared, because it releases the hold on updates and sizes the
  // palette-type list by its final item count.
  panel->AfterConstruction();
  return panel;
}

bool PxChangeMode(QWidget &AWindow, QWidget &APanelArea, TPxDest &ADest, const TPxDestEngineClass &AClass,
                  std::unique_ptr<TPxDestEngineUIEx> &APanel) {
  // Declared outside the try block, so the window repaints only after the change has succeeded or
  // failed. The earlier state is restored, not simply switched on, in case the caller had already
  // stopped updates.
  struct TWindowLock {
    QWidget &Window;
    bool WasEnabled;
    explicit TWindowLock(QWidget &AWindow) : Window(AWindow), WasEnabled(AWindow.updatesEnabled()) {
      Window.setUpdatesEnabled(false);
    }
    ~TWindowLock() { Window.setUpdatesEnabled(WasEnabled); }
  } lock(AWindow);
  bool built = false;
  try {
    // Holds the destination's restart until the new panel is in place. It lives inside the try
    // block and may throw from its destructor, so an error of the closing restart reaches the
    // handler below.
    struct TDestUpdate {
      TPxDest &Dest;
      explicit TDestUpdate(TPxDest &ADest) : Dest(ADest) { Dest.BeginUpdate(); }
      ~TDestUpdate() noexcept(false) {
        // A failure of the closing restart is dropped while the building error unwinds.
        if (std::uncaught_exceptions() == 0)
          Dest.EndUpdate();
        else
          try {
            Dest.EndUpdate();
          } catch (...) {
          }
      }
    } update(ADest);
    // The old panel refers to the current engine's options and is linked to the destination, so it
    // is destroyed before the engine is exchanged.
    APanel.reset();
    ADest.SetEngine(AClass);
    // The options are fetched after SetEngine, so they belong to the new engine. The local panel
    // is declared after the update guard and is therefore destroyed first if a later step throws.
    std::unique_ptr<TPxDestEngineUIEx> panel = PxCreateSettingsPanel(AClass, *ADest.Options(), &APanelArea);
    panel->SetSource(ADest.Source());
    panel->SetDest(&ADest);
    // The states are set directly, because SettingsChanged would also copy the controls into the
    // options and could ask for a restart.
    panel->UpdatePaletteControlStates();
    panel->UpdateControlStates();
    panel->show();
    // Handed to the caller only when it is linked and shown, so a half-built panel never gets out.
    APanel = std::move(panel);
    built = true;
  } catch (const std::exception &e) {
    // After a failure the caller is left without a panel; the previous one is not rebuilt.
    APanel.reset();
    PxShowException(&AWindow, e);
  }
  return built;
}
