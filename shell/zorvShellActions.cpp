/*
 * Runs a command's work behind an error box and refreshes its visible state from virtual getters.
 * The base getters hand back the action's own values, so a subclass changes what Update shows by
 * overriding them. Triggering leads to Execute, which asks GetEnabled, runs DoExecute and, on a
 * standard exception, shows a box over GetErrorWindow.
 */
#include "zorvShellActions.h"

#include <QApplication>
#include <QWidget>

#include <exception>

#include "zorvShellDialogsMessageBox.h"

TzorvShellAction::TzorvShellAction(QObject *owner) : QAction(owner) {
  // The lambda calls the virtual Execute when the signal fires, so a subclass's override runs
  // although the connection is made here.
  connect(this, &QAction::triggered, this, [this] { Execute(); });
}

TzorvShellAction::~TzorvShellAction() = default;

void TzorvShellAction::AfterConstruction() {
  FInitialCaption = text();
  FInitialShortCut = shortcut();
}

bool TzorvShellAction::Update() {
  setText(GetCaption());
  setEnabled(GetEnabled());
  setChecked(GetChecked());
  setVisible(GetVisible());
  SetImageIndex(GetImageIndex());
  setShortcut(GetShortCut());
  return true;
}

bool TzorvShellAction::Execute() {
  // Asks the getter afresh, so a direct call obeys an overridden GetEnabled even when no Update
  // has run since its answer changed.
  if (!GetEnabled())
    return true;
  for (;;) {
    try {
      DoExecute();
      return true;
    } catch (const std::exception &e) {
      // A cancellation shows nothing and gives mrAbort, which ends the loop.
      if (ShowExceptionBox(GetErrorWindow(), e, std::string(), std::string(), std::string(), FErrorButtons, diError) !=
          mrRetry)
        return true;
    }
  }
}

bool TzorvShellAction::IsCaptionStored() const {
  return text() != FInitialCaption;
}

bool TzorvShellAction::IsShortCutStored() const {
  return shortcut() != FInitialShortCut;
}

QWidget *TzorvShellAction::GetOwnerWindow() const {
  // A destroyed control reads as null from the QPointer, and the search falls through to the
  // owner.
  if (auto *control = qobject_cast<QWidget *>(FActionComponent.data()))
    return control->window();
  QObject *top = parent();
  while (top && top->parent())
    top = top->parent();
  if (auto *form = qobject_cast<QWidget *>(top))
    return form->window();
  return QApplication::activeWindow();
}

QWidget *TzorvShellAction::GetErrorWindow() const {
  return GetOwnerWindow();
}

QString TzorvShellAction::GetCaption() const {
  return text();
}
bool TzorvShellAction::GetChecked() const {
  return isChecked();
}
bool TzorvShellAction::GetEnabled() const {
  return isEnabled();
}
int TzorvShellAction::GetImageIndex() const {
  return FImageIndex;
}
QKeySequence TzorvShellAction::GetShortCut() const {
  return shortcut();
}
bool TzorvShellAction::GetVisible() const {
  return isVisible();
}
