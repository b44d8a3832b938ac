/*
 * Expands two module lists several times, each time with its own meaning of the list macro: a
 * declaration, a registration call or a by-name test. The macro is undefined after each pass so
 * that the next one can redefine it. Start-up passes the two Register functions to
 * PxFillEngineRegistries, while a search for one writer first works on a list of its own.
 */
#include "PxPlatformModules.h"

#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxSourceEngines.h"

#include <string_view>

// Each module's registration function, declared from the lists themselves, so that adding a module is
// one line in its list.
#define PX_WRITER_MODULE(AFunction, APlatform) void AFunction(TPxDestEngineList &AList);
#include "PxWriterModules.def"
#undef PX_WRITER_MODULE
#define PX_READER_MODULE(AFunction) void AFunction(std::vector<const TPxSourceEngineClass *> &AList);
#include "PxReaderModules.def"
#undef PX_READER_MODULE

void RegisterDestEngines(TPxDestEngineList &AList) {
#define PX_WRITER_MODULE(AFunction, APlatform) AFunction(AList);
#include "PxWriterModules.def"
#undef PX_WRITER_MODULE
}

void RegisterSourceEngines(std::vector<const TPxSourceEngineClass *> &AList) {
#define PX_READER_MODULE(AFunction) AFunction(AList);
#include "PxReaderModules.def"
#undef PX_READER_MODULE
}

void PxRegisterPlatformModules() {
  PxFillEngineRegistries(RegisterDestEngines, RegisterSourceEngines);
}

const TPxDestEngineClass *PxFindWriterEngine(std::string_view APlatformName, std::string_view AModeName) {
  TPxDestEngineList module;
// Each list entry becomes one test. Once a matching module has added something, Count() is no
// longer 0 and later entries are skipped without calling them.
#define PX_WRITER_MODULE(AFunction, APlatform)                                                                         \
  if (module.Count() == 0 && APlatformName == std::string_view(APlatform))                                             \
    AFunction(module);
#include "PxWriterModules.def"
#undef PX_WRITER_MODULE
  if (const TPxDestEngineClass *found = module.FindEngine(APlatformName, AModeName))
    return found;
  // Reached when the name is no module's platform name, or when its module lacks the mode.
  return PxDestEngineRegistry().FindEngine(APlatformName, AModeName);
}
