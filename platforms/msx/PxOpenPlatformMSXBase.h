// The base every MSX reader shares: the palette types of the two MSX2 chips, the companion palette files
// with their variants, the BSAVE palette file, the palette registers of a screen and the default palettes.
// Readers keep pointers into the load source's bytes and its companion files; the source must outlive them.
#pragma once

#include "PxColor.h"
#include "PxSourceEngines.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TPxBaseMSXEngine : public TPxSourceEngine {
public:
  using TPxSourceEngine::TPxSourceEngine;

  virtual int32_t GetPaletteColorCount() const { return 16; }

  void SelectPaletteVariant(int32_t AIndex, TPxPalette256 &APalette) override;

protected:
  bool Scale31() const;

  // The palette types ptMSX9938 and ptMSX9958, the first current.
  void SetMsxPaletteTypes();

  // The file of the same name with AExtension ("pl5"), when it holds a valid palette of ACount entries;
  // a file of 256 bytes offers each distinct valid block as a variant.  One that is there but cannot be
  // read, holds less than a block or whose first block is no palette register run is left out and kept
  // for SayPalettesLeftOut (a block of zeros is no palette and is not said: a black picture's file).
  void LoadCompanionPalette(const char *AExtension, int32_t ACount);

  // The companion palette's block in force, else the default palette of ACount (4 or 16) colours.
  void LoadPalette(int32_t ACount);

  bool HasCompanion() const { return FCompanion != nullptr; }

  // The BSAVE palette file: the name with ".pal", or (when ATryWithoutZero and the name ends in "0" and the
  // first is missing or cannot be used) the name without that "0".  Kept when it passes
  // CheckMsxPaletteBsave; a file of that name that does not is left out and kept for SayPalettesLeftOut.
  void FindPaletteBsave(const std::string &ABase, bool ATryWithoutZero);
  bool HasPaletteBsave() const { return FLevels != nullptr; }

  // The palette of a screen file, first match: the companion palette, the BSAVE palette file, ACount valid
  // registers at AOffset of AData, the TMS9918 default palette cut to ACount colours when AMsx2 is false,
  // the MSX2 default palette.
  void LoadScreenPalette(const uint8_t *AData, size_t ALength, int32_t AOffset, bool AMsx2, int32_t ACount);

  // The sprites stored in AData (ALength bytes of screen data) over ABitmap: AType is the screen number
  // (2 and 3 sprite mode 1, the others sprite mode 2; 6 and 7 draw each sprite pixel over two picture
  // pixels, 8 in the SCREEN 8 sprite colours, 10 to 12 in the palette's sRGB colour, the others as the
  // colour number), with the attribute table at AAttributes and the patterns at APatterns.  With
  // AHalfRows (an interlaced picture) row y shows screen line y div 2.
  void DrawSprites(TPxBitmap &ABitmap, int32_t AType, const uint8_t *AData, size_t ALength, int32_t AAttributes,
                   int32_t APatterns, bool AHalfRows) const;

  // What a screen shows for its palette when the palette files left out are not there: "the picture shows
  // the palette its screen stores" (ACount valid registers at AOffset of AData), "... the palette of
  // "pic.pal"" or "... the default palette", as LoadScreenPalette chooses.
  std::string ScreenPaletteShown(const uint8_t *AData, size_t ALength, int32_t AOffset, int32_t ACount) const;
  // Says in EarlyEnd that each palette file left out (LoadCompanionPalette, FindPaletteBsave) is not used
  // and that AShown is shown instead.
  void SayPalettesLeftOut(std::string_view AShown);
  // Says in EarlyEnd that the picture is shown without the companion AFile (SetCompanionLeftOut), after
  // what is said already, joined by ", and from ".
  void SayLeftOut(std::string_view AWhat, const TPxLoadSourceRec &AFile, int32_t ANeeded, std::string_view AShown);
  // Says (SayLeftOut) that the second page APage (a page needs ANeeded bytes, 0: its size is not the fault)
  // is left out and the picture shows this file's Height lines alone.
  void SaySecondPageLeftOut(const TPxLoadSourceRec &APage, int32_t ANeeded);

  static int32_t ToRGB(const TPxStdRGBColor &AColor) { return (AColor.R << 16) | (AColor.G << 8) | AColor.B; }

  // What a screen file that ends before its header's end address lacks of the whole file's picture, said
  // in EarlyEnd: the last ALines lines, the palette registers (the default palette is shown) and the
  // sprites, e.g. "SCREEN 5 data that ends early: its palette and its sprites are missing, so the default
  // palette is shown".  Nothing is said when it lacks none of them.  It comes first when companions left
  // out are said too.
  void SayScreenEndsEarly(const std::string &AScreen, int32_t ALines, bool APalette, bool ASprites);

private:
  // A palette file that is there but is not used, with the size it lacks (0: its size is not the fault).
  struct TLeftOut {
    const TPxLoadSourceRec *File;
    int32_t Needed;
  };

  const uint8_t *FCompanion = nullptr;
  const TPxLoadSourceRec *FLevelsFile = nullptr;
  const uint8_t *FLevels = nullptr;
  std::vector<TLeftOut> FPalettesLeftOut;
};
