// Pixtrel: start-up fills the engine registries from the module lists and registers the platforms' panel
// controls; the palette library is made on first use; the main window restores the last platform and mode
// from the user settings and runs until it is closed.  Nothing is saved at exit.
#include <QApplication>

#include "MainFormUnit.h"
#include "PxPaletteList.h"
#include "PxPlatformControls.h"
#include "PxPlatformModules.h"
#include "zorvShellBaseExtensionRegistry.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Zorv Software");
  QApplication::setApplicationName("Pixtrel");
  PxRegisterPlatformModules();
  PxRegisterPlatformControls();
  PxPaletteLibrary();
  TzorvShellRegistryStore store;
  TMainForm form(store);
  form.show();
  return QApplication::exec();
}
