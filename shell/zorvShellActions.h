// The base class of the program's user commands: a QAction whose state is asked from virtual getters at
// every Update and whose work (DoExecute) never lets an exception out: it is shown in the error box,
// optionally with a Retry button that runs the work again.  Main thread only.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class TzorvShellAction : public QAction {
  Q_OBJECT
public:
  // Actions are always created with an owner.  Two-phase: construct, then AfterConstruction (CreateAction
  // does both), which records the caption and shortcut the subclass's constructor set.
  explicit TzorvShellAction(QObject *owner);
  ~TzorvShellAction() override;
  virtual void AfterConstruction();

  // Copies the getters into caption, enabled, checked, visible, image index and shortcut, in this order.
  // The workbench calls it when it updates its actions (idle time, before a menu opens).
  virtual bool Update();
  // Nothing when GetEnabled is false; otherwise DoExecute, and while it raises an exception: the error box
  // (nothing for a cancellation) with ErrorButtons, again after Retry.  Always true.  Exceptions that are
  // not std::exception pass through.  Triggering the action runs it.
  virtual bool Execute();

  // The MessageBox flags of the error box (only the button set and default button reach it).
  uint32_t ErrorButtons() const { return FErrorButtons; }
  void SetErrorButtons(uint32_t value) { FErrorButtons = value; }
  // A second action, dropped when that action is destroyed.
  QAction *GetAdditionalAction() const { return FAdditionalAction; }
  void SetAdditionalAction(QAction *value) { FAdditionalAction = value; }
  // The control that triggered the action, when a caller sets it; the error box reports to its window.
  QObject *ActionComponent() const { return FActionComponent; }
  void SetActionComponent(QObject *value) { FActionComponent = value; }
  // The index of the action's image in the owner's image list, -1 for none.
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value) { FImageIndex = value; }

  const QString &InitialCaption() const { return FInitialCaption; }
  const QKeySequence &InitialShortCut() const { return FInitialShortCut; }
  // Whether the caption or shortcut differs from the one at the end of construction (and so is to be
  // stored with the form).
  virtual bool IsCaptionStored() const;
  virtual bool IsShortCutStored() const;

  // The window for messages: the triggering control's window, else the top-most owner when it is a
  // widget, else the application's active window.
  virtual QWidget *GetOwnerWindow() const;
  // The window of the error box; the owner window in the base.
  virtual QWidget *GetErrorWindow() const;
  virtual QString GetCaption() const;
  virtual bool GetChecked() const;
  virtual bool GetEnabled() const;
  virtual int GetImageIndex() const;
  virtual QKeySequence GetShortCut() const;
  virtual bool GetVisible() const;

protected:
  // The work; empty in the base.
  virtual void DoExecute() {}

private:
  QString FInitialCaption;
  QKeySequence FInitialShortCut;
  uint32_t FErrorButtons = 0;
  QPointer<QAction> FAdditionalAction;
  QPointer<QObject> FActionComponent;
  int FImageIndex = -1;
};

// Constructs an action and runs its AfterConstruction.
template <class TAction, class... TArgs> TAction *CreateAction(QObject *owner, TArgs &&...args) {
  auto *action = new TAction(owner, std::forward<TArgs>(args)...);
  action->AfterConstruction();
  return action;
}
