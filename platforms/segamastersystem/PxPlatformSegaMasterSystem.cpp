#include "PxPlatformSegaMasterSystem.h"

#include "PxPalette.h"
#include "zorvSwap.h"

#include <cstring>

namespace {

constexpr int64_t MsBmpTextOffsetAt = 6;
constexpr int64_t MsBmpStateOffsetAt = 7;

constexpr int64_t MekaVersionAt = 5;
constexpr uint8_t MekaOldestVersion = 5;
constexpr uint8_t MekaNewestVersion = 14;
// Before the registers: 52 bytes after the header of 7 bytes, or of 11 from version 12.
constexpr int64_t MekaRegistersAfterHeader = 52;
// From the registers to the work RAM: 16 bytes of registers and 28 more, 30 from version 13.
constexpr int64_t MekaWorkRamAfterRegisters = 44;
constexpr int64_t MekaWorkRamSize = 8192;

uint32_t MsBmpStateOffset(const uint8_t *AData) {
  return LE16(AData + MsBmpStateOffsetAt);
}

} // namespace

bool IsMsBmpFile(const uint8_t *AData, int64_t ASize) {
  if (!AData || ASize < MsBmpStateOffsetAt + 2 || std::memcmp(AData, "MSBMP", 5) != 0)
    return false;
  const uint32_t text = AData[MsBmpTextOffsetAt], state = MsBmpStateOffset(AData);
  return text >= 9 && state >= 10 && state > text && state + SmsBmpChipStateSize == ASize;
}

TPxSmsChipState MsBmpChipState(const uint8_t *AData) {
  const uint8_t *state = AData + MsBmpStateOffset(AData);
  return {state, state + SmsRegisterCount, state + SmsRegisterCount + 64};
}

void MsBmpTextArea(const uint8_t *AData, const uint8_t *&AText, int64_t &ALength) {
  AText = AData + AData[MsBmpTextOffsetAt];
  ALength = int64_t{MsBmpStateOffset(AData)} - AData[MsBmpTextOffsetAt];
}

// Each block must have more bytes after its start than it holds ("more than n bytes follow"): a snapshot
// cut right after its colour RAM is refused.
bool ReadMekaSnapshot(const uint8_t *AData, int64_t ASize, TPxSmsChipState &AState) {
  if (!AData || ASize <= MekaVersionAt + 1 || std::memcmp(AData, "MEKA\x1A", 5) != 0)
    return false;
  const uint8_t version = AData[MekaVersionAt];
  if (version < MekaOldestVersion || version > MekaNewestVersion || AData[MekaVersionAt + 1] != 0)
    return false;
  const int64_t header = version >= 12 ? 11 : 7;
  const int64_t registers = header + MekaRegistersAfterHeader;
  const int64_t workRam = registers + MekaWorkRamAfterRegisters + (version >= 13 ? 2 : 0);
  const int64_t videoRam = workRam + MekaWorkRamSize, colorRam = videoRam + SmsVideoRamSize;
  if (ASize - registers <= SmsRegisterCount || ASize - workRam <= MekaWorkRamSize ||
      ASize - videoRam <= SmsVideoRamSize || ASize - colorRam <= SmsColorRamUsed)
    return false;
  AState = {AData + registers, AData + colorRam, AData + videoRam};
  return true;
}

void BuildSmsPalette(TPxPalette256 &APalette) {
  APalette.Clear();
  APalette.FillCube64BGR();
}
