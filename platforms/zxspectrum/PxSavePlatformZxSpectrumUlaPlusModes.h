// The platform "ZX Spectrum UlaPlus": its two modes, built on the ULAplus writer
// (PxSavePlatformZxSpectrumUlaPlus.h) that the eLeMeNt ZX writer shares.
#pragma once

#include "PxSavePlatformZxSpectrumUlaPlus.h"

class TPxDestEngineList;

// Registers the two modes of the platform "ZX Spectrum UlaPlus".
void RegisterPlatformZxSpectrumUlaPlus(TPxDestEngineList &AList);
