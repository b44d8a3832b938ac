// The ATM Turbo ".grf" multicolour picture that the writer and the reader share.  Free functions and a small
// cursor without shared state; safe on any thread.
//
// File: a 132-byte header, the pixel plane, then the attributes coded in runs.
// - Header: 16 palette entries of three ASCII digits "0".."3" at 0 (green, red and blue level, levels 00,
//   55, AA, FF), "GRF" at 48, the border's palette index at 51 and again at 52, zeros, bytes per row B
//   (1..128, width 8 x B) at 130, the height H (1..255) at 131.
// - Pixel plane at 132, column by column: byte (c, y) at 132 + c x H + y holds pixels 8c .. 8c + 7 of
//   line y, the leftmost in bit 7; 1 bits take the ink, 0 bits the paper of the byte's attribute.
// - Attributes: B x H bytes in the pixel plane's order, coded as pairs (run length 1..255, attribute).
//   Attribute: ink bits 0-2 with bit 3 in bit 6, paper bits 3-5 with bit 3 in bit 7.
#pragma once

#include <cstdint>

class TPxPalette256;
struct TPxStdRGBColor;

constexpr int32_t AtmGrfHeaderSize = 132;
constexpr int32_t AtmGrfPaletteEntries = 16;
constexpr int32_t AtmMaxBytesPerRow = 128;
constexpr int32_t AtmMaxHeight = 255;

// 132 + 3 x H x ((W + 7) div 8): the header, the pixel plane, and room for the attribute plane and its
// runs written over it.
int64_t GetAtmGrfSize(int32_t AWidth, int32_t AHeight);
// Zeros the 132 bytes; "0" in bytes 0..47, "333" for entry 1, "GRF", (W + 7) div 8 and H.
void InitAtmGrfHeader(uint8_t *AHeader, int32_t AWidth, int32_t AHeight);
// InitAtmGrfHeader, then APalette's entries as digits of their index in AMasterPalette (the 64 colours of
// FillCube64RGB) and the index of APalette's colour nearest to ABorder at 51 and 52.  More than 16 entries
// raise EOSError 13; a colour not in AMasterPalette raises "Internal error".
void BuildAtmGrfHeader(uint8_t *AHeader, int32_t AWidth, int32_t AHeight, TPxPalette256 &AMasterPalette,
                       TPxPalette256 &APalette, const TPxStdRGBColor &ABorder);
// True when bytes 0..47 are all "0".."3", B is 1..128, H is not 0 and the file holds at least the header, the
// pixel plane and one run (AFileSize >= 134 + B x H).  False for a file shorter than the header.  Never
// raises.
bool CheckAtmGrfHeader(const uint8_t *AHeader, int64_t AFileSize);

// The attribute byte of paper APaper and ink AInk (0..15).
constexpr uint8_t AtmAttribute(int32_t APaper, int32_t AInk) noexcept {
  return static_cast<uint8_t>((AInk & 7) | (APaper & 7) << 3 | (AInk & 8) << 3 | (APaper & 8) << 4);
}
constexpr int32_t AtmAttributeInk(uint8_t AAttribute) noexcept {
  return (AAttribute & 7) | (AAttribute >> 3 & 8);
}
constexpr int32_t AtmAttributePaper(uint8_t AAttribute) noexcept {
  return (AAttribute >> 3 & 7) | (AAttribute >> 4 & 8);
}

// Clears APalette and adds the 16 header colours (levels 00, 55, AA, FF of the digits; red from the
// second digit, green from the first, blue from the third).  The header's digits must have been checked.
void ReadAtmGrfPalette(const uint8_t *AHeader, TPxPalette256 &APalette);

// The attribute runs over ASize bytes: Next answers the attributes one by one.
class TPxAtmRunReader {
public:
  void Init(const uint8_t *AData, int64_t ASize);
  // The next attribute; once fewer than 2 bytes are left, a run of 65536 attributes 0.
  uint8_t Next();
  // Whether the runs yield ACount attributes, each run read while at least 2 bytes are left and with a
  // non-zero length.  AExact receives whether the last run ends with the last attribute.  Consumes the
  // reader.
  bool Covers(int64_t ACount, bool &AExact);

private:
  const uint8_t *FCurrent = nullptr;
  int64_t FLeft = 0;
  int32_t FCount = 0;
  uint8_t FAttribute = 0;
};
