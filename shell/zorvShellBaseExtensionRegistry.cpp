/*
 * Keeps text settings in a QSettings object, either the user's own or one INI file. Reading falls
 * back to the caller's default on any trouble, while writing reports trouble as an exception.
 */
#include "zorvShellBaseExtensionRegistry.h"

#include <QSettings>
#include <QStringList>

#include "SysUtils.h"

TzorvShellRegistryStore::TzorvShellRegistryStore()
    : FSettings(std::make_unique<QSettings>(QStringLiteral("Zorv Software"), QStringLiteral("Pixtrel"))) {}

TzorvShellRegistryStore::TzorvShellRegistryStore(const std::string &fileName)
    : FSettings(std::make_unique<QSettings>(QString::fromStdString(fileName), QSettings::IniFormat)) {}

TzorvShellRegistryStore::~TzorvShellRegistryStore() = default;

void CheckRegistryResult(int status) {
  switch (status) {
  case QSettings::NoError: return;
  case QSettings::AccessError: throw EOSError(5);
  default: throw EOSError(ERROR_INVALID_DATA);
  }
}

std::string TzorvShellRegistryStore::ReadString(const std::string &key, const std::string &defaultValue) {
  try {
    QString name = QString::fromStdString(key);
    // Asking first tells a missing key from a stored empty text, which is returned as empty.
    if (!FSettings->contains(name))
      return defaultValue;
    QVariant value = FSettings->value(name);
    // A hand-edited "a,b" reads back as a list; whatever is stored is read as text.
    QString text =
        value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
    return CutAtNul(text.toStdString());
  } catch (...) {
    return defaultValue;
  }
}

void TzorvShellRegistryStore::WriteString(const std::string &key, const std::string &value) {
  // Cut like the text in ReadString, so a value reads back as it was stored.
  FSettings->setValue(QString::fromStdString(key), QString::fromStdString(CutAtNul(value)));
  // setValue only changes the copy in memory; sync does the file access, so the status is checked
  // after it.
  FSettings->sync();
  CheckRegistryResult(FSettings->status());
}
