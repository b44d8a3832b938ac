/*
 * Fills the 64-colour palette and checks the two parts of a ".pic" file that can be wrong: the
 * header against the file size, and the register bytes.
 */
#include "PxPlatformDVK.h"

#include "PxPalette.h"
#include "PxPaletteType.h"

void FillDvkPalette(TPxPaletteType AType, TPxPalette256 &APalette) {
  // "EmuStudio": brighter levels for the codes 1 and 2 than the even "Linear" steps.
  static constexpr uint8_t EmuLevels[4] = {0, 128, 192, 255};
  APalette.Clear();
  if (AType == ptColoredLinear)
    APalette.FillCube64BGR();
  else
    APalette.FillCube64Levels(EmuLevels);
}

bool CheckDvkPicHeader(const uint8_t *AData, int64_t ASize) {
  if (!AData || ASize < DvkHeaderSize)
    return false;
  // The two words are read only after the size test. A 400 x 240 picture needs 200 * 240 + 4 + 16
  // = 48020 bytes.
  const int32_t width = LE16(AData), height = LE16(AData + 2);
  return width >= 1 && width <= DvkMaxWidth && height >= 1 && height <= DvkMaxHeight &&
         ASize == DvkFileSize(width, height);
}

bool CheckDvkPaletteRegisters(const uint8_t *ARegisters) {
  for (int32_t i = 0; i < DvkRegisterCount; ++i)
    if (ARegisters[i] >= DvkColorCount)
      return false;
  return true;
}
