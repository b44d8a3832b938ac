// Pixtrel: start-up fills the engine registries from the module lists and registers the platforms' panel
// controls; the palette library is made on first use; the main window restores the last platform and mode
// from the user settings and runs until it is closed.  Nothing is saved at exit; a save cut short by
// SIGTERM or the file-size limit leaves no hidden file (InstallSaveSignalHandlers).  Memory that a conversion
// frees stays with the allocator for the next one (PxKeepConversionMemory).
#include <QApplication>

#include "Classes.h"
#include "MainFormUnit.h"
#include "PxPaletteList.h"
#include "PxPlatformControls.h"
#include "PxPlatformModules.h"
#include "PxThreadJob.h"
#include "zorvShellBaseExtensionRegistry.h"

int main(int argc, char **argv) {
  InstallSaveSignalHandlers(); // a stopped save leaves no hidden file
  PxKeepConversionMemory();    // the live preview converts again and again: its memory stays mapped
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
