/*
 * Looks up system texts by module and id in fixed English and Russian tables and remembers the
 * answers in a cache kept per UI language. A read asks the current language's cache first; on a
 * miss the module's table is searched and the result is stored before it is returned. Descriptions
 * of error codes bypass that cache: the Russian table is tried when the UI is Russian, and
 * SysErrorMessage answers the rest.
 */
#include "zorvShellStrings.h"

#include "SysUtils.h"
#include "zorvShellLang.h"

namespace {

// English may be null, as it is throughout ErrorTexts; those rows are read for their Russian text
// alone.
struct TSystemText {
  uint32_t Id;
  const char *English;
  const char *Russian;
};

// The words the library borrows from user32.dll, by their string ids there.
constexpr TSystemText User32Texts[] = {
    {2, "Error", "Ошибка"},       {800, "OK", "ОК"},          {801, "Cancel", "Отмена"},
    {802, "&Abort", "&Прервать"}, {803, "&Retry", "&Повтор"}, {804, "&Ignore", "П&ропустить"},
    {805, "&Yes", "&Да"},         {806, "&No", "&Нет"},       {808, "Help", "Справка"},
};

// The words the library borrows from shell32.dll, by their string ids there.
constexpr TSystemText Shell32Texts[] = {
    {13602, "&Skip", "&Пропустить"},
    {16873, "Error 0x%08lX: %s", "Ошибка 0x%08lX: %s"},
    {16874, "No description is available for this error.", "Для этой ошибки нет описания."},
};

// Russian descriptions of the Windows error codes the program raises or meets (the English ones are the
// platform layer's).
constexpr TSystemText ErrorTexts[] = {
    {0, nullptr, "Операция успешно завершена."},
    {2, nullptr, "Не удается найти указанный файл."},
    {3, nullptr, "Системе не удается найти указанный путь."},
    {5, nullptr, "Отказано в доступе."},
    {8, nullptr, "Недостаточно памяти для обработки команды."},
    {13, nullptr, "Недопустимые данные."},
    {14, nullptr, "Недостаточно памяти для завершения операции."},
    {32, nullptr, "Процесс не может получить доступ к файлу, так как этот файл занят другим процессом."},
    {38, nullptr, "Достигнут конец файла."},
    {50, nullptr, "Запрос не поддерживается."},
    {80, nullptr, "Файл существует."},
    {86, nullptr, "Сетевой пароль указан неверно."},
    {87, nullptr, "Параметр задан неверно."},
    {112, nullptr, "Недостаточно места на диске."},
    {122, nullptr, "Область данных, переданная системному вызову, слишком мала."},
    {126, nullptr, "Не найден указанный модуль."},
    {1223, nullptr, "Операция отменена пользователем."},
    {1235, nullptr, "Запрос был прерван."},
};

// Linear search; the pointer returned refers to a constant table, so it stays valid. Null means
// the id is absent.
template <size_t N> const TSystemText *FindText(const TSystemText (&table)[N], uint32_t id) {
  for (const TSystemText &t : table)
    if (t.Id == id)
      return &t;
  return nullptr;
}

void ReplaceFirst(std::string &text, const std::string &what, const std::string &with) {
  size_t at = text.find(what);
  if (at != std::string::npos)
    text.replace(at, what.size(), with);
}

} // namespace

TzorvShellLanguages &ShellStringCache() {
  // A function-local static is built on the first call, under the language's own locking, so it
  // does not depend on the start order of other globals.
  static TzorvShellLanguages cache;
  return cache;
}

std::string TzorvShellStrings::GetString(uint32_t id) const {
  TzorvShellLanguage &language = ShellStringCache().CurrentLanguage();
  // Id 801 of user32.dll gets the key "user32.dll,StringID801"; the module name goes in as it was
  // spelled.
  std::string key = FModuleName + ",StringID" + std::to_string(id);
  std::string text;
  if (language.TryGetValue(key, text))
    return text;
  const TSystemText *entry;
  // An unknown module throws before SetValue, so the failed read stores nothing.
  if (SameText(FModuleName, "user32.dll"))
    entry = FindText(User32Texts, id);
  else if (SameText(FModuleName, "shell32.dll"))
    entry = FindText(Shell32Texts, id);
  else
    throw EOSError(ERROR_MOD_NOT_FOUND);
  // The language comes from the same object that holds the cache, so a text is stored under the
  // language it was chosen for.
  text = !entry ? std::string() : UsesRussianTexts(language.LanguageID()) ? entry->Russian : entry->English;
  language.SetValue(key, text);
  return text;
}

std::string GetShell32String(uint32_t id) {
  return TzorvShell32Strings().GetString(id);
}

std::string GetUser32String(uint32_t id) {
  return TzorvUser32Strings().GetString(id);
}

std::string GetShell32ErrorFormat() {
  return FixHexFormat(GetShell32String(IDS_ERROR_FORMAT));
}

std::string FixHexFormat(const std::string &text) {
  // "Error 0x%08lX: %s" becomes "Error 0x%.8X: %s".
  std::string result = text;
  ReplaceFirst(result, "%08lX", "%.8X");
  ReplaceFirst(result, "%08x", "%.8X");
  return result;
}

std::string GetSystemErrorDescription(uint32_t errorCode) {
  if (UsesRussianTexts(GetCurrentUILanguage()))
    if (const TSystemText *entry = FindText(ErrorTexts, errorCode))
      return entry->Russian;
  return SysErrorMessage(errorCode);
}
