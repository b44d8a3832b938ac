// The UKNC picture file that the writer and the reader share: a PCX file of three 1-bit planes in the form
// the UKNC's own picture tools write (version byte 3, 640 x 288 in the resolution words, 0x46 in the
// reserved byte and 2 in the palette-kind word).  Free functions without state; safe on any thread.
//
// Planes hold colour-number bits: plane 0 bit 0, plane 1 bit 1, plane 2 bit 2; in a plane byte the
// leftmost of its eight pixels is bit 0 (least significant first, unlike a standard PCX).
#pragma once

#include <cstddef>
#include <cstdint>

// Size of the PCX header.
constexpr size_t UkncPcxHeaderSize = 128;
// The UKNC screen: the largest picture the format holds.
constexpr int32_t UkncMaxWidth = 640;
constexpr int32_t UkncMaxHeight = 288;
// Offset of the 16-entry R, G, B palette in the header; the first eight entries are used.
constexpr size_t UkncPcxPaletteOffset = 16;

// Bytes of one plane line of a picture AWidth pixels wide.
constexpr int32_t UkncPcxBytesPerLine(int32_t AWidth) noexcept {
  return (AWidth + 7) / 8;
}

// Zeroes the header and fills it for a picture of AWidth x AHeight (1..640 x 1..288): x and y min 0,
// x max AWidth - 1, y max AHeight - 1, the fixed palette of eight primaries in R, G, B order (black,
// blue, green, cyan, red, magenta, yellow, white), the bytes per plane line and the UKNC marks.
void InitUkncPcxHeader(uint8_t (&AHeader)[UkncPcxHeaderSize], int32_t AWidth, int32_t AHeight);

// True for a UKNC PCX header: 0x0A, version 3, run-length encoding, 1 bit per plane, a window inside
// 640 x 288 whose maximum is not below its minimum, 640 and 288 in the resolution words, 0x46, 3 planes,
// the bytes per plane line the window needs and 2 in the word at 68.  The palette and the bytes from 70
// on are not looked at.  False when ALength is below the header size.
bool CheckUkncPcxHeader(const uint8_t *AHeader, size_t ALength);

// The picture window of a header that CheckUkncPcxHeader accepted.
int32_t UkncPcxWidth(const uint8_t *AHeader);
int32_t UkncPcxHeight(const uint8_t *AHeader);
int32_t UkncPcxHeaderBytesPerLine(const uint8_t *AHeader);
