// The registration module: fills the workbench's registries from the ordered module lists
// PxWriterModules.def and PxReaderModules.def.  The program, pxtool and the tests call
// PxRegisterPlatformModules once at start-up; nothing below this layer does.
#pragma once

#include <vector>

class TPxDestEngineList;
class TPxSourceEngineClass;

// Every writer module's RegisterPlatform... in list order (platforms unsorted).
void RegisterDestEngines(TPxDestEngineList &AList);
// Every reader module's registration in list order.
void RegisterSourceEngines(std::vector<const TPxSourceEngineClass *> &AList);

// Has both registries filled (PxFillEngineRegistries) from the two functions above, each on its first
// read.  Calls after the first do nothing.
void PxRegisterPlatformModules();
