// The program's settings store: text values in the user's settings of organisation "Zorv Software",
// application "Pixtrel" (on Linux ~/.config/Zorv Software/Pixtrel.conf).  Main thread only.
#pragma once

#include <memory>
#include <string>

#include "PxSettingsStore.h"

class QSettings;

class TzorvShellRegistryStore : public IPxSettingsStore {
public:
  TzorvShellRegistryStore();
  // A store in the given settings file (INI format), for tests and portable set-ups.
  explicit TzorvShellRegistryStore(const std::string &fileName);
  ~TzorvShellRegistryStore() override;

  // The value read as text, cut at its first NUL; defaultValue when missing.  Never raises.
  std::string ReadString(const std::string &key, const std::string &defaultValue = {}) override;
  // Stores and writes through at once; raises EOSError (5 access denied, 13 invalid data) on failure.
  void WriteString(const std::string &key, const std::string &value) override;

private:
  std::unique_ptr<QSettings> FSettings;
};

// Raises EOSError for a failed settings status (the value of QSettings::Status); nothing for 0.
void CheckRegistryResult(int status);
