// The saved states of the Sega Master System's video chip that the readers show, and its 64 colours.  Free
// functions without state; safe on any thread.
//
// ".sbm" picture (little-endian): "MSBMP", a byte not looked at, T (byte 6) the offset of a text area of
// up to three lines (at least 9), R (word at 7) the offset of the chip state (at least 10 and above T);
// at R the 16 video registers, the colour RAM (64 bytes, of which the first 32 are used) and the 16384
// bytes of video RAM, which end the file.
//
// MEKA emulator snapshot (only the parts shown): "MEKA", 0x1A, the version v (5..14), a 0; from version
// 12 four more bytes; then 52 bytes, the 16 video registers, 28 bytes (30 from version 13), the 8192 bytes
// of work RAM, the 16384 of video RAM and the 32 of colour RAM, after which the snapshot goes on (a file
// that ends with the colour RAM is refused).
#pragma once

#include <cstdint>

class TPxPalette256;

constexpr int32_t SmsRegisterCount = 16;
constexpr int32_t SmsColorRamUsed = 32;
constexpr int32_t SmsVideoRamSize = 16384;
// The chip state of an ".sbm": registers, 64 bytes of colour RAM and the video RAM.
constexpr int64_t SmsBmpChipStateSize = SmsRegisterCount + 64 + SmsVideoRamSize;

// Pointers into a file's bytes.
struct TPxSmsChipState {
  const uint8_t *Registers = nullptr; // 16
  const uint8_t *ColorRam = nullptr;  // 32 used
  const uint8_t *VideoRam = nullptr;  // 16384
};

// Whether the ASize bytes at AData are an ".sbm" by its header: "MSBMP", T >= 9, R >= 10, R > T and
// exactly R + SmsBmpChipStateSize bytes.  The registers are not looked at.
bool IsMsBmpFile(const uint8_t *AData, int64_t ASize);
// The chip state of an ".sbm" that IsMsBmpFile accepted.
TPxSmsChipState MsBmpChipState(const uint8_t *AData);
// The text area of such an ".sbm": bytes T .. R - 1.
void MsBmpTextArea(const uint8_t *AData, const uint8_t *&AText, int64_t &ALength);

// The chip state of a MEKA snapshot of versions 5 to 14 whose byte 6 is 0 and whose blocks all lie within
// ASize bytes with at least one byte after the colour RAM; false for anything else.  The registers are not
// looked at.
bool ReadMekaSnapshot(const uint8_t *AData, int64_t ASize, TPxSmsChipState &AState);

// Clears APalette and adds the chip's 64 colours: colour v has red v and 3, green (v shr 2) and 3, blue
// (v shr 4) and 3, each of the 2-bit levels 0, 85, 170, 255.
void BuildSmsPalette(TPxPalette256 &APalette);
