// The ZX Spectrum tape and snapshot readers (".tap", ".tzx", ".szx", ".rzx", ".sp", ".sna", ".z80"):
// each walks its container to the screen (the first 6912 bytes of the page shown at 0x4000) and shows
// it through a screen reader of PxOpenPlatformZxSpectrum.h.
//
// Every walk reads through TPxMemoryReader: a length beyond the bytes left ends the walk with no screen,
// so recognition answers 0 rather than raising.  The functions below take the bytes of a whole file.
#pragma once

#include <cstdint>
#include <vector>

class TPxSourceEngineClass;

// Largest snapshot an RZX file embeds: an uncompressed version-3 ".z80" file (30 + 2 + 55 header bytes)
// holding every page a machine can have, the three ROM pages and sixteen RAM pages, each a block of
// 3 + 16384 bytes.  The ".sna" files an RZX may embed are smaller (at most 147487 bytes).
inline constexpr int64_t ZxMaxRzxSnapshotSize = 30 + 2 + 55 + 19 * (3 + 16384);

// Whether the XOR of the first ALength - 1 bytes of a tape block equals its last byte.
bool ZxTapeXorValid(const uint8_t *ABlock, int64_t ALength);
// "ZXTape!" followed by 0x1A (or 0x00) in the first 8 of ASize bytes.
bool IsTzxSignature(const uint8_t *AData, int64_t ASize);
// The 6912 screen bytes of the first standard or turbo data block of 6914 bytes, or nullptr.
const uint8_t *ReadTzxScreen(const uint8_t *AData, int32_t ASize);
// The screen of the page shown (page 5, or 7 when the last "SPCR" chunk before it selects the shadow
// screen), plain or inflated; empty when there is none.
std::vector<uint8_t> ReadSzxScreen(const uint8_t *AData, int32_t ASize);
// Whether a ".sp" file of ASize bytes starts with a valid header: "SP", a memory length of 16384 or 49152
// that with the header's 38 bytes is the file's size, start address 16384, and the reserved bytes 32, 33
// and 35 zero.  With AReservedMayBeSet (a file named ".sp") those may hold anything, as one emulator
// writes them; elsewhere they tell the format apart.
bool CheckSpHeader(const uint8_t *AHeader, int32_t ASize, bool AReservedMayBeSet);
// Where the shown screen of a ".sna" file of ASize bytes starts: page 5 (offset 27), or page 7 when a 128K
// file's port-0x7FFD byte (offset 49181) has bit 3 set: the page at 0xC000 when page 7 is paged in, else
// its place among the pages stored after that byte.  Page 5 when the file is too short to hold page 7.
int32_t SnaScreenOffset(const uint8_t *AData, int32_t ASize);
// The screen of a ".z80" file of any version, raw or run-length coded; empty when there is none.
std::vector<uint8_t> ReadZ80Screen(const uint8_t *AData, int32_t ASize);
// Whether a version-2 or -3 ".z80" file (extra header of AExtraLength bytes, hardware mode AHardwareMode)
// was saved from a machine with 128K paging, whose port 0x7FFD can show the shadow screen.
bool IsZ80Paged128K(int32_t AExtraLength, uint8_t AHardwareMode);

// Appends the module's readers in their offer order.
void RegisterOpenPlatformZxSpectrumSnapshot(std::vector<const TPxSourceEngineClass *> &AList);
