/*
 * Lets the user pick folders and a format, then runs one conversion on a background thread and
 * reports on it. Convert reads the controls, stores the folders and creates FThread, then FTimer;
 * from there TimerTick polls the thread and copies its state into the status line, bar and log. A
 * non-null FThread marks the single run as used, even after the thread has finished. The source
 * row exists only if the file list was empty at construction, so the code that touches it tests
 * its pointers for null. UIChanged sets sizes and ArrangeControls sets positions from them.
 */
#include "PxBatchConvertForm.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "PxBatch.h"
#include "PxColor.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPaletteControls.h"
#include "PxSettings.h"
#include "PxSource.h"
#include "SysUtils.h"
#include "zorvShellBaseExtension.h"
#include "zorvShellFormExControls.h"

namespace {

// The poll of the batch thread's state.
constexpr int CPollInterval = 500;

std::string ToStd(const QString &AText) {
  return AText.toUtf8().toStdString();
}
// The size is passed along, so the text does not stop at an embedded zero character.
QString ToQ(const std::string &AText) {
  return QString::fromUtf8(AText.c_str(), static_cast<int>(AText.size()));
}

} // namespace

TPxBatchConvertForm::TPxBatchConvertForm(TPxSourceFiles &ASourceFiles, TPxDest &ADest, IPxSettingsStore &AStore,
                                         QWidget *AOwner)
    : TzorvShellUIForm(AOwner, AOwner), FSourceFiles(ASourceFiles), FDest(ADest), FStore(AStore) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setWindowTitle("Batch convert");
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);

  // Folder pickers: an existing folder to read from, a folder that may be made to write into.
  const auto addSelect = [this](QLineEdit *AEdit, bool AForReading) {
    auto *button = new QPushButton("Select...", this);
    connect(button, &QPushButton::clicked, this, [this, AEdit, AForReading] {
      // The exception is shown here because it must not travel out of a slot into Qt's event loop.
      try {
        const std::string folder = BrowseForFolder(this, {}, ExistingFolder(ToStd(AEdit->text())), !AForReading);
        // An empty result leaves the edit's text as it was.
        if (!folder.empty())
          AEdit->setText(ToQ(folder));
      } catch (const std::exception &e) {
        PxShowException(this, e);
      }
    });
    return button;
  };
  // This decides the dialog's mode for its whole life: Convert later tests FSourceEdit, not the
  // file list, to choose between a folder and the files.
  if (FSourceFiles.Files().empty()) {
    FSourceLabel = new QLabel("&Source:", this);
    FSourceEdit = new TzorvShellEdit(this);
    FSourceEdit->setText(ToQ(GetPath(FStore)));
    FSourceLabel->setBuddy(FSourceEdit);
    FSourceButton = addSelect(FSourceEdit, true);
  }
  FDestLabel = new QLabel("&Dest:", this);
  FDestEdit = new TzorvShellEdit(this);
  const std::string batchPath = GetBatchPath(FStore);
  // Without a stored batch folder, the general path serves as the first suggestion.
  FDestEdit->setText(ToQ(batchPath.empty() ? GetPath(FStore) : batchPath));
  FDestLabel->setBuddy(FDestEdit);
  FDestButton = addSelect(FDestEdit, false);

  FFormatLabel = new QLabel("&Format:", this);
  FFormatCombo = new TzorvShellComboBox(this);
  // Item indexes are the batch formats' values.
  FFormatCombo->addItems({"BMP", "PNG", "GIF", "Native"});
  // The cast relies on the item order above matching the enum; Convert casts the index back the
  // same way.
  FFormatCombo->setCurrentIndex(static_cast<int>(TPxBatchFormat::bfNative));
  FFormatLabel->setBuddy(FFormatCombo);

  FStatusLabel = new QLabel(this);
  FStatusLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  FProgressBar = new QProgressBar(this);
  FProgressBar->setTextVisible(false);
  FProgressBar->setRange(0, 100);
  FProgressBar->setValue(0);
  FLogMemo = new QPlainTextEdit(this);
  FLogMemo->setReadOnly(true);
  FLogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FLogMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FLogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  FConvertButton = new QPushButton("&Convert", this);
  FConvertButton->setDefault(true);
  connect(FConvertButton, &QPushButton::clicked, this, [this] { ConvertClick(); });
  FCancelButton = new QPushButton("Cancel", this);
  connect(FCancelButton, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

// The timer stops first so that no tick runs during the shutdown. Cancel comes before WaitFor,
// otherwise the wait could last until the whole batch is done.
TPxBatchConvertForm::~TPxBatchConvertForm() {
  if (FTimer)
    FTimer->stop();
  if (FThread) {
    FThread->Cancel();
    FThread->WaitFor();
    FThread.reset();
  }
}

// The source pointers may be null and are skipped. FCancelButton is left out on purpose of the
// list: it has to stay usable while the batch runs.
void TPxBatchConvertForm::SetInputsEnabled(bool AEnabled) {
  for (QWidget *control :
       std::initializer_list<QWidget *>{FSourceLabel, FSourceEdit, FSourceButton, FDestLabel, FDestEdit, FDestButton,
                                        FFormatLabel, FFormatCombo, FConvertButton})
    if (control)
      control->setEnabled(AEnabled);
}

// The button's entry to Convert: it shows an error to the user, while a direct caller of Convert
// receives the exception.
void TPxBatchConvertForm::ConvertClick() {
  try {
    Convert();
  } catch (const std::exception &e) {
    PxShowException(this, e);
  }
}

void TPxBatchConvertForm::Convert() {
  if (FThread)
    return; // one run per dialog
  const TPxDestEngine *engine = FDest.Engine();
  TPxDestEngineOptions *options = FDest.Options();
  // Checked before the inputs are disabled, so this error leaves the dialog as it was.
  if (!engine || !options)
    RaiseInternalError();
  SetInputsEnabled(false);
  try {
    // The folders used are the ones stored: trimmed.
    const std::string source = FSourceEdit ? Trim(ToStd(FSourceEdit->text())) : std::string();
    const std::string dest = Trim(ToStd(FDestEdit->text()));
    // With a file list there is no source folder, and source is empty; storing it would wipe the
    // saved path.
    if (FSourceEdit)
      SetPath(FStore, source);
    SetBatchPath(FStore, dest);
    const auto format = static_cast<TPxBatchFormat>(FFormatCombo->currentIndex());
    // Folder mode passes an empty file list and the folder; file mode passes the list and "-" in
    // the folder's place.
    if (FSourceEdit)
      FThread =
          std::make_unique<TPxBatchThread>(std::vector<std::string>{}, source, dest, engine->Class(), *options, format);
    else
      FThread = std::make_unique<TPxBatchThread>(FSourceFiles.Files(), "-", dest, engine->Class(), *options, format);
  } catch (...) {
    // FThread is still null here, so the user can correct the input and press the button again.
    SetInputsEnabled(true);
    throw;
  }
  // Created after the thread, outside the try block. The early return at the top of Convert keeps
  // a second timer from being made.
  FTimer = new QTimer(this);
  FTimer->setInterval(CPollInterval);
  connect(FTimer, &QTimer::timeout, this, [this] { TimerTick(); });
  FTimer->start();
}

void TPxBatchConvertForm::TimerTick() {
  if (!FThread)
    return;
  // Finished is asked before the log is drained below. Lines logged before the thread ended are
  // therefore still picked up in this last tick, after which the timer is stopped.
  if (FThread->Finished()) {
    FCancelButton->setText("Close");
    if (FTimer)
      FTimer->stop();
    FStatusLabel->clear();
    // The bar is filled at the end of the thread, whatever position was last reported.
    FProgressBar->setValue(FProgressBar->maximum());
  } else {
    int32_t done, count, position, maximum;
    FThread->GetState(done, count, position, maximum);
    // While the count is zero, the status and bar keep their previous contents. With 2 of 5 files
    // done the text is "3 of 5"; with 5 done it stays "5 of 5".
    if (count > 0) {
      // Between the last file's end and the thread's, Done already equals Count.
      FStatusLabel->setText(QString("%1 of %2").arg(std::min(done + 1, count)).arg(count));
      // The maximum goes first because QProgressBar ignores a value outside its current range.
      FProgressBar->setMaximum(maximum);
      FProgressBar->setValue(std::clamp(position, 0, maximum));
    }
  }
  // An empty string from PopLog ends the loop.
  for (std::string line = FThread->PopLog(); !line.empty(); line = FThread->PopLog())
    FLogMemo->appendPlainText(ToQ(line));
}

void TPxBatchConvertForm::keyPressEvent(QKeyEvent *AEvent) {
  QPushButton *target = nullptr;
  if (AEvent->key() == Qt::Key_Escape)
    target = FCancelButton;
  else if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter)
    target = FConvertButton;
  // During and after a run the convert button is disabled, so Enter goes to the base class instead
  // of starting anything.
  if (!target || !target->isEnabled()) {
    TzorvShellUIForm::keyPressEvent(AEvent);
    return;
  }
  AEvent->accept();
  target->click();
}

// ---- Layout ----

QSize TPxBatchConvertForm::GetInitialClientSize() {
  return QSize(GetUI().CharWidths(80), GetUI().CharHeights(30));
}

// Sets the sizes that ArrangeControls reads. The widths of the status line and bar are kept here,
// since the layout stretches them to the client width.
void TPxBatchConvertForm::UIChanged() {
  TzorvShellUI &ui = GetUI();
  for (QLabel *label : {FSourceLabel, FDestLabel, FFormatLabel})
    if (label)
      label->resize(label->sizeHint());
  for (QLineEdit *edit : {FSourceEdit, FDestEdit})
    if (edit)
      ui.SizeEditHeight(edit);
  for (QPushButton *button : {FSourceButton, FDestButton})
    if (button)
      ui.SizeButton(button);
  FFormatCombo->resize(ui.CharWidths(15), FFormatCombo->sizeHint().height());
  FStatusLabel->resize(FStatusLabel->width(), FStatusLabel->fontMetrics().height());
  FProgressBar->resize(FProgressBar->width(), ui.CharHeights(1));
  ui.SizeButtonPair(FConvertButton, FCancelButton);
}

void TPxBatchConvertForm::ArrangeControls() {
  TzorvShellUI &ui = GetUI();
  const int32_t cw = LayoutClientWidth(), ch = LayoutClientHeight();
  const int32_t mx = ui.MarginX(), my = ui.MarginY(), rowGap = ui.UnrelatedGapY();
  int32_t labelsWidth = 0;
  for (QLabel *label : {FSourceLabel, FDestLabel, FFormatLabel})
    if (label)
      labelsWidth = std::max(labelsWidth, label->width());
  // The edits and the combo box share this left edge, set by the widest label present.
  const int32_t column = mx + labelsWidth + ui.LabelGapX();

  // A folder row: the button at the right margin, the edit from the column to the button and centred
  // on it, the label at the top of the edit's text.
  const auto placeRow = [&](QLabel *ALabel, QLineEdit *AEdit, QPushButton *AButton, int32_t ATop) {
    AButton->move(cw - mx - AButton->width(), ATop);
    // With cw 500, margin 10, a button 75 wide, gap 5 and column 70, the button is at 415 and the
    // edit is 340 wide. The y passed here is provisional until the edit is centred on the button.
    AEdit->setGeometry(column, AEdit->y(), std::max(1, AButton->x() - ui.RelatedGapX() - column), AEdit->height());
    ui.CenterVertically(AButton, AEdit);
    ALabel->move(mx, AEdit->y());
    ui.AlignToClientTop(ALabel, AEdit);
  };
  int32_t comboTop;
  if (FSourceEdit) {
    placeRow(FSourceLabel, FSourceEdit, FSourceButton, my);
    const int32_t pitch = FSourceButton->height() + rowGap;
    placeRow(FDestLabel, FDestEdit, FDestButton, my + pitch);
    // Repeats the distance between the two edits: with edits at 12 and 44 the combo box goes to
    // 76.
    comboTop = FDestEdit->y() + (FDestEdit->y() - FSourceEdit->y());
  } else {
    placeRow(FDestLabel, FDestEdit, FDestButton, my);
    comboTop = FDestEdit->y() + FDestEdit->height() + rowGap;
  }
  FFormatCombo->move(column, comboTop);
  FFormatLabel->move(mx, FFormatLabel->y());
  ui.CenterVertically(FFormatCombo, FFormatLabel);

  const int32_t innerWidth = std::max(1, cw - 2 * mx);
  FStatusLabel->setGeometry(mx, FFormatCombo->y() + FFormatCombo->height() + 2 * rowGap, innerWidth,
                            FStatusLabel->height());
  FProgressBar->setGeometry(mx, FStatusLabel->y() + FStatusLabel->height() + ui.LabelGapY(), innerWidth,
                            FProgressBar->height());

  // The buttons hang from the bottom right corner, and the log takes the height left between the
  // bar and them, at least 1 pixel.
  FCancelButton->move(cw - mx - FCancelButton->width(), ch - my - FCancelButton->height());
  FConvertButton->move(FCancelButton->x() - ui.RelatedGapX() - FConvertButton->width(), FCancelButton->y());
  const int32_t memoTop = FProgressBar->y() + FProgressBar->height() + rowGap;
  FLogMemo->setGeometry(mx, memoTop, innerWidth, std::max(1, FCancelButton->y() - rowGap - memoTop));
}
