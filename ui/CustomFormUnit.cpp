/*
 * Lets the user choose a subset of a palette's colours on a clickable grid and hands that choice
 * to a TPxDest as one of its two custom colour sets. A click flips a flag in the grid, the flags
 * are written to the destination's options at once, and the restart that makes them take effect is
 * delayed by a timer. In return the destination's notifications refresh the marks drawn around the
 * swatches. The flag sets share the index of the grid's palette, so one index names a cell, its
 * colour and its marks. The dialog around the grid adds loading, saving and resetting, and runs
 * any delayed restart after its modal run ends.
 */
#include "CustomFormUnit.h"

#include "MainFormUnit.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxPalette.h"
#include "PxPaletteMarks.h"
#include "PxSettings.h"
#include "PxSettingsStore.h"
#include "SysUtils.h"
#include "zorvShellBaseExtensionFilters.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The square outline through (AFrom, AFrom) and (ATo, ATo) from the cell's origin, both corners drawn.
void Outline(QPainter &APainter, int32_t AX, int32_t AY, int32_t AFrom, int32_t ATo) {
  const int32_t l = AX + AFrom, t = AY + AFrom, r = AX + ATo, b = AY + ATo;
  APainter.drawLine(l, t, r, t);
  APainter.drawLine(r, t, r, b);
  APainter.drawLine(r, b, l, b);
  APainter.drawLine(l, b, l, t);
}

// The filter list in Qt's form: "description (mask mask ...)" entries joined by ";;".  A description that
// already ends with its mask in parentheses keeps it, with the mask's ';' separators made spaces.
QString QtFilter(const TzorvShellFilterArray &AFilters) {
  QStringList entries;
  for (int i = 0; i < AFilters.Count(); ++i) {
    const QString mask = QString::fromStdString(AFilters.GetExtension(i));
    QString description = QString::fromStdString(AFilters.GetDescription(i));
    const QString suffix = "(" + mask + ")";
    // With description "Palettes (*.pal)" and mask "*.pal" the suffix is chopped and added back
    // below, so the mask is not shown twice.
    if (description.endsWith(suffix))
      description.chop(suffix.size());
    // Qt separates masks by spaces: "Palettes" with "*.pal;*.act" becomes "Palettes (*.pal
    // *.act)".
    entries << description.trimmed() + " (" + QString(mask).replace(';', ' ') + ")";
  }
  return entries.join(";;");
}

} // namespace

// ---- TPxCustomPalette ----

TPxCustomPalette::TPxCustomPalette(QWidget *AParent) : TPxDestPalette(AParent) {
  SetFollowResult(false);
  // Without tracking, Qt sends move events only while a button is held, and hovering would report
  // nothing.
  setMouseTracking(true);
  AutoSize();
}

TPxCustomPalette::~TPxCustomPalette() {
  if (FApplyPending)
    try {
      ApplyChanges(true);
    } catch (...) {
      // The dialog applies a pending restart when it closes; this is the last chance, with nowhere to
      // report a failure.
    }
}

// The 10 extra pixels hold the frames and gaps around a swatch. The lower bound of 3 gives a cell
// of 13, for which DrawGrid still fills a swatch of 13 - 12 = 1 pixel.
void TPxCustomPalette::SetCellSize(int32_t ASize) {
  TPxDestPalette::SetCellSize(std::max(ASize, 3) + 10);
}

// The last two pixels of a cell are the gap to its neighbour, so the gap after the last column and
// row is left out.
QSize TPxCustomPalette::GridExtent() const {
  return {CellSize() * Columns() - 2, CellSize() * Rows() - 2};
}

int32_t TPxCustomPalette::HitTest(int32_t AX, int32_t AY) const {
  const int32_t c = CellSize();
  // Negative positions are refused before dividing, since -5 / 26 is 0 in C++ and would count as
  // the first cell. The column is checked too, or a point right of the grid would land in the next
  // row.
  if (AX < 0 || AY < 0 || AX / c >= Columns())
    return -1;
  const int32_t i = AX / c + (AY / c) * Columns();
  // Refuses empty places after the last colour and the gap between cells: with a cell of 26,
  // offsets 24 and 25 hit nothing.
  if (i >= Palette().GetCount() || AX % c >= c - 2 || AY % c >= c - 2)
    return -1;
  return i;
}

// Draws each cell from the inside out. For a cell of 26 the swatch covers offsets 5 to 18, the
// gray frame lies at 3 and 20, and the outermost ring at 0 and 23, leaving 24 and 25 as the gap.
void TPxCustomPalette::DrawGrid(QImage &AImage) {
  const QColor face = palette().color(QPalette::Window);
  const QColor grayText = palette().color(QPalette::Disabled, QPalette::WindowText);
  const QColor windowText = palette().color(QPalette::Active, QPalette::WindowText);
  AImage.fill(face);
  QPainter painter(&AImage);
  TPxPalette256 &colors = Palette();
  const int32_t c = CellSize();
  for (int32_t i = 0, n = colors.GetCount(); i < n; ++i) {
    const int32_t x = (i % Columns()) * c;
    const int32_t y = (i / Columns()) * c;
    painter.setPen(grayText);
    Outline(painter, x, y, 3, c - 6);
    const TPxStdRGBColor rgb = colors.GetStdRGB(i);
    // (x + 5, y + 5) to (x + c - 7, y + c - 7), right and bottom exclusive.
    painter.fillRect(x + 5, y + 5, c - 12, c - 12, QColor(rgb.R, rgb.G, rgb.B));
    // These two rings join the gray frame at 3 into one three pixels thick, marking a colour that
    // is nearest to something in the resized source.
    if (FNearSource[size_t(i)]) {
      Outline(painter, x, y, 2, c - 5);
      Outline(painter, x, y, 1, c - 4);
    }
    if (FSelected[size_t(i)]) {
      painter.setPen(windowText);
      Outline(painter, x, y, 0, c - 3);
      Outline(painter, x, y, 1, c - 4);
    }
    // Drawn last because it shares the ring at 1 with the two marks above. A selected colour that
    // the result uses thus shows an outer ring in text colour and a red one inside it.
    if (FUsedByResult[size_t(i)]) {
      painter.setPen(QColor(255, 0, 0));
      Outline(painter, x, y, 1, c - 4);
    }
  }
}

// Reloads the selection from whichever set is being edited, then rebuilds both kinds of marks.
// Without a destination or options the selection stays as it was, while the marks are cleared.
// OnChange is not called here.
void TPxCustomPalette::DestChanged() {
  TPxDest *dest = Dest();
  if (dest && dest->Options()) {
    const TPxDestEngineOptions &options = *dest->Options();
    FSelected = FEditsSet1 ? options.CustomColorSet1() : options.CustomColorSet2();
  }
  TakeResultPalette(dest ? &dest->ResultPalette() : nullptr);
  if (dest && dest->Resized())
    MarkNearestColors(*dest->Resized(), Palette(), FNearSource);
  else
    PxClearColorSet(FNearSource);
  Invalidate();
}

// Flags the grid colours that occur in the result palette as an exact RGB match. The set is
// cleared first, so a null palette leaves no marks.
void TPxCustomPalette::TakeResultPalette(TPxPalette256 *APalette) {
  PxClearColorSet(FUsedByResult);
  if (!APalette)
    return;
  TPxPalette256 &colors = Palette();
  for (int32_t i = 0, n = colors.GetCount(); i < n; ++i)
    FUsedByResult[size_t(i)] = APalette->IndexOfStdRGB(colors.GetStdRGB(i)) >= 0 ? 1 : 0;
}

// A new result palette affects only the red marks; the selection and the nearest-colour marks are
// kept, and the changed range is ignored because everything is recomputed.
void TPxCustomPalette::DestPaletteChanged(TPxPalette256 *APalette, int32_t, int32_t) {
  TakeResultPalette(APalette);
  Invalidate();
}

// Copies the flags to the options but restarts nothing; that is left to ApplyChanges. With no
// destination the selection lives only in this widget.
void TPxCustomPalette::WriteSelection() {
  TPxDest *dest = Dest();
  if (!dest || !dest->Options())
    return;
  if (FEditsSet1)
    dest->Options()->SetCustomColorSet1(FSelected);
  else
    dest->Options()->SetCustomColorSet2(FSelected);
}

// An index out of range or already selected is ignored, so neither the options nor OnChange see a
// change that did not happen.
void TPxCustomPalette::Select(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= Palette().GetCount() || FSelected[size_t(AIndex)])
    return;
  FSelected[size_t(AIndex)] = 1;
  Invalidate();
  WriteSelection();
  if (OnChange)
    OnChange(this);
}

void TPxCustomPalette::Deselect(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= Palette().GetCount() || !FSelected[size_t(AIndex)])
    return;
  FSelected[size_t(AIndex)] = 0;
  Invalidate();
  WriteSelection();
}

// An index out of range falls through to Select, which ignores it. The restart is delayed, so a
// click does not wait for it.
void TPxCustomPalette::Toggle(int32_t AIndex) {
  if (AIndex >= 0 && AIndex < Palette().GetCount() && FSelected[size_t(AIndex)])
    Deselect(AIndex);
  else
    Select(AIndex);
  ApplyChanges(false);
}

void TPxCustomPalette::Clear() {
  PxClearColorSet(FSelected);
  Invalidate();
  WriteSelection();
  if (OnChange)
    OnChange(this);
}

// Either restarts the destination now or leaves that to the timer. FApplyPending tells the dialog
// and the destructor that a restart is still owed.
void TPxCustomPalette::ApplyChanges(bool AImmediately) {
  TPxDest *dest = Dest();
  if (!dest)
    return;
  // Stopping the timer keeps an earlier click from causing a second restart after this one.
  if (AImmediately) {
    // Cleared first: a restart that fails is not tried again by the destructor.
    if (FApplyTimer)
      FApplyTimer->Stop();
    FApplyPending = false;
    dest->Restart(false);
    return;
  }
  // The timer is created on the first delayed change and reused afterwards.
  if (!FApplyTimer)
    FApplyTimer = PxCreateChangeTimer(ApplyDelayMs, [this] { ApplyTimerTick(); });
  FApplyTimer->Start();
  FApplyPending = true;
}

void TPxCustomPalette::ApplyTimerTick() {
  // The tick runs from the event loop: an error stops here.
  try {
    ApplyChanges(true);
  } catch (const std::exception &e) {
    PxShowException(this, e);
  }
}

void TPxCustomPalette::LoadFromFile(const std::string &AFileName) {
  try {
    // Read into a separate palette first: if the file cannot be read, the exception leaves before
    // the current selection is cleared.
    auto loaded = std::make_unique<TPxPalette256>();
    loaded->LoadFromFile(AFileName);
    TPxPalette256 &colors = Palette();
    PxClearColorSet(FSelected);
    for (int32_t i = 0, n = loaded->GetCount(); i < n; ++i) {
      // The grid's palette itself never changes here; each loaded colour selects its closest grid
      // colour. Several may share one, so loading 16 colours can select fewer than 16 cells.
      const int nearest = colors.FindNearest(loaded->GetLinRGB(i));
      if (nearest >= 0)
        FSelected[size_t(nearest)] = 1;
    }
    Invalidate();
    WriteSelection();
    ApplyChanges(true);
    if (OnChange)
      OnChange(this);
  } catch (const std::exception &e) {
    PxShowException(this, e);
  }
}

// Only the first file is used. The result is true even if loading fails, because LoadFromFile
// shows the error itself.
bool TPxCustomPalette::DropFiles(const QStringList &AFiles) {
  if (AFiles.isEmpty())
    return false;
  LoadFromFile(AFiles.first().toStdString());
  return true;
}

// Reports a hover only when the cell changes, not on every mouse move. Off the cells the flag is
// false and the colour is merely a filler: the first one, or black for an empty palette.
void TPxCustomPalette::SetHotIndex(int32_t AIndex) {
  if (AIndex == FHotIndex)
    return;
  FHotIndex = AIndex;
  if (!OnHover)
    return;
  TPxPalette256 &colors = Palette();
  if (AIndex >= 0)
    OnHover(this, true, colors.GetStdRGB(AIndex));
  else
    OnHover(this, false, colors.GetCount() > 0 ? colors.GetStdRGB(0) : TPxStdRGBColor{0, 0, 0});
}

void TPxCustomPalette::mouseMoveEvent(QMouseEvent *AEvent) {
  // HitTest counts from the grid's origin, so the offset of the contents rectangle is taken off
  // first.
  const QPoint p = AEvent->position().toPoint() - contentsRect().topLeft();
  SetHotIndex(HitTest(p.x(), p.y()));
  TPxDestPalette::mouseMoveEvent(AEvent);
}

void TPxCustomPalette::mousePressEvent(QMouseEvent *AEvent) {
  if (AEvent->button() == Qt::LeftButton) {
    const QPoint p = AEvent->position().toPoint() - contentsRect().topLeft();
    const int32_t i = HitTest(p.x(), p.y());
    if (i >= 0) {
      // An exception must not leave a Qt event handler, so it is shown here.
      try {
        Toggle(i);
      } catch (const std::exception &e) {
        PxShowException(this, e);
      }
      AEvent->accept();
      return;
    }
  }
  TPxDestPalette::mousePressEvent(AEvent);
}

void TPxCustomPalette::leaveEvent(QEvent *AEvent) {
  SetHotIndex(-1);
  TPxDestPalette::leaveEvent(AEvent);
}

// ---- TCustomForm ----

TCustomForm::TCustomForm(TPxPalette256 &APalette, int32_t AColumns, QWidget *AOwnerWindow, IPxSettingsStore *AStore)
    : TzorvShellUIForm(AOwnerWindow), FStore(AStore) {
  setWindowTitle(QStringLiteral("Custom palette"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(true);

  FPaletteLabel = new QLabel(QStringLiteral("Palette:"), this);
  FGrid = new TPxCustomPalette(this);
  FGrid->SetPalette(&APalette);
  const int32_t count = APalette.GetCount();
  int32_t columns = AColumns;
  // With no column count given, the grid is made nearly square. For 200 colours the root 14.14
  // rounds to 14, but 14 * 14 = 196 is too few, so there are 15 columns and (200 + 14) / 15 = 14
  // rows.
  if (columns <= 0) {
    columns = static_cast<int32_t>(Round(std::sqrt(static_cast<double>(count))));
    if (columns * columns < count)
      ++columns;
  }
  // An empty palette would give 0 columns and a division by zero in the row count.
  columns = std::max(columns, 1);
  FGrid->SetColumns(columns);
  FGrid->SetRows((count + columns - 1) / columns);
  FGrid->SetEditsSet1(true);
  FInfoLabel = new QLabel(this);
  FLoadButton = new QPushButton(QStringLiteral("&Load..."), this);
  FSaveButton = new QPushButton(QStringLiteral("&Save..."), this);
  FResetButton = new QPushButton(QStringLiteral("&Reset"), this);
  for (QPushButton *b : {FLoadButton, FSaveButton, FResetButton})
    b->setAutoDefault(false);

  FGrid->OnHover = [this](QWidget *, bool AOverColor, TPxStdRGBColor AColor) {
    FInfoLabel->setText(AOverColor ? QStringLiteral("%1, %2, %3").arg(AColor.R).arg(AColor.G).arg(AColor.B)
                                   : QString());
  };
  FGrid->OnChange = [this](QWidget *) { UpdateButtons(); };
  connect(FLoadButton, &QPushButton::clicked, this, [this] { LoadClick(); });
  connect(FSaveButton, &QPushButton::clicked, this, [this] { SaveClick(); });
  // ResetClick lets exceptions through, unlike LoadClick and SaveClick, so they are caught here.
  connect(FResetButton, &QPushButton::clicked, this, [this] {
    try {
      ResetClick();
    } catch (const std::exception &e) {
      PxShowException(this, e);
    }
  });
  UpdateButtons();
}

TCustomForm::~TCustomForm() = default;

// The buttons are refreshed after SetDest because a selection taken over from the options does not
// raise OnChange. A click just before closing may still wait for the timer, so its restart is run
// at the end.
void TCustomForm::Execute(TPxDest *ADest) {
  FGrid->SetDest(ADest);
  UpdateButtons();
  ShowModal();
  if (FGrid->ApplyPending())
    FGrid->ApplyChanges(true);
}

void TCustomForm::UpdateButtons() {
  const bool any = PxColorSetCount(FGrid->Selected()) > 0;
  FSaveButton->setEnabled(any);
  FResetButton->setEnabled(any);
}

// Keeps the folder with a trailing slash for the next file dialog: "/a/b/x.pal" is stored as
// "/a/b/". Without a store nothing is remembered.
void TCustomForm::StoreFolder(const QString &AFileName) {
  if (FStore)
    SetPalettePath(*FStore, QFileInfo(AFileName).absolutePath().toStdString() + "/");
}

// The folder is stored first, so it is remembered even when the file cannot be loaded.
void TCustomForm::LoadPalette(const QString &AFileName) {
  StoreFolder(AFileName);
  FGrid->LoadFromFile(AFileName.toStdString());
}

// Writes the selected colours in grid order, not in the order they were clicked. The format is
// JASC whatever the file's suffix, and errors go up to the caller.
void TCustomForm::SavePalette(const QString &AFileName) {
  StoreFolder(AFileName);
  TPxPalette256 &colors = FGrid->Palette();
  auto selected = std::make_unique<TPxPalette256>();
  for (int32_t i = 0, n = colors.GetCount(); i < n; ++i)
    if (FGrid->Selected()[size_t(i)])
      selected->AddStdRGB(colors.GetStdRGB(i));
  selected->SaveToJascFile(AFileName.toStdString());
}

// Clear empties the set in the options as well; the restart then follows without the delay used
// for clicks.
void TCustomForm::ResetClick() {
  FGrid->Clear();
  FGrid->ApplyChanges(true);
}

void TCustomForm::LoadClick() {
  try {
    TzorvShellFilterArray filters;
    // The combined entry comes first, ahead of one entry for each single extension.
    filters.Add("*.pal;*.act;*.gpl;*.png;*.bmp;*.gif", "Palettes");
    for (const char *mask : {"*.pal", "*.act", "*.gpl", "*.png", "*.bmp", "*.gif"})
      filters.AddExtension(mask);
    TPxFileDialogRequest request;
    request.Folder = FStore ? QString::fromStdString(GetPalettePath(*FStore)) : QString();
    request.Filter = QtFilter(filters);
    const QString name = PxRunFileDialog(this, request);
    if (!name.isEmpty())
      LoadPalette(name);
  } catch (const std::exception &e) {
    PxShowException(this, e);
  }
}

void TCustomForm::SaveClick() {
  try {
    TzorvShellFilterArray filters;
    filters.AddExtension("*.pal");
    TPxFileDialogRequest request;
    request.Save = true;
    request.Folder = FStore ? QString::fromStdString(GetPalettePath(*FStore)) : QString();
    request.Filter = QtFilter(filters);
    request.DefaultSuffix = QStringLiteral("pal");
    const QString name = PxRunFileDialog(this, request);
    if (!name.isEmpty())
      SavePalette(name);
  } catch (const std::exception &e) {
    PxShowException(this, e);
  }
}

void TCustomForm::UIChanged() {
  TzorvShellUI &ui = GetUI();
  // Fonts are set before any sizes are taken, since the sizes below depend on them.
  for (QWidget *w :
       std::initializer_list<QWidget *>{FPaletteLabel, FGrid, FInfoLabel, FLoadButton, FSaveButton, FResetButton})
    w->setFont(ui.Font());
  const int32_t height = ui.CharHeight();
  // Large palettes get smaller cells: at a character height of 16, up to 512 colours use 16 + 10 =
  // 26 pixels, more use 7 + 10 = 17.
  FGrid->SetCellSize(FGrid->Palette().GetCount() <= 512 ? height : height / 2 - 1);
  FPaletteLabel->adjustSize();
  ui.SetLineHeight(FInfoLabel);
  ui.SizeButtonTriple(FLoadButton, FSaveButton, FResetButton);
}

// The width is grid plus buttons with three margins. The height is that of the taller column:
// label, grid and info line on the left, or three buttons on the right. It reads the controls'
// current sizes, so UIChanged must have run.
QSize TCustomForm::ClientSize() {
  TzorvShellUI &ui = GetUI();
  const int32_t width = 2 * ui.MarginX() + FGrid->width() + ui.MarginX() + FLoadButton->width();
  const int32_t left = 2 * ui.MarginY() + FPaletteLabel->height() + ui.LabelGapY() + FInfoLabel->height() +
                       ui.LabelGapY() + FGrid->height();
  const int32_t right = 2 * ui.MarginY() + 3 * FLoadButton->height() + 2 * ui.UnrelatedGapY();
  return {width, std::max(left, right)};
}

QSize TCustomForm::GetInitialClientSize() {
  // Asked before the first layout pass: the controls take their sizes first.
  UIChanged();
  return ClientSize();
}

void TCustomForm::ArrangeControls() {
  TzorvShellUI &ui = GetUI();
  const int32_t clientWidth = LayoutClientWidth();
  const int32_t clientHeight = LayoutClientHeight();
  FPaletteLabel->move(ui.MarginX(), ui.MarginY());
  // QRect::bottom() is the last row inside the rectangle, hence the + 1 before each gap.
  FGrid->move(ui.MarginX(), FPaletteLabel->geometry().bottom() + 1 + ui.LabelGapY());
  FInfoLabel->setGeometry(ui.MarginX(), FGrid->geometry().bottom() + 1 + ui.LabelGapY(), FGrid->width(),
                          FInfoLabel->height());
  const int32_t buttonLeft = clientWidth - ui.MarginX() - FLoadButton->width();
  FLoadButton->move(buttonLeft, ui.MarginY());
  FSaveButton->move(buttonLeft, FLoadButton->geometry().bottom() + 1 + ui.UnrelatedGapY());
  // Reset is placed from the bottom edge, apart from the other two, so spare height ends up above
  // it.
  FResetButton->move(buttonLeft, clientHeight - ui.MarginY() - FResetButton->height());
}

void TCustomForm::keyPressEvent(QKeyEvent *AEvent) {
  if (AEvent->key() == Qt::Key_Escape) {
    AEvent->accept();
    // Escape ends the dialog with mrOk, as closing the window does: the choices are already in the
    // options, so there is nothing to cancel.
    if (IsModal())
      SetModalResult(mrOk);
    else
      hide();
    return;
  }
  TzorvShellUIForm::keyPressEvent(AEvent);
}

void TCustomForm::closeEvent(QCloseEvent *AEvent) {
  if (IsModal()) {
    // In a modal run the window is not closed directly; the event is refused and the modal result
    // set instead.
    AEvent->ignore();
    SetModalResult(mrOk);
    return;
  }
  TzorvShellUIForm::closeEvent(AEvent);
}
