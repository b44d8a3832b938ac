#include "PxEngineRegistry.h"

#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxOpenPlatformZxSpectrum.h"
#include "PxOpenPlatformZxSpectrumSnapshot.h"
#include "PxSavePlatformCommon.h"
#include "PxSavePlatformZxSpectrum.h"
#include "PxSourceEngines.h"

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

const TPxDestEngineList &PxDestEngineRegistry() {
  static const TPxDestEngineList registry = [] {
    TPxDestEngineList list;
    RegisterDestEngines(list);
    list.SortPlatforms();
    return list;
  }();
  return registry;
}

const std::vector<const TPxSourceEngineClass *> &PxSourceEngineRegistry() {
  static const std::vector<const TPxSourceEngineClass *> registry = [] {
    std::vector<const TPxSourceEngineClass *> list;
    RegisterSourceEngines(list);
    return list;
  }();
  return registry;
}
