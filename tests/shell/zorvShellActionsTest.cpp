/*
 * Drives an action whose work throws on demand and observes what the user would see. TSaveAction
 * counts its runs and fails the first few; TBoxAnswers replaces the modal runner, so an error box
 * is recorded and answered by a click instead of waiting for a user. The tests then compare the
 * run count with the recorded boxes to tell retry, cancel, silent abort and pass-through apart.
 */
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SysUtils.h"
#include "zorvShellActions.h"
#include "zorvShellDialogsMessageBox.h"

namespace {

// Records every error box and answers it with the button of the given result.
class TBoxAnswers {
public:
  // The runner captures this object, so it may only stay installed while the object lives. If no
  // button has the wanted result, nothing is clicked.
  explicit TBoxAnswers(int32_t answer) {
    FPrevious = SetModalRunner([this, answer](TzorvShellBaseUIForm &form) {
      // The reference cast throws std::bad_cast for a form that is not a message box.
      auto &box = dynamic_cast<TzorvShellMessageBoxForm &>(form);
      Texts.push_back(box.GetClipboardText().toStdString());
      Icons.push_back(box.IconKind());
      Owners.push_back(box.OwnerWindow());
      for (int i = 0; i < box.GetButtonCount(); ++i)
        if (box.GetButton(i)->ModalResult() == answer)
          box.GetButton(i)->click();
    });
  }
  // Puts back the runner that was active before, so nested or successive instances must end in
  // reverse order of creation.
  ~TBoxAnswers() { SetModalRunner(std::move(FPrevious)); }
  std::vector<std::string> Texts;
  std::vector<TzorvShellDialogIcon> Icons;
  std::vector<QWidget *> Owners;

private:
  TzorvModalRunner FPrevious;
};

// A command whose work fails a number of times before it succeeds.
class TSaveAction : public TzorvShellAction {
public:
  explicit TSaveAction(QObject *owner) : TzorvShellAction(owner) {
    setText("&Save");
    setShortcut(QKeySequence("Ctrl+S"));
  }
  // Compared with Runs, not counted down: with 2, runs 1 and 2 throw and run 3 succeeds.
  int Failures = 0;
  int Runs = 0;
  // Replaceable per test, to choose which kind of exception the work throws.
  std::function<void()> Fail = [] { throw EOSError(5); };
  bool Enabled = true;
  QString Caption = "&Save";

  bool GetEnabled() const override { return Enabled; }
  QString GetCaption() const override { return Caption; }

protected:
  void DoExecute() override {
    // Counted before the throw, so failed attempts are included.
    ++Runs;
    if (Runs <= Failures)
      Fail();
  }
};

TEST(ShellAction, FailedWorkIsShownAndRetried) {
  QWidget window;
  TSaveAction *action = CreateAction<TSaveAction>(&window);
  action->SetErrorButtons(MB_RETRYCANCEL);
  action->Failures = 2;
  TBoxAnswers answers(mrRetry);
  EXPECT_TRUE(action->Execute());
  EXPECT_EQ(action->Runs, 3); // failed twice, retried twice, then done
  ASSERT_EQ(answers.Texts.size(), 2u);
  EXPECT_EQ(answers.Texts[0], "[Window Title]\r\nError\r\n\r\n[Content]\r\nError 0x00000005: Access is denied.\r\n"
                              "\r\n[Retry] [Cancel]\r\n");
  EXPECT_EQ(answers.Icons[0], diError);
  EXPECT_EQ(answers.Owners[0], &window); // the top-most owner's window
}

TEST(ShellAction, AnythingButRetryEndsTheCommand) {
  QWidget window;
  TSaveAction *action = CreateAction<TSaveAction>(&window);
  // More failures than expected runs, so an unwanted retry would fail again and show up in both
  // counts.
  action->Failures = 5;
  {
    TBoxAnswers answers(mrOk); // no ErrorButtons: the one OK button
    EXPECT_TRUE(action->Execute());
    EXPECT_EQ(action->Runs, 1);
    EXPECT_EQ(answers.Texts.size(), 1u);
  }
  action->Runs = 0;
  action->SetErrorButtons(MB_RETRYCANCEL);
  TBoxAnswers answers(mrCancel);
  action->trigger(); // the platform's trigger runs the command too
  EXPECT_EQ(action->Runs, 1);
  EXPECT_EQ(answers.Texts.size(), 1u);
}

TEST(ShellAction, CancellationsAndDisabledCommandsShowNothing) {
  QWidget window;
  TSaveAction *action = CreateAction<TSaveAction>(&window);
  action->SetErrorButtons(MB_RETRYCANCEL);
  action->Failures = 1;
  // EAbort ends the command without a box. The prepared Retry answer is never asked for, and a
  // second run would have raised Runs to 2.
  action->Fail = [] { throw EAbort(); };
  TBoxAnswers answers(mrRetry);
  EXPECT_TRUE(action->Execute());
  EXPECT_EQ(action->Runs, 1);

  action->Enabled = false;
  // Execute still returns true for a disabled command, so only the unchanged run count shows that
  // the work was skipped.
  EXPECT_TRUE(action->Execute());
  EXPECT_EQ(action->Runs, 1);
  EXPECT_TRUE(answers.Texts.empty());

  action->Fail = [] { throw 42; }; // not an exception of ours: passes through
  action->Enabled = true;
  // Needed for the throw: with Runs left at 1 and Failures at 1, the next run would be number 2
  // and succeed without calling Fail.
  action->Runs = 0;
  EXPECT_THROW(action->Execute(), int);
}

TEST(ShellAction, UpdatePollsTheGettersAndStoredValues) {
  QWidget window;
  TSaveAction *action = CreateAction<TSaveAction>(&window);
  EXPECT_EQ(action->InitialCaption(), "&Save");
  EXPECT_FALSE(action->IsCaptionStored());
  EXPECT_FALSE(action->IsShortCutStored());

  action->Caption = "&Save 3 files";
  action->Enabled = false;
  // Carries the getters' values over to the Qt action; the caption then differs from the initial
  // one and counts as stored.
  EXPECT_TRUE(action->Update());
  EXPECT_EQ(action->text(), "&Save 3 files");
  EXPECT_FALSE(action->isEnabled());
  EXPECT_TRUE(action->IsCaptionStored());
  action->setShortcut(QKeySequence("Ctrl+Shift+S"));
  EXPECT_TRUE(action->IsShortCutStored());
}

TEST(ShellAction, AdditionalActionAndOwnerWindow) {
  QWidget window;
  TSaveAction *action = CreateAction<TSaveAction>(&window);
  auto *other = new QAction(&window);
  action->SetAdditionalAction(other);
  EXPECT_EQ(action->GetAdditionalAction(), other);
  // Deleting the action directly also detaches it from its parent window, so it is not deleted
  // twice; the command must drop its pointer by itself.
  delete other;
  EXPECT_EQ(action->GetAdditionalAction(), nullptr);

  QWidget dialog;
  // Declared after its parent so that it is destroyed first; otherwise the dialog would delete a
  // stack object.
  QPushButton button(&dialog);
  // From here the component's window takes precedence over the window that owns the action.
  action->SetActionComponent(&button);
  EXPECT_EQ(action->GetOwnerWindow(), &dialog);
  EXPECT_EQ(action->GetErrorWindow(), &dialog);
}

} // namespace
