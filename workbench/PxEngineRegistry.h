// The program's two registries.  The workbench holds them but knows no platform: start-up (the program,
// pxtool, the tests) fills them once through PxRegisterPlatformModules (platforms/PxPlatformModules.h),
// which calls every writer and reader module in the order of the module lists (no module registers
// itself).
//
// Thread affinity: any thread; each registry is filled once, on its first read after the fill call, and is
// read-only afterwards.
#pragma once

#include <vector>

class TPxDestEngineList;
class TPxSourceEngineClass;

using TPxDestEngineRegistrar = void (*)(TPxDestEngineList &AList);
using TPxSourceEngineRegistrar = void (*)(std::vector<const TPxSourceEngineClass *> &AList);

// Sets how both registries are filled, each on its first read: ARegisterWriters appends every writer
// module's classes, then the platforms are sorted (SortPlatforms); ARegisterReaders appends every reader
// module's classes.  Only the first call counts; later calls do nothing.
void PxFillEngineRegistries(TPxDestEngineRegistrar ARegisterWriters, TPxSourceEngineRegistrar ARegisterReaders);

// The destination registry, sorted (filled here the first time); empty before PxFillEngineRegistries.
const TPxDestEngineList &PxDestEngineRegistry();
// The source-engine classes in registration order (filled here the first time); empty before
// PxFillEngineRegistries.
const std::vector<const TPxSourceEngineClass *> &PxSourceEngineRegistry();
