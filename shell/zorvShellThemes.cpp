/*
 * Answers from the running application object; a plain QCoreApplication, or none, counts as
 * unthemed.
 */
#include "zorvShellThemes.h"

#include <QApplication>

bool ThemesActive() {
  return qobject_cast<QApplication *>(QCoreApplication::instance()) && QApplication::style();
}
