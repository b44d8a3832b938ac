// The TI-99/4A files that the writers and readers share: the 128-byte TIFILES header of the TI disk system
// (kind, size in 256-byte sectors, record layout, a ten-character TI file name, creation date and time), TI
// file names, the four TMS9918A palettes of the platform, the F18A palette words and the MyArt/YAPP run
// words of the Geneve 9640 (V9938) pictures.  Free functions without state (the clock aside); safe on any
// thread.
//
// TIFILES header (every multi-byte field big-endian except the record count):
//   0  0x07 "TIFILES"        8  sectors of the data: (size + 255) div 256
//  10  flags (1 program, 0 data with fixed records)     11  records per sector (0 program, 2 data)
//  12  end-of-file offset: size mod 256                  13  record length (0 program, 128 data)
//  14  record count, little-endian (data files)          16  TI name, 10 bytes padded with blanks
//  28  0xFFFF (extended header)   30  creation time   32  creation date   34..127 zero
// The data follows at 128, padded with zero bytes to whole sectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TPxPalette256;
enum TPxPaletteType : uint8_t;
enum class TPxPaletteMode : uint8_t;

constexpr int32_t TiFilesHeaderSize = 128;
constexpr int32_t TiSectorSize = 256;
constexpr int32_t TiNameLength = 10;
constexpr int32_t TiDataRecordLength = 128;

// ---- Clock ----
// The local date and time a header records.
struct TPxTiDateTime {
  int32_t Year, Month, Day, Hour, Minute, Second;
};
using TPxTiClock = TPxTiDateTime (*)();
// The clock of new headers: the computer's local time, or AClock (nullptr: back to local time).  Tests fix
// it; set it before conversions run, not during them.
void SetTiFilesClock(TPxTiClock AClock);
TPxTiDateTime TiFilesNow();

// ---- Header ----
// Zeroes the 128 bytes, then the magic, flags 0, 0xFFFF at 28 and the clock's time and date.
void InitTiFilesHeader(uint8_t *AHeader);
// Program (memory image) file: flags 1, no records.
void InitTiFilesProgramHeader(uint8_t *AHeader, int32_t ADataSize);
// Data file of fixed 128-byte records, two per sector.
void InitTiFilesDataHeader(uint8_t *AHeader, int32_t ADataSize);
// Sector count, end-of-file offset and, when the header has records per sector, the record count.
void SetTiFilesDataSize(uint8_t *AHeader, int32_t ADataSize);
// Time and date words: hour shl 11 | minute shl 5 | second div 2; (year - 1900 before 2000, else year -
// 2000) shl 9 | month shl 5 | day.
void SetTiFilesDateTime(uint8_t *AHeader, const TPxTiDateTime &ATime);

// The name field: 10 blanks, then the sanitised name cut to 10 bytes.
void SetTiFileName(uint8_t *AHeader, std::string_view AName);
// Bytes below 0x20, from 0x80 and "." become "_".
std::string SanitizeTiFileName(std::string_view AName);
// A UTF-8 name as the single-byte names of the TI disk: one byte per character, ASCII kept, every other
// character (and every malformed byte) "_".
std::string TiFileNameFromUtf8(std::string_view AName);
// The TI name of a pattern, colour or palette file (letter P, C or M) saved as AStem (UTF-8, without its
// extension): a stem ending in "_P" keeps its part before "_P" cut to 8 characters and gets "_" and the
// letter; any other stem is cut to 8 characters and gets "_" and the letter.  Single-character stems
// always get the suffix ("P" gives "P_C").
std::string TiPcmFileName(std::string_view AStem, char ALetter);

// The data size that the header gives: sectors x 256 when the end-of-file offset is 0, else (sectors - 1)
// x 256 + offset.  Needs 14 bytes (0 for a shorter buffer).
int32_t GetTiFilesDataSize(const uint8_t *AHeader, size_t ALength);
// The data size that a whole header names (the magic, a sector count not 0), whether or not the data
// follows: what a file cut short was to hold.  0 for a buffer shorter than the header or without the magic.
int32_t TiFilesHeaderDataSize(const uint8_t *AData, size_t ALength);
// The data size when the buffer starts with the magic, the sector count is not 0 and ALength covers the
// header and the data; else 0.
int32_t CheckTiFilesHeader(const uint8_t *AData, size_t ALength);
// CheckTiFilesHeader gives exactly ADataSize (never true for a size of 0, which no valid file has).
bool IsTiFileOfSize(const uint8_t *AData, size_t ALength, int32_t ADataSize);

// ---- Palettes ----
// Clears APalette, then by palette mode: "Black/white" colours 1 and 15 of the type's table, "Gray" 1, 14
// and 15, "Сolor" all 16 with colour 0 (transparent) excluded; other modes leave it empty.  The types are
// ptTI99Calculated (linear values), ptTI99MSX, ptTI99Adam and ptTI99Convert9918 (sRGB); another type
// raises EOSError 87 in those three modes.
void FillTi99Palette(TPxPalette256 &APalette, TPxPaletteType AType, TPxPaletteMode AMode);
// The 16 TMS9918A colours of AType without colour 0: index i is colour i + 1.
void FillTi99Colors15(TPxPalette256 &APalette, TPxPaletteType AType);

// The F18A palette register: 0x0RGB with 4-bit levels, big-endian; a level v shows the byte v x 17.
void DecodeF18APalette(TPxPalette256 &APalette, const uint8_t *AWords, int32_t ACount);

// ---- Geneve 9640 (V9938) pictures ----
// MyArt and YAPP data: border byte, mode byte, for Graphics 6 the 16 palette words (red shl 12 | blue shl
// 8 | green, 3-bit levels), then big-endian run words row after row: G6 (colour shl 12) | length 1..512,
// G7 (colour shl 8) | (length and 0xFF), 0 standing for 256.
constexpr int32_t MyArtG6PaletteOffset = 2;
constexpr int32_t MyArtG6RunOffset = 34;
constexpr int32_t MyArtG7RunOffset = 2;
constexpr uint8_t MyArtG6ModeByte = 0xFA;
constexpr uint8_t YappG6InterlacedModeByte = 0x7A;
constexpr uint8_t MyArtG7ModeByte = 0x00;
constexpr uint8_t YappG7ModeByte = 0xFE;
constexpr uint8_t YappG7InterlacedModeByte = 0x7E;
// The 16 palette words (Graphics 6 layout) as colours, each 3-bit level v as round(v x 255 / 7).
void DecodeGeneveG6Palette(TPxPalette256 &APalette, const uint8_t *AWords);
