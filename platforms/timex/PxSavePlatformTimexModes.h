// The platform "Timex": its four modes, built on the Timex screens (PxSavePlatformTimex.h) that the
// eLeMeNt ZX writer shares.
#pragma once

#include "PxSavePlatformTimex.h"

class TPxDestEngineList;

// Registers the four modes of the platform "Timex".
void RegisterPlatformTimex(TPxDestEngineList &AList);
