/*
 * Builds and runs message boxes from a flag word and turns exceptions into the text they show.
 * ShowExceptionBox drops cancellations, gets its text from GetExceptionText and passes it to
 * ShowMessageBox, which builds a form with CreateFromFlags and runs it with ExecuteWithSound. On
 * the way an error code gets a description from GetSystemErrorText and its final wording from
 * FormatErrorCode, with texts of the library standing in where the system gives none. Both
 * factories fill the form through Build and finish with AfterConstruction before the box may run.
 */
#include "zorvShellDialogsMessageBox.h"

#include <QApplication>
#include <QCoreApplication>

#include <climits>
#include <cstdio>
#include <unistd.h>

#include "SysUtils.h"
#include "zorvShellBaseExtension.h"
#include "zorvShellBaseExtensionIcons.h"
#include "zorvShellLang.h"
#include "zorvShellStrings.h"

namespace {

// The facility of HRESULTs that carry a Windows error code.
constexpr uint32_t FACILITY_WIN32 = 7;

// Fills a format with one argument per conversion, in order: "%s" takes the text, the integer conversions
// ("%X", "%.8X", "%x", "%d", "%u" with flags, width and precision) take the code; "%%" is a percent sign.
// A conversion without an argument, or of a kind not listed, is copied as it stands.
struct TFormatArg {
  bool IsText;
  std::string Text;
  uint32_t Code;
};

std::string FormatArgs(const std::string &format, const std::vector<TFormatArg> &args) {
  std::string result;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      result += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      result += '%';
      ++i;
      continue;
    }
    // The letter found may belong to ordinary text further on: in "100% sure" it is the "s" of
    // "sure", and the blank before it makes the check below reject the conversion. Then the
    // percent sign alone is copied, no argument is used up, and the following passes copy the
    // rest.
    size_t end = format.find_first_of("sdiuxX", i + 1);
    std::string spec = end == std::string::npos ? std::string() : format.substr(i + 1, end - i - 1);
    // Letting through digits, minus and dot alone also keeps "*" and length modifiers out of the
    // format built for snprintf, which would make it read arguments that are not passed.
    if (end == std::string::npos || spec.find_first_not_of("-0123456789.") != std::string::npos ||
        next >= args.size()) {
      result += '%';
      continue;
    }
    const TFormatArg &arg = args[next++];
    char kind = format[end];
    // Text wins over an integer conversion, and a code under "%s" is written in decimal. Width and
    // precision have no effect on this branch.
    if (kind == 's' || arg.IsText) {
      result += arg.IsText ? arg.Text : std::to_string(arg.Code);
    } else {
      char conversion[32];
      char buffer[64];
      // Rebuilds the one conversion: ".8" and "X" give "%.8X", which turns code 5 into 00000005.
      std::snprintf(conversion, sizeof conversion, "%%%s%c", spec.c_str(), kind == 'i' ? 'd' : kind);
      // Signed conversions need the signed type, so 0x80004005 under "%d" comes out as
      // -2147467259.
      if (kind == 'd' || kind == 'i')
        std::snprintf(buffer, sizeof buffer, conversion, static_cast<int32_t>(arg.Code));
      else
        std::snprintf(buffer, sizeof buffer, conversion, arg.Code);
      result += buffer;
    }
    i = end;
  }
  return result;
}

// Replaces the inserts %1 (argument), %2 and %3 (empty) of a system text.
std::string FillInserts(const std::string &text, const std::string &argument) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    // The scan runs over the source text and not over the result, so a "%1" inside the argument
    // itself is not replaced again.
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '3') {
      if (text[i + 1] == '1')
        result += argument;
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

} // namespace

// The reverse of the icon switch in CreateFromFlags; the two must agree, because ShowExceptionBox
// sends its icon through the flag word.
uint32_t DialogIconFlags(TzorvShellDialogIcon icon) {
  switch (icon) {
  case diError: return MB_ICONERROR;
  case diQuestion: return MB_ICONQUESTION;
  case diWarning: return MB_ICONWARNING;
  case diInformation: return MB_ICONINFORMATION;
  default: return 0;
  }
}

std::string GetNoDescriptionText() {
  if (IsWindowsVistaOrLater())
    return GetShell32String(IDS_NO_DESCRIPTION);
  return GetShellLangText(LangNoErrorDescription);
}

std::string GetSystemErrorText(uint32_t code, const std::string &argument) {
  // The top bit tells a failed HRESULT from a plain Windows code: 0x80070005 goes to
  // OleSysErrorText, 5 to GetSystemErrorDescription. Trimming comes before the empty check, so a
  // text of blanks counts as no description.
  std::string text =
      Trim((code & 0x80000000u) ? OleSysErrorText(static_cast<int32_t>(code)) : GetSystemErrorDescription(code));
  if (!argument.empty())
    text = FillInserts(text, argument);
  return text.empty() ? GetNoDescriptionText() : text;
}

std::string FormatErrorCode(uint32_t code, const std::string &text) {
  std::string format = IsWindowsVistaOrLater() ? GetShell32ErrorFormat() : std::string();
  // Arguments are taken by position, so the system's format must name the code first and the text
  // second.
  if (!format.empty())
    return FormatArgs(format, {{false, {}, code}, {true, text, 0}});
  // Without the system's format the box would stay empty: the library's own format stands in.
  char hex[16];
  // The library's format takes the code through "%s", which would print a bare number in decimal,
  // so the code is handed over as finished text: 5 becomes 0x00000005.
  std::snprintf(hex, sizeof hex, "0x%.8X", code);
  return FormatArgs(GetShellLangText(LangErrorFormat), {{true, hex, 0}, {true, text, 0}});
}

std::string GetExceptionText(const std::exception &e, const std::string &argument) {
  std::string text = e.what();
  // Tested ahead of EOleSysError so that such an error leaves with its own message, without a code
  // or a system text.
  if (dynamic_cast<const EOleSysErrorEx *>(&e))
    return text;
  bool hasCode = false;
  uint32_t code = 0;
  if (auto ole = dynamic_cast<const EOleSysError *>(&e)) {
    hasCode = true;
    code = static_cast<uint32_t>(ole->ErrorCode());
    // A default message is recognised by building the same error without a message and comparing.
    // Clearing it lets the system's description take its place below, while a message chosen by
    // the thrower is kept.
    if (text == EOleSysError(std::string(), ole->ErrorCode()).Message())
      text.clear();
    // Bits 16 to 28 hold the facility. For 0x80070005 they give 7, and the code shrinks to 5; with
    // the top bit gone, GetSystemErrorText then looks it up as a Windows code.
    if (((code >> 16) & 0x1FFF) == FACILITY_WIN32)
      code &= 0xFFFF;
  } else if (auto os = dynamic_cast<const EOSError *>(&e)) {
    hasCode = true;
    code = os->ErrorCode();
    if (text == EOSError(code).Message())
      text.clear();
  }
  if (text.empty() && hasCode)
    text = GetSystemErrorText(code, argument);
  if (text.empty())
    text = GetNoDescriptionText();
  if (hasCode)
    text = FormatErrorCode(code, text);
  return text;
}

std::string GetProgramFileName() {
  std::string path;
  // Qt knows the path only while an application object exists; before that the kernel's link to
  // the running executable is read.
  if (QCoreApplication::instance()) {
    path = QCoreApplication::applicationFilePath().toStdString();
  } else {
    std::vector<char> buffer(520);
    for (;;) {
      ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
      if (n < 0)
        break;
      // readlink cuts a long path without an error and adds no terminating zero. A result that
      // fills the buffer may therefore be cut, and the read is repeated with twice the room: 520,
      // 1040 and so on. A failed read leaves the path, and so the name, empty.
      if (static_cast<size_t>(n) < buffer.size()) {
        path.assign(buffer.data(), static_cast<size_t>(n));
        break;
      }
      buffer.resize(buffer.size() * 2);
    }
  }
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- TzorvShellMessageBoxForm ----

TzorvShellMessageBoxForm::TzorvShellMessageBoxForm(QWidget *window) : TzorvShellCustomDialogForm(window, window) {}

// Leaves out AfterConstruction, which the caller must run afterwards; CreateFromFlags still has to
// switch on the key preview before that.
std::unique_ptr<TzorvShellMessageBoxForm>
TzorvShellMessageBoxForm::Build(QWidget *window, const std::string &title, const std::string &instruction,
                                const std::string &content, const std::string &verification, TzorvShellDialogIcon icon,
                                const TzorvShellButtonList &buttons, const std::vector<std::string> *log) {
  auto form = std::make_unique<TzorvShellMessageBoxForm>(window);
  form->setWindowTitle(QString::fromStdString(title));
  form->SetInstruction(instruction);
  form->SetContent(content);
  form->SetVerificationText(verification);
  form->FIconKind = icon;
  bool cancelButton = false;
  for (int i = 0; i < buttons.GetCount(); ++i) {
    const TzorvShellButton &b = buttons.GetItem(i);
    form->AddButton(b.Caption, b.ModalResult, b.Default, b.Cancel)->SetTag(b.GroupTag);
    cancelButton = cancelButton || b.ModalResult == mrCancel;
  }
  // A single mrOk button keeps the close box, but two buttons such as mrYes and mrNo lose it,
  // since closing would match neither answer.
  form->SetCloseEnabled(cancelButton || buttons.GetCount() == 0 ||
                        (buttons.GetCount() == 1 && buttons.GetItem(0).ModalResult == mrOk));
  form->AddLog(log);
  return form;
}

std::unique_ptr<TzorvShellMessageBoxForm>
TzorvShellMessageBoxForm::CreateWithButtons(QWidget *window, const std::string &title, const std::string &instruction,
                                            const std::string &content, const std::string &verification,
                                            TzorvShellDialogIcon icon, const TzorvShellButtonList &buttons,
                                            const std::vector<std::string> *log) {
  auto form = Build(window, title, instruction, content, verification, icon, buttons, log);
  form->AfterConstruction();
  return form;
}

std::unique_ptr<TzorvShellMessageBoxForm>
TzorvShellMessageBoxForm::CreateFromFlags(QWidget *window, const std::string &title, const std::string &instruction,
                                          const std::string &content, const std::string &verification, uint32_t flags,
                                          const std::vector<std::string> *log) {
  TzorvShellDialogIcon icon;
  switch (flags & 0xF0) {
  case MB_ICONERROR: icon = diError; break;
  case MB_ICONQUESTION: icon = diQuestion; break;
  case MB_ICONWARNING: icon = diWarning; break;
  case MB_ICONINFORMATION: icon = diInformation; break;
  default: icon = diNone;
  }
  // The default button's number: 0x121 gives 1, which makes Cancel the default of OK and Cancel. A
  // number past the end of the set leaves no default button, and MB_OK ignores it.
  const uint32_t d = (flags >> 8) & 0xF;
  TzorvShellButtonList buttons;
  switch (flags & 0xF) {
  case MB_OK: buttons.AddOK("", true, true); break;
  case MB_OKCANCEL:
    buttons.AddOK("", d == 0, false);
    buttons.AddCancel("", d == 1, true);
    break;
  case MB_ABORTRETRYIGNORE:
    buttons.AddAbort("", d == 0, false);
    buttons.AddRetry("", d == 1, false);
    buttons.AddIgnore("", d == 2, false);
    break;
  case MB_YESNOCANCEL:
    buttons.AddYes("", d == 0, false);
    buttons.AddNo("", d == 1, false);
    buttons.AddCancel("", d == 2, true);
    break;
  case MB_YESNO:
    buttons.AddYes("", d == 0, false);
    buttons.AddNo("", d == 1, false);
    break;
  case MB_RETRYCANCEL:
    buttons.AddRetry("", d == 0, false);
    buttons.AddCancel("", d == 1, true);
    break;
  case MB_CANCELTRYCONTINUE:
    buttons.AddShellIgnore("", d == 0, false);
    buttons.AddCancel("", d == 1, true);
    break;
  case MB_RETRYSKIPCANCEL:
    buttons.AddRetry("", d == 0, false);
    buttons.AddShellIgnore("", d == 1, false);
    buttons.AddCancel("", d == 2, true);
    break;
  default: break; // 8 to 15: no buttons
  }
  // Added after the set, so it does not shift the numbers of the default button, and it is not the
  // default itself.
  if (flags & MB_HELP)
    buttons.AddHelp("", false, false);

  auto form = Build(window, title, instruction, content, verification, icon, buttons, log);
  form->SetKeyPreview(true);
  form->AfterConstruction();
  return form;
}

// The sound follows the flags given here and not FIconKind, so pass the word the box was built
// from.
int32_t TzorvShellMessageBoxForm::ExecuteWithSound(uint32_t flags, bool *checked) {
  switch (flags & 0xF0) {
  case MB_ICONERROR:
  case MB_ICONQUESTION:
  case MB_ICONWARNING:
  case MB_ICONINFORMATION: QApplication::beep(); break;
  default: break;
  }
  return Execute(checked);
}

std::unique_ptr<TzorvIcon> TzorvShellMessageBoxForm::CreateIcon(int32_t width, int32_t height) {
  return CreateStockIcon(FIconKind, width, height);
}

// ---- running boxes ----

int32_t ShowMessageBox(QWidget *window, const std::string &instruction, const std::string &content,
                       const std::string &title, const std::string &verification, uint32_t flags, bool *checked) {
  auto form = TzorvShellMessageBoxForm::CreateFromFlags(window, title.empty() ? GetProgramFileName() : title,
                                                        instruction, content, verification, flags);
  return form->ExecuteWithSound(flags, checked);
}

int32_t ShowExceptionBox(QWidget *window, const std::exception &e, const std::string &before, const std::string &after,
                         const std::string &title, uint32_t flags, TzorvShellDialogIcon icon) {
  if (IsCancellationException(e))
    return mrAbort;
  std::string boxTitle = title.empty() ? GetUser32String(IDS_ERROR_TITLE) : title;
  // Keeps the button set and the default number and puts the icon in afresh: 0x4111 with diWarning
  // becomes 0x131, without the Help button and the old icon.
  flags = (flags & 0xF0F) | DialogIconFlags(icon);
  bool checked = false;
  return ShowMessageBox(window, std::string(), before + GetExceptionText(e, std::string()) + after, boxTitle,
                        std::string(), flags, &checked);
}
