// The Spectra video interface of the ZX Spectrum: the screen file its writer and its readers share, and
// the layout of its attribute planes.  Free functions without state; safe on any thread.
//
// A Spectra screen is 256 x 192 pixels in attribute cells 8 or 4 pixels wide and 8, 4, 2 or 1 lines
// high, with one or two attribute bytes per cell ("SB", "DB") and 16 or 64 colours.  A mode byte names
// the combination:
//   bits 0-1  cell height: 0 = 8 lines, 1 = 4, 2 = 2, 3 = 1
//   bit 2     64 colours (clear: 16)
//   bit 3     two attribute bytes per cell
//   bit 7     cells 4 pixels wide; bits 4-6 are always clear.
// The file (".bin") is the screen memory followed by the trailer "PS" and the mode byte.  Memory: the
// 6144-byte bitmap in ZX line order, then the attribute planes at fixed places; bytes that nothing
// reaches keep 0xFF.  Two cells 4 pixels wide share the attribute bytes of their 8 pixels.
#pragma once

#include <cstddef>
#include <cstdint>

class TPxStream;
enum TPxPaletteType : uint8_t;

constexpr int32_t SpectraWidth = 256;
constexpr int32_t SpectraHeight = 192;
constexpr size_t SpectraTrailerSize = 3;

constexpr uint8_t SpectraModeHeightBits = 0x03;
constexpr uint8_t SpectraMode64Colors = 0x04;
constexpr uint8_t SpectraModeDoubleByte = 0x08;
constexpr uint8_t SpectraModeFourPixelCells = 0x80;

// Modes 0-15 and 128-143.
constexpr bool IsSpectraMode(uint8_t AMode) noexcept {
  return (AMode & 0x70) == 0;
}
constexpr int32_t SpectraCellWidth(uint8_t AMode) noexcept {
  return (AMode & SpectraModeFourPixelCells) ? 4 : 8;
}
constexpr int32_t SpectraCellHeight(uint8_t AMode) noexcept {
  return 8 >> (AMode & SpectraModeHeightBits);
}

// Bytes of the screen memory (6912 .. 16384) and of the file with its trailer, for a valid mode.
int32_t SpectraDataSize(uint8_t AMode);
int32_t SpectraFileSize(uint8_t AMode);

// The mode byte of a writer's file: bit 2 for ptColored64x1 and ptColored64x2, bit 3 for ptColored15x2
// and ptColored64x2 (any other type sets neither), the cell height 8, 4, 2 or 1 (anything else raises
// "Internal error") and bit 7 for cells 4 pixels wide.
uint8_t SpectraModeByte(TPxPaletteType APaletteType, int32_t ACellHeight, bool AFourPixelCells);

// ---- Attribute planes ----
// The cell rows of a mode from the top: 24, 48, 96 or 192 rows of the cell height; with 1-line cells and
// two bytes per cell 160 rows, the first 128 one line high and the last 32 (the bottom third) two.  In
// every row the attribute byte of cell column c (8-pixel cells) or of byte column c / 2 (4-pixel cells)
// lies at SpectraPlaneAddress + that column, the second byte SpectraSecondPlaneOffset bytes further on.
int32_t SpectraCellRows(uint8_t AMode);
// The first pixel line of cell row ARow; ARow = SpectraCellRows gives 192.
int32_t SpectraCellRowTop(uint8_t AMode, int32_t ARow);
// The cell row of pixel line AY (0..191).
int32_t SpectraCellRowOfLine(uint8_t AMode, int32_t AY);
// Where the first attribute plane of cell row ARow begins.
int32_t SpectraPlaneAddress(uint8_t AMode, int32_t ARow);
// How far the second plane of cell row ARow lies after the first: 1024, 2048 or 4096 (1024 in the
// two-line rows of 1-line modes); 0 for modes of one byte per cell.
int32_t SpectraSecondPlaneOffset(uint8_t AMode, int32_t ARow);

// ---- Trailer ----
// Writes "PS" and AMode into the 3 bytes at ATrailer.
void InitSpectraTrailer(uint8_t *ATrailer, uint8_t AMode);
// True when the 3 bytes at ATrailer are "PS" and a mode whose file is AFileSize bytes long.  Never raises.
bool CheckSpectraTrailer(const uint8_t *ATrailer, int64_t AFileSize);
// Writes the trailer of SpectraModeByte into the last 3 bytes of AStream ("Internal error" for a
// stream shorter than that or a cell height SpectraModeByte refuses).
void WriteSpectraTrailer(TPxStream &AStream, TPxPaletteType APaletteType, int32_t ACellHeight, bool AFourPixelCells);
