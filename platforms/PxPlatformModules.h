// The registration module: fills the workbench's registries from the ordered module lists
// PxWriterModules.def and PxReaderModules.def.  The program, pxtool and the tests call
// PxRegisterPlatformModules once at start-up; nothing below this layer does.
#pragma once

#include <string_view>
#include <vector>

class TPxDestEngineClass;
class TPxDestEngineList;
class TPxSourceEngineClass;

// Every writer module's RegisterPlatform... in list order (platforms unsorted).
void RegisterDestEngines(TPxDestEngineList &AList);
// Every reader module's registration in list order.
void RegisterSourceEngines(std::vector<const TPxSourceEngineClass *> &AList);

// Has both registries filled (PxFillEngineRegistries) from the two functions above, each on its first
// read.  Calls after the first do nothing.
void PxRegisterPlatformModules();

// The class of mode AModeName of platform APlatformName, as PxDestEngineRegistry().FindEngine finds it, or
// nullptr.  Only the platform's own writer module is registered for it (in a list of its own) when the
// name is a module's platform name: a program that converts with one mode (pxtool) starts without
// registering the others.
const TPxDestEngineClass *PxFindWriterEngine(std::string_view APlatformName, std::string_view AModeName);
