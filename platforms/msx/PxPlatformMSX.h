// The MSX routines that writers and readers share: the BSAVE header of MSX BASIC (the file form of every
// MSX screen file), the size checks of the COPY, STP, CMP and Dynamic Publisher pictures, the MSX2 palette
// register entry and the layouts of the SCREEN 5 to 8 files; with them the palettes of the video chips
// (PxPlatformTMS9918Palettes.h).  Free functions without state; safe on any thread.
//
// The header checks read only the bytes they test and only inside the buffer they are given: a buffer
// too short for a check is simply not accepted.  File sizes are signed 64-bit counts.
#pragma once

#include "PxPlatformTMS9918Palettes.h"

#include <cstddef>
#include <cstdint>

class TPxPalette;
class TPxPalette256;
class TPxPaletteRGB;
struct TPxStdRGBColor;

// ---- BSAVE files ----
// 7 bytes: id 0xFE, start address, end address (inclusive), execution address, words little-endian; the
// bytes of video memory from start to end follow.  Some run-length files carry the id 0xFD instead.
constexpr size_t MsxBsaveHeaderSize = 7;
constexpr uint8_t MsxBsaveId = 0xFE;
constexpr uint8_t MsxBsaveRunLengthId = 0xFD;

// Zero-fills the 7 bytes, then id 0xFE, AStart, end = AStart + ABodyLength - 1 and execution address 0.
void WriteBsaveHeader(uint8_t *AHeader, int32_t ABodyLength, uint16_t AStart);
// True when the buffer holds a header with id 0xFE, the start AStart, the execution address AExecution
// and an end address that fits a file of AFileSize bytes: end - start = AFileSize - 8, or AFileSize - 7
// for files one byte short of their last address.  Needs 7 bytes.
bool CheckBsaveHeader(const uint8_t *AHeader, size_t ALength, int64_t AFileSize, uint16_t AStart, uint16_t AExecution);
// The same test for the id 0xFD.
bool CheckBsaveHeaderFD(const uint8_t *AHeader, size_t ALength, int64_t AFileSize, uint16_t AStart,
                        uint16_t AExecution);
// True when the buffer starts with the id 0xFE.  Needs 1 byte.
bool IsBsaveHeader(const uint8_t *AHeader, size_t ALength);
// Whether a BSAVE file of AFileSize bytes ends before the end address its header states: it holds at
// least two bytes fewer than end - start + 1 after the header (one fewer is the form CheckBsaveHeader
// accepts as whole).  AStated receives end - start + 1 (0 for an end before the start).  False for a
// buffer without the 7 header bytes.
bool MsxBsaveEndsEarly(const uint8_t *AData, int64_t AFileSize, int64_t &AStated);
// The screen bytes of a BSAVE file that holds only the first lines of a screen (MSX tools save only the
// lines a picture uses): the header's end + 1 when the id is 0xFE, the start 0 and the end lies within
// the file (its last byte may be missing, as in whole files); 0 otherwise.  The execution address is not
// looked at.  Needs the whole file.
int64_t MsxPartialScreenLength(const uint8_t *AData, int64_t AFileSize);

// ---- Other picture files ----
// COPY pictures (".gl5" .. ".gl8"): width and height words, then the pixels packed with no gap between
// rows.  True when both lie in 1..8000.  Needs 4 bytes.
constexpr size_t MsxCopyHeaderSize = 4;
bool CheckCopyImageSize(const uint8_t *AHeader, size_t ALength);
// STP pictures: width and height words in 1..8000 and a file of n + 4 to n + 8 bytes, n = (width x height
// + 3) / 4.  Needs 4 bytes.
bool CheckStpHeader(const uint8_t *AHeader, size_t ALength, int64_t AFileSize);
// CMP pictures: byte 0 in 1..128, byte 1 in 1..212, byte 2 in 1..byte 1.  Needs 3 bytes.
bool CheckCmpHeader(const uint8_t *AHeader, size_t ALength);
// Dynamic Publisher screens: the 24 bytes "DYNAMIC PUBLISHER SCREEN" or "E U R O PUBLISHER SCREEN".
constexpr size_t MsxPublisherSignatureSize = 24;
bool IsPublisherScreen(const uint8_t *AHeader, size_t ALength);

// ---- MSX2 palette registers (Yamaha V9938 / V9958) ----
// One register is 2 bytes: 0RRR0BBB, then 00000GGG, each a 3-bit level.
constexpr int32_t MsxPaletteEntrySize = 2;
// The 16 registers of a palette, as BSAVE screens and palette files store them.
constexpr int32_t MsxPaletteAreaSize = 32;
// Writes the register of AColor, a colour of AModel (the level palette of ptMSX9938 or ptMSX9958).
// "Internal error" when AColor is not one of AModel's colours.
void EncodeMsxPaletteEntry(const TPxPaletteRGB &AModel, const TPxStdRGBColor &AColor, uint8_t *AEntry);
// The registers of APalette's colours, at most AMaxCount of them, one after another from ADest; the bytes
// of the registers it does not fill stay as they are.
void WriteMsxPalette(const TPxPaletteRGB &AModel, TPxPalette &APalette, int32_t AMaxCount, uint8_t *ADest);

// ---- SCREEN 5 to 8 files ----
// Lines of a page; every interlaced picture has two pages of these.
constexpr int32_t MsxScreenLines = 212;
// Bytes per line: SCREEN 5 (256 x 4 bits) and 6 (512 x 2 bits) 128, SCREEN 7 (512 x 4) and 8 (256 x 8) 256.
constexpr int32_t MsxScreen5LineBytes = 128;
constexpr int32_t MsxScreen7LineBytes = 256;
// BSAVE screen files: the pixel lines from address 0, the palette registers at 0x7680 (SCREEN 5, 6) or
// 0xFA80 (SCREEN 7) as the VDP tables lie, SCREEN 8 without palette.  The second page of an interlaced
// picture ends after its last line.
constexpr int32_t MsxScreen5PaletteAddress = 0x7680;
constexpr int32_t MsxScreen7PaletteAddress = 0xFA80;
constexpr int32_t MsxScreen5FileSize = 30375;     // SCREEN 5 and 6: 7 + 0x76A0
constexpr int32_t MsxScreen7FileSize = 64167;     // 7 + 0xFAA0
constexpr int32_t MsxScreen8FileSize = 54279;     // 7 + 212 x 256, also the second page of SCREEN 7
constexpr int32_t MsxScreen5PageFileSize = 27143; // 7 + 212 x 128: second page of SCREEN 5 and 6
// The companion palette file (".pl5", ".pl6", ".pl7"): eight copies of the 16 registers.
constexpr int32_t MsxPaletteFileSize = 256;
constexpr int32_t MsxPaletteFileBlocks = 8;

// One BSAVE page file of a SCREEN 5 to 8 picture: its extension and size, the plane it is cut from, and
// which plane rows it holds (FirstRow, FirstRow + RowStep, ...: every row, or the even or odd rows of an
// interlaced picture), LineBytes of each; the palette registers at PaletteAddress (-1: none).
struct TPxMSXPageLayout {
  const char *Extension;
  int32_t PlaneWidth;
  int32_t PlaneHeight;
  int32_t FileSize;
  int32_t LineBytes;
  int32_t FirstRow;
  int32_t RowStep;
  int32_t PaletteAddress;
};
constexpr TPxMSXPageLayout MsxScr5ScreenMS{
    "sc5", 256, 212, MsxScreen5FileSize, MsxScreen5LineBytes, 0, 1, MsxScreen5PaletteAddress};
constexpr TPxMSXPageLayout MsxScr6ScreenMS{
    "sc6", 512, 212, MsxScreen5FileSize, MsxScreen5LineBytes, 0, 1, MsxScreen5PaletteAddress};
constexpr TPxMSXPageLayout MsxScr7ScreenMS{
    "sc7", 512, 212, MsxScreen7FileSize, MsxScreen7LineBytes, 0, 1, MsxScreen7PaletteAddress};
constexpr TPxMSXPageLayout MsxScr8ScreenMS{"sc8", 256, 212, MsxScreen8FileSize, MsxScreen7LineBytes, 0, 1, -1};
// Interlaced pictures of 424 lines: page 0 (the even rows, with the palette) and page 1 (the odd rows).
constexpr TPxMSXPageLayout MsxScr5InterlacedScreenMS0{
    "sc5", 256, 424, MsxScreen5FileSize, MsxScreen5LineBytes, 0, 2, MsxScreen5PaletteAddress};
constexpr TPxMSXPageLayout MsxScr5InterlacedScreenMS1{"s15", 256, 424, MsxScreen5PageFileSize, MsxScreen5LineBytes,
                                                      1,     2,   -1};
constexpr TPxMSXPageLayout MsxScr6InterlacedScreenMS0{
    "sc6", 512, 424, MsxScreen5FileSize, MsxScreen5LineBytes, 0, 2, MsxScreen5PaletteAddress};
constexpr TPxMSXPageLayout MsxScr6InterlacedScreenMS1{"s16", 512, 424, MsxScreen5PageFileSize, MsxScreen5LineBytes,
                                                      1,     2,   -1};
constexpr TPxMSXPageLayout MsxScr7InterlacedScreenMS0{
    "sc7", 512, 424, MsxScreen7FileSize, MsxScreen7LineBytes, 0, 2, MsxScreen7PaletteAddress};
constexpr TPxMSXPageLayout MsxScr7InterlacedScreenMS1{"s17", 512, 424, MsxScreen8FileSize, MsxScreen7LineBytes,
                                                      1,     2,   -1};
constexpr TPxMSXPageLayout MsxScr8InterlacedScreenMS0{"sc8", 256, 424, MsxScreen8FileSize, MsxScreen7LineBytes,
                                                      0,     2,   -1};
constexpr TPxMSXPageLayout MsxScr8InterlacedScreenMS1{"s18", 256, 424, MsxScreen8FileSize, MsxScreen7LineBytes,
                                                      1,     2,   -1};

// ---- What the readers share ----
// A run of ACount palette registers is valid when the buffer holds them, every first byte has bits 7 and 3
// clear, every second byte is below 8 and at least one level is not 0 (an all-zero area is no palette).
bool MsxPaletteValid(const uint8_t *AEntries, size_t ALength, int32_t ACount);
// Clears APalette and appends the colours of ACount registers (the buffer must hold them), each level
// expanded directly or, with AScale31, through the V9958's 5-bit scale.
void DecodeMsxPalette(TPxPalette256 &APalette, const uint8_t *AEntries, int32_t ACount, bool AScale31);
// The power-on palettes of the MSX2 as registers: 16 colours, and the 4 of SCREEN 6.
extern const uint8_t MsxDefault16Registers[MsxPaletteAreaSize];
extern const uint8_t MsxDefault4Registers[4 * MsxPaletteEntrySize];
// The 89-byte BSAVE palette file (".pal"): a header at 0xC000 with execution address 0xC000, a 34-byte
// loader routine, then 16 triples of red, green and blue levels (each at most 7).
constexpr int32_t MsxPaletteBsaveFileSize = 89;
constexpr int32_t MsxPaletteBsaveLevelsOffset = 7 + 34;
bool CheckMsxPaletteBsave(const uint8_t *AData, size_t ALength);
// The 16 sprite colours of SCREEN 8 as red, green and blue levels 0..7.
extern const uint8_t MsxScreen8SpriteLevels[16][3];

// The run-length stream of ".sr5", ".sr7" and ".sr8" files (id 0xFD): a byte of 16 or more is a literal;
// a byte n of 1..15 is followed by a value repeated n times; a 0 byte by a count (0: 256) and a value.
// The stream ends with its bytes; a pair or triple cut short ends it too.
class TPxMsxRunReader {
public:
  TPxMsxRunReader(const uint8_t *AData, size_t ALength) : FData(AData), FLeft(ALength) {}
  // The next byte; false once the stream has ended.
  bool Next(uint8_t &AValue);

private:
  const uint8_t *FData;
  size_t FLeft;
  int32_t FRepeat = 0;
  uint8_t FValue = 0;
};

// The sprites of a screen (16 x 16, unmagnified) over the pixels of one screen line: the 32 attribute
// entries at AAttributes (Y, X, pattern, colour), patterns at APatterns, and in sprite mode 2 the colour
// lines 512 bytes before the attributes.  Mode 1 stops at Y 208 and after 4 sprites on a line, mode 2 at
// Y 216 and after 8; the early-clock bit moves a sprite 32 pixels left; mode-2 sprites with bit 6 OR their
// colour into the sprites before them.  AColors receives, for x = 0..255, the gathered colour (0x10 set
// in mode 2 so that colour 0 counts) or -1 where no sprite shows.  Reads only inside AData's ALength bytes
// (entries and patterns beyond them count as 0).
void GatherMsxSpriteLine(const uint8_t *AData, size_t ALength, bool AMode2, int32_t AAttributes, int32_t APatterns,
                         int32_t ALine, int32_t AColors[256]);

// ---- YJK and YUV groups (V9958 SCREEN 10 to 12, V9990) ----
// Four pixels share two 6-bit two's-complement chroma values: byte i is Y(i) x 8 + c(i), C2 = c(1) x 8 +
// c(0), C1 = c(3) x 8 + c(2) (YJK: J = C1, K = C2; YUV: V = C1, U = C2).  Colours are packed red x 65536 +
// green x 256 + blue, each 5-bit level expanded as level x 255 / 31 rounded.
inline int32_t Clamp5Bit(int32_t AValue) {
  return AValue < 0 ? 0 : AValue > 31 ? 31 : AValue;
}
int32_t YjkToRgb(int32_t AY, int32_t AK, int32_t AJ);
int32_t YuvToRgb(int32_t AY, int32_t AU, int32_t AV);
// Odd Y: the colour (Y shr 1) and 15 of APalette; even Y: YjkToRgb.
int32_t YjkYaeToRgb(TPxPalette256 &APalette, int32_t AY, int32_t AK, int32_t AJ);
class TPxBitmap;
// Read min(4, ARemaining) bytes at AData (the others count as 0), advance AData and reduce ARemaining by
// that many, and write that many pixels 4 x AGroup + i of line ALine.
void DecodeYjkGroup(TPxBitmap &ABitmap, int32_t AGroup, int32_t ALine, const uint8_t *&AData, int64_t &ARemaining);
void DecodeYjkYaeGroup(TPxBitmap &ABitmap, int32_t AGroup, int32_t ALine, const uint8_t *&AData, int64_t &ARemaining,
                       TPxPalette256 &APalette);
void DecodeYuvGroup(TPxBitmap &ABitmap, int32_t AGroup, int32_t ALine, const uint8_t *&AData, int64_t &ARemaining);
