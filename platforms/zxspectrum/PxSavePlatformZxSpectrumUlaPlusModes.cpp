/*
 * Adds two constant engines with static lifetime to the list, the plain ULAplus one first.
 */
#include "PxSavePlatformZxSpectrumUlaPlusModes.h"

#include "PxDestEngines.h"

namespace {

const TPxULAPlusEngine ULAPlusEngine;
const TPxULAPlusTimexEngine ULAPlusTimexEngine;

} // namespace

void RegisterPlatformZxSpectrumUlaPlus(TPxDestEngineList &AList) {
  AList.AddEngine(ULAPlusEngine);
  AList.AddEngine(ULAPlusTimexEngine);
}
