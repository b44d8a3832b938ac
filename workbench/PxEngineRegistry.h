// The program's two registries, filled by one explicit ordered function each from the module lists
// PxWriterModules.def and PxReaderModules.def (no module registers itself).
//
// Thread-safe initialisation on first use; read-only afterwards.
#pragma once

#include <vector>

class TPxDestEngineList;
class TPxSourceEngineClass;

// Every writer module's RegisterPlatform... in list order.
void RegisterDestEngines(TPxDestEngineList &AList);
// Every reader module's registration in list order.
void RegisterSourceEngines(std::vector<const TPxSourceEngineClass *> &AList);

// The destination registry: RegisterDestEngines, then SortPlatforms.
const TPxDestEngineList &PxDestEngineRegistry();
// The source-engine classes in registration order.
const std::vector<const TPxSourceEngineClass *> &PxSourceEngineRegistry();
