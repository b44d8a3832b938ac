// The system's own words that the library's dialogs show (button captions, the error box title, error
// formats, descriptions of error codes), from the program's English and Russian tables of the texts the
// desktop libraries of Windows hold under the same ids.  Each text is cached per UI language in
// ShellStringCache.  Thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "zorvShellCommonLang.h"

// The cache of system texts per UI language; keys are "<module>,StringID<id>".
TzorvShellLanguages &ShellStringCache();

// The texts of one system module's string table.  Known modules: "user32.dll" and "shell32.dll" (any
// case); another name raises EOSError 126 on the first read.
class TzorvShellStrings {
public:
  explicit TzorvShellStrings(std::string moduleName) : FModuleName(std::move(moduleName)) {}
  const std::string &ModuleName() const { return FModuleName; }
  // The text of an id in the current UI language; "" for an id the module lacks (cached like any other).
  std::string GetString(uint32_t id) const;

private:
  std::string FModuleName;
};

class TzorvShell32Strings : public TzorvShellStrings {
public:
  TzorvShell32Strings() : TzorvShellStrings("shell32.dll") {}
};
class TzorvUser32Strings : public TzorvShellStrings {
public:
  TzorvUser32Strings() : TzorvShellStrings("user32.dll") {}
};

// Ids of the texts the library reads.
inline constexpr uint32_t IDS_ERROR_TITLE = 2;        // user32: title of the error box
inline constexpr uint32_t IDS_BUTTON_OK = 800;        // user32: 800..806 OK, Cancel, Abort, Retry,
inline constexpr uint32_t IDS_BUTTON_HELP = 808;      //         Ignore, Yes, No; 808 Help
inline constexpr uint32_t IDS_SHELL_SKIP = 13602;     // shell32: the shell's ignore button
inline constexpr uint32_t IDS_ERROR_FORMAT = 16873;   // shell32: an error text with its code
inline constexpr uint32_t IDS_NO_DESCRIPTION = 16874; // shell32: an error without description

std::string GetShell32String(uint32_t id);
std::string GetUser32String(uint32_t id);
// shell32 text 16873 with its C-style hexadecimal conversion rewritten by FixHexFormat.
std::string GetShell32ErrorFormat();
// Replaces the first "%08lX" by "%.8X", then the first "%08x" by "%.8X"; nothing else changes.
std::string FixHexFormat(const std::string &text);

// The system's description of a Windows error code in the current UI language ("" when unknown).
std::string GetSystemErrorDescription(uint32_t errorCode);
