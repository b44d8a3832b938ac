// The readers of the Vector-06C pictures (PxPlatformVector.h): the packed ".scr" screen, the ".spr" screen
// and the ".rmb" block, the last two with an optional ".pals" list of palette changes per line.  The engines
// keep pointers into the bytes of the load source and of its companion; the source must outlive them.
#pragma once

#include <cstdint>
#include <vector>

class TPxSourceEngineClass;

// Unpacks the 32768 screen bytes of an ".scr" file of ASize bytes whose header CheckVectorScrHeader
// accepted into ABuffer (resized to 32768 and zero-filled first).  The packed data runs backwards from its
// last byte and fills the screen from its end: escape code 1 stands for two copies of the header's byte 4,
// escape code 2 for three of the byte before it, escape code 3 for as many copies (at least one) of the
// byte before it as the byte between them says; the escapes are compared in this order.  The three patch
// lists then put their escape codes back.  EOSError 87 when the packed bytes end early or a count is 0;
// EOSError 86 when packed bytes are left over.
void UnpackVectorScr(const uint8_t *AData, int64_t ASize, std::vector<uint8_t> &ABuffer);

// Unpacks the 32768 screen bytes of an ".spr" file of ASize bytes into ABuffer (resized to 32768): the
// zero fill at the end is skipped, then the blocks are read backwards from their count bytes (a count
// above 128 a run of count - 128 copies of the byte before it, else a literal block of that many bytes).
// EOSError 87 for a file of fewer than 19 bytes, a count of 0, a block that would reach into the 18-byte
// header, or packed bytes left over.
void UnpackVectorSpr(const uint8_t *AData, int64_t ASize, std::vector<uint8_t> &ABuffer);

// The fixed colour numbers of registers 0..15 under which ".scr" pictures are shown.
extern const uint8_t VectorScrColorNumbers[16];

// Appends the module's readers: ".scr", ".spr", ".rmb".
void RegisterOpenPlatformVector(std::vector<const TPxSourceEngineClass *> &AList);
