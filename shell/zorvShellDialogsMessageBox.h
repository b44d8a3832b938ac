// The program's one way of telling the user that something failed: a message box on the custom dialog,
// driven by the flag word of the Windows MessageBox function, and the exception display, which stays
// silent for cancellations and shows operating-system and COM errors with their description and code.
// Texts are UTF-8.  Main thread only.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "zorvShellDialogs.h"

// The flag word.  Bits 0..3: the button set (8 to 15 give no buttons).
inline constexpr uint32_t MB_OK = 0x0;                // OK, which is default and answers Esc
inline constexpr uint32_t MB_OKCANCEL = 0x1;          // OK, Cancel
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;  // Abort, Retry, Ignore (Esc does nothing)
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;       // Yes, No, Cancel
inline constexpr uint32_t MB_YESNO = 0x4;             // Yes, No (Esc does nothing)
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;       // Retry, Cancel
inline constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6; // the shell's ignore button, Cancel
inline constexpr uint32_t MB_RETRYSKIPCANCEL = 0x7;   // Retry, the shell's ignore button, Cancel
// Bits 4..7: the icon.
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
// Bits 8..11: the default button's number in the set, from 0.
inline constexpr uint32_t MB_DEFBUTTON1 = 0x000;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
// A Help button after the set.
inline constexpr uint32_t MB_HELP = 0x4000;

class TzorvShellMessageBoxForm : public TzorvShellCustomDialogForm {
  Q_OBJECT
public:
  // Use the factories.
  explicit TzorvShellMessageBoxForm(QWidget *window);

  // The box of a flag word, with Ctrl+C copying it as text.  A log with lines adds "Operation log:" and the
  // lines.
  static std::unique_ptr<TzorvShellMessageBoxForm>
  CreateFromFlags(QWidget *window, const std::string &title, const std::string &instruction, const std::string &content,
                  const std::string &verification, uint32_t flags, const std::vector<std::string> *log = nullptr);
  // The box of a button list.  The close box is disabled unless some button gives mrCancel, there are no
  // buttons, or the one button gives mrOk.
  static std::unique_ptr<TzorvShellMessageBoxForm>
  CreateWithButtons(QWidget *window, const std::string &title, const std::string &instruction,
                    const std::string &content, const std::string &verification, TzorvShellDialogIcon icon,
                    const TzorvShellButtonList &buttons, const std::vector<std::string> *log = nullptr);

  // Beeps for an icon of the flags, then Execute.
  int32_t ExecuteWithSound(uint32_t flags, bool *checked);
  TzorvShellDialogIcon IconKind() const { return FIconKind; }

protected:
  // The text column fits the texts.
  int32_t GetPreferredWidth() override { return 0; }
  std::unique_ptr<TzorvIcon> CreateIcon(int32_t width, int32_t height) override;

private:
  static std::unique_ptr<TzorvShellMessageBoxForm> Build(QWidget *window, const std::string &title,
                                                         const std::string &instruction, const std::string &content,
                                                         const std::string &verification, TzorvShellDialogIcon icon,
                                                         const TzorvShellButtonList &buttons,
                                                         const std::vector<std::string> *log);

  TzorvShellDialogIcon FIconKind = diNone;
};

// Shows an exception: nothing for a cancellation (the result is then mrAbort); else a box titled title (the
// system's "Error" when empty) with before + GetExceptionText + after, the button set and default button of
// flags (other bits dropped) and the icon.  Returns the box's result.
int32_t ShowExceptionBox(QWidget *window, const std::exception &e, const std::string &before, const std::string &after,
                         const std::string &title, uint32_t flags, TzorvShellDialogIcon icon);
// Runs a box of the flag word; an empty title becomes the program's file name.  checked (when given) sets
// the verification check box and receives its state.  Returns the modal result.
int32_t ShowMessageBox(QWidget *window, const std::string &instruction, const std::string &content,
                       const std::string &title, const std::string &verification, uint32_t flags,
                       bool *checked = nullptr);

// The text of an exception: its message; for an operating-system or COM error (but not EOleSysErrorEx)
// the system's description in place of a default message, put together with the code by FormatErrorCode
// (a COM error of the Win32 facility shows its Win32 code).  An empty text becomes GetNoDescriptionText.
std::string GetExceptionText(const std::exception &e, const std::string &argument);
// The system's description of a Windows error code or HRESULT, with argument as its insert %1;
// GetNoDescriptionText when there is none.
std::string GetSystemErrorText(uint32_t code, const std::string &argument);
std::string GetNoDescriptionText();
// The system's error format filled with the code (eight hexadecimal digits) and the text; without a
// system format, "Error %s: %s" with "0x" and the eight digits.
std::string FormatErrorCode(uint32_t code, const std::string &text);
// The running program's file name with its extension, without its folder.
std::string GetProgramFileName();
// The flag bits of an icon kind (diError 0x10 ... diInformation 0x40, else 0).
uint32_t DialogIconFlags(TzorvShellDialogIcon icon);
