/*
 * Tests the per-language text tables: the built-in texts, setting and reading entries, use from
 * several threads, and the system strings cached in such tables. A TUILanguage object at the start
 * of a block selects the language, which the text lookups and the string cache then follow. A
 * missing tag yields the tag itself as its text, so some tests check the returned flag as well as
 * the value.
 */
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectRaises.h"
#include "ShellBaseTestSupport.h"
#include "SysUtils.h"
#include "zorvShellLang.h"
#include "zorvShellStrings.h"

namespace {

TEST(BuiltInTexts, RussianForRussianUkrainianAndBelarusian) {
  struct TCase {
    uint16_t LanguageId;
    const char *Tag9;
    const char *Tag7;
  } cases[] = {
      {0x0409, "Error %s: %s", "New  folder"}, // two blanks, as the table has them
      {0x0407, "Error %s: %s", "New  folder"},  {0x0419, "Ошибка %s: %s", "Новая папка"},
      {0x0819, "Ошибка %s: %s", "Новая папка"}, // the sublanguage does not matter
      {0x0422, "Ошибка %s: %s", "Новая папка"}, {0x0423, "Ошибка %s: %s", "Новая папка"},
  };
  // The low ten bits of an id name the primary language: 0x0819 and 0x0419 both give 0x19 and so
  // the same texts. German has no table of its own here and gets the English texts.
  for (const TCase &c : cases) {
    TzorvShellLanguage &language = ShellLangSources().Language(c.LanguageId);
    EXPECT_EQ(language.GetCount(), 12) << std::hex << c.LanguageId;
    EXPECT_EQ(language.GetValue("9"), c.Tag9) << std::hex << c.LanguageId;
    EXPECT_EQ(language.GetValue("7"), c.Tag7) << std::hex << c.LanguageId;
  }
  EXPECT_EQ(ShellLangSources().Language(0x0409).GetValue("11"), "Operation log:");
  EXPECT_EQ(ShellLangSources().Language(0x0422).GetValue("10"), "Отсутствует описание ошибки");
}

TEST(BuiltInTexts, CurrentLanguageFollowsTheLocale) {
  {
    TUILanguage uk("uk_UA");
    EXPECT_EQ(GetCurrentUILanguage(), 0x0422);
    EXPECT_EQ(GetShellLangText(LangOperationLog), "Лог операции:");
    // Both calls must return the same table, not a copy for each caller.
    EXPECT_EQ(&ShellLangSources().CurrentLanguage(), &ShellLangSources().CurrentLanguage());
  }
  {
    TUILanguage en("en_GB");
    EXPECT_EQ(GetShellLangText(LangOperationLog), "Operation log:");
    EXPECT_EQ(GetShellLangText(12), "12"); // a missing tag gives the tag
  }
  // Tags and the locale names of the environment.
  const struct {
    const char *Tag;
    uint16_t Id;
  } tags[] = {{"ru-MD", 0x0419}, {"be", 0x0423}, {"tlh", 0x0400},      {"uk_UA.UTF-8", 0x0422},
              {"RU", 0x0419},    {"C", 0x0400},  {"sr@latin", 0x0400}, {"de_CH@euro", 0x0407}};
  // Case, encoding and modifier do not count, and a region does not change the id: "ru-MD" gives
  // 0x0419, not 0x0819. Unknown languages and "C" give 0x0400.
  for (const auto &t : tags)
    EXPECT_EQ(LanguageIdFromTag(t.Tag), t.Id) << t.Tag;
  // LANGUAGE is a list by preference; its first entry counts.
  TUILanguage list("be_BY:en_US");
  EXPECT_EQ(GetCurrentUILanguage(), 0x0423);
}

TEST(LanguageTable, SetReplaceAndMissingTags) {
  TzorvShellLanguages list;
  TzorvShellLanguage &language = list.Language(0x0409);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(&list.Language(0x0409), &language);
  std::string value;
  // Even when it returns false, TryGetValue overwrites the output with the tag.
  EXPECT_FALSE(language.TryGetValue("title", value));
  EXPECT_EQ(value, "title");
  language.SetValue("title", "One");
  // An integer tag is stored as its decimal text, so 3 is later found as "3".
  language.SetIntValue(3, "Three");
  EXPECT_EQ(language.GetCount(), 2);
  language.SetValue("title", "Uno");
  EXPECT_EQ(language.GetCount(), 2);
  EXPECT_TRUE(language.TryGetValue("title", value));
  EXPECT_EQ(value, "Uno");
  EXPECT_EQ(language.GetValue("3"), "Three");
  EXPECT_EQ(language.GetValue("Title"), "Title"); // tags compare exactly
  // Indexes start at 0 and follow the order of insertion. Replacing the text of "title" kept it at
  // 0, so "3" stays at 1.
  EXPECT_EQ(language.GetTagValue(1).Tag, "3");
}

TEST(LanguageTable, ThreadsAskingForANewLanguageGetOneTable) {
  TzorvShellLanguages list;
  // Sized in advance, so each thread writes its own element and the vector never reallocates while
  // they run.
  std::vector<TzorvShellLanguage *> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] {
      got[i] = &list.Language(0x0415);
      got[i]->SetIntValue(static_cast<int>(i), "x");
    });
  for (std::thread &t : threads)
    t.join();
  EXPECT_EQ(std::set<TzorvShellLanguage *>(got.begin(), got.end()).size(), 1u);
  EXPECT_EQ(list.GetCount(), 1);
  // Eight different tags written at the same time must all arrive, so adding entries has to be
  // locked as well as creating the table.
  EXPECT_EQ(got[0]->GetCount(), 8);
}

TEST(SystemStrings, WordsInTheUserInterfaceLanguage) {
  {
    TUILanguage en("en_US");
    EXPECT_EQ(GetUser32String(IDS_BUTTON_OK), "OK");
    EXPECT_EQ(GetUser32String(801), "Cancel");
    EXPECT_EQ(GetUser32String(IDS_ERROR_TITLE), "Error");
    EXPECT_EQ(GetShell32ErrorFormat(), "Error 0x%.8X: %s");
    EXPECT_EQ(GetSystemErrorDescription(5), "Access is denied.");
  }
  {
    // Belarusian gets the Russian words, as with the built-in texts.
    TUILanguage be("be_BY");
    EXPECT_EQ(GetUser32String(IDS_BUTTON_OK), "ОК");
    EXPECT_EQ(GetUser32String(806), "&Нет");
    EXPECT_EQ(GetShell32ErrorFormat(), "Ошибка 0x%.8X: %s");
    EXPECT_EQ(GetSystemErrorDescription(5), "Отказано в доступе.");
    EXPECT_EQ(GetSystemErrorDescription(4242), ""); // no text in either table
  }
}

TEST(SystemStrings, CachedPerLanguageUnderTheModuleName) {
  TUILanguage en("en_US");
  TzorvShellLanguage &cache = ShellStringCache().CurrentLanguage();
  std::string value;
  // This lookup fills the cache, so it must come before the check of the key, which is made of
  // module name and id.
  EXPECT_EQ(GetUser32String(805), "&Yes");
  EXPECT_TRUE(cache.TryGetValue("user32.dll,StringID805", value));
  EXPECT_EQ(TzorvShellStrings("USER32.DLL").GetString(805), "&Yes");
  EXPECT_TRUE(cache.TryGetValue("USER32.DLL,StringID805", value)); // a key of its own

  EXPECT_EQ(GetShell32String(4711), ""); // an id the module lacks: empty, and cached
  EXPECT_TRUE(cache.TryGetValue("shell32.dll,StringID4711", value));
  // An empty value together with true means a cached entry; a missing one would have given the key
  // itself.
  EXPECT_EQ(value, "");

  // An unknown module raises an error, unlike an unknown id in a known module, which gives an
  // empty text.
  ExpectOSError([] { TzorvShellStrings("comctl32.dll").GetString(1); }, ERROR_MOD_NOT_FOUND);
}

TEST(SystemStrings, HexFormatsRewritten) {
  struct TCase {
    const char *Text, *Expected;
  } cases[] = {
      {"Error 0x%08lX: %s", "Error 0x%.8X: %s"},
      {"%08lX and %08x", "%.8X and %.8X"},
      {"%08lX %08lX", "%.8X %08lX"}, // only the first
      {"code %08x", "code %.8X"},
      {"%s", "%s"},
  };
  // The long and the short form are each replaced once. The second row therefore changes in two
  // places, while the third keeps its repeated long form.
  for (const TCase &c : cases)
    EXPECT_EQ(FixHexFormat(c.Text), c.Expected) << c.Text;
}

} // namespace
