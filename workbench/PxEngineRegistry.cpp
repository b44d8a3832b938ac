#include "PxEngineRegistry.h"

#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxSourceEngines.h"

#include <atomic>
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

// The registrars of the first fill; each registry is filled by its own on its first read after that, so a
// run that reads only one of them (pxtool converting a picture) never registers the other's modules.
namespace {
std::atomic<TPxDestEngineRegistrar> WriterRegistrar{nullptr};
std::atomic<TPxSourceEngineRegistrar> ReaderRegistrar{nullptr};
} // namespace

void PxFillEngineRegistries(TPxDestEngineRegistrar ARegisterWriters, TPxSourceEngineRegistrar ARegisterReaders) {
  TPxDestEngineRegistrar noWriters = nullptr;
  TPxSourceEngineRegistrar noReaders = nullptr;
  WriterRegistrar.compare_exchange_strong(noWriters, ARegisterWriters, std::memory_order_acq_rel);
  ReaderRegistrar.compare_exchange_strong(noReaders, ARegisterReaders, std::memory_order_acq_rel);
}

const TPxDestEngineList &PxDestEngineRegistry() {
  static std::once_flag filled;
  if (const TPxDestEngineRegistrar registrar = WriterRegistrar.load(std::memory_order_acquire))
    std::call_once(filled, [registrar] {
      TPxDestEngineList &writers = DestRegistry();
      registrar(writers);
      writers.SortPlatforms();
    });
  return DestRegistry();
}

const std::vector<const TPxSourceEngineClass *> &PxSourceEngineRegistry() {
  static std::once_flag filled;
  if (const TPxSourceEngineRegistrar registrar = ReaderRegistrar.load(std::memory_order_acquire))
    std::call_once(filled, [registrar] { registrar(SourceRegistry()); });
  return SourceRegistry();
}
