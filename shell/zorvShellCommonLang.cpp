#include "zorvShellCommonLang.h"

#include <QLocale>
#include <QStringList>

namespace {

struct TLanguageId {
  QLocale::Language Language;
  uint16_t PrimaryId;
};

// Windows primary language ids of the languages a desktop commonly runs in.
constexpr TLanguageId LanguageIds[] = {
    {QLocale::Arabic, 0x01},     {QLocale::Bulgarian, 0x02},       {QLocale::Catalan, 0x03},
    {QLocale::Chinese, 0x04},    {QLocale::Czech, 0x05},           {QLocale::Danish, 0x06},
    {QLocale::German, 0x07},     {QLocale::Greek, 0x08},           {QLocale::English, 0x09},
    {QLocale::Spanish, 0x0A},    {QLocale::Finnish, 0x0B},         {QLocale::French, 0x0C},
    {QLocale::Hebrew, 0x0D},     {QLocale::Hungarian, 0x0E},       {QLocale::Icelandic, 0x0F},
    {QLocale::Italian, 0x10},    {QLocale::Japanese, 0x11},        {QLocale::Korean, 0x12},
    {QLocale::Dutch, 0x13},      {QLocale::NorwegianBokmal, 0x14}, {QLocale::Polish, 0x15},
    {QLocale::Portuguese, 0x16}, {QLocale::Romanian, 0x18},        {QLocale::Russian, 0x19},
    {QLocale::Croatian, 0x1A},   {QLocale::Slovak, 0x1B},          {QLocale::Swedish, 0x1D},
    {QLocale::Thai, 0x1E},       {QLocale::Turkish, 0x1F},         {QLocale::Indonesian, 0x21},
    {QLocale::Ukrainian, 0x22},  {QLocale::Belarusian, 0x23},      {QLocale::Slovenian, 0x24},
    {QLocale::Estonian, 0x25},   {QLocale::Latvian, 0x26},         {QLocale::Lithuanian, 0x27},
    {QLocale::Vietnamese, 0x2A}, {QLocale::Kazakh, 0x3F},
};

constexpr uint16_t SUBLANG_DEFAULT = 1;

uint16_t LanguageIdOf(QLocale::Language language) {
  for (const TLanguageId &l : LanguageIds)
    if (l.Language == language)
      return static_cast<uint16_t>(SUBLANG_DEFAULT << 10 | l.PrimaryId);
  return 0x0400; // neutral language, default sublanguage
}

} // namespace

uint16_t LanguageIdFromTag(const std::string &tag) {
  return LanguageIdOf(QLocale(QString::fromStdString(tag)).language());
}

uint16_t GetCurrentUILanguage() {
  QLocale locale;
  QStringList languages = locale.uiLanguages();
  return languages.isEmpty() ? LanguageIdOf(locale.language()) : LanguageIdOf(QLocale(languages.first()).language());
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
