// The DVK KCGD writer: "400x240x4", up to 400 x 240 pixels of 16 palette registers, each one of 64 colours,
// written as ".pic" (the size, the pixel lines bottom up, the 16 register bytes).  The width is rounded up
// to a multiple of 4.
//
// The screen lies over an output stream's bytes and does no bounds checks; with the mirror flag set, x
// stands for width - 1 - x.  The engine keeps no state.
#pragma once

#include "PxData.h"

#include <cstdint>

class TPxDestEngineList;

// The pixels of a ".pic" stream: the constructor writes the size words; picture line 0 is the file's last
// pixel line.
class TPxDvkScreen : public TPxBitmapData {
public:
  TPxDvkScreen(uint8_t *AMemory, int32_t AWidth, int32_t AHeight);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// Registers "400x240x4".
void RegisterPlatformDVK(TPxDestEngineList &AList);
