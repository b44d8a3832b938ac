// G9B, the picture file of the Yamaha V9990 video chip: the header, the seven bitmap modes' data
// layouts, the fixed colours of BD8 and the block compression, shared by the writer and the reader.
//
// Header (16 bytes, little-endian): "G9B", header size (11), bits per pixel, colour type, palette
// entries, width, height, compression (0 none, 1 blocks), data size (24 bits).  The palette follows at
// 5 + header size, 3 bytes (5-bit red, green, blue levels) per entry; then the pixel data, lines top to
// bottom without gaps.  Free functions without state; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TPxPalette256;

constexpr size_t G9bHeaderSize = 16;
// The colour types of 8-bit pictures (palette pictures have 0 at every depth).
constexpr uint8_t G9bColorTypeBD8 = 64;
constexpr uint8_t G9bColorTypeYJK = 128;
constexpr uint8_t G9bColorTypeYUV = 192;
// The largest data size the 24-bit field holds.
constexpr int64_t G9bMaxDataSize = 16777215;
// Compressed data: blocks of 16000 raw bytes, at most 255 of them.
constexpr int32_t G9bBlockSize = 16000;
constexpr int32_t G9bMaxBlocks = 255;

// Clears the 16 bytes and fills magic, header size 11, bits, colour type, the mode's palette entries (BP2
// 4, BP4 16, BP6 64, others 0), width, height and the raw data size, compression 0; returns that size.
// "Internal error" for a pair of bits and colour type that is none of the seven modes, a width the mode
// cannot store (BP2: a multiple of 4; BP4: even), a size outside 1..8000 or a data size above
// G9bMaxDataSize.
int64_t BuildG9bHeader(uint8_t *AHeader, uint8_t ABitsPerPixel, uint8_t AColorType, int32_t AWidth, int32_t AHeight);
// Raw data size of a picture of that depth and size (bits 2, 4, 8 or 16; 0 for another depth).
int64_t G9bRawDataSize(uint8_t ABitsPerPixel, int32_t AWidth, int32_t AHeight);
// Offsets from the start of the file; the header must be there (16 bytes).
int64_t G9bPaletteOffset(const uint8_t *AHeader);
int64_t G9bDataOffset(const uint8_t *AHeader);
int64_t GetG9bDataSize(const uint8_t *AHeader);
// "Internal error" above G9bMaxDataSize or below 0.
void SetG9bDataSize(uint8_t *AHeader, int64_t ASize);
// Whether ASize bytes at AData are a G9B file the readers can open: magic, header size at least 11 and
// inside the file, width and height 1..8000, one of the seven modes' bits and colour type, no more
// palette entries than the mode has, the data offset inside the file and every palette byte below 32.
bool CheckG9bFile(const uint8_t *AData, size_t ASize);
// Blocks the raw data of ALength bytes is cut into.
inline int64_t G9bBlockCount(int64_t ALength) {
  return (ALength + G9bBlockSize - 1) / G9bBlockSize;
}

// The 256 BD8 colours in index order GGGRRRBB: green and red with the levels 0, 4, 9, 13, 18, 22, 27, 31,
// blue 0, 11, 21, 31 of 31, expanded to 8 bits.  Clears APalette first.
void FillV9990Bd8Palette(TPxPalette256 &APalette);

// ---- Block compression ----
// Compressed data: a block count (1..255), then per block its compressed length (16 bits) and the
// block.  A block is a stream of tokens, bits gathered most significant first in bit bytes that take
// their place in the byte stream when their first bit is written: literal (bit 0, the byte), copy (bit 1,
// the length L - 1 as the digits below its leading 1, each after a 1 bit, then a 0 bit; the distance
// D - 1 as a byte below 128, or (o and 127) or 128 followed by bits 10..7 of o) and the end (33 one bits,
// then one bits to the end of the bit byte).  Each block takes the longest match at distances 1..2048
// inside itself, the smallest distance among the longest.
//
// Compresses ALength bytes (1 .. 255 blocks) into AOutput and returns the bytes written; the blocks are
// compressed on the job pool, the bytes identical to a serial run.  An empty result (0) when the output
// would exceed ACapacity or the data needs more than 255 blocks (or none).
size_t CompressG9bData(const uint8_t *AData, size_t ALength, uint8_t *AOutput, size_t ACapacity);
// One block (at most G9bBlockSize bytes) with its end bits; 0 when it would exceed ACapacity.
size_t CompressG9bBlock(const uint8_t *AData, size_t ALength, uint8_t *AOutput, size_t ACapacity);
// Unpacks compressed data of ALength bytes into ARaw (its size is the raw size; bytes not reached stay
// as they are).  Stops quietly at the first fault: an empty input or block count, a block length of 0,
// a read past the block or its input, an output past ARaw, a distance before the block's start, a block
// without its end marker.  A block length beyond the input is cut to the bytes that remain.  True when
// the data ends before ARaw is filled: no input, a block length missing or a block cut short by the end
// of the input (false when unpacked whole, or stopped at a fault of data that is all there).
bool UnpackG9bData(const uint8_t *AData, size_t ALength, std::vector<uint8_t> &ARaw);
