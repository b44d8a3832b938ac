// Text tables per user-interface language: a table maps a tag to a text (UTF-8); a list keeps one
// table per language id and creates and fills the table of the current UI language on first use.
// Qt-free (pxshellbase).
// Thread-safe: every table and list has its own lock (list before table when both are taken).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// Windows language ids: primary language in bits 0..9, sublanguage above.
inline constexpr uint16_t LANG_BELARUSIAN = 0x23;
inline constexpr uint16_t LANG_ENGLISH = 0x09;
inline constexpr uint16_t LANG_RUSSIAN = 0x19;
inline constexpr uint16_t LANG_UKRAINIAN = 0x22;
constexpr uint16_t PrimaryLangId(uint16_t languageId) {
  return languageId & 0x3FF;
}

// The language id of the user interface: the first language of the environment's LANGUAGE list, else the
// locale name of LC_ALL, LC_MESSAGES or LANG (the first one set), as a desktop session sets them; the
// neutral 0x0400 for none and for the C locale.  Asked anew at every call.
uint16_t GetCurrentUILanguage();
// The language id of a BCP 47 tag such as "uk-UA" or a locale name such as "uk_UA.UTF-8" (sublanguage 1,
// the default one; 0x0400 for a language without an id here).
uint16_t LanguageIdFromTag(const std::string &tag);

// A re-entrant lock: the thread that holds it may take it again for reading or writing.  Readers are
// serialised too, which costs nothing here (the tables are read on the main thread).
class TzorvShellLockObject {
public:
  void BeginRead() { FLock.lock(); }
  void EndRead() { FLock.unlock(); }
  bool BeginWrite() {
    FLock.lock();
    return true;
  }
  void EndWrite() { FLock.unlock(); }
  // For std::lock_guard: the write lock.
  void lock() { FLock.lock(); }
  void unlock() { FLock.unlock(); }

private:
  std::recursive_mutex FLock;
};

struct TzorvShellTagValue {
  std::string Tag;
  std::string Value;
};

class TzorvShellLanguages;

// The texts of one language.  Tags compare exactly.
class TzorvShellLanguage : public TzorvShellLockObject {
public:
  TzorvShellLanguage(TzorvShellLanguages *owner, uint16_t languageId) : FOwner(owner), FLanguageID(languageId) {}

  TzorvShellLanguages *Owner() const { return FOwner; }
  uint16_t LanguageID() const { return FLanguageID; }

  // Replaces the text of a tag, or appends the tag.
  void SetValue(const std::string &tag, const std::string &value);
  void SetIntValue(int tag, const std::string &value) { SetValue(std::to_string(tag), value); }
  // The text of a tag, or the tag itself when the table lacks it.
  std::string GetValue(const std::string &tag);
  // True when found; otherwise value is the tag itself.
  bool TryGetValue(const std::string &tag, std::string &value);

  // Unlocked accessors of the entries in insertion order.
  int GetCount() const { return static_cast<int>(FEntries.size()); }
  const TzorvShellTagValue &GetTagValue(int index) const { return *FEntries.at(index); }

private:
  // Index of a tag, -1 when absent; rebuilds the index first when entries were added.  Locked by caller.
  int Find(const std::string &tag);

  TzorvShellLanguages *FOwner;
  uint16_t FLanguageID;
  std::vector<std::unique_ptr<TzorvShellTagValue>> FEntries;
  std::unordered_map<std::string, int> FHash;
  bool FHashValid = false;
};

// One table per language id, in creation order; a table stays for the life of the list.
class TzorvShellLanguages : public TzorvShellLockObject {
public:
  TzorvShellLanguages() = default;
  virtual ~TzorvShellLanguages();
  TzorvShellLanguages(const TzorvShellLanguages &) = delete;
  TzorvShellLanguages &operator=(const TzorvShellLanguages &) = delete;

  // The table of the current UI language, created and filled on first use.
  TzorvShellLanguage &CurrentLanguage();
  // The table of a language id, created and filled on first use.
  TzorvShellLanguage &Language(uint16_t languageId);

  int GetCount();
  TzorvShellLanguage &GetLang_(int index);

protected:
  // Fills a table that was just created; nothing here.
  virtual void FillLanguage(TzorvShellLanguage &language);

private:
  std::vector<std::unique_ptr<TzorvShellLanguage>> FLangs;
};
