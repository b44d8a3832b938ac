/*
 * Checks the message box and its dialog base class: layout, buttons, keys, copying as text and the
 * boxes made from exceptions. Layout tests create a box without showing it and rebuild the
 * expected positions from the box's own margins, gaps and fonts instead of fixed pixels. Tests
 * that need a running box put a TModalRun in place; Execute then calls the test's function instead
 * of waiting for a user, and returns the modal result that function left. A TModalRun therefore
 * has to live until the last Execute of its test.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontMetrics>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "zorvShellBaseExtension.h"
#include "zorvShellBaseExtensionIcons.h"
#include "zorvShellDialogsMessageBox.h"
#include "zorvShellFormUtils.h"
#include "zorvShellLabel.h"
#include "zorvShellStrings.h"

namespace {

// Replaces the modal loop for one test: each box shown is handed to drive, which leaves the result.
class TModalRun {
public:
  // Keeps the earlier runner to put it back later. The stored function captures this to count in
  // Shown, so the object must outlive its time as the installed runner. The ASSERT leaves only
  // this function; a form of another type is counted and reported but not handed to drive.
  explicit TModalRun(std::function<void(TzorvShellCustomDialogForm &)> drive) {
    FPrevious = SetModalRunner([this, drive](TzorvShellBaseUIForm &form) {
      ++Shown;
      auto *dialog = dynamic_cast<TzorvShellCustomDialogForm *>(&form);
      ASSERT_NE(dialog, nullptr);
      drive(*dialog);
    });
  }
  ~TModalRun() { SetModalRunner(std::move(FPrevious)); }
  int Shown = 0;

private:
  TzorvModalRunner FPrevious;
};

// The order of the texts differs from CreateFromFlags: here the content comes first, because many
// tests pass nothing else, and the instruction follows.
std::unique_ptr<TzorvShellMessageBoxForm> Box(uint32_t flags, const std::string &content = "Text",
                                              const std::string &instruction = "", const std::string &verification = "",
                                              QWidget *owner = nullptr) {
  return TzorvShellMessageBoxForm::CreateFromFlags(owner, "Title", instruction, content, verification, flags);
}

std::vector<std::string> Captions(const TzorvShellCustomDialogForm &form) {
  std::vector<std::string> captions;
  for (int i = 0; i < form.GetButtonCount(); ++i)
    captions.push_back(form.GetButton(i)->text().toStdString());
  return captions;
}

QRect Geometry(const QWidget *w) {
  return w->geometry();
}

int LineHeight(const QFont &font) {
  return QFontMetrics(font).height();
}

// ---- layout ----

TEST(DialogLayout, ShortMessageKeepsTheMinimumWidth) {
  auto box = Box(MB_ICONERROR, "Disk full");
  TzorvShellUI &ui = box->GetUI();
  const int icon = GetSystemMetricForDpi(SM_CXICON, ui.DpiX());
  ASSERT_GT(icon, 0);
  const int width = ui.CharWidths(75); // a fixed dialog frame: 75 average character widths
  EXPECT_EQ(box->LayoutClientWidth(), width);

  EXPECT_EQ(box->IconLeft(), ui.MarginX());
  EXPECT_EQ(box->IconTop(), ui.MarginY());
  EXPECT_EQ(box->IconWidth(), icon);
  EXPECT_EQ(box->IconHeight(), GetSystemMetricForDpi(SM_CYICON, ui.DpiY()));
  ASSERT_NE(box->Icon(), nullptr);
  EXPECT_EQ(GetIconSize(*box->Icon()), (TSize{box->IconWidth(), box->IconHeight()}));

  // The text column starts right of the icon; an empty instruction takes no room and no gap.
  const int x = ui.MarginX() + icon + ui.UnrelatedGapX();
  EXPECT_EQ(box->InstructionRect(), (TRect{x, ui.MarginY(), x, ui.MarginY()}));
  ASSERT_EQ(box->GetSectionCount(), 1);
  const QFontMetrics fm(box->ContentFont());
  // Bounds takes left, top, width and height, while a TRect is built from its four edges.
  EXPECT_EQ(box->SectionRect(0), Bounds(x, ui.MarginY(), fm.size(0, "Disk full").width(), fm.height()));
  EXPECT_TRUE(box->Separators().empty());
  EXPECT_EQ(box->SeparatorLeft(), x);
  EXPECT_EQ(box->SeparatorWidth(), width - ui.MarginX() - x);

  // The icon is taller than the line, so the body ends below the icon.
  ASSERT_GT(icon, fm.height());
  // Margin, icon, margin: with a margin of 11 and an icon of 32 the footer starts at 54.
  EXPECT_EQ(box->FooterTop(), ui.MarginY() + icon + ui.MarginY());
  const QRect ok = Geometry(box->GetButton(0));
  // QRect::right() is the last pixel inside, so 1 is added to get the edge; the other checks on
  // right() and bottom() do the same.
  EXPECT_EQ(ok.right() + 1, width - ui.MarginX());
  EXPECT_EQ(ok.top(), box->FooterTop() + 1 + ui.MarginY());
  EXPECT_EQ(box->LayoutClientHeight(), box->FooterTop() + 1 + ui.MarginY() + ok.height() + ui.MarginY());
  // isHidden() is used because the dialog has not been shown: isVisible() would be false for every
  // child.
  EXPECT_TRUE(box->VerificationCheckBox()->isHidden());
}

TEST(DialogLayout, InstructionSectionsSeparatorsAndCheckBoxRow) {
  struct TCase {
    const char *Name;
    std::string Verification;
    bool OwnRow;
  } cases[] = {{"short check box shares the button row", "Do not ask again", false},
               {"long check box gets a row of its own", std::string(60, 'W'), true}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // A line that holds only the character with code 1 splits the content, so this text has two
    // sections.
    auto box =
        Box(MB_YESNOCANCEL | MB_ICONQUESTION, "First paragraph\r\n\x01\r\nSecond paragraph", "Save?", c.Verification);
    TzorvShellUI &ui = box->GetUI();
    const int x = ui.MarginX() + box->IconWidth() + ui.UnrelatedGapX();
    const int width = box->LayoutClientWidth();

    EXPECT_EQ(box->InstructionFont().bold(), true);
    EXPECT_EQ(box->InstructionRect().Bottom, ui.MarginY() + LineHeight(box->InstructionFont()));
    ASSERT_EQ(box->GetSectionCount(), 2); // the marker line itself is no text
    EXPECT_EQ(box->SectionText(0), "First paragraph");
    EXPECT_EQ(box->SectionText(1), "Second paragraph");
    const int line = LineHeight(box->ContentFont());
    EXPECT_EQ(box->SectionRect(0).Top, box->InstructionRect().Bottom); // no gap below the instruction
    ASSERT_EQ(box->Separators().size(), 1u);
    // The line has a gap on both sides and is one pixel high: a section ending at 60 with a gap of
    // 10 puts it at 70 and the next text at 81.
    EXPECT_EQ(box->Separators()[0], box->SectionRect(0).Bottom + ui.UnrelatedGapY());
    EXPECT_EQ(box->SectionRect(1).Top, box->Separators()[0] + 1 + ui.UnrelatedGapY());
    EXPECT_EQ(box->SectionRect(1).Bottom, box->SectionRect(1).Top + line);
    EXPECT_EQ(box->SectionRect(1).Left, x);
    EXPECT_EQ(box->FooterTop(),
              std::max(box->SectionRect(1).Bottom, box->IconTop() + box->IconHeight()) + ui.MarginY());

    // Yes, No, Cancel from the right edge, in list order.
    const QRect yes = Geometry(box->GetButton(0)), no = Geometry(box->GetButton(1)),
                cancel = Geometry(box->GetButton(2));
    EXPECT_EQ(cancel.right() + 1, width - ui.MarginX());
    EXPECT_EQ(no.right() + 1, cancel.left() - ui.ButtonGapX());
    EXPECT_EQ(yes.right() + 1, no.left() - ui.ButtonGapX());
    EXPECT_EQ(yes.width(), cancel.width()); // one group: sized to the widest caption

    const QRect check = Geometry(box->VerificationCheckBox());
    EXPECT_FALSE(box->VerificationCheckBox()->isHidden());
    const int rowY = box->FooterTop() + 1 + ui.MarginY();
    EXPECT_EQ(check.topLeft(), QPoint(ui.MarginX(), rowY));
    // With a row of its own the check box keeps its place and pushes the buttons down, so the
    // height grows by the check box and one gap. Sharing the row demands at least one wide gap
    // between the check box and Yes.
    if (c.OwnRow) {
      EXPECT_EQ(yes.top(), check.bottom() + 1 + ui.ButtonGapY());
      EXPECT_EQ(box->LayoutClientHeight(),
                box->FooterTop() + 1 + ui.MarginY() + check.height() + ui.ButtonGapY() + yes.height() + ui.MarginY());
    } else {
      EXPECT_EQ(yes.top(), rowY);
      EXPECT_LE(check.right() + 1 + ui.UnrelatedGapX(), yes.left());
      EXPECT_EQ(box->LayoutClientHeight(), box->FooterTop() + 1 + ui.MarginY() + yes.height() + ui.MarginY());
    }
  }
}

TEST(DialogLayout, TextColumnFitsTheTexts) {
  TRect work;
  ASSERT_TRUE(GetMonitorWorkArea(GetPrimaryMonitor(), work));

  // Words wrap within the minimum width...
  std::string words;
  for (int i = 0; i < 60; ++i)
    words += "word ";
  auto wrapped = Box(MB_OK, words);
  TzorvShellUI &ui = wrapped->GetUI();
  const int minimum = ui.CharWidths(75);
  if (minimum <= work.Width() / 2)
    EXPECT_GE(wrapped->LayoutClientWidth(), minimum); // a wide screen lets it grow towards half its width
  else
    EXPECT_EQ(wrapped->LayoutClientWidth(), minimum);
  EXPECT_LE(wrapped->SectionRect(0).Right, wrapped->LayoutClientWidth() - ui.MarginX());
  EXPECT_GT(wrapped->SectionRect(0).Height(), 3 * LineHeight(wrapped->ContentFont()));

  // ... but one unbreakable word widens the dialog up to the whole work area.
  auto wide = Box(MB_OK, std::string(400, 'M'));
  EXPECT_EQ(wide->LayoutClientWidth(), work.Width());
}

// A dialog with controls of its own: a separator at the end of its area, which the layout drops again.
class TCustomDialog : public TzorvShellCustomDialogForm {
public:
  using TzorvShellCustomDialogForm::TzorvShellCustomDialogForm;
  // The area as the layout passed it in, saved before the override changes its bottom.
  TRect Area;
  int AreaCalls = 0;
  using TzorvShellCustomDialogForm::AddSeparator;

protected:
  // The layout offers the free area and reads back the changed rect to learn how much was used,
  // here 40 pixels. Nothing follows the separator, which is the case the layout has to tidy up.
  void ArrangeCustomControls(TRect &rect) override {
    ++AreaCalls;
    Area = rect;
    rect.Bottom = rect.Top + 40;
    AddSeparator(rect);
    AddSeparator(rect); // nothing: a separator already ends there
  }
};

TEST(DialogLayout, CustomAreaButtonGroupsAndLeftButtons) {
  TCustomDialog dialog;
  dialog.SetContent("Pick the palette");
  auto *import = dialog.AddButton("&Import...", 100, false, false);
  import->SetAlignLeft(true);
  auto *more = dialog.AddButton("More", 101, false, false);
  more->SetAlignLeft(true);
  auto *ok = dialog.AddOKButton("", true, false);
  auto *cancel = dialog.AddCancelButton("A much longer cancel caption", false, true);
  ok->SetTag(1);
  cancel->SetTag(1);
  // A base constructor cannot reach the overridden ArrangeCustomControls, so this separate call
  // comes after construction, when content, buttons and tags are in place.
  dialog.AfterConstruction();
  TzorvShellUI &ui = dialog.GetUI();

  // No icon: texts start at the margin; one text, then the area below a gap.
  EXPECT_EQ(dialog.IconWidth(), 0);
  EXPECT_EQ(dialog.SectionRect(0).Left, ui.MarginX());
  EXPECT_GT(dialog.AreaCalls, 0);
  EXPECT_EQ(dialog.Area.Top, dialog.SectionRect(0).Bottom + ui.UnrelatedGapY());
  EXPECT_EQ(dialog.Area.Left, ui.MarginX());
  EXPECT_EQ(dialog.Area.Right, dialog.LayoutClientWidth() - ui.MarginX());
  // The trailing separator is gone and the body ends at the area's last control.
  EXPECT_TRUE(dialog.Separators().empty());
  // Dropping the separator takes one gap off the 40 pixels: with the area at 50, a gap of 10 and a
  // margin of 11 the footer starts at 50 + 40 - 10 + 11 = 91.
  EXPECT_EQ(dialog.FooterTop(), dialog.Area.Top + 40 - ui.UnrelatedGapY() + ui.MarginY());

  // Tag 1 sizes OK and Cancel together; the left buttons keep their own widths and their order.
  EXPECT_EQ(ok->width(), cancel->width());
  EXPECT_GT(ok->width(), more->width());
  EXPECT_EQ(import->x(), ui.MarginX());
  EXPECT_EQ(more->x(), import->x() + import->width() + ui.ButtonGapX());
  EXPECT_EQ(cancel->x() + cancel->width(), dialog.LayoutClientWidth() - ui.MarginX());
  EXPECT_EQ(ok->x() + ok->width(), cancel->x() - ui.ButtonGapX());
  // The row of buttons is wider than 75 average characters.
  const int buttons =
      import->width() + more->width() + ok->width() + cancel->width() + 3 * ui.ButtonGapX() + 2 * ui.MarginX();
  // Makes sure that the button row, with its three gaps and two margins, really is what sets the
  // width; otherwise the minimum would decide and the next check would fail for another reason.
  ASSERT_GT(buttons, ui.CharWidths(75));
  EXPECT_EQ(dialog.LayoutClientWidth(), buttons);
}

TEST(DialogLayout, ContentAgainWithFewerSectionsAndALog) {
  std::vector<std::string> log{"Reading palette.pal", "Line 3: bad colour"};
  auto box =
      TzorvShellMessageBoxForm::CreateFromFlags(nullptr, "Import", "", "One\n\x02\nTwo\n\x01\nThree", "", MB_OK, &log);
  // Lines with code 1 and code 2 both mark a separator, and three sections give two of them.
  EXPECT_EQ(box->Separators().size(), 2u);
  box->SetContent("Only one");
  ASSERT_EQ(box->GetSectionCount(), 3); // the entries stay, emptied
  EXPECT_EQ(box->SectionText(1), "");
  EXPECT_EQ(box->SectionText(2), "");
  EXPECT_TRUE(box->Separators().empty());
  // A separator is copied as dashes, and neither title, text nor log contains one, so a single
  // dash would betray a line left over from the old content.
  EXPECT_FALSE(box->GetClipboardText().contains(QLatin1Char('-')));

  TzorvShellUI &ui = box->GetUI();
  ASSERT_NE(box->LogMemo(), nullptr);
  EXPECT_EQ(box->LogLabel()->Caption(), "Operation log:");
  EXPECT_EQ(box->LogMemo()->toPlainText(), "Reading palette.pal\nLine 3: bad colour");
  EXPECT_TRUE(box->LogMemo()->isReadOnly());
  // The two emptied sections take no room: the log follows the first section directly.
  const TRect section = box->SectionRect(0);
  EXPECT_EQ(box->LogLabel()->y(), section.Bottom + ui.UnrelatedGapY());
  EXPECT_EQ(box->LogMemo()->y(), box->LogLabel()->y() + box->LogLabel()->height() + ui.RelatedGapY());
  EXPECT_EQ(box->LogMemo()->x(), section.Left);
  EXPECT_EQ(box->LogMemo()->width(), box->LayoutClientWidth() - ui.MarginX() - section.Left);
  EXPECT_GE(box->LogMemo()->height(), ui.CharHeights(6));
  EXPECT_EQ(box->FooterTop(),
            std::max(box->LogMemo()->geometry().bottom() + 1, box->IconTop() + box->IconHeight()) + ui.MarginY());
}

// 0x8 names no button set, so the footer has no buttons to take its height from and must make room
// for the check box by itself.
TEST(DialogLayout, CheckBoxWithoutButtonsFitsInTheFooter) {
  auto box = Box(0x8, "No buttons at all", "", "Remember");
  const QRect check = Geometry(box->VerificationCheckBox());
  EXPECT_EQ(box->GetButtonCount(), 0);
  EXPECT_LE(check.bottom() + 1 + box->GetUI().MarginY(), box->LayoutClientHeight());
}

// ---- button sets, keys and the close box ----

TEST(MessageBoxButtons, SetsDefaultsEscapeAndCloseBox) {
  // The last hex digit picks the set and the third from the right the default button, counted from
  // 0. An index beyond the buttons leaves no default: 0x0204 asks for the third of Yes and No.
  // Abort, Retry, Ignore and Yes, No offer no way to cancel, so Esc does nothing and the close box
  // is off.
  struct TCase {
    uint32_t Flags;
    std::vector<std::string> Captions;
    std::vector<int32_t> Results;
    int Default;       // index of the default button, -1 for none
    int32_t OnEscape;  // result of Esc, 0 when it does nothing
    bool CloseEnabled; // the close box
  } cases[] = {
      {0x0000, {"OK"}, {1}, 0, 1, true},
      {0x0301, {"OK", "Cancel"}, {1, 2}, -1, 2, true},
      {0x0002, {"&Abort", "&Retry", "&Ignore"}, {3, 4, 5}, 0, 0, false},
      {0x0102, {"&Abort", "&Retry", "&Ignore"}, {3, 4, 5}, 1, 0, false},
      {0x0202, {"&Abort", "&Retry", "&Ignore"}, {3, 4, 5}, 2, 0, false},
      {0x0103, {"&Yes", "&No", "Cancel"}, {6, 7, 2}, 1, 2, true},
      {0x0204, {"&Yes", "&No"}, {6, 7}, -1, 0, false},
      {0x0005, {"&Retry", "Cancel"}, {4, 2}, 0, 2, true},
      {0x0006, {"&Skip", "Cancel"}, {5, 2}, 0, 2, true},
      {0x0207, {"&Retry", "&Skip", "Cancel"}, {4, 5, 2}, 2, 2, true},
      {0x0008, {}, {}, -1, 0, true},
      {0x000F, {}, {}, -1, 0, true},
      {0x4000, {"OK", "Help"}, {1, 0}, 0, 1, false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.Flags);
    auto box = Box(c.Flags);
    EXPECT_EQ(Captions(*box), c.Captions);
    int defaultIndex = -1;
    for (int i = 0; i < box->GetButtonCount(); ++i) {
      EXPECT_EQ(box->GetButton(i)->ModalResult(), c.Results[static_cast<size_t>(i)]) << i;
      if (box->GetButton(i)->isDefault()) {
        EXPECT_EQ(defaultIndex, -1) << "two default buttons";
        defaultIndex = i;
      }
    }
    EXPECT_EQ(defaultIndex, c.Default);
    EXPECT_EQ(box->CloseEnabled(), c.CloseEnabled);
    EXPECT_EQ((box->windowFlags() & Qt::WindowCloseButtonHint) != 0, c.CloseEnabled);

    int32_t escape = -1, enter = -1, closed = -1;
    // The result is cleared between the steps, or a key that does nothing would seem to give the
    // answer of the step before. close() comes last, so what it leaves is what Execute returns.
    TModalRun run([&](TzorvShellCustomDialogForm &form) {
      QTest::keyClick(&form, Qt::Key_Escape);
      escape = form.ModalResult();
      form.SetModalResult(mrNone);
      QTest::keyClick(&form, Qt::Key_Return);
      enter = form.ModalResult();
      form.SetModalResult(mrNone);
      form.close();
      closed = form.ModalResult();
    });
    EXPECT_EQ(box->Execute(), closed);
    EXPECT_EQ(escape, c.OnEscape);
    EXPECT_EQ(enter, c.Default >= 0 ? c.Results[static_cast<size_t>(c.Default)] : 0);
    // The close box means Cancel even where Esc means OK: for flags 0 Esc gives 1 and closing
    // gives mrCancel. When the close box is off, close() leaves no result.
    EXPECT_EQ(closed, c.CloseEnabled ? mrCancel : mrNone);
    EXPECT_EQ(run.Shown, 1);
  }
}

TEST(MessageBoxButtons, PressedButtonGivesItsResultAndTheCheckBoxItsState) {
  auto box = Box(MB_ABORTRETRYIGNORE, "Text", "", "Apply to all");
  TModalRun run([](TzorvShellCustomDialogForm &form) {
    // Flips the check box instead of clearing it. Ending with false therefore shows that it
    // started as checked, the value passed to Execute.
    form.VerificationCheckBox()->setChecked(!form.VerificationCheckBox()->isChecked());
    form.GetButton(1)->click();
  });
  bool checked = true;
  EXPECT_EQ(box->Execute(&checked), mrRetry);
  EXPECT_FALSE(checked);
}

TEST(MessageBoxButtons, HelpAsksTheOwnerAndKeepsTheBoxOpen) {
  class TOwner : public QWidget {
  public:
    std::vector<int32_t> Requests;
    QWidget *Item = nullptr;

  protected:
    bool event(QEvent *event) override {
      // The event type is compared before the cast, which is valid only for help events. Returning
      // true marks the request as handled; other events go on to QWidget.
      if (event->type() == TzorvHelpEvent::EventType()) {
        auto *help = static_cast<TzorvHelpEvent *>(event);
        Requests.push_back(help->ControlId());
        EXPECT_EQ(help->ContextType(), 1);
        Item = help->Item();
        return true;
      }
      return QWidget::event(event);
    }
  } owner;
  auto box = Box(MB_OK | MB_HELP, "Text", "", "", &owner);
  TModalRun run([](TzorvShellCustomDialogForm &form) { form.GetButton(1)->click(); });
  // Help carries no modal result, as the 0 in the table above shows, so a click leaves mrNone and
  // does not end the box.
  EXPECT_EQ(box->Execute(), mrNone);
  EXPECT_EQ(owner.Requests, std::vector<int32_t>{9});
  EXPECT_EQ(owner.Item, box.get());
}

TEST(MessageBoxButtons, RealModalLoopEndsWithTheButton) {
  auto box = Box(MB_OKCANCEL);
  // No TModalRun is in place here, so Execute runs the real loop. The timer is set first and fires
  // once that loop handles events; tied to the box, it is dropped if the box goes away.
  QTimer::singleShot(0, box.get(), [&box] { box->GetButton(1)->click(); });
  EXPECT_EQ(box->Execute(), mrCancel);
  EXPECT_FALSE(box->isVisible());
}

// ---- copying a box ----

TEST(MessageBoxCopy, CtrlCCopiesTheBoxAsText) {
  auto box = Box(MB_YESNOCANCEL | MB_ICONWARNING, "First\r\nsecond line\n\x01\nLast", "Replace the palette?",
                 "Do not ask again");
  QClipboard *clipboard = QGuiApplication::clipboard();
  TModalRun run([&](TzorvShellCustomDialogForm &form) {
    // A known text shows whether a key copies. An extra Shift or Alt or a missing Ctrl must leave
    // it alone.
    clipboard->setText("unchanged");
    QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(&form, Qt::Key_C);
    EXPECT_EQ(clipboard->text(), "unchanged");
    QTest::keyClick(form.GetButton(0), Qt::Key_C, Qt::ControlModifier); // seen first by the form
  });
  box->Execute();
  // The line ends come out as CR LF though the content mixed both kinds, the separator becomes
  // dashes, and the captions lose their ampersands. The icon leaves no trace.
  EXPECT_EQ(clipboard->text().toStdString(), "[Window Title]\r\n"
                                             "Title\r\n"
                                             "\r\n"
                                             "[Content]\r\n"
                                             "Replace the palette?\r\n"
                                             "First\r\n"
                                             "second line\r\n"
                                             "----------------------------------------\r\n"
                                             "Last\r\n"
                                             "\r\n"
                                             "Do not ask again\r\n"
                                             "\r\n"
                                             "[Yes] [No] [Cancel]\r\n");
}

// ---- exception texts and the exception box ----

struct TExceptionCase {
  const char *Name;
  std::function<void()> Raise;
  const char *Text;
};

TEST(ExceptionText, SystemErrorsWithTheirCodes) {
  // Codes are shown as eight hex digits: 87 is 0x57 and 99999 is 0x1869F. A COM code of the Win32
  // facility is reduced to its low 16 bits, so 0x80070005 reads as 5, while E_FAIL keeps all its
  // digits.
  const TExceptionCase cases[] = {
      {"OS error of the raise-last-error routine", [] { RaiseLastOSError(87); },
       "Error 0x00000057: The parameter is incorrect."},
      {"OS error with its own message", [] { throw EOSError(87, "The palette has 0 colours"); },
       "Error 0x00000057: The palette has 0 colours"},
      {"OS error without a description", [] { throw EOSError(99999); },
       "Error 0x0001869F: No description is available for this error."},
      {"COM error of the Win32 facility", [] { throw EOleSysError("", static_cast<int32_t>(0x80070005)); },
       "Error 0x00000005: Access is denied."},
      {"access denied", [] { throw EAccessDenied(); }, "Error 0x00000005: Access is denied."},
      {"COM error of another facility", [] { throw EOleSysError("", E_FAIL); }, "Error 0x80004005: Unspecified error"},
      {"COM error with its own message", [] { throw EOleSysError("Drop refused", E_FAIL); },
       "Error 0x80004005: Drop refused"},
      {"the library's COM error keeps its message", [] { throw EOleSysErrorEx("Drop refused", E_FAIL); },
       "Drop refused"},
      {"plain message", [] { throw EWarning("Too many colors"); }, "Too many colors"},
      {"empty message", [] { throw Exception(""); }, "No description is available for this error."},
      {"foreign exception", [] { throw std::runtime_error("bad"); }, "bad"},
  };
  for (const TExceptionCase &c : cases) {
    try {
      c.Raise();
      ADD_FAILURE() << c.Name;
    } catch (const std::exception &e) {
      EXPECT_EQ(GetExceptionText(e, ""), c.Text) << c.Name;
    }
  }
  // Switched after the loop, because the texts above are English.
  TUILanguage ru("ru_RU");
  EXPECT_EQ(GetExceptionText(EOSError(87), ""), "Ошибка 0x00000057: Параметр задан неверно.");
}

TEST(ExceptionText, MissingSystemFormatFallsBackToTheLibrarysOwn) {
  for (const char *language : {"en_US", "ru_RU"}) {
    TUILanguage ui(language);
    TzorvShellLanguage &cache = ShellStringCache().CurrentLanguage();
    const std::string key = "shell32.dll,StringID16873";
    // Read before the entry is blanked. The cache outlives this test, so the text is put back
    // before the comparison and later tests find it as it was.
    const std::string saved = GetShell32String(IDS_ERROR_FORMAT);
    cache.SetValue(key, ""); // as a system without the text gives it
    std::string text = GetExceptionText(EOSError(2), "");
    cache.SetValue(key, saved);
    EXPECT_EQ(text,
              std::string(language[0] == 'r' ? "Ошибка" : "Error") + " 0x00000002: " + GetSystemErrorDescription(2));
  }
  EXPECT_EQ(FormatErrorCode(0xFFFFFFFE, "x"), "Error 0xFFFFFFFE: x"); // negative codes as 32-bit values
}

TEST(ExceptionBox, CancellationsShowNothing) {
  // Does nothing beyond the counting: a box that appeared after all would end at once instead of
  // blocking the test.
  TModalRun run([](TzorvShellCustomDialogForm &) {});
  EXPECT_EQ(ShowExceptionBox(nullptr, EAbort(), "", "", "", 0, diError), mrAbort);
  EXPECT_EQ(ShowExceptionBox(nullptr, EOSError(ERROR_CANCELLED), "", "", "", 0, diError), mrAbort);
  EXPECT_EQ(ShowExceptionBox(nullptr, EOleSysError("", E_ABORT), "", "", "", 0, diError), mrAbort);
  EXPECT_EQ(run.Shown, 0);
}

TEST(ExceptionBox, TitleIconButtonsAndContent) {
  struct TSeen {
    std::string Title;
    TzorvShellDialogIcon Icon;
    std::vector<std::string> Captions;
    QString Text;
  } seen;
  // Records what each box shows and then presses Esc. That gives mrOk for a box with OK alone and
  // mrCancel where there is a Cancel button, which explains the results expected below.
  TModalRun run([&](TzorvShellCustomDialogForm &form) {
    auto &box = dynamic_cast<TzorvShellMessageBoxForm &>(form);
    seen = {box.windowTitle().toStdString(), box.IconKind(), Captions(box), box.GetClipboardText()};
    QTest::keyClick(&box, Qt::Key_Escape);
  });

  EXPECT_EQ(ShowExceptionBox(nullptr, EWarning("Too many colors"), "", "", "", MB_HELP | MB_ICONERROR, diWarning),
            mrOk);
  EXPECT_EQ(seen.Title, "Error");
  EXPECT_EQ(seen.Icon, diWarning);
  EXPECT_EQ(seen.Captions, std::vector<std::string>{"OK"}); // the Help bit and the flags' icon are dropped
  EXPECT_EQ(seen.Text.toStdString(), "[Window Title]\r\nError\r\n\r\n[Content]\r\nToo many colors\r\n\r\n[OK]\r\n");

  // The text before the error already ends in a line break, so the error follows on a line of its
  // own with nothing added between.
  EXPECT_EQ(ShowExceptionBox(nullptr, EOSError(5), "Cannot save pic.png:\r\n", "", "Save", MB_RETRYCANCEL, diError),
            mrCancel);
  EXPECT_EQ(seen.Title, "Save");
  EXPECT_EQ(seen.Icon, diError);
  EXPECT_EQ(seen.Captions, (std::vector<std::string>{"&Retry", "Cancel"}));
  EXPECT_EQ(seen.Text.toStdString(), "[Window Title]\r\nSave\r\n\r\n[Content]\r\nCannot save pic.png:\r\n"
                                     "Error 0x00000005: Access is denied.\r\n\r\n[Retry] [Cancel]\r\n");

  // A plain message box goes through the same runner, so it raises the count to 3. Without a title
  // it takes the program's name, not "Error" as the exception box does.
  EXPECT_EQ(ShowMessageBox(nullptr, "", "Done", "", "", MB_OK), mrOk);
  EXPECT_EQ(seen.Title, "shell_tests"); // the program's file name
  EXPECT_EQ(run.Shown, 3);
}

} // namespace
