// The BSAVE files of the MSX pattern modes, which show the TMS9918 tables (PxPlatformTMS9918.h): SCREEN 2
// (Graphics II, the default colours), SCREEN 4 (the same tables on the MSX2 chip, with its palette
// registers and sprite mode 2) and SCREEN 3 (multicolour).  The file is the 7-byte BSAVE header, then
// video memory from address 0; the addresses below are video-memory addresses (file offset = address + 7).
#pragma once

#include <cstdint>

// SCREEN 2 and 4.
constexpr int32_t MsxScr2PatternAddress = 0x0000; // 6144 bytes: 1 bit per pixel
constexpr int32_t MsxScr2NameAddress = 0x1800;    // 768 bytes: the three thirds name patterns 0..255
constexpr int32_t MsxScr2NameTableSize = 768;
constexpr int32_t MsxScr2PaletteAddress = 0x1B80;   // 16 palette registers
constexpr int32_t MsxScr2ColorAddress = 0x2000;     // 6144 bytes: per 8 x 1 cell, 1 bits high nibble
constexpr int32_t MsxScr2SpriteAttributes = 0x1B00; // sprite mode 1
constexpr int32_t MsxScr4SpriteAttributes = 0x1E00; // sprite mode 2, colour lines 512 bytes before
constexpr int32_t MsxScr2SpritePatterns = 0x3800;
constexpr int32_t MsxScr2FileSize = 14343;        // addresses 0x0000-0x37FF
constexpr int32_t MsxScr4FileSize = 16391;        // addresses 0x0000-0x3FFF: the whole 16 KB
constexpr int32_t MsxScr2SpriteDataSize = 0x4000; // screen data the sprites are read from

// SCREEN 3: the 1536-byte pattern table of 64 x 48 blocks; the palette registers of a whole-memory file.
constexpr int32_t MsxScr3FileSize = 1543; // addresses 0x0000-0x05FF
constexpr int32_t MsxScr3PaletteAddress = 0x2020;
