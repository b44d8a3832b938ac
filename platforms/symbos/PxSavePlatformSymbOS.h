// The writer of the platform "SymbOS": one mode (the empty name) that converts a picture of any size into
// an ".sgx" graphic (PxPlatformSymbOS.h): black and white or four greys in 2-bit tiles, or 16 colours in
// 4-bit tiles.  Registered through RegisterPlatformSymbOS.
#pragma once

#include "PxDestEngineOptions.h"
#include "PxScreens.h"

#include <cstdint>
#include <vector>

class TPxDestEngineList;
class TStream;

// No native size; "Сolor" of the linear palette type, error diffusion 90.  In "Сolor" an odd width is
// rounded up to even (also when the palette type or mode changes).  The working palette: black and white,
// the four greys, or the 16 colours of the palette type; another palette type in "Сolor", or another
// palette mode, raises EOSError 86.
class TPxSymbOSEngineOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
  void SetWidth(int32_t AValue) override;
  void SetPaletteType(TPxPaletteType AValue) override;
  void SetPaletteMode(TPxPaletteMode AValue) override;

protected:
  void DoUpdatePalette() override;
  void Create() override;
};

// A 2-bit plane that owns its memory; with TwoColors any non-zero value is stored as 3.
class TPxSymbOSScreen2 : public TPxScreen2 {
public:
  TPxSymbOSScreen2(int32_t AWidth, int32_t AHeight);
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  // Appends the 2-bit tiles of the whole plane, the row separators and the end marker.
  void WriteSgx(TStream &AStream) const;

  bool TwoColors = false;

private:
  std::vector<uint8_t> FMemory;
};

// A 4-bit plane that owns its memory.
class TPxSymbOSScreen4 : public TPxScreen4 {
public:
  TPxSymbOSScreen4(int32_t AWidth, int32_t AHeight);
  // Appends the 4-bit tiles of the whole plane, the row separators and the end marker.
  void WriteSgx(TStream &AStream) const;

private:
  std::vector<uint8_t> FMemory;
};

// The size of the ".sgx" file of an AWidth x AHeight picture with 2 or 4 bits per pixel.
int64_t GetSgxSize(int32_t AWidth, int32_t AHeight, int32_t ABitsPerPixel);

// Registers the one mode.
void RegisterPlatformSymbOS(TPxDestEngineList &AList);
