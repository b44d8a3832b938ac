// The windowing library's own texts: twelve numbered tags in English, or Russian for Russian, Ukrainian
// and Belarusian user interfaces.  Thread-safe.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zorvShellCommonLang.h"

// True for the languages whose users get the Russian texts (Russian, Ukrainian, Belarusian, any
// sublanguage).
bool UsesRussianTexts(uint16_t languageId);

// A supplier of built-in texts.
class TzorvShellLangSource {
public:
  virtual ~TzorvShellLangSource() = default;
  virtual void FillLanguage(TzorvShellLanguage &language) = 0;
};

// Tables filled by the registered sources in registration order (later ones overwrite earlier tags).
class TzorvShellLangSourceList : public TzorvShellLanguages {
public:
  // Registers a source at the end; the list owns it.
  void AddSource(std::unique_ptr<TzorvShellLangSource> source);
  int GetCount() const { return static_cast<int>(FSources.size()); }
  TzorvShellLangSource &GetObj(int index) const { return *FSources.at(index); }

protected:
  void FillLanguage(TzorvShellLanguage &language) override;

private:
  std::vector<std::unique_ptr<TzorvShellLangSource>> FSources;
};

// Tags "0" to "11": the library's English texts, Russian where UsesRussianTexts.
class TzorvShellBaseLangSource : public TzorvShellLangSource {
public:
  void FillLanguage(TzorvShellLanguage &language) override;
};

// The process-wide list of the library's texts, with the base source registered.
TzorvShellLangSourceList &ShellLangSources();

// Tags of the built-in texts the library reads.
inline constexpr int LangErrorFormat = 9;         // "Error %s: %s"
inline constexpr int LangNoErrorDescription = 10; // "No error description available"
inline constexpr int LangOperationLog = 11;       // "Operation log:"

// The text of a tag in the current UI language; the tag's number when the table lacks it.
std::string GetShellLangText(int tag);
