// The writer of the platform "PP01": the mode "256x256x3", 256 x 256 pixels in eight fixed colours, written
// as the ".01s" file of three bit planes (PxPlatformPP01.h).  The engine is registered through
// RegisterPlatformPP01.
#pragma once

#include "PxDestEngineOptions.h"
#include "PxScreens.h"

#include <cstdint>

class TPxDestEngineList;

// 256 x 256; "Сolor", error diffusion 90 %.
class TPxPP01EngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override;

protected:
  void Create() override;
};

// The three planes over 24576 bytes the caller owns (AWidth x AHeight within 256 x 256): each bit of a
// pixel value set or cleared in its plane; x mirrored under the mirror flag.  GetPixel answers 0.
class TPxPP01Screen : public TPxScreen4 {
public:
  TPxPP01Screen(int32_t AWidth, int32_t AHeight, uint8_t *AMemory);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// Registers "256x256x3".
void RegisterPlatformPP01(TPxDestEngineList &AList);
