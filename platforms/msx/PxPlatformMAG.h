// MAG ("MAKI02") pictures, the lossless format of Japanese home computers that the MSX bitmap modes write
// as their third file: the encoder, and the header helpers a reader uses to recognise and cut up a file.
// Free functions and one stream class without shared state; safe on any thread.
//
// A file: the 8 bytes "MAKI02  " and a 4-byte machine name; a code page 932 comment ended by 0x1A (bytes
// up to the next zero byte are skipped by readers); the 32-byte header; the palette (green, red, blue per
// entry); flag A, flag B and the pixel stream.  Offsets in the header count from the header's first byte;
// numbers are little-endian.  The picture is coded in units of 2 bytes (4 pixels of 16 colours, 2 of 256),
// each with a 4-bit flag: 0 stores the unit in the pixel stream, 1..15 copy an earlier unit from the
// position MagCopyDx / MagCopyDy give.  A line's flags (high nibble first) are XOR-ed with the line above;
// flag A holds one bit per flag byte (1: the XOR result follows in flag B).
//
// The reader helpers take the file's bytes and their count and never read beyond them.
#pragma once

#include "Classes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TPxPalette;

constexpr size_t MagSignatureSize = 12;
constexpr size_t MagHeaderSize = 32;
// A comment is filled with blanks to at least this many bytes before its 0x1A.
constexpr size_t MagMinCommentSize = 19;
// The smallest file a reader considers.
constexpr int64_t MagMinFileSize = 47;

// The copy positions of flags 0..15: units to the left and lines up (flag 0 copies nothing).
extern const uint8_t MagCopyDx[16];
extern const uint8_t MagCopyDy[16];

// The header and palette of a file being built: 32 zero bytes, then 3 bytes per entry (green, red, blue
// of APalette's colour; zeros beyond its count or without a palette).  Header() gives the 32 header bytes
// for filling in the fields; it is valid until the stream grows.
class TPxMagv2Header2Stream : public TMemoryStream {
public:
  TPxMagv2Header2Stream(TPxPalette *APalette, int32_t ACount);
  uint8_t *Header() { return Memory(); }
};

// Appends a complete MAG file to AStream.  APixels is the first line of a plane whose lines follow at a
// stride of 2 x AUnitsPerLine bytes; AWidth is the width in pixels the header states (x end = AWidth - 1),
// AHeight the line count.  AMachineName is cut or filled with blanks to 4 bytes.  AComment is trimmed
// and written in code page 932 (characters without a mapping become "?").  APalette may be nullptr; its
// first APaletteCount colours are written.  "Internal error" for an odd or non-positive unit count, a
// width or height outside 1..65536, or a negative palette count.
void EncodeMag(std::string_view AMachineName, uint8_t AMachineCode, uint8_t AMachineFlag, uint8_t AScreenMode,
               const uint8_t *APixels, int32_t AWidth, int32_t AUnitsPerLine, int32_t AHeight, TPxPalette *APalette,
               int32_t APaletteCount, std::string_view AComment, TStream &AStream);

// The header of a file: after the 12 signature bytes, the first zero byte that follows the first 0x1A.
// ASize becomes the count of bytes from there to the end.  nullptr (ASize unchanged) when the data ends
// first.
const uint8_t *FindMagHeader(const uint8_t *AData, int64_t &ASize);
// True for a header of ASize bytes (counted from the header) whose fields are consistent: more than 32
// bytes, byte 0 zero, start <= end on both axes, the three offsets at least 32 and below ASize with flag A
// < flag B <= pixels, a known screen mode (0..7, 0x80, 0x81, 0x84, 0x85) and, for an MSX file (machine
// code 3), a machine flag below 0x70.
bool ValidateMagHeader(const uint8_t *AHeader, int64_t ASize);
// True for a file of at least 47 bytes with the signature "MAKI02  " whose header is found and valid.
bool CheckMagFile(const uint8_t *AData, int64_t ASize);
// The comment (bytes 12 up to the first 0x1A, or to the end) from code page 932 as UTF-8, trimmed of
// blanks and control characters.
std::string ReadMagComment(const uint8_t *AData, int64_t ASize);

// A part of a file: its first byte and its length (0 when the header's offsets leave none).
struct TPxMagBlock {
  const uint8_t *Data = nullptr;
  int64_t Length = 0;
};
// The palette, flag A, flag B and pixel areas of a header of ASize bytes, by the header's offsets (the
// stored sizes are not consulted); each lies within the ASize bytes.
TPxMagBlock GetMagPaletteBlock(const uint8_t *AHeader, int64_t ASize);
TPxMagBlock GetMagFlagABlock(const uint8_t *AHeader, int64_t ASize);
TPxMagBlock GetMagFlagBBlock(const uint8_t *AHeader, int64_t ASize);
TPxMagBlock GetMagPixelBlock(const uint8_t *AHeader, int64_t ASize);
