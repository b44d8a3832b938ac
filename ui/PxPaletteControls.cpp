/*
 * Fills and reads the combo boxes of the settings panels, draws the palette grid and reports
 * errors of user actions. A combo item carries a 64-bit value: a small number for a type, usage or
 * mode, or the address of a library palette. When the palette library changes, the palette combos
 * rebuild their lists and look for the old selection by its value. A choice in the fixed-palette
 * combo passes on to its linked grid, which keeps its own copy of the colours and draws them
 * through a cached image. A file dropped on a grid takes the other way: into the library first,
 * then into the grid's linked combo.
 */
#include "PxPaletteControls.h"

#include "PxColor.h"
#include "PxOptionTypes.h"
#include "PxPalette.h"
#include "PxPaletteList.h"
#include "PxPanelBuilder.h"
#include "SysUtils.h"
#include "zorvShellBaseExtension.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

namespace {

TPxErrorDisplay &ErrorDisplay() {
  static TPxErrorDisplay display;
  return display;
}

QString Utf8(std::string_view AText) {
  return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size()));
}

[[noreturn]] void RaiseInvalidParameter() {
  throw EOSError(87);
}

// Returns the first match, or -1. An item without data reads as 0, so it would match a search for
// 0.
int32_t IndexOfData(const QComboBox &ACombo, int64_t AValue) {
  for (int i = 0; i < ACombo.count(); ++i)
    if (ACombo.itemData(i).toLongLong() == AValue)
      return i;
  return -1;
}

int64_t SelectedData(const QComboBox &ACombo) {
  const int i = ACombo.currentIndex();
  return i < 0 ? -1 : ACombo.itemData(i).toLongLong();
}

// Holds a combo box's change handler back while its items are rebuilt and gives it back however the
// rebuild ends.
class TChangeHandlerHold {
public:
  // A moved-from handler need not be empty, so the event is cleared explicitly after FSaved has
  // taken it.
  explicit TChangeHandlerHold(TPxNotifyEvent &AEvent) : FEvent(AEvent), FSaved(std::move(AEvent)) { FEvent = nullptr; }
  // Overwrites whatever was assigned to the event while the hold lasted.
  ~TChangeHandlerHold() { FEvent = std::move(FSaved); }
  TChangeHandlerHold(const TChangeHandlerHold &) = delete;
  TChangeHandlerHold &operator=(const TChangeHandlerHold &) = delete;

private:
  TPxNotifyEvent &FEvent;
  TPxNotifyEvent FSaved;
};

// Stores AValue raised to AMinimum; false when the field held that already.
bool StoreAtLeast(int32_t &AField, int32_t AValue, int32_t AMinimum) {
  // The comparison uses the raised value: asking for 3 with a minimum of 5 while the field holds 5
  // returns false, and the caller skips its resize.
  AValue = std::max(AValue, AMinimum);
  if (AValue == AField)
    return false;
  AField = AValue;
  return true;
}

} // namespace

void PxSetErrorDisplay(TPxErrorDisplay ADisplay) {
  ErrorDisplay() = std::move(ADisplay);
}

void PxShowException(QWidget *AOwner, const std::exception &AError) {
  // Tested before the replaceable display, so a replacement is not called for a cancellation
  // either.
  if (IsCancellationException(AError))
    return;
  if (ErrorDisplay()) {
    ErrorDisplay()(AOwner, AError);
    return;
  }
  const bool warning = dynamic_cast<const EWarning *>(&AError) != nullptr;
  QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Critical, QStringLiteral("Pixtrel"),
                  QString::fromUtf8(AError.what()), QMessageBox::Ok, AOwner ? AOwner->window() : nullptr);
  box.exec();
}

// ---- TPxBasePaletteComboBox ----

TPxBasePaletteComboBox::TPxBasePaletteComboBox(QWidget *AParent) : TPxComboBox(AParent) {
  setMaxVisibleItems(15);
  // The library can call PaletteListChanged from here on. FCreated is still false during the call,
  // which keeps such a notification from reaching Fill and the pure virtual GetPalette. The list
  // itself stays empty until the first Fill.
  PxPaletteLibrary().AddClient(this);
  FCreated = true;
}

TPxBasePaletteComboBox::~TPxBasePaletteComboBox() {
  PxPaletteLibrary().RemoveClient(this);
}

int64_t TPxBasePaletteComboBox::PaletteValue(const TPxPalette256 *APalette) {
  return static_cast<int64_t>(reinterpret_cast<quintptr>(APalette));
}

TPxPalette256 *TPxBasePaletteComboBox::ItemPalette(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= count())
    return nullptr;
  // Type numbers lie below PaletteTypeCount and addresses above it, so one value tells both apart.
  // The pointer is not looked up in the library: a list that still holds the address of a freed
  // palette must be refilled before its result is used.
  const int64_t value = itemData(AIndex).toLongLong();
  return value >= PaletteTypeCount ? reinterpret_cast<TPxPalette256 *>(static_cast<quintptr>(value)) : nullptr;
}

void TPxBasePaletteComboBox::PaletteListChanged() {
  if (FCreated)
    Fill();
}

// Rebuilds the list with both Qt's signals and OnChange held back, so listeners do not see the
// passing states of the selection.
void TPxBasePaletteComboBox::Fill() {
  const QSignalBlocker blocker(this);
  const TChangeHandlerHold hold(OnChange);
  // The selection must be read before clear. The old palette serves only as an address to search
  // for, so one that has left the library is simply not found.
  TPxPalette256 *palette = GetPalette();
  const TPxPaletteType type = GetPaletteType();
  clear();
  for (int t = PxLevelPaletteTypes.Min; t <= PxLevelPaletteTypes.Max; ++t)
    AddValueItem(Utf8(PaletteTypeDisplayName(static_cast<TPxPaletteType>(t))), t);
  TPxPaletteList &library = PxPaletteLibrary();
  for (int32_t i = 0; i < library.Count(); ++i) {
    TPxPalette256 &p = library.GetItem(i);
    AddValueItem(QString::fromStdString(p.FileName), PaletteValue(&p));
  }
  // The order matters: with a type selected, palette is nullptr and this call selects item 0, then
  // SelectPaletteType moves on to the type. The other way round the type would be lost. With a
  // palette selected, type is ptColored and the second call does nothing.
  SetPalette(palette);
  SelectPaletteType(type);
}

TPxPaletteType TPxBasePaletteComboBox::GetPaletteType() const {
  const int64_t value = SelectedData(*this);
  if (value < 0 || value >= PaletteTypeCount)
    return ptColored;
  return static_cast<TPxPaletteType>(value);
}

void TPxBasePaletteComboBox::SelectPaletteItem(TPxPalette256 *APalette) {
  const int32_t i = APalette ? IndexOfValue(PaletteValue(APalette)) : -1;
  if (i >= 0) {
    setCurrentIndex(i);
    // Called explicitly so that the handling runs even if the item was already current, when Qt
    // reports no index change.
    Change();
  } else if (count() > 0)
    setCurrentIndex(0);
}

void TPxBasePaletteComboBox::SelectPaletteType(TPxPaletteType AType) {
  if (AType == ptColored)
    return;
  const int32_t i = IndexOfValue(AType);
  if (i < 0)
    return;
  setCurrentIndex(i);
  Change();
}

// ---- TPxPaletteComboBox ----

TPxPaletteComboBox::TPxPaletteComboBox(QWidget *AParent) : TPxBasePaletteComboBox(AParent) {}

TPxPalette256 *TPxPaletteComboBox::GetPalette() const {
  return ItemPalette(currentIndex());
}

void TPxPaletteComboBox::SetPalette(TPxPalette256 *APalette) {
  SelectPaletteItem(APalette);
}

// ---- TPxFixedPaletteComboBox ----

TPxFixedPaletteComboBox::TPxFixedPaletteComboBox(QWidget *AParent) : TPxBasePaletteComboBox(AParent) {}

TPxFixedPaletteComboBox::~TPxFixedPaletteComboBox() = default;

void TPxFixedPaletteComboBox::SetMasterPalette(TPxPalette *APalette) {
  // Keeps the bare pointer and hands it out at each later fill, so the palette must live until
  // another source is set or the combo is gone.
  SetMasterPaletteSource([APalette] { return APalette; });
}

void TPxFixedPaletteComboBox::SetMasterPaletteSource(std::function<TPxPalette *()> ASource) {
  FMasterPalette = std::move(ASource);
  Fill();
}

// Lists no palette types, so only the palette is carried over. The inner block gives OnChange back
// before the final UpdateView, while Qt's signals stay blocked to the end.
void TPxFixedPaletteComboBox::Fill() {
  const QSignalBlocker blocker(this);
  {
    const TChangeHandlerHold hold(OnChange);
    TPxPalette256 *palette = GetPalette();
    clear();
    // The value 0 lies in the range of type numbers, so ItemPalette returns nullptr for this item.
    AddValueItem(QStringLiteral("None"), 0);
    // Asked once per fill; without a master palette the list holds "None" alone.
    if (TPxPalette *master = MasterPalette()) {
      const int32_t n = master->GetCount();
      TPxPaletteList &library = PxPaletteLibrary();
      for (int32_t i = 0; i < library.Count(); ++i) {
        TPxPalette256 &p = library.GetItem(i);
        // For a master of 16 colours the limit is 15, so palettes of up to 14 colours pass.
        if (p.GetCount() < n - 1 && AcceptsPalette(&p) && master->ContainsAll(&p))
          AddValueItem(QString::fromStdString(p.FileName), PaletteValue(&p));
      }
    }
    // A palette that no longer fits the master is not in the new list, and the selection falls
    // back to "None".
    SetPalette(palette);
  }
  UpdateView();
}

TPxPalette256 *TPxFixedPaletteComboBox::GetPalette() const {
  return ItemPalette(currentIndex());
}

void TPxFixedPaletteComboBox::SetPalette(TPxPalette256 *APalette) {
  SelectPaletteItem(APalette);
  // Needed for the fallback to item 0, which SelectPaletteItem makes without calling Change; the
  // grid would otherwise keep the old colours.
  UpdateView();
}

void TPxFixedPaletteComboBox::SetPaletteView(TPxDestPalette *AView) {
  FPaletteView = AView;
  UpdateView();
}

void TPxFixedPaletteComboBox::UpdateView() {
  // The guarded pointer becomes null when the grid is destroyed. With "None" selected the grid
  // receives nullptr and becomes empty.
  if (FPaletteView)
    FPaletteView->SetPalette(GetPalette());
}

void TPxFixedPaletteComboBox::Change() {
  TPxComboBox::Change();
  UpdateView();
}

// ---- Typed combo boxes ----

void TPxPaletteUgaseComboBox::AddUsage(uint8_t AUsage) {
  AddValueItem(Utf8(PxPaletteUsageName(AUsage)), AUsage);
}

uint8_t TPxPaletteUgaseComboBox::GetUsage() const {
  return static_cast<uint8_t>(SelectedValue());
}

void TPxPaletteUgaseComboBox::SelectUsage(uint8_t AUsage) {
  // The lookup comes before any change, so a refused value leaves the selection as it was.
  const int32_t i = IndexOfValue(AUsage);
  if (i < 0)
    RaiseInvalidParameter();
  setCurrentIndex(i);
}

void TPxPaletteModeComboBox::AddMode(uint8_t AMode) {
  AddValueItem(Utf8(PxPaletteModeName(static_cast<TPxPaletteMode>(AMode))), AMode);
}

uint8_t TPxPaletteModeComboBox::GetMode() const {
  return static_cast<uint8_t>(SelectedValue());
}

void TPxPaletteModeComboBox::SelectMode(uint8_t AMode) {
  const int32_t i = IndexOfValue(AMode);
  if (i < 0)
    RaiseInvalidParameter();
  setCurrentIndex(i);
}

void TPxPaletteModeComboBox::SetEditButton(QWidget *AControl) {
  FEditButton = AControl;
  UpdateEditButton();
}

void TPxPaletteModeComboBox::UpdateEditButton() {
  if (!FEditButton)
    return;
  // Without a selection there is no mode to read, so the index is tested before GetMode narrows
  // the value to a byte.
  const bool custom = currentIndex() >= 0 && GetMode() == static_cast<uint8_t>(TPxPaletteMode::Custom);
  // A panel that sets no CanEditCustomPalette counts as able to edit.
  FEditButton->setEnabled(custom && (!CanEditCustomPalette || CanEditCustomPalette()));
}

void TPxPaletteModeComboBox::Change() {
  TPxComboBox::Change();
  UpdateEditButton();
}

void TPxCustomPaletteComboBox::AddPaletteType(TPxPaletteType AType) {
  AddValueItem(Utf8(PaletteTypeDisplayName(AType)), AType);
}

TPxPaletteType TPxCustomPaletteComboBox::GetPaletteType() const {
  return static_cast<TPxPaletteType>(SelectedValue());
}

void TPxCustomPaletteComboBox::SelectPaletteType(TPxPaletteType AType) {
  const int32_t i = IndexOfValue(AType);
  if (i < 0)
    RaiseInvalidParameter();
  setCurrentIndex(i);
}

void TPxCustomPaletteComboBoxEx::AddPaletteType(TPxPaletteType AType, int32_t AImageIndex) {
  QIcon icon;
  // The icon is made now from Images, so the images must be loaded before the items are added. An
  // index outside the list, such as -1, gives an item without an icon.
  if (AImageIndex >= 0 && AImageIndex < static_cast<int32_t>(Images.size()))
    icon = QIcon(QPixmap::fromImage(Images[AImageIndex]));
  addItem(icon, Utf8(PaletteTypeDisplayName(AType)), QVariant::fromValue<qlonglong>(AType));
}

TPxPaletteType TPxCustomPaletteComboBoxEx::GetPaletteType() const {
  return static_cast<TPxPaletteType>(SelectedData(*this));
}

void TPxCustomPaletteComboBoxEx::SelectPaletteType(TPxPaletteType AType) {
  const int32_t i = IndexOfData(*this, AType);
  if (i < 0)
    RaiseInvalidParameter();
  setCurrentIndex(i);
}

void TPxPaletteIndexComboBoxEx::AddItem(const QString &AText) {
  // The count before the insertion is both the image index and the item's value: the third item
  // gets 2.
  const int32_t n = count();
  QIcon icon;
  if (n < static_cast<int32_t>(Images.size()))
    icon = QIcon(QPixmap::fromImage(Images[n]));
  addItem(icon, AText, QVariant::fromValue<qlonglong>(n));
}

void TPxPixelAspectRatioComboBox::AddAspectRatio(uint8_t AIndex) {
  // An index beyond the table still adds an item, with empty text and that index as its value.
  AddValueItem(AIndex < PxPixelAspectCount ? Utf8(PxPixelAspects[AIndex].Name) : QString(), AIndex);
}

int32_t TPxPixelAspectRatioComboBox::GetAspectRatio() const {
  return static_cast<int32_t>(SelectedValue());
}

void TPxPixelAspectRatioComboBox::SelectAspectRatio(uint8_t AIndex) {
  // An unlisted index gives -1, which clears the selection instead of raising an error as the
  // other typed combos do.
  setCurrentIndex(IndexOfValue(AIndex));
}

// ---- TPxDestPalette ----

TPxDestPalette::TPxDestPalette(QWidget *AParent)
    : TPxBorderControl(AParent), FPalette(std::make_unique<TPxPalette256>()) {
  // Qt then does not erase the background, so painting has to cover the whole widget: the image
  // fills the contents and the frame painting the border.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAcceptDrops(true);
  // Edits made directly through Palette() also make the drawing stale.
  FPalette->OnChange = [this](TPxPalette256 *) { Invalidate(); };
  resize(100, 100);
  // In a constructor the virtual GridExtent is this class's own, so a subclass with another extent
  // has to call AutoSize again.
  AutoSize();
}

TPxDestPalette::~TPxDestPalette() {
  // The handler captures this and must be gone before the members are destroyed.
  FPalette->OnChange = nullptr;
}

void TPxDestPalette::SetPalette(const TPxPalette256 *APalette) {
  FPalette->Assign(APalette);
  Invalidate();
}

void TPxDestPalette::SetCellSize(int32_t ASize) {
  if (StoreAtLeast(FCellSize, ASize, 5))
    AutoSize();
}

void TPxDestPalette::SetColumns(int32_t ACount) {
  if (StoreAtLeast(FColumns, ACount, 1))
    AutoSize();
}

void TPxDestPalette::SetRows(int32_t ACount) {
  if (StoreAtLeast(FRows, ACount, 1))
    AutoSize();
}

QSize TPxDestPalette::GridExtent() const {
  // The extra pixel holds the closing line: 16 cells of 5 pixels have lines at 0, 5 and so on to
  // 80, which takes 81 pixels.
  return {FCellSize * FColumns + 1, FCellSize * FRows + 1};
}

void TPxDestPalette::AutoSize() {
  resize(GridExtent() + BorderSize());
}

void TPxDestPalette::Invalidate() {
  // Only marks the image, so several changes before the next paint cost one redraw.
  FCacheValid = false;
  update();
}

const QImage &TPxDestPalette::Cache() {
  if (FCacheValid)
    return FCache;
  const QRect client = contentsRect();
  // An image of zero width or height would be null and could not be painted on, hence at least 1
  // by 1.
  FCache = QImage(std::max(client.width(), 1), std::max(client.height(), 1), QImage::Format_RGB32);
  DrawGrid(FCache);
  // Set after drawing, so the image stays stale if DrawGrid throws.
  FCacheValid = true;
  return FCache;
}

void TPxDestPalette::DrawGrid(QImage &AImage) {
  const int w = AImage.width();
  const int h = AImage.height();
  const int c = FCellSize;
  AImage.fill(Qt::white);
  QPainter painter(&AImage);
  painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
  // The outline follows the image's edge, not the last cell, as the client area can be larger than
  // the grid.
  painter.drawLine(0, 0, w - 1, 0);
  painter.drawLine(w - 1, 0, w - 1, h - 1);
  painter.drawLine(w - 1, h - 1, 0, h - 1);
  painter.drawLine(0, h - 1, 0, 0);
  for (int i = 1; i <= FColumns; ++i)
    painter.drawLine(i * c, 0, i * c, h - 1);
  for (int i = 1; i <= FRows; ++i)
    painter.drawLine(0, i * c, w - 1, i * c);
  // A disabled grid shows its lines alone, with neither colours nor crosses.
  if (isEnabled()) {
    const int count = FPalette->GetCount();
    for (int i = 0; i < FRows * FColumns; ++i) {
      // Cells run row by row: with 16 columns of 5 pixels, entry 18 is in column 2 of row 1, at x
      // 10 and y 5.
      const int x = (i % FColumns) * c;
      const int y = (i / FColumns) * c;
      // The count test comes first and keeps GetPColor within the palette when the grid has more
      // cells than colours.
      if (i < count && !FPalette->GetPColor(i)->Excluded) {
        const TPxStdRGBColor rgb = FPalette->GetStdRGB(i);
        // The rectangle (x + 1, y + 1) - (x + c, y + c), right and bottom exclusive.
        painter.fillRect(x + 1, y + 1, c - 1, c - 1, QColor(rgb.R, rgb.G, rgb.B));
      } else {
        painter.drawLine(x, y, x + c, y + c);
        painter.drawLine(x + c, y, x, y + c);
      }
    }
  }
}

void TPxDestPalette::paintEvent(QPaintEvent *AEvent) {
  {
    // This painter must end before the frame painting opens its own, as Qt allows one active
    // painter per widget.
    QPainter painter(this);
    painter.drawImage(contentsRect().topLeft(), Cache());
  }
  QFrame::paintEvent(AEvent);
}

void TPxDestPalette::resizeEvent(QResizeEvent *AEvent) {
  TPxBorderControl::resizeEvent(AEvent);
  // The cached image has the old client size.
  Invalidate();
}

void TPxDestPalette::changeEvent(QEvent *AEvent) {
  TPxBorderControl::changeEvent(AEvent);
  if (AEvent->type() == QEvent::EnabledChange)
    Invalidate();
}

void TPxDestPalette::DestResultChanged(TPxSize64, int32_t, const TBitmap32 *, TPxBitmapList *, bool AFlag) {
  // Empties the grid only if the linked combo has no palette selected; a chosen palette, or a grid
  // without a combo, is left alone.
  if (AFlag && FPaletteCombo && !FPaletteCombo->GetPalette())
    SetPalette(nullptr);
}

void TPxDestPalette::DestPaletteChanged(TPxPalette256 *APalette, int32_t, int32_t) {
  if (FFollowResult)
    SetPalette(APalette);
}

// One local file among the URLs is enough. Whether it is a palette shows only when it is loaded.
bool TPxDestPalette::CanDrop(const QMimeData *AData, Qt::DropActions AActions) const {
  if (FReadOnly || !(AActions & Qt::CopyAction) || !AData || !AData->hasUrls())
    return false;
  for (const QUrl &url : AData->urls())
    if (url.isLocalFile())
      return true;
  return false;
}

void TPxDestPalette::dragEnterEvent(QDragEnterEvent *AEvent) {
  dragMoveEvent(AEvent);
}

void TPxDestPalette::dragMoveEvent(QDragMoveEvent *AEvent) {
  if (CanDrop(AEvent->mimeData(), AEvent->possibleActions())) {
    // Forces a copy even if the source proposes a move, after which it might delete the user's
    // file.
    AEvent->setDropAction(Qt::CopyAction);
    AEvent->accept();
  } else
    AEvent->ignore();
}

void TPxDestPalette::dropEvent(QDropEvent *AEvent) {
  if (!CanDrop(AEvent->mimeData(), AEvent->possibleActions())) {
    AEvent->ignore();
    return;
  }
  QStringList files;
  // Skips other URLs, so the first entry handed to DropFiles is the first local file.
  for (const QUrl &url : AEvent->mimeData()->urls())
    if (url.isLocalFile())
      files << url.toLocalFile();
  if (DropFiles(files)) {
    AEvent->setDropAction(Qt::CopyAction);
    AEvent->accept();
  } else
    AEvent->ignore();
}

bool TPxDestPalette::DropFiles(const QStringList &AFiles) {
  if (FReadOnly || AFiles.isEmpty())
    return false;
  try {
    // The load, the selection and the handlers it runs all stay inside the try, because exceptions
    // must not pass through Qt's event handling. If the combo does not list the loaded palette,
    // its SetPalette falls back to item 0.
    TPxPalette256 &loaded = PxPaletteLibrary().LoadFromFile(AFiles.first().toStdString());
    // A grid without a linked combo (or whose combo went away) only adds the palette to the library.
    if (FPaletteCombo)
      FPaletteCombo->SetPalette(&loaded);
    return true;
  } catch (const std::exception &e) {
    PxShowException(this, e);
    return false;
  }
}

// ---- TPxPaletteIndexLabel ----

void TPxPaletteIndexLabel::DestPaletteChanged(TPxPalette256 *, int32_t AIndex1, int32_t AIndex2) {
  QString text = QString::number(AIndex1);
  // A negative second number means there is none, while 0 is a valid one: 3 and 0 give "3, 0".
  if (AIndex2 >= 0)
    text += QStringLiteral(", ") + QString::number(AIndex2);
  SetCaption(text);
}
