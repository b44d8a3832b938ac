/*
 * Writes and validates SXG headers and turns 5-bit colour components into sRGB bytes. A header
 * fresh from InitSxgHeader has zero in both offset words, so CheckSxgHeader refuses it until the
 * caller stores offsets of at least 2. SxgLineBytes supplies the line size that the check
 * multiplies by the height. The modulated levels come from one pair of tables, built on first use
 * and only read afterwards.
 */
#include "PxPlatformZxEvolution.h"

#include "PxPaletteRGB.h"
#include "zorvSwap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct TEvoLevelTables {
  uint8_t Ega[EvoPwmLevelCount];
  uint8_t Pentevo[EvoPwmLevelCount];
  TEvoLevelTables() {
    const std::unique_ptr<TPxPaletteRGB> ega = TPxPaletteRGB::CreateEvoPWM(ptEvoEGAPWM3, false);
    const std::unique_ptr<TPxPaletteRGB> pentevo = TPxPaletteRGB::CreateEvoPWM(ptPentEvoPWM3, false);
    // Only the red levels are kept, because SxgComponentByte uses one table for all three
    // channels.
    std::copy_n(ega->RedLevels().StdLevels, EvoPwmLevelCount, Ega);
    std::copy_n(pentevo->RedLevels().StdLevels, EvoPwmLevelCount, Pentevo);
  }
};

const TEvoLevelTables &LevelTables() {
  static const TEvoLevelTables tables;
  return tables;
}

} // namespace

void InitSxgHeader(uint8_t (&AHeader)[SxgHeaderSize], uint8_t AVersion, uint16_t AWidth, uint16_t AHeight,
                   int32_t ABits) {
  std::memset(AHeader, 0, SxgHeaderSize);
  AHeader[0] = 0x7F;
  std::memcpy(AHeader + 1, "SXG", 3);
  AHeader[4] = AVersion;
  // Format 0, given for other depths, is one that CheckSxgHeader rejects.
  AHeader[7] = ABits == 4 ? 1 : ABits == 8 ? 2 : 0;
  PutLE16(AHeader + 8, AWidth);
  PutLE16(AHeader + 10, AHeight);
}

int64_t SxgLineBytes(uint8_t AVersion, int32_t ABits, int64_t AWidth) {
  const int64_t bits = ABits * AWidth;
  // Five pixels of 4 bits are 20 bits: 3 bytes in version 2, but 32 bits or 4 bytes in version 3.
  return AVersion <= 2 ? (bits + 7) / 8 : ((bits + 15) & ~int64_t{15}) / 8;
}

bool CheckSxgHeader(const uint8_t *ABuffer, size_t ALength, TSxgLayout *ALayout) {
  if (!ABuffer || ALength < SxgHeaderSize || ABuffer[0] != 0x7F || std::memcmp(ABuffer + 1, "SXG", 3) != 0)
    return false;
  const uint8_t version = ABuffer[4], format = ABuffer[7];
  if ((version != 2 && version != 3) || ABuffer[6] != 0 || (format != 1 && format != 2))
    return false;
  const int64_t width = LE16(ABuffer + 8), height = LE16(ABuffer + 10);
  const int64_t palette = LE16(ABuffer + 12), data = LE16(ABuffer + 14);
  // A palette offset beyond the data offset + 2 would give no colours (or, unsigned, a wrapped count).
  if (width == 0 || height == 0 || palette < 2 || data < 2 || palette > data + 2)
    return false;
  const int32_t bits = format == 1 ? 4 : 8;
  // P = 2 and B = 32 give (32 - 2 + 2) / 2 = 16 colours, which fill bytes 16 to 47 right up to the
  // pixels at 48.
  const int64_t count = std::min<int64_t>((data - palette + 2) / 2, format == 1 ? 16 : 256);
  // P = B + 1 or B + 2 passes the test above, yet the division leaves no colour.
  if (count == 0)
    return false;
  const int64_t size = static_cast<int64_t>(ALength);
  const int64_t lineBytes = SxgLineBytes(version, bits, width);
  if (14 + palette + 2 * count > size || 16 + data + lineBytes * height > size)
    return false;
  // A rejected header leaves the caller's layout untouched.
  if (ALayout) {
    ALayout->Version = version;
    ALayout->Bits = bits;
    ALayout->Width = static_cast<int32_t>(width);
    ALayout->Height = static_cast<int32_t>(height);
    ALayout->ColorCount = static_cast<int32_t>(count);
    ALayout->PaletteStart = 14 + palette;
    ALayout->DataStart = 16 + data;
    ALayout->LineBytes = lineBytes;
  }
  return true;
}

const uint8_t *EvoPwmLevelBytes(bool AEga) {
  return AEga ? LevelTables().Ega : LevelTables().Pentevo;
}

uint8_t SxgComponentByte(TPxPaletteType AType, uint32_t AValue) {
  AValue &= 31;
  // Adding 15, half the divisor rounded down, rounds to nearest: 16 gives 4095 / 31 = 132.
  if (AType == ptVideoDAC)
    return static_cast<uint8_t>((AValue * 255 + 15) / 31);
  // Components 25 to 31 would index past the 25 entries, so they are held at 24.
  return EvoPwmLevelBytes(AType != ptPentevo)[std::min<uint32_t>(AValue, EvoPwmLevelCount - 1)];
}

bool IsEvoEgaType(TPxPaletteType AType) {
  return AType == ptEvoEGA || AType == ptEvoEGAPWM1 || AType == ptEvoEGAPWM2 || AType == ptEvoEGAPWM3;
}
