/*
 * Builds and checks the 128-byte header that stands before the data of a TI disk file, fits host
 * file names into its ten-byte name field and decodes the platform's palettes. The program and
 * data initialisers write the common fields first, then the record layout, then the size, because
 * the size setter reads the layout to decide on a record count. The checking functions are layered
 * the other way: the size arithmetic, then the magic, then the buffer length, then an exact size.
 * The palette fillers share one table selector, and the replaceable clock is the one piece of
 * mutable state.
 */
#include "PxPlatformTI99.h"

#include "PxColor.h"
#include "PxOptionTypes.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformTMS9918Palettes.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <atomic>
#include <cstring>
#include <ctime>

namespace {

// Eight bytes without a terminating zero, so sizeof is the exact length to copy and compare.
constexpr uint8_t Magic[8] = {0x07, 'T', 'I', 'F', 'I', 'L', 'E', 'S'};

// Null selects the computer's local time.
std::atomic<TPxTiClock> Clock{nullptr};

// The TMS9918A colours 0..15.  Linear values of the calculated model, from the chip's published luminance
// and colour-difference voltages.
constexpr double CalculatedColors[16][3] = {{0, 0, 0},
                                            {0, 0, 0},
                                            {0.2756, 0.7165, 0.2286},
                                            {0.4839, 0.8097, 0.4324},
                                            {0.3652, 0.3037, 1.0},
                                            {0.499, 0.4442, 1.0},
                                            {0.7112, 0.3822, 0.2776},
                                            {0.3619, 0.7799, 0.9275},
                                            {0.8406, 0.417, 0.2823},
                                            {0.9806, 0.557, 0.4223},
                                            {0.7616, 0.8023, 0.255},
                                            {0.8227, 0.8518, 0.4595},
                                            {0.2431, 0.6227, 0.1831},
                                            {0.7115, 0.3906, 0.7792},
                                            {0.8, 0.8, 0.8},
                                            {1.0, 1.0, 1.0}};
// The Coleco ADAM's video output as measured, and the palette of the Convert9918 picture converter.
constexpr uint8_t AdamColors[16][3] = {{0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x47, 0xB7, 0x3B}, {0x7C, 0xCF, 0x6F},
                                       {0x5D, 0x4E, 0xFF}, {0x80, 0x72, 0xFF}, {0xB6, 0x62, 0x47}, {0x5D, 0xC8, 0xED},
                                       {0xD7, 0x6B, 0x48}, {0xFB, 0x8F, 0x6C}, {0xC3, 0xCD, 0x41}, {0xD3, 0xDA, 0x76},
                                       {0x3E, 0x9F, 0x2F}, {0xB6, 0x64, 0xC7}, {0xCC, 0xCC, 0xCC}, {0xFF, 0xFF, 0xFF}};
constexpr uint8_t Convert9918Colors[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x20, 0xC8, 0x40}, {0x58, 0xD8, 0x78},
    {0x50, 0x50, 0xE8}, {0x78, 0x70, 0xF8}, {0xD0, 0x50, 0x48}, {0x40, 0xE8, 0xF0},
    {0xF8, 0x50, 0x50}, {0xF8, 0x78, 0x78}, {0xD0, 0xC0, 0x50}, {0xE0, 0xC8, 0x80},
    {0x20, 0xB0, 0x38}, {0xC8, 0x58, 0xB8}, {0xC8, 0xC8, 0xC8}, {0xF8, 0xF8, 0xF8}};

// The 16 colours of AType in colour-number order; EOSError 87 for a type without a table.
void FillTypeColors(TPxPalette256 &APalette, TPxPaletteType AType) {
  APalette.Clear();
  switch (AType) {
  case ptTI99Calculated:
    for (const auto &c : CalculatedColors)
      APalette.AddLinRGB({c[0], c[1], c[2]});
    break;
  case ptTI99MSX: FillMsxDefaultPalette(APalette); break;
  case ptTI99Adam:
  case ptTI99Convert9918:
    // Both tables have the same array type, so the choice yields the array itself and the loop
    // sees its 16 rows.
    for (const auto &c : AType == ptTI99Adam ? AdamColors : Convert9918Colors)
      APalette.AddStdRGB({c[0], c[1], c[2]});
    break;
  default: RaiseLastOSError(87);
  }
}

} // namespace

void SetTiFilesClock(TPxTiClock AClock) {
  Clock.store(AClock);
}

TPxTiDateTime TiFilesNow() {
  // The pointer is loaded once and that copy is both tested and called, so a change in between
  // cannot lead to a call through null.
  if (TPxTiClock clock = Clock.load())
    return clock();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The C library counts years from 1900 and months from 0.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

void InitTiFilesHeader(uint8_t *AHeader) {
  std::memset(AHeader, 0, TiFilesHeaderSize);
  std::memcpy(AHeader, Magic, sizeof(Magic));
  AHeader[28] = 0xFF;
  AHeader[29] = 0xFF;
  SetTiFilesDateTime(AHeader, TiFilesNow());
}

void InitTiFilesProgramHeader(uint8_t *AHeader, int32_t ADataSize) {
  InitTiFilesHeader(AHeader);
  // Bytes 11 and 13 stay 0 here, which keeps the size setter from writing a record count.
  AHeader[10] = 1;
  SetTiFilesDataSize(AHeader, ADataSize);
}

void InitTiFilesDataHeader(uint8_t *AHeader, int32_t ADataSize) {
  InitTiFilesHeader(AHeader);
  // Gives 256 / 128 = 2. Bytes 11 and 13 must be set before the size, or the record count would
  // stay 0.
  AHeader[11] = TiSectorSize / TiDataRecordLength;
  AHeader[13] = TiDataRecordLength;
  SetTiFilesDataSize(AHeader, ADataSize);
}

void SetTiFilesDataSize(uint8_t *AHeader, int32_t ADataSize) {
  // 300 bytes give 2 sectors and the offset 44; 6144 bytes give 24 sectors and the offset 0, which
  // stands for a full last sector.
  PutBE16(AHeader + 8, static_cast<uint32_t>((ADataSize + TiSectorSize - 1) / TiSectorSize));
  AHeader[12] = static_cast<uint8_t>(ADataSize % TiSectorSize);
  if (AHeader[11] != 0 && AHeader[13] != 0) {
    // Rounded up, so a partly filled record counts: 300 bytes make 3 records of 128.
    const int32_t records = (ADataSize + AHeader[13] - 1) / AHeader[13];
    PutLE16(AHeader + 14, static_cast<uint32_t>(records));
  }
}

void SetTiFilesDateTime(uint8_t *AHeader, const TPxTiDateTime &ATime) {
  const int32_t year = ATime.Year < 2000 ? ATime.Year - 1900 : ATime.Year - 2000;
  // Five bits cannot hold 60 seconds, hence the halving, which loses odd seconds: 13:45:31 becomes
  // 0x6DAF.
  PutBE16(AHeader + 30, static_cast<uint32_t>(((ATime.Hour & 0x1F) << 11) | ((ATime.Minute & 0x3F) << 5) |
                                              ((ATime.Second >> 1) & 0x1F)));
  // 15 March 2024 becomes 24 shl 9 | 3 shl 5 | 15 = 12399.
  PutBE16(AHeader + 32, static_cast<uint32_t>(((year & 0x7F) << 9) | ((ATime.Month & 0x0F) << 5) | (ATime.Day & 0x1F)));
}

std::string SanitizeTiFileName(std::string_view AName) {
  std::string result(AName);
  for (char &c : result) {
    // Plain char may be signed; without the cast bytes from 0x80 could compare as negative.
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte >= 0x80 || c == '.')
      c = '_';
  }
  return result;
}

void SetTiFileName(uint8_t *AHeader, std::string_view AName) {
  std::memset(AHeader + 16, ' ', TiNameLength);
  // The cut comes first and sanitising keeps the length, so the copy stays within the ten bytes
  // and the blanks remain behind a shorter name.
  const std::string name = SanitizeTiFileName(AName.substr(0, TiNameLength));
  std::memcpy(AHeader + 16, name.data(), name.size());
}

std::string TiFileNameFromUtf8(std::string_view AName) {
  std::string result;
  size_t i = 0;
  while (i < AName.size()) {
    const auto lead = static_cast<uint8_t>(AName[i]);
    // The lead byte gives the sequence length; 0 marks a stray continuation byte or a value from
    // 0xF8.
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    // The length test comes before the continuation bytes are read, so a sequence cut off at the
    // end of the name is not read past it.
    bool valid = length != 0 && i + length <= AName.size();
    for (size_t k = 1; valid && k < length; ++k)
      valid = (static_cast<uint8_t>(AName[i + k]) & 0xC0) == 0x80;
    result += lead < 0x80 ? static_cast<char>(lead) : '_';
    // A malformed lead is skipped alone and the next byte is examined afresh: C3 A9 gives one "_",
    // but C3 41 gives "_A".
    i += valid ? length : 1;
  }
  return result;
}

std::string TiPcmFileName(std::string_view AStem, char ALetter) {
  std::string name = SanitizeTiFileName(TiFileNameFromUtf8(AStem));
  // Tested after sanitising, so "A.P" counts as "A_P" too. "PICTURE1_P" with the letter C gives
  // "PICTURE1_C"; the cut to 8 leaves room for the two added characters within the ten-byte field.
  if (name.size() > 1 && name.compare(name.size() - 2, 2, "_P") == 0)
    name.resize(name.size() - 2);
  if (name.size() > 8)
    name.resize(8);
  return name + "_" + ALetter;
}

int32_t GetTiFilesDataSize(const uint8_t *AHeader, size_t ALength) {
  if (ALength < 14)
    return 0;
  const int32_t sectors = BE16(AHeader + 8);
  const int32_t offset = AHeader[12];
  if (offset == 0)
    return sectors * TiSectorSize;
  // Without the test for 0 sectors a non-zero offset would give a negative size.
  return sectors == 0 ? 0 : (sectors - 1) * TiSectorSize + offset;
}

int32_t TiFilesHeaderDataSize(const uint8_t *AData, size_t ALength) {
  // The pointer and length tests must come before the comparison, which reads the buffer.
  if (!AData || ALength < static_cast<size_t>(TiFilesHeaderSize) || std::memcmp(AData, Magic, sizeof(Magic)) != 0)
    return 0;
  if (BE16(AData + 8) == 0)
    return 0;
  return GetTiFilesDataSize(AData, ALength);
}

int32_t CheckTiFilesHeader(const uint8_t *AData, size_t ALength) {
  const int32_t size = TiFilesHeaderDataSize(AData, ALength);
  // Added in 64 bits. Bytes beyond the data, such as sector padding, are accepted: 6144 bytes of
  // data need a buffer of at least 6272.
  return static_cast<int64_t>(ALength) >= int64_t{size} + TiFilesHeaderSize ? size : 0;
}

bool IsTiFileOfSize(const uint8_t *AData, size_t ALength, int32_t ADataSize) {
  return ADataSize > 0 && CheckTiFilesHeader(AData, ALength) == ADataSize;
}

void FillTi99Palette(TPxPalette256 &APalette, TPxPaletteType AType, TPxPaletteMode AMode) {
  TPxPalette256 colors;
  switch (AMode) {
  case TPxPaletteMode::BlackWhite:
  case TPxPaletteMode::Gray:
    FillTypeColors(colors, AType);
    APalette.Clear();
    // The order fixes the indices that callers pass on: black is 0 and white is last, at 1 or,
    // with grey between them, at 2.
    for (int32_t i : {1, 14, 15})
      if (i != 14 || AMode == TPxPaletteMode::Gray)
        APalette.AddColor(*colors.GetPColor(i));
    break;
  case TPxPaletteMode::Color:
    FillTypeColors(APalette, AType);
    // Colour 0 keeps its place, so an index is still the TMS colour number.
    APalette.GetPColor(0)->Excluded = true;
    break;
  default: APalette.Clear(); break;
  }
}

void FillTi99Colors15(TPxPalette256 &APalette, TPxPaletteType AType) {
  FillTypeColors(APalette, AType);
  APalette.Delete(0);
  APalette.Changed();
}

void DecodeF18APalette(TPxPalette256 &APalette, const uint8_t *AWords, int32_t ACount) {
  APalette.Clear();
  for (int32_t i = 0; i < ACount; ++i) {
    const int32_t word = BE16(AWords + 2 * i);
    // The factor 17 spreads 0..15 over 0..255: 0x0F80 becomes 255, 136, 0.
    APalette.AddRGB(static_cast<uint8_t>(((word >> 8) & 15) * 17), static_cast<uint8_t>(((word >> 4) & 15) * 17),
                    static_cast<uint8_t>((word & 15) * 17));
  }
}

void DecodeGeneveG6Palette(TPxPalette256 &APalette, const uint8_t *AWords) {
  APalette.Clear();
  for (int32_t i = 0; i < 16; ++i) {
    const int32_t word = BE16(AWords + 2 * i);
    // Green sits in the low bits and blue in the middle: 0x7203 is red 7, green 3, blue 2.
    APalette.AddStdRGB(MakeMsxScreen8Color(false, (word >> 12) & 7, word & 7, (word >> 8) & 7));
  }
}
