/*
 * Recognises MSX picture and palette files by their first bytes and sizes, and turns their
 * palette, sprite and chroma data into colours. The header checks test pointer and length before
 * they read, and the two full BSAVE checks differ only in the id they pass to CheckBsave. Palette
 * registers go out through EncodeMsxPaletteEntry and come back through DecodeMsxPalette, which
 * takes no buffer length, so its caller must know that ACount registers are there. Position in a
 * stream is held by TPxMsxRunReader or by the caller's AData and ARemaining, so runs and groups
 * must be read in file order.
 */
#include "PxPlatformMSX.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "zorvSwap.h"

#include <algorithm>
#include <cstring>

namespace {

// Two spans pass because a file may lack its last byte: with 27143 bytes, end - start may be 27135
// (whole) or 27136 (one byte short). The 64-bit difference keeps an end below the start negative
// instead of wrapping.
bool CheckBsave(uint8_t AId, const uint8_t *AHeader, size_t ALength, int64_t AFileSize, uint16_t AStart,
                uint16_t AExecution) {
  if (!AHeader || ALength < MsxBsaveHeaderSize || AHeader[0] != AId)
    return false;
  const uint16_t start = LE16(AHeader + 1);
  const int64_t span = int64_t(LE16(AHeader + 3)) - int64_t(start);
  return start == AStart && (span == AFileSize - 8 || span == AFileSize - 7) && LE16(AHeader + 5) == AExecution;
}

bool InCopyRange(uint16_t AValue) {
  return AValue >= 1 && AValue <= 8000;
}

} // namespace

void WriteBsaveHeader(uint8_t *AHeader, int32_t ABodyLength, uint16_t AStart) {
  // Clearing comes first, as it is what leaves the execution address in bytes 5 and 6 at 0. A body
  // of 27136 bytes from address 0 then gets the inclusive end 0x69FF.
  std::memset(AHeader, 0, MsxBsaveHeaderSize);
  AHeader[0] = MsxBsaveId;
  PutLE16(AHeader + 1, AStart);
  PutLE16(AHeader + 3, uint32_t(AStart) + uint32_t(ABodyLength) - 1);
}

bool CheckBsaveHeader(const uint8_t *AHeader, size_t ALength, int64_t AFileSize, uint16_t AStart, uint16_t AExecution) {
  return CheckBsave(MsxBsaveId, AHeader, ALength, AFileSize, AStart, AExecution);
}

bool CheckBsaveHeaderFD(const uint8_t *AHeader, size_t ALength, int64_t AFileSize, uint16_t AStart,
                        uint16_t AExecution) {
  return CheckBsave(MsxBsaveRunLengthId, AHeader, ALength, AFileSize, AStart, AExecution);
}

bool IsBsaveHeader(const uint8_t *AHeader, size_t ALength) {
  return AHeader && ALength >= 1 && AHeader[0] == MsxBsaveId;
}

bool MsxBsaveEndsEarly(const uint8_t *AData, int64_t AFileSize, int64_t &AStated) {
  AStated = 0;
  if (!AData || AFileSize < static_cast<int64_t>(MsxBsaveHeaderSize))
    return false;
  // An end below the start would give a zero or negative count, which is held at 0 and so is not
  // reported as cut short.
  AStated = std::max<int64_t>(int64_t{LE16(AData + 3)} - LE16(AData + 1) + 1, 0);
  // With 100 bytes stated, 99 present give 100 > 100 and pass as whole; 98 give 100 > 99 and count
  // as ending early.
  return AStated > AFileSize - static_cast<int64_t>(MsxBsaveHeaderSize) + 1;
}

int64_t MsxPartialScreenLength(const uint8_t *AData, int64_t AFileSize) {
  if (!AData || AFileSize < static_cast<int64_t>(MsxBsaveHeaderSize) || AData[0] != MsxBsaveId || LE16(AData + 1) != 0)
    return 0;
  const int64_t length = int64_t{LE16(AData + 3)} + 1;
  // The result may be one more than the bytes that follow the header, so a caller must not copy
  // that many without checking.
  return length <= AFileSize - static_cast<int64_t>(MsxBsaveHeaderSize) + 1 ? length : 0;
}

bool CheckCopyImageSize(const uint8_t *AHeader, size_t ALength) {
  return AHeader && ALength >= MsxCopyHeaderSize && InCopyRange(LE16(AHeader)) && InCopyRange(LE16(AHeader + 2));
}

bool CheckStpHeader(const uint8_t *AHeader, size_t ALength, int64_t AFileSize) {
  if (!CheckCopyImageSize(AHeader, ALength))
    return false;
  // Rounds the 2-bit pixels up to whole bytes over the picture, not per row: 10 x 3 gives (30 + 3)
  // / 4 = 8, so files of 12 to 16 bytes pass.
  const int64_t n = (int64_t(LE16(AHeader)) * LE16(AHeader + 2) + 3) / 4;
  return AFileSize >= n + 4 && AFileSize <= n + 8;
}

bool CheckCmpHeader(const uint8_t *AHeader, size_t ALength) {
  return AHeader && ALength >= 3 && AHeader[0] >= 1 && AHeader[0] <= 128 && AHeader[1] >= 1 && AHeader[1] <= 212 &&
         AHeader[2] >= 1 && AHeader[2] <= AHeader[1];
}

bool IsPublisherScreen(const uint8_t *AHeader, size_t ALength) {
  return AHeader && ALength >= MsxPublisherSignatureSize &&
         (std::memcmp(AHeader, "DYNAMIC PUBLISHER SCREEN", MsxPublisherSignatureSize) == 0 ||
          std::memcmp(AHeader, "E U R O PUBLISHER SCREEN", MsxPublisherSignatureSize) == 0);
}

void EncodeMsxPaletteEntry(const TPxPaletteRGB &AModel, const TPxStdRGBColor &AColor, uint8_t *AEntry) {
  uint8_t red = 0, green = 0, blue = 0;
  AModel.StdRGBToLevels(AColor, red, green, blue);
  // The register has 3 bits per level. The test stands before the writes, so AEntry is untouched
  // when the error is raised. Red 5 and blue 3 pack to 0x53.
  if (red > 7 || green > 7 || blue > 7)
    RaiseInternalError();
  AEntry[0] = static_cast<uint8_t>((red << 4) | blue);
  AEntry[1] = green;
}

void WriteMsxPalette(const TPxPaletteRGB &AModel, TPxPalette &APalette, int32_t AMaxCount, uint8_t *ADest) {
  const int32_t count = std::min(APalette.GetCount(), AMaxCount);
  for (int32_t i = 0; i < count; ++i)
    EncodeMsxPaletteEntry(AModel, APalette.GetStdRGB(i), ADest + MsxPaletteEntrySize * i);
}

bool MsxPaletteValid(const uint8_t *AEntries, size_t ALength, int32_t ACount) {
  // The count is tested before the cast, since a negative one would turn into a huge unsigned
  // number.
  if (ACount <= 0 || ALength < static_cast<size_t>(ACount) * MsxPaletteEntrySize)
    return false;
  bool anyLevel = false;
  for (int32_t i = 0; i < ACount; ++i) {
    const uint8_t rb = AEntries[2 * i], g = AEntries[2 * i + 1];
    if ((rb & 0x88) != 0 || g >= 8)
      return false;
    anyLevel = anyLevel || rb != 0 || g != 0;
  }
  return anyLevel;
}

void DecodeMsxPalette(TPxPalette256 &APalette, const uint8_t *AEntries, int32_t ACount, bool AScale31) {
  TPxPaletteUpdate update(APalette);
  APalette.Clear();
  for (int32_t i = 0; i < ACount; ++i) {
    const uint8_t rb = AEntries[2 * i], g = AEntries[2 * i + 1];
    // The masks keep every level in 0..7 even for registers that MsxPaletteValid would refuse.
    APalette.AddStdRGB(MakeMsxScreen8Color(AScale31, (rb >> 4) & 7, g & 7, rb & 7));
  }
}

const uint8_t MsxDefault16Registers[MsxPaletteAreaSize] = {0x00, 0, 0x00, 0, 0x11, 6, 0x33, 7, 0x17, 1, 0x27, 3,
                                                           0x51, 1, 0x27, 6, 0x71, 1, 0x73, 3, 0x61, 6, 0x64, 6,
                                                           0x11, 4, 0x65, 2, 0x55, 5, 0x77, 7};
const uint8_t MsxDefault4Registers[4 * MsxPaletteEntrySize] = {0x00, 0, 0x11, 4, 0x11, 6, 0x33, 7};

namespace {
// The loader that MSX BASIC palette files carry: it copies the 16 level triples into the VDP.
constexpr uint8_t PaletteLoader[34] = {0x06, 0x10, 0x16, 0x00, 0x21, 0x22, 0xC0, 0x7E, 0xCB, 0x27, 0xCB, 0x27,
                                       0xCB, 0x27, 0xCB, 0x27, 0x4F, 0x23, 0x5E, 0x23, 0x7E, 0x81, 0xDD, 0x21,
                                       0x4D, 0x01, 0xCD, 0x5F, 0x01, 0x14, 0x23, 0x10, 0xE6, 0xC9};
} // namespace

bool CheckMsxPaletteBsave(const uint8_t *AData, size_t ALength) {
  // The exact length is tested first, which keeps the loader comparison and the 48 level reads
  // inside the buffer: 7 + 34 + 48 = 89.
  if (ALength != static_cast<size_t>(MsxPaletteBsaveFileSize) ||
      !CheckBsaveHeader(AData, ALength, MsxPaletteBsaveFileSize, 0xC000, 0xC000) ||
      std::memcmp(AData + MsxBsaveHeaderSize, PaletteLoader, sizeof(PaletteLoader)) != 0)
    return false;
  for (int32_t i = 0; i < 48; ++i)
    if (AData[MsxPaletteBsaveLevelsOffset + i] > 7)
      return false;
  return true;
}

const uint8_t MsxScreen8SpriteLevels[16][3] = {{0, 0, 0}, {0, 0, 2}, {3, 0, 0}, {3, 0, 2}, {0, 3, 0}, {0, 3, 2},
                                               {3, 3, 0}, {3, 3, 2}, {7, 4, 2}, {0, 0, 7}, {7, 0, 0}, {7, 0, 7},
                                               {0, 7, 0}, {0, 7, 7}, {7, 7, 0}, {7, 7, 7}};

bool TPxMsxRunReader::Next(uint8_t &AValue) {
  // A pending run is served before the end test, because its last bytes are still due when FLeft
  // is already 0.
  if (FRepeat > 0) {
    --FRepeat;
    AValue = FValue;
    return true;
  }
  if (FLeft == 0)
    return false;
  const uint8_t code = *FData;
  if (code >= 16) {
    ++FData, --FLeft;
    AValue = code;
    return true;
  }
  // Values below 16 can't be literals and need a run, even of one: 01 05 yields a single 5. The
  // longer form 00 00 41 yields 0x41 256 times.
  const size_t need = code == 0 ? 3 : 2;
  if (FLeft < need) {
    // Dropping the leftover bytes makes every later call return false too.
    FLeft = 0;
    return false;
  }
  FRepeat = code == 0 ? (FData[1] == 0 ? 256 : FData[1]) : code;
  FValue = FData[need - 1];
  FData += need, FLeft -= need;
  // This call delivers the first copy itself: after 03 41, FRepeat is 2 and two more calls return
  // 0x41.
  --FRepeat;
  AValue = FValue;
  return true;
}

void GatherMsxSpriteLine(const uint8_t *AData, size_t ALength, bool AMode2, int32_t AAttributes, int32_t APatterns,
                         int32_t ALine, int32_t AColors[256]) {
  // Also covers negative offsets, which arise in mode 2 when AAttributes is below 512.
  const auto at = [&](int64_t AOffset) -> uint8_t {
    return AOffset >= 0 && static_cast<uint64_t>(AOffset) < ALength ? AData[AOffset] : 0;
  };
  // The sprites of this line in attribute order: their line, colour, x and pattern.
  struct TSprite {
    int32_t Line, Color, X, Pattern;
  } found[8];
  int32_t count = 0;
  const int32_t endY = AMode2 ? 216 : 208, limit = AMode2 ? 8 : 4;
  // A sprite on this line uses up one of the places whether or not it is visible horizontally, so
  // the limit also keeps count within found.
  for (int32_t k = 0; k < 32 && count < limit; ++k) {
    const int64_t entry = AAttributes + 4 * k;
    const int32_t y = at(entry);
    if (y == endY)
      break;
    const int32_t line = (ALine - y - 1) & 0xFF;
    if (line > 15)
      continue;
    // Mode 2 has 16 colour bytes per sprite, one for each row, so colour and flags may change from
    // line to line; mode 1 has one byte for the whole sprite.
    const int32_t color = AMode2 ? at(int64_t{AAttributes} - 512 + 16 * k + line) : at(entry + 3);
    found[count++] = {line, color, at(entry + 1), at(entry + 2)};
  }
  for (int32_t x = 0; x < 256; ++x) {
    int32_t gathered = 0;
    bool plainMet = false;
    for (int32_t i = 0; i < count; ++i) {
      const TSprite &s = found[i];
      const bool combining = AMode2 && (s.Color & 0x40) != 0;
      // A plain sprite ends the search once an earlier one has given a colour, so lower entries
      // win. plainMet is set before the x test: a combining sprite may show where the plain sprite
      // ahead of it has no pixel, but is skipped if no plain one precedes it.
      if (!combining) {
        if (gathered != 0)
          break;
        plainMet = true;
      } else if (!plainMet)
        continue;
      const int32_t d = x + ((s.Color & 0x80) ? 32 : 0) - s.X;
      if (d < 0 || d >= 16)
        continue;
      // A 16 x 16 sprite takes four 8-byte patterns, the left half in the first 16 bytes and the
      // right half in the next. Pattern 5 is read as 4, so row 3 at d = 9 is byte 32 + 3 + 16 =
      // 51, mask 0x40. The colour byte is then OR-ed in whole, so its flag bits can reach AColors.
      const uint8_t bits = at(int64_t{APatterns} + 8 * (s.Pattern & 0xFC) + s.Line + 16 * (d / 8));
      if (bits & (0x80 >> (d % 8)))
        gathered |= s.Color | (AMode2 ? 0x10 : 0);
    }
    AColors[x] = gathered != 0 ? gathered : -1;
  }
}

namespace {
int32_t Expand5(int32_t ALevel) {
  // Sums of luminance and chroma may leave 0..31, so the clamp belongs here, before scaling.
  // Adding 15 rounds to nearest: level 16 gives 4095 / 31 = 132.
  return (Clamp5Bit(ALevel) * 255 + 15) / 31;
}
int32_t Pack5(int32_t ARed, int32_t AGreen, int32_t ABlue) {
  return (Expand5(ARed) << 16) | (Expand5(AGreen) << 8) | Expand5(ABlue);
}
} // namespace

// Integer division truncates toward zero as the hardware formula wants: (-4) / 4 = -1.
int32_t YjkToRgb(int32_t AY, int32_t AK, int32_t AJ) {
  // K comes before J in the parameters. Y = 10, K = -2, J = 4 gives red 14, green 8 and blue 46 /
  // 4 = 11.
  return Pack5(AY + AJ, AY + AK, (5 * AY - 2 * AJ - AK + 2) / 4);
}

int32_t YuvToRgb(int32_t AY, int32_t AU, int32_t AV) {
  // The same sums with green and blue exchanged: here green is the derived channel.
  return Pack5(AY + AV, (5 * AY - 2 * AV - AU + 2) / 4, AY + AU);
}

int32_t YjkYaeToRgb(TPxPalette256 &APalette, int32_t AY, int32_t AK, int32_t AJ) {
  if (AY % 2 == 0)
    return YjkToRgb(AY, AK, AJ);
  // Bit 0 only selects the palette, so Y = 21 means entry 10. An entry beyond the palette's count
  // gives black.
  const int32_t index = (AY >> 1) & 15;
  if (index >= APalette.GetCount())
    return 0;
  const TPxStdRGBColor c = APalette.GetStdRGB(index);
  return (c.R << 16) | (c.G << 8) | c.B;
}

namespace {
template <class TConvert>
void DecodeGroup(TPxBitmap &ABitmap, int32_t AGroup, int32_t ALine, const uint8_t *&AData, int64_t &ARemaining,
                 TConvert AConvert) {
  const int32_t count = static_cast<int32_t>(std::clamp<int64_t>(ARemaining, 0, 4));
  uint8_t b[4] = {0, 0, 0, 0};
  for (int32_t i = 0; i < count; ++i)
    b[i] = AData[i];
  // The input advances by the bytes read, not by the pixels drawn, so a group past the right edge
  // still keeps the next one aligned.
  AData += count;
  ARemaining -= count;
  const auto signed6 = [](int32_t v) { return v >= 32 ? v - 64 : v; };
  // Low bits 5 and 7 in the first two bytes give 7 x 8 + 5 = 61, which is -3. Bytes missing from a
  // short group are 0 and still enter the chroma.
  const int32_t c2 = signed6(((b[1] & 7) << 3) | (b[0] & 7)), c1 = signed6(((b[3] & 7) << 3) | (b[2] & 7));
  // The group's pixels inside the picture, written at once.
  const int32_t inside = std::clamp(ABitmap.Width() - 4 * AGroup, 0, count);
  int32_t values[4];
  for (int32_t i = 0; i < inside; ++i)
    values[i] = AConvert(b[i] >> 3, c2, c1);
  ABitmap.SetPixels(4 * AGroup, ALine, values, inside);
}
} // namespace

void DecodeYjkGroup(TPxBitmap &ABitmap, int32_t AGroup, int32_t ALine, const uint8_t *&AData, int64_t &ARemaining) {
  DecodeGroup(ABitmap, AGroup, ALine, AData, ARemaining,
              [](int32_t y, int32_t k, int32_t j) { return YjkToRgb(y, k, j); });
}

void DecodeYjkYaeGroup(TPxBitmap &ABitmap, int32_t AGroup, int32_t ALine, const uint8_t *&AData, int64_t &ARemaining,
                       TPxPalette256 &APalette) {
  DecodeGroup(ABitmap, AGroup, ALine, AData, ARemaining,
              [&](int32_t y, int32_t k, int32_t j) { return YjkYaeToRgb(APalette, y, k, j); });
}

void DecodeYuvGroup(TPxBitmap &ABitmap, int32_t AGroup, int32_t ALine, const uint8_t *&AData, int64_t &ARemaining) {
  DecodeGroup(ABitmap, AGroup, ALine, AData, ARemaining,
              [](int32_t y, int32_t u, int32_t v) { return YuvToRgb(y, u, v); });
}
