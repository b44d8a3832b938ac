// The writer of the platform "Pico-8": the mode "128x128x4", a 128 x 128 picture in the console's 16
// colours.  It writes no native file: only the preview can be saved.  The engine is registered through
// RegisterPlatformPico8.
#pragma once

#include "PxDestEngineOptions.h"

class TPxDestEngineList;

// 128 x 128; "Сolor", error diffusion 90 %.
class TPxPico8EngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override;

protected:
  void Create() override;
};

// Registers "128x128x4".
void RegisterPlatformPico8(TPxDestEngineList &AList);
