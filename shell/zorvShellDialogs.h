// The library's dialog in the manner of a task dialog: an icon at the top left, a bold main instruction,
// content text in sections divided by thin lines, an optional area for a subclass's controls, an optional
// read-only log, and a footer band with an optional verification check box and a row of push buttons.
// It lays itself out in dialog units of its own metrics and follows its monitor's DPI.  Texts are UTF-8.
// Main thread only.
#pragma once

#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Types.h"
#include "zorvShellFormEx.h"

class QCheckBox;
class QKeyEvent;
class QPlainTextEdit;
class TLabel;
struct TzorvIcon;

// The icon of a box.
enum TzorvShellDialogIcon : uint8_t { diNone = 0, diError = 1, diQuestion = 2, diWarning = 3, diInformation = 4 };

class TzorvShellButtonList;

// The description of one button before a dialog exists.  GroupTag is 0 for every button made here.
class TzorvShellButton {
public:
  explicit TzorvShellButton(TzorvShellButtonList *owner) : FOwner(owner) {}
  TzorvShellButtonList *Owner() const { return FOwner; }

  std::string Caption;
  int32_t ModalResult = mrNone;
  bool Default = false;
  bool Cancel = false;
  int32_t GroupTag = 0;

private:
  TzorvShellButtonList *FOwner;
};

// A button set in insertion order.  The standard buttons take the system's caption when caption is empty.
class TzorvShellButtonList {
public:
  TzorvShellButton &Add(const std::string &caption, int32_t modalResult, bool isDefault, bool cancel);
  TzorvShellButton &AddOK(const std::string &caption, bool isDefault, bool cancel);
  TzorvShellButton &AddCancel(const std::string &caption, bool isDefault, bool cancel);
  TzorvShellButton &AddAbort(const std::string &caption, bool isDefault, bool cancel);
  TzorvShellButton &AddRetry(const std::string &caption, bool isDefault, bool cancel);
  TzorvShellButton &AddIgnore(const std::string &caption, bool isDefault, bool cancel);
  TzorvShellButton &AddYes(const std::string &caption, bool isDefault, bool cancel);
  TzorvShellButton &AddNo(const std::string &caption, bool isDefault, bool cancel);
  // The shell's ignore button ("Skip"), result mrIgnore.
  TzorvShellButton &AddShellIgnore(const std::string &caption, bool isDefault, bool cancel);
  TzorvShellButton &AddHelp(const std::string &caption, bool isDefault, bool cancel);

  int GetCount() const { return static_cast<int>(FButtons.size()); }
  // Raises EListError outside 0..GetCount-1.
  const TzorvShellButton &GetItem(int index) const;

private:
  std::vector<std::unique_ptr<TzorvShellButton>> FButtons;
};

// A push button of the dialog.  Default: Enter presses it; Cancel: Esc presses it; a non-zero ModalResult
// ends the dialog with that result when pressed.  AlignLeft places it at the left end of the row.
class TzorvShellDialogButton : public QPushButton {
  Q_OBJECT
public:
  explicit TzorvShellDialogButton(QWidget *parent);

  int32_t ModalResult() const { return FModalResult; }
  void SetModalResult(int32_t value) { FModalResult = value; }
  bool Cancel() const { return FCancel; }
  void SetCancel(bool value) { FCancel = value; }
  bool AlignLeft() const { return FAlignLeft; }
  void SetAlignLeft(bool value) { FAlignLeft = value; }
  // Buttons of one tag are sized to the widest of them.
  int32_t Tag() const { return FTag; }
  void SetTag(int32_t value) { FTag = value; }

private:
  int32_t FModalResult = mrNone;
  bool FCancel = false;
  bool FAlignLeft = false;
  int32_t FTag = 0;
};

// Sent to a dialog's owner window when its Help button is pressed (the dialog stays open).
class TzorvHelpEvent : public QEvent {
public:
  TzorvHelpEvent(QWidget *item, int32_t controlId, const QPoint &mousePos);
  static QEvent::Type EventType();
  // HELPINFO_WINDOW: help for a control.
  int32_t ContextType() const { return 1; }
  int32_t ControlId() const { return FControlId; }
  QWidget *Item() const { return FItem; }
  uint32_t ContextId() const { return 0; }
  QPoint MousePos() const { return FMousePos; }

private:
  QWidget *FItem;
  int32_t FControlId;
  QPoint FMousePos;
};

class TzorvShellCustomDialogForm : public TzorvShellUIForm {
  Q_OBJECT
public:
  // A dialog frame (fixed size) over the owner, centred on centerWindow; each window stands in for the
  // other.  Construct, add buttons and texts, then AfterConstruction (CreateForm does both).
  explicit TzorvShellCustomDialogForm(QWidget *ownerWindow = nullptr, QWidget *centerWindow = nullptr);
  ~TzorvShellCustomDialogForm() override;

  // A default button becomes the focused control.  Re-lays out the dialog.
  TzorvShellDialogButton *AddButton(const std::string &caption, int32_t modalResult, bool isDefault, bool cancel);
  // Results mrOk and mrCancel; an empty caption takes the system's.
  TzorvShellDialogButton *AddOKButton(const std::string &caption, bool isDefault, bool cancel);
  TzorvShellDialogButton *AddCancelButton(const std::string &caption, bool isDefault, bool cancel);
  int GetButtonCount() const { return static_cast<int>(FButtonList.size()); }
  // Raises EListError outside 0..GetButtonCount-1.
  TzorvShellDialogButton *GetButton(int index) const;

  const std::string &Instruction() const { return FInstruction; }
  void SetInstruction(const std::string &text);
  // Splits the text into sections: a line starting with U+0001 or U+0002 ends a section and is dropped.
  void SetContent(const std::string &text);
  // The verification check box; shown only while its caption is not empty.
  QCheckBox *VerificationCheckBox() const { return FVerificationCheckBox; }
  void SetVerificationText(const std::string &text);
  // With lines: a label "Operation log:" and a read-only memo of the lines, placed below the custom area.
  void AddLog(const std::vector<std::string> *log);
  // Enables or disables (and greys) the window's close box; a disabled one also refuses Alt+F4.
  void SetCloseEnabled(bool value);
  bool CloseEnabled() const { return FCloseEnabled; }

  // For ArrangeCustomControls: a separator line at rect's bottom, which moves down by the line and
  // UnrelatedGapY, unless the last separator already ends just there.
  void AddSeparator(TRect &rect);
  // The style's icon of a kind at exactly width x height; null for diNone.
  static std::unique_ptr<TzorvIcon> CreateStockIcon(TzorvShellDialogIcon kind, int32_t width, int32_t height);

  // Shows the dialog modally; checked (when given) sets the check box first and receives its state after.
  int32_t Execute(bool *checked = nullptr);

  // The box as text: "[Window Title]", the caption, "[Content]", the instruction and sections (40 dashes
  // between sections), the verification text, the button captions in brackets without "&"; each line
  // followed by CR LF.
  QString GetClipboardText() const;
  // The key-down handler of boxes: Ctrl+C (no other modifier) copies GetClipboardText and beeps.
  void CopyToClipboard(int key, Qt::KeyboardModifiers modifiers);

  // The layout (pixels of the client area).
  int32_t IconLeft() const { return FIconLeft; }
  int32_t IconTop() const { return FIconTop; }
  int32_t IconWidth() const { return FIconWidth; }
  int32_t IconHeight() const { return FIconHeight; }
  const TzorvIcon *Icon() const { return FIcon.get(); }
  TRect InstructionRect() const { return FInstructionRect; }
  // The entries stay when SetContent is called with fewer sections; their texts become empty.
  int GetSectionCount() const { return static_cast<int>(FSections.size()); }
  QString SectionText(int index) const { return FSections.at(static_cast<size_t>(index)).Text; }
  TRect SectionRect(int index) const { return FSections.at(static_cast<size_t>(index)).Rect; }
  const std::vector<int32_t> &Separators() const { return FSeparators; }
  int32_t SeparatorLeft() const { return FSeparatorLeft; }
  int32_t SeparatorWidth() const { return FSeparatorWidth; }
  int32_t SeparatorHeight() const { return FSeparatorHeight; }
  int32_t FooterTop() const { return FFooterTop; }
  const QFont &InstructionFont() const { return FInstructionFont; }
  const QFont &ContentFont() const { return FContentFont; }
  TLabel *LogLabel() const { return FLogLabel; }
  QPlainTextEdit *LogMemo() const { return FLogMemo; }

protected:
  // 75 average character widths when the initial client width is 0 or a log is shown, else the client
  // width.
  virtual int32_t GetMinimumWidth();
  // The client width when the initial client width is not 0, else 75 average character widths; 0 sizes
  // the text column to the texts.
  virtual int32_t GetPreferredWidth();
  // The icon at the top left; none in the base.
  virtual std::unique_ptr<TzorvIcon> CreateIcon(int32_t width, int32_t height);
  // Places a subclass's controls in the free rectangle and sets its bottom below them; the base sets the
  // bottom to the top.
  virtual void ArrangeCustomControls(TRect &rect);

  void UIChanged() override;
  void ArrangeControls() override;

  // Turns on the key-down handler for the form and every control on it (the form sees keys first).
  void SetKeyPreview(bool value);
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  struct TSection {
    QString Text;
    TRect Rect;
  };

  void ButtonClicked(TzorvShellDialogButton *button);
  void HelpButtonClick();
  void KeyDown(QKeyEvent *event);
  void ClearSeparators() { FSeparators.clear(); }
  void AddSectionSeparator(int32_t &y);
  void RemoveTrailingSeparator(TRect &rect);
  void FitWidthToText(int32_t &width, int32_t x, int32_t y);

  std::vector<int32_t> FSeparators;
  int32_t FSeparatorLeft = 0;
  int32_t FSeparatorWidth = 0;
  int32_t FSeparatorHeight = 1;
  std::unique_ptr<TzorvIcon> FIcon;
  QImage FIconImage;
  int32_t FIconLeft = 0;
  int32_t FIconTop = 0;
  int32_t FIconWidth = 0;
  int32_t FIconHeight = 0;
  QFont FInstructionFont;
  std::string FInstruction;
  TRect FInstructionRect;
  QFont FContentFont;
  std::vector<TSection> FSections;
  int32_t FFooterTop = 0;
  TLabel *FLogLabel = nullptr;
  QPlainTextEdit *FLogMemo = nullptr;
  QCheckBox *FVerificationCheckBox = nullptr;
  std::vector<QPointer<TzorvShellDialogButton>> FButtonList;
  bool FCloseEnabled = true;
  bool FKeyPreview = false;
  const QKeyEvent *FLastPreviewedKey = nullptr;
};
