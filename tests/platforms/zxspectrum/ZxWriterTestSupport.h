// What the ZX Spectrum writer suites share: the modes of the platform, registered once for the suite.
#pragma once

#include "PxDestEngines.h"
#include "PxSavePlatformZxSpectrum.h"
#include "SysUtils.h"

#include <string>
#include <string_view>

// The "ZX Spectrum" mode AMode; an Exception naming it when there is none.
inline const TPxDestEngineClass &ZxEngine(std::string_view AMode) {
  static const TPxDestEngineList list = [] {
    TPxDestEngineList result;
    RegisterPlatformZxSpectrum(result);
    return result;
  }();
  const TPxDestEngineClass *engine = list.FindEngine("ZX Spectrum", AMode);
  if (!engine)
    throw Exception("no mode " + std::string(AMode));
  return *engine;
}
