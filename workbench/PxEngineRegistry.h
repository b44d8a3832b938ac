// The program's two registries.  The workbench holds them but knows no platform: start-up (the program,
// pxtool, the tests) fills them once through PxRegisterPlatformModules (platforms/PxPlatformModules.h),
// which calls every writer and reader module in the order of the module lists (no module registers
// itself).
//
// Thread affinity: fill before any other thread reads; read-only afterwards.
#pragma once

#include <vector>

class TPxDestEngineList;
class TPxSourceEngineClass;

using TPxDestEngineRegistrar = void (*)(TPxDestEngineList &AList);
using TPxSourceEngineRegistrar = void (*)(std::vector<const TPxSourceEngineClass *> &AList);

// Fills both registries: ARegisterWriters appends every writer module's classes, then the platforms are
// sorted (SortPlatforms); ARegisterReaders appends every reader module's classes.  Only the first call
// fills; later calls do nothing.
void PxFillEngineRegistries(TPxDestEngineRegistrar ARegisterWriters, TPxSourceEngineRegistrar ARegisterReaders);

// The destination registry, sorted; empty until PxFillEngineRegistries.
const TPxDestEngineList &PxDestEngineRegistry();
// The source-engine classes in registration order; empty until PxFillEngineRegistries.
const std::vector<const TPxSourceEngineClass *> &PxSourceEngineRegistry();
