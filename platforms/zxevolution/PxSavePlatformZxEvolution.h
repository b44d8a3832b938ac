// The writer of the platform "ZX Evolution": eight modes of 16 colours (4 bits per pixel) or 256 colours
// (8 bits per pixel) at four native sizes (256 x 192, 320 x 200, 320 x 240, 360 x 288), each resizable from
// 8 x 8 to 512 x 512, written as one ".sxg" file (PxPlatformZxEvolution.h).  Each palette entry of the file
// names one level a channel: of the 25 modulated levels of the EGA or the Pentevo family, or of the 32 video
// DAC levels.
#pragma once

#include "PxDestEngineOptions.h"

#include <cstdint>

class TPxDestEngineList;

// The options of every mode: palette type ptEvoEGA, palette mode "Сolor", width and height editable up to
// 512 x 512 around the mode's native size.  UpdatePalette (outside an update bracket):
// - except for ptVideoDAC: "Black/white" makes the working palette black and white; "Gray" the greys of
//   the type's levels; any other mode the 64 colours of the family's four base levels (ptEvoEGA or
//   ptPentevo);
// - always: the master palette (what the custom palette editor lists) becomes the level palette of the type.
class TPxZxEvolutionEngineOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
  TPxSize64 GetMaxSize() const override;

protected:
  void DoUpdatePalette() override;
  void Create() override;
};

// Registers the eight modes "256x192x4" .. "360x288x8".
void RegisterPlatformZxEvolution(TPxDestEngineList &AList);
