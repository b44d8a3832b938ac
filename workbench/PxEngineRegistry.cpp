#include "PxEngineRegistry.h"

#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxSourceEngines.h"

#include <mutex>

namespace {

TPxDestEngineList &DestRegistry() {
  static TPxDestEngineList registry;
  return registry;
}

std::vector<const TPxSourceEngineClass *> &SourceRegistry() {
  static std::vector<const TPxSourceEngineClass *> registry;
  return registry;
}

} // namespace

void PxFillEngineRegistries(TPxDestEngineRegistrar ARegisterWriters, TPxSourceEngineRegistrar ARegisterReaders) {
  static std::once_flag filled;
  std::call_once(filled, [&] {
    TPxDestEngineList &writers = DestRegistry();
    ARegisterWriters(writers);
    writers.SortPlatforms();
    ARegisterReaders(SourceRegistry());
  });
}

const TPxDestEngineList &PxDestEngineRegistry() {
  return DestRegistry();
}

const std::vector<const TPxSourceEngineClass *> &PxSourceEngineRegistry() {
  return SourceRegistry();
}
