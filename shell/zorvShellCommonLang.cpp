#include "zorvShellCommonLang.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace {

struct TLanguageId {
  const char *Code; // ISO 639 code
  uint16_t PrimaryId;
};

// Windows primary language ids of the languages a desktop commonly runs in, by ISO 639 code ("iw" and "no"
// are the older codes of Hebrew and Norwegian that locale names still carry).
constexpr TLanguageId LanguageIds[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07}, {"el", 0x08},
    {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"iw", 0x0D}, {"hu", 0x0E}, {"is", 0x0F},
    {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16},
    {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"id", 0x21},
    {"uk", 0x22}, {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"vi", 0x2A}, {"kk", 0x3F},
};

constexpr uint16_t SUBLANG_DEFAULT = 1;
constexpr uint16_t LANG_NEUTRAL_DEFAULT = 0x0400;

} // namespace

uint16_t LanguageIdFromTag(const std::string &tag) {
  // The language is the tag's first part: "uk-UA", "uk_UA.UTF-8" and "uk@latin" all name Ukrainian.
  std::string code = tag.substr(0, tag.find_first_of("-_.@"));
  std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const TLanguageId &l : LanguageIds)
    if (code == l.Code)
      return static_cast<uint16_t>(SUBLANG_DEFAULT << 10 | l.PrimaryId);
  return LANG_NEUTRAL_DEFAULT;
}

uint16_t GetCurrentUILanguage() {
  // The variables a desktop session sets for the language of messages, in the order gettext reads them;
  // LANGUAGE is a list by preference.  The C locale has no language of its own.
  for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char *value = std::getenv(name);
    if (!value || !*value)
      continue;
    const std::string_view text(value);
    const std::string first(text.substr(0, text.find(':')));
    if (!first.empty())
      return LanguageIdFromTag(first);
  }
  return LANG_NEUTRAL_DEFAULT;
}

// ---- TzorvShellLanguage ----

int TzorvShellLanguage::Find(const std::string &tag) {
  if (!FHashValid) {
    FHash.clear();
    FHash.reserve(256);
    for (size_t i = 0; i < FEntries.size(); ++i)
      FHash.emplace(FEntries[i]->Tag, static_cast<int>(i));
    FHashValid = true;
  }
  auto it = FHash.find(tag);
  return it == FHash.end() ? -1 : it->second;
}

void TzorvShellLanguage::SetValue(const std::string &tag, const std::string &value) {
  std::lock_guard<TzorvShellLockObject> guard(*this);
  int index = Find(tag);
  if (index < 0) {
    FEntries.push_back(std::make_unique<TzorvShellTagValue>(TzorvShellTagValue{tag, value}));
    FHashValid = false;
  } else {
    FEntries[index]->Value = value;
  }
}

bool TzorvShellLanguage::TryGetValue(const std::string &tag, std::string &value) {
  std::lock_guard<TzorvShellLockObject> guard(*this);
  int index = Find(tag);
  value = index < 0 ? tag : FEntries[index]->Value;
  return index >= 0;
}

std::string TzorvShellLanguage::GetValue(const std::string &tag) {
  std::string value;
  TryGetValue(tag, value);
  return value;
}

// ---- TzorvShellLanguages ----

TzorvShellLanguages::~TzorvShellLanguages() {
  while (!FLangs.empty())
    FLangs.pop_back();
}

void TzorvShellLanguages::FillLanguage(TzorvShellLanguage &) {}

TzorvShellLanguage &TzorvShellLanguages::CurrentLanguage() {
  return Language(GetCurrentUILanguage());
}

TzorvShellLanguage &TzorvShellLanguages::Language(uint16_t languageId) {
  std::lock_guard<TzorvShellLockObject> guard(*this);
  for (auto &lang : FLangs)
    if (lang->LanguageID() == languageId)
      return *lang;
  FLangs.push_back(std::make_unique<TzorvShellLanguage>(this, languageId));
  TzorvShellLanguage &language = *FLangs.back();
  FillLanguage(language);
  return language;
}

int TzorvShellLanguages::GetCount() {
  std::lock_guard<TzorvShellLockObject> guard(*this);
  return static_cast<int>(FLangs.size());
}

TzorvShellLanguage &TzorvShellLanguages::GetLang_(int index) {
  std::lock_guard<TzorvShellLockObject> guard(*this);
  return *FLangs.at(index);
}
