/*
 * Supplies the library's built-in texts by number from a table with an English and a Russian
 * column. ShellLangSources creates the process-wide list on first use and registers the base
 * source; GetShellLangText reads a tag from that list's current language, and FillLanguage fills a
 * language by running the sources in order.
 */
#include "zorvShellLang.h"

namespace {

struct TBuiltInText {
  const char *English;
  const char *Russian;
};

// Tags "0" to "11" in order.
constexpr TBuiltInText BuiltInTexts[] = {
    {"Information", "Информация"},
    {"Confirmation", "Подтверждение"},
    {"Warning", "Предупреждение"},
    {"Calculating...", "Оценка..."},
    {"Uploading...", "Отправка..."},
    {"Next volumn is required", "Требуется следующий том"},
    {"You need to have the following volume to continue extraction:",
     "Вы должны иметь следующий том для продолжения извлечения:"},
    {"New  folder", "Новая папка"},
    {"Enter new folder name:", "Введите имя новой папки:"},
    {"Error %s: %s", "Ошибка %s: %s"},
    {"No error description available", "Отсутствует описание ошибки"},
    {"Operation log:", "Лог операции:"},
};

} // namespace

bool UsesRussianTexts(uint16_t languageId) {
  uint16_t primary = PrimaryLangId(languageId);
  return primary == LANG_RUSSIAN || primary == LANG_UKRAINIAN || primary == LANG_BELARUSIAN;
}

void TzorvShellLangSourceList::AddSource(std::unique_ptr<TzorvShellLangSource> source) {
  std::lock_guard<TzorvShellLockObject> guard(*this);
  FSources.push_back(std::move(source));
}

void TzorvShellLangSourceList::FillLanguage(TzorvShellLanguage &language) {
  for (auto &source : FSources)
    source->FillLanguage(language);
}

void TzorvShellBaseLangSource::FillLanguage(TzorvShellLanguage &language) {
  int tag = 0;
  // A row's position is its tag, so inserting or reordering rows would change what existing tag
  // numbers mean.
  for (const TBuiltInText &t : BuiltInTexts)
    language.SetIntValue(tag++, t.English);
  if (!UsesRussianTexts(language.LanguageID()))
    return;
  // Counting restarts at 0 so that each Russian text replaces the English one under the same tag.
  tag = 0;
  for (const TBuiltInText &t : BuiltInTexts)
    language.SetIntValue(tag++, t.Russian);
}

TzorvShellLangSourceList &ShellLangSources() {
  static TzorvShellLangSourceList list;
  // AddSource returns nothing, so the comma expression supplies the true that initialises the
  // flag. A static local is initialised once, even with several threads calling, so the base
  // source is registered a single time.
  static const bool registered = (list.AddSource(std::make_unique<TzorvShellBaseLangSource>()), true);
  (void)registered;
  return list;
}

std::string GetShellLangText(int tag) {
  return ShellLangSources().CurrentLanguage().GetValue(std::to_string(tag));
}
