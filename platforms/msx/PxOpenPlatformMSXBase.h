// What the MSX readers share: the companion palette file with its variants, the chip's colour expansion
// and the default palettes.  Internal to the MSX reader modules.
#pragma once

#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformMSX.h"
#include "PxSourceEngines.h"

#include <cstring>
#include <string>

inline std::string WithoutExtension(const std::string &AName) {
  const size_t dot = AName.find_last_of('.');
  return dot == std::string::npos ? AName : AName.substr(0, dot);
}

// The palette sources every MSX reader shares: the companion palette file with its variants, the
// chip's colour expansion and the default palettes.
class TPxBaseMSXEngine : public TPxSourceEngine {
public:
  using TPxSourceEngine::TPxSourceEngine;

  virtual int32_t GetPaletteColorCount() const { return 16; }

  void SelectPaletteVariant(int32_t AIndex, TPxPalette256 &APalette) override {
    const int32_t block = GetPaletteVariantBlock(AIndex);
    DecodeMsxPalette(APalette, FCompanion + block * MsxPaletteAreaSize, GetPaletteColorCount(), Scale31());
  }

protected:
  bool Scale31() const { return PaletteType == ptMSX9958; }

  void SetMsxPaletteTypes() {
    PaletteTypes.clear();
    AddPaletteType(ptMSX9938);
    AddPaletteType(ptMSX9958);
    PaletteType = ptMSX9938;
  }

  // The file of the same name with AExtension ("pl5"), when it holds a valid palette of ACount entries;
  // a file of 256 bytes offers each distinct valid block as a variant.
  void LoadCompanionPalette(const char *AExtension, int32_t ACount) {
    const TPxLoadSourceRec *file = Source->GetFile(WithoutExtension(Source->FileName()) + "." + AExtension);
    if (!file || file->Size < MsxPaletteAreaSize || !MsxPaletteValid(file->Data, file->Size, ACount))
      return;
    FCompanion = file->Data;
    if (file->Size != MsxPaletteFileSize)
      return;
    for (int32_t block = 0; block < MsxPaletteFileBlocks; ++block) {
      const uint8_t *entries = file->Data + block * MsxPaletteAreaSize;
      if (!MsxPaletteValid(entries, MsxPaletteAreaSize, ACount))
        continue;
      bool distinct = true;
      for (int32_t earlier = 0; earlier < block && distinct; ++earlier)
        distinct = std::memcmp(entries, file->Data + earlier * MsxPaletteAreaSize, 2 * ACount) != 0;
      if (distinct)
        AddPaletteVariant("Variant " + std::to_string(block + 1), block);
    }
  }

  // The companion palette's block in force, else the default palette of ACount (4 or 16) colours.
  void LoadPalette(int32_t ACount) {
    if (FCompanion) {
      const int32_t block = PaletteVariant.empty() ? 0 : PaletteVariantBlock(PaletteVariant);
      DecodeMsxPalette(*Palette, FCompanion + block * MsxPaletteAreaSize, ACount, Scale31());
    } else
      DecodeMsxPalette(*Palette, ACount == 4 ? MsxDefault4Registers : MsxDefault16Registers, ACount, Scale31());
  }

  bool HasCompanion() const { return FCompanion != nullptr; }

private:
  const uint8_t *FCompanion = nullptr;
};
