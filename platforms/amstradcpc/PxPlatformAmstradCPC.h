// What the Amstrad CPC writers and readers share: the 27 hardware colours in firmware order with their
// gate-array numbers and the measured levels of the gate array and of the later ASIC, the 128-byte AMSDOS
// header (name rules, checksum, check), the ".pal" and ".pph" bodies, the loader of the overscan screen
// file and the screen byte layouts.  Free functions without state; safe on any thread.
//
// Files (every one but a bare ".hgb" begins with the AMSDOS header; offsets below count from its end):
//   ".scr" 16512 (type 2, load C000, entry C7D0): the screen memory; display routine at 2000, mode at
//          6096, 16 inks (firmware numbers) at 6097, border at 6113.  Readers also take 16464-byte files.
//   ".pal" 367 (type 2, load and entry 8809): mode, two zero bytes, 16 inks and the border each as a
//          hardware number written 12 times.
//   overscan ".scr" 32400 (type 0, load 0170, entry 0): the 144-byte loader, 272 lines of 96 bytes from
//          144 (lines from 128 on 14336 bytes further), 16 hardware numbers at 32144 or, with byte 60 set,
//          16 CPC Plus colour words at 1681.
//   ".kit" 160 (type 2, load and entry 8809): 16 CPC Plus colour words 0x0GRB.
//   ".pph" 150 or 138 (type 2, load 2CE0): kind (3 Mode R, 4 B0, 5 B1), width and height words, 1, then
//          16 or 4 inks as firmware numbers; ".eve" and ".odd" hold the two frames, lines of width / 4
//          bytes one after the other.
//   ".hgb" 16384, or 16512 with the header: 512 x 256, one bit a pixel, 64 bytes a character row.
//   ".cm5" 2049 and ".gfx" 18432 (no header): Mode 5 pens per line and segment, and its mode 1 bitmap.
#pragma once

#include "PxPaletteType.h"

#include <cstdint>
#include <string_view>

class TPxPalette;
class TPxPalette256;

constexpr int32_t CpcColorCount = 27;
constexpr int32_t AmsdosHeaderSize = 128;

// AMSDOS file types.
constexpr uint8_t AmsdosTypeBasic = 0;
constexpr uint8_t AmsdosTypeBinary = 2;

// Standard screen.
constexpr int32_t CpcScreenDataSize = 16384;
constexpr int32_t CpcScreenFileSize = AmsdosHeaderSize + CpcScreenDataSize; // 16512
constexpr int32_t CpcShortScreenFileSize = 16464;
constexpr uint16_t CpcScreenLoad = 0xC000;
constexpr uint16_t CpcScreenEntry = 0xC7D0;
constexpr int32_t CpcDisplayRoutineOffset = 2000;
constexpr int32_t CpcDisplayRoutineSize = 36;
constexpr int32_t CpcScreenModeOffset = 0x17D0; // 6096
constexpr int32_t CpcScreenInkOffset = 0x17D1;  // 6097
constexpr int32_t CpcScreenBorderOffset = 6113;
// The inks the firmware gives pens 0..15 at power-on, as firmware colour numbers (the default inks of the
// CPC 464 user manual's INK command): pens 14 and 15 flash, between 1 and 24 and between 16 and 11, and
// stand here as their first colour.
inline constexpr uint8_t CpcPowerOnInks[16] = {1, 24, 20, 6, 26, 0, 2, 8, 10, 12, 14, 16, 18, 22, 1, 16};

// ".pal" and ".kit".
constexpr int32_t CpcPalDataSize = 239;
constexpr int32_t CpcPalFileSize = AmsdosHeaderSize + CpcPalDataSize; // 367
constexpr int32_t CpcKitDataSize = 32;
constexpr int32_t CpcKitFileSize = AmsdosHeaderSize + CpcKitDataSize; // 160
constexpr uint16_t CpcPalLoad = 0x8809;
constexpr int32_t CpcPalBorderOffset = 195;

// Overscan screen.
constexpr int32_t CpcOverscanDataSize = 32272;
constexpr int32_t CpcOverscanFileSize = AmsdosHeaderSize + CpcOverscanDataSize; // 32400
constexpr uint16_t CpcOverscanLoad = 0x0170;
constexpr int32_t CpcLoaderSize = 144;
constexpr int32_t CpcLoaderModeOffset = 20;
constexpr int32_t CpcLoaderPaletteKindOffset = 60;
constexpr int32_t CpcOverscanKitOffset = 1681;
constexpr int32_t CpcOverscanInkOffset = 32144;

// Two-frame pictures.
constexpr uint16_t CpcPphLoad = 0x2CE0;
constexpr uint8_t CpcPphModeR = 3;
constexpr uint8_t CpcPphModeB0 = 4;
constexpr uint8_t CpcPphModeB1 = 5;
constexpr int32_t CpcPphInkOffset = 6;
constexpr uint16_t CpcFrameLoad = 0x4000;
constexpr int32_t CpcFrameLineBytes = 96;
constexpr int32_t CpcFrameLines = 272;
constexpr int32_t CpcFrameDataSize = CpcFrameLineBytes * CpcFrameLines; // 26112

// ".hgb".
constexpr int32_t CpcHgbSize = 16384;

// Mode 5.
constexpr int32_t CpcCm5Size = 2049;
constexpr int32_t CpcGfxSize = 18432;

// Byte offset (from the first screen byte) of byte column AColumn on line y.
constexpr int32_t CpcScreenOffset(int32_t AColumn, int32_t y) noexcept {
  return (y % 8) * 2048 + (y / 8) * 80 + AColumn;
}
// In the overscan file's data (the loader first; lines from 128 on lie 14336 bytes further).
constexpr int32_t CpcOverscanOffset(int32_t AColumn, int32_t y) noexcept {
  return CpcLoaderSize + (y % 8) * 2048 + (y / 8) * 96 + AColumn + (y >= 128 ? 0x3800 : 0);
}
constexpr int32_t CpcHgbOffset(int32_t AColumn, int32_t y) noexcept {
  return (y % 8) * 2048 + (y / 8) * 64 + AColumn;
}

// Pixel packing.  Mode 0: two pixels a byte, colour bits 0..3 of the left pixel in byte bits 7, 3, 5, 1,
// of the right pixel in 6, 2, 4, 0.  Mode 1: four pixels, pixel p (0 leftmost) bit 0 in byte bit 7 - p
// and bit 1 in 3 - p.  Mode 2: eight pixels, leftmost in bit 7.  The Set forms keep the byte's other
// pixels; the Get forms take the pixel's position within the byte.
uint8_t CpcSetMode0Pixel(uint8_t AByte, int32_t APosition, int32_t AColor) noexcept;
uint8_t CpcSetMode1Pixel(uint8_t AByte, int32_t APosition, int32_t AColor) noexcept;
uint8_t CpcSetMode2Pixel(uint8_t AByte, int32_t APosition, int32_t AColor) noexcept;
int32_t CpcMode0Pixel(uint8_t AByte, int32_t APosition) noexcept;
int32_t CpcMode1Pixel(uint8_t AByte, int32_t APosition) noexcept;

// The gate-array (ink command) number of firmware colour AFirmware (0..26): 0x40..0x5F.
uint8_t CpcHardwareNumber(int32_t AFirmware) noexcept;
// The firmware colour of a hardware number; a number outside 0x40..0x5F gives 0.
int32_t CpcFirmwareNumber(uint8_t AHardware) noexcept;
// A CPC Plus colour word: green in bits 8-11, red in 4-7, blue in 0-3 (each 0..15).
constexpr uint16_t PackCpcPlusColor(int32_t ARed, int32_t AGreen, int32_t ABlue) noexcept {
  return static_cast<uint16_t>(((AGreen & 15) << 8) | ((ARed & 15) << 4) | (ABlue & 15));
}

// Clear APalette, then the 27 colours in firmware order of a palette type: ptCPCGateArray and ptCPCASIC
// as linear values (percent / 100), ptCPCGateArrayRGB and ptCPCASICRGB as sRGB bytes (round(percent *
// 255 / 100)).  EOSError 87 for any other type (after clearing).
void FillAmstradCpcPalette(TPxPalette256 &APalette, TPxPaletteType AType);
// Firmware colours 0 and 26 only.
void FillAmstradCpcBlackWhitePalette(TPxPalette256 &APalette, TPxPaletteType AType);
// Firmware colours 0, 13 and 26.
void FillAmstradCpcGrayPalette(TPxPalette256 &APalette, TPxPaletteType AType);
// The 16 primaries of linear level 0.5 and 1.0, each replaced by its nearest CPC colour of the type,
// duplicates merged.
void FillAmstradCpcBrightPalette(TPxPalette256 &APalette, TPxPaletteType AType);

// AMSDOS header (128 bytes at AHeader): zero-filled, then user 0, file type, data length at 19, 24 and
// 64, load address at 21, entry address at 26.  Name, extension and checksum are left to the two below.
void InitAmsdosHeader(uint8_t *AHeader, uint8_t AType, uint16_t ALoad, uint16_t ALength, uint16_t AEntry);
// Bytes 1..11 from a file name (UTF-8): the part after the last folder separator, each UTF-16 unit one
// character (any non-ASCII one becomes "-"), upper-cased; the extension after the last dot; both parts
// trimmed of characters up to the space, cut to 8 and 3 characters, every character outside the digits,
// letters and ! " # $ & ' + - @ ^ { } replaced by "-", then padded with spaces.
void SetAmsdosFileName(uint8_t *AHeader, std::string_view AFileName);
// The 16-bit sum (wrapping) of bytes 0..66; the second stores it at 67 too.
uint16_t CalcAmsdosChecksum(const uint8_t *AHeader) noexcept;
uint16_t SetAmsdosChecksum(uint8_t *AHeader) noexcept;
// True when ASize covers the header and it holds file type AType, ALength in the logical length (24) and
// in the real length (64, its high byte 66 zero) and the checksum of bytes 0..66 at 67.  Nothing else is
// looked at.
bool CheckAmsdosHeader(const uint8_t *AHeader, int32_t ASize, uint8_t AType, uint16_t ALength) noexcept;

// The 36-byte display routine of a standard screen file and the 144-byte overscan loader.
const uint8_t *CpcDisplayRoutine() noexcept;
const uint8_t *CpcOverscanLoader() noexcept;

// The firmware number of APicture's colour AIndex (exact position in the 27-colour AHardwarePalette),
// "Internal error" when it is none of them.
int32_t CpcFirmwareOf(TPxPalette256 &AHardwarePalette, TPxPalette256 &APicture, int32_t AIndex);
// The firmware number of the hardware colour nearest to ABorderColor ($00RRGGBB).
int32_t CpcBorderFirmware(TPxPalette256 &AHardwarePalette, uint32_t ABorderColor);

// The 239-byte ".pal" body: mode, the 16 inks as hardware numbers 12 times each (0x40 beyond the picture
// palette), the border's nearest colour 12 times from 195.
void InitCpcPalData(uint8_t *AData, uint8_t AMode, TPxPalette256 &AHardwarePalette, TPxPalette256 &APicturePalette,
                    uint32_t ABorderColor);
// Inks of a ".pph" of frame mode 4 (16) or 5 (4); EOSError 87 for another.
int32_t GetPphInkCount(uint8_t AFrameMode);
// The ".pph" body (6 + ink count bytes): frame mode, width, height, 1, the inks as firmware numbers (0
// beyond the frame palette).
void InitPphHeader(uint8_t *AData, uint8_t AFrameMode, uint16_t AWidth, uint16_t AHeight,
                   TPxPalette256 &AHardwarePalette, TPxPalette256 &AFramePalette);
