// The readers of the Corvette's picture files (PxPlatformCorvette.h): packed screens ".grf", raw screens
// ".pic" and windows ".win".  The engines keep pointers into the load source's bytes; the source must
// outlive them.
#pragma once

#include <cstdint>
#include <vector>

class TPxSourceEngineClass;

// The bit reader and block unpacker of a ".grf" stream.  Bits are read most significant first.  Each
// block gives 64 bytes and starts with a 3-bit code: 0 64 literal bytes; 1 one bit, 64 x 0xFF for 1 or
// 64 x 0x00 for 0; 2 one byte, 64 copies of it; 3 a base byte, then per output byte a flag bit, 1 for a
// literal byte that follows, 0 for the base byte.  Codes 4 to 7 and the end of the bytes raise EOSError
// 13 (invalid data); what was written before stays.
struct TPxCorvetteBitReader {
  const uint8_t *Data = nullptr;
  int64_t Left = 0;
  uint8_t Mask = 0x80;

  void Init(const uint8_t *AData, int64_t ASize);
  bool ReadBit();
  // AOutput advances by 64.
  void ReadBlock(uint8_t *&AOutput);
  // Exactly 768 blocks into the 49152 bytes at AOutput; whatever follows them is not read.
  void Unpack(uint8_t *AOutput);
};

// Appends the module's readers: ".grf", ".pic", ".win".
void RegisterOpenPlatformCorvette(std::vector<const TPxSourceEngineClass *> &AList);
