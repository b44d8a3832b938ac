// The reader of the UKNC's three-plane PCX pictures (PxPlatformUKNC.h).  The engine keeps pointers into
// the load source's bytes; the source must outlive it.
#pragma once

#include <cstdint>
#include <vector>

class TPxSourceEngineClass;

// The PCX run-length decoder over a block of bytes.  Next gives one decoded byte: a byte below 0xC0
// stands for itself; 0xC0 + n is a run of n copies of the byte that follows.  A run may continue into
// the next plane line (the state is kept between calls).  EOSError 13 (invalid data) when the bytes
// end, for a run count of 0 and for a run without its value; Ended tells the bytes' end (the first and
// the last) from the count of 0.
struct TPxPcxRunReader {
  const uint8_t *Data = nullptr;
  int64_t Left = 0;
  uint8_t Value = 0;
  int32_t Count = 0;
  bool Ended = false;

  void Init(const uint8_t *AData, int64_t ASize);
  uint8_t Next();
};

// Appends the module's reader.
void RegisterOpenPlatformUKNC(std::vector<const TPxSourceEngineClass *> &AList);
