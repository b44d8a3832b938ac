// The batch dialog: the source folder (only while the main window has no folder open), the destination
// folder and the output format; "&Convert" starts one batch thread with the driver's current mode and a
// snapshot of its options, and a 500 ms timer shows the thread's counters, progress and log until it ends.
// The dialog offers one run; closing it in any state cancels the thread and waits for it.
//
// Main thread only.  The dialog reads the batch thread only through GetState and PopLog.
#pragma once

#include <memory>

#include "zorvShellFormEx.h"

class IPxSettingsStore;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TPxBatchThread;
class TPxDest;
class TPxSourceFiles;

class TPxBatchConvertForm : public TzorvShellUIForm {
  Q_OBJECT
public:
  // The folder texts start from the store's "Path" and "BatchPath"; both are written back on Convert.
  // The form refers to all three while it lives; AOwner's window is its owner and centre.
  TPxBatchConvertForm(TPxSourceFiles &ASourceFiles, TPxDest &ADest, IPxSettingsStore &AStore,
                      QWidget *AOwner = nullptr);
  // Cancels a running batch and waits for its thread.
  ~TPxBatchConvertForm() override;

  // "&Convert": disables the inputs, stores the folders and starts the thread and the timer.  When this
  // fails before the thread exists, the inputs are enabled again and the error passes on.
  void Convert();
  // The timer's tick: the counters, progress and new log lines; on the thread's end, "Close".
  void TimerTick();

  // The controls, for the main window's tests.  The source row is absent (nullptr) while the source-file
  // list holds files.
  QLineEdit *SourceEdit() const { return FSourceEdit; }
  QPushButton *SourceButton() const { return FSourceButton; }
  QLineEdit *DestEdit() const { return FDestEdit; }
  QPushButton *DestButton() const { return FDestButton; }
  QComboBox *FormatCombo() const { return FFormatCombo; }
  QLabel *StatusLabel() const { return FStatusLabel; }
  QProgressBar *ProgressBar() const { return FProgressBar; }
  QPlainTextEdit *LogMemo() const { return FLogMemo; }
  QPushButton *ConvertButton() const { return FConvertButton; }
  QPushButton *CancelButton() const { return FCancelButton; }
  // nullptr until Convert.
  QTimer *Timer() const { return FTimer; }
  TPxBatchThread *Thread() const { return FThread.get(); }

protected:
  QSize GetInitialClientSize() override;
  void UIChanged() override;
  void ArrangeControls() override;
  // Esc presses "Cancel", Enter the default button "&Convert" (while enabled).
  void keyPressEvent(QKeyEvent *AEvent) override;

private:
  void SetInputsEnabled(bool AEnabled);
  void ConvertClick();

  TPxSourceFiles &FSourceFiles;
  TPxDest &FDest;
  IPxSettingsStore &FStore;
  QLabel *FSourceLabel = nullptr;
  QLineEdit *FSourceEdit = nullptr;
  QPushButton *FSourceButton = nullptr;
  QLabel *FDestLabel = nullptr;
  QLineEdit *FDestEdit = nullptr;
  QPushButton *FDestButton = nullptr;
  QLabel *FFormatLabel = nullptr;
  QComboBox *FFormatCombo = nullptr;
  QLabel *FStatusLabel = nullptr;
  QProgressBar *FProgressBar = nullptr;
  QPlainTextEdit *FLogMemo = nullptr;
  QPushButton *FConvertButton = nullptr;
  QPushButton *FCancelButton = nullptr;
  QTimer *FTimer = nullptr;
  std::unique_ptr<TPxBatchThread> FThread;
};
