// The program's persistent settings: named text values (last platform, mode, folders ...).
// The program stores them through the windowing library's store (user settings of "Zorv Software" /
// "Pixtrel"); tests and tools use TPxMemorySettingsStore.  Keys may hold "/" to name a group.
// Not thread-safe: the settings are read and written on the main thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

class IPxSettingsStore {
public:
  virtual ~IPxSettingsStore() = default;

  // The stored text, or defaultValue when the key holds none.  A stored empty text is returned as the
  // empty text.  Never raises: an unreadable value reads as defaultValue.
  virtual std::string ReadString(const std::string &key, const std::string &defaultValue = {}) = 0;
  // Stores value (cut at its first NUL, as a settings text ends there).  Raises Exception (EOSError)
  // when the value cannot be stored.
  virtual void WriteString(const std::string &key, const std::string &value) = 0;

protected:
  // A settings text ends at its first NUL character.
  static std::string CutAtNul(std::string_view value) { return std::string(value.substr(0, value.find('\0'))); }
};

// Keeps the values in memory for the life of the object.
class TPxMemorySettingsStore : public IPxSettingsStore {
public:
  std::string ReadString(const std::string &key, const std::string &defaultValue = {}) override {
    auto it = FValues.find(key);
    return it == FValues.end() ? defaultValue : it->second;
  }
  void WriteString(const std::string &key, const std::string &value) override { FValues[key] = CutAtNul(value); }

private:
  std::map<std::string, std::string> FValues;
};
