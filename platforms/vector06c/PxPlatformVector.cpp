/*
 * Fills the machine's 256-colour tables and decides whether the bytes of an ".rmb", ".scr" or
 * ".pals" file can be read as such. The checks test the size before they touch any header field,
 * then test each count before the entries it governs, so a short or damaged file ends in false
 * instead of a read past the data.
 */
#include "PxPlatformVector.h"

#include "PxPalette.h"
#include "PxPaletteType.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <cstring>

namespace {

// The levels of the two measured palettes, red and green (3 bits) and blue (2 bits): the "EMU" levels of
// the emulator's colour table and the "Virtual Vector" levels of that emulator's palette.
constexpr uint8_t EmuRedGreen[8] = {0x00, 0x32, 0x5C, 0x7F, 0x9F, 0xBF, 0xDF, 0xFF};
constexpr uint8_t EmuBlue[4] = {0x00, 0x7F, 0xBF, 0xFF};
constexpr uint8_t VirtualVectorRedGreen[8] = {0x00, 0x26, 0x4B, 0x71, 0x8E, 0xB4, 0xD9, 0xFF};
constexpr uint8_t VirtualVectorBlue[4] = {0x00, 0x58, 0xA7, 0xFF};

// The loop index is itself the colour number, so the append order must stay: entry 71 (0x47) has
// red level 7, green 0 and blue 1, which in the EMU table is FF 00 7F.
void AddLevelColors(TPxPalette256 &APalette, const uint8_t (&ARedGreen)[8], const uint8_t (&ABlue)[4]) {
  APalette.Clear();
  for (int32_t c = 0; c < 256; ++c)
    APalette.AddRGB(ARedGreen[c & 7], ARedGreen[(c >> 3) & 7], ABlue[c >> 6]);
}

constexpr char ScrSignature[] = "T.288-31-25";
constexpr int32_t ScrSignatureOffset = 5;
// The three patch lists: escape code, entry count, seven offsets.
constexpr int32_t ScrListOffsets[3] = {16, 32, 48};
constexpr int32_t ScrListEntries = 7;

} // namespace

void FillVectorPalette(TPxPaletteType APaletteType, TPxPalette256 &APalette) {
  switch (APaletteType) {
  case ptColoredLinear:
    APalette.Clear();
    APalette.FillCube256BGR();
    break;
  case ptColoredEMU: AddLevelColors(APalette, EmuRedGreen, EmuBlue); break;
  case ptColoredVirtualVector: AddLevelColors(APalette, VirtualVectorRedGreen, VirtualVectorBlue); break;
  default: RaiseLastOSError(87);
  }
}

bool CheckVectorRmbHeader(const uint8_t *AHeader, int64_t ASize) {
  if (!AHeader || ASize < VectorRmbHeaderSize)
    return false;
  const int64_t rowBytes = AHeader[16];
  if (rowBytes < 1 || rowBytes > 32 || AHeader[18] != VectorRmbMark)
    return false;
  // Sizes are compared in whole sectors: one byte per row and 64 lines need 19 + 256 = 275 bytes,
  // so 257 to 512 bytes pass.
  const int64_t needed = VectorRmbHeaderSize + 4 * rowBytes * VectorRmbHeight(AHeader);
  return (needed + VectorRmbSectorSize - 1) / VectorRmbSectorSize ==
         (ASize + VectorRmbSectorSize - 1) / VectorRmbSectorSize;
}

int32_t VectorRmbHeight(const uint8_t *AHeader) {
  return AHeader[17] == 0 ? VectorHeight : AHeader[17];
}

bool CheckVectorScrHeader(const uint8_t *AHeader, int64_t ASize) {
  if (!AHeader || ASize < VectorScrHeaderSize)
    return false;
  // The word at 2 is the packed length less 1: a value of 99 needs 64 + 100 = 164 bytes, and 163
  // are refused.
  if (LE16(AHeader) >= 0x8000 || int64_t{LE16(AHeader + 2)} + VectorScrHeaderSize >= ASize)
    return false;
  if (std::memcmp(AHeader + ScrSignatureOffset, ScrSignature, sizeof(ScrSignature) - 1) != 0)
    return false;
  for (int32_t list : ScrListOffsets) {
    // At most seven entries keep the last read, at 48 + 2 + 12 = 62 and 63, inside the 64-byte
    // header.
    const int32_t count = AHeader[list + 1];
    if (count > ScrListEntries)
      return false;
    for (int32_t i = 0; i < count; ++i)
      if (LE16(AHeader + (list + 2 + 2 * i)) >= 0x8000)
        return false;
  }
  return true;
}

bool CheckVectorPalsList(const uint8_t *AData, int64_t ASize) {
  if (!AData || ASize < 1)
    return false;
  const int32_t changes = AData[0];
  if (changes > VectorRegisterCount || ASize != VectorPalsSize(changes))
    return false;
  for (int64_t at = 1; at < ASize; at += 2)
    if (AData[at] >= VectorRegisterCount)
      return false;
  return true;
}
