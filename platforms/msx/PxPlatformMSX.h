// The MSX routines that writers and readers share: the BSAVE header of MSX BASIC (the file form of every
// MSX screen file), the size checks of the COPY, STP, CMP and Dynamic Publisher pictures, the MSX2 palette
// register entry, the layouts of the SCREEN 5 to 8 files, the TMS9918 default palette, a three-grey
// palette and the fixed 256 colours of SCREEN 8.  Free functions without state; safe on any thread.
//
// The header checks read only the bytes they test and only inside the buffer they are given: a buffer
// too short for a check is simply not accepted.  File sizes are signed 64-bit counts.
#pragma once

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

// ---- Palettes ----
// Clears APalette and appends the 16 colours of the TMS9918 palette in index order; entry 0
// (transparent) is (0, 0, 0) and entry 1 (black) (1, 1, 1), so that an exact lookup tells them apart.
void FillMsxDefaultPalette(TPxPalette256 &APalette);
// Clears APalette and appends default colours 1, 14 and 15: (1, 1, 1), (204, 204, 204), (255, 255, 255).
void FillMsxThreeGrayPalette(TPxPalette256 &APalette);
// The sRGB colour of three 3-bit levels: each level v directly as round(v x 255 / 7), or with
// AScale31 as the V9958 shows it, through the 5-bit level round(v x 31 / 7).
TPxStdRGBColor MakeMsxScreen8Color(bool AScale31, int32_t ARed, int32_t AGreen, int32_t ABlue);
// Clears APalette and appends the 256 SCREEN 8 colours in index order: index GGGRRRBB, the 2-bit blue
// value standing for the 3-bit levels 0, 2, 4 and 7.
void FillMsxScreen8Palette(TPxPalette256 &APalette, bool AScale31);
