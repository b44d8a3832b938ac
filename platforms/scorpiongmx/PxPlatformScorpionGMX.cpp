/*
 * Writes and recognises the header of the 160 x 200 file, both from one five-byte signature, so
 * the two cannot drift apart.
 */
#include "PxPlatformScorpionGMX.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint8_t GmxSignature[5] = {'G', 'M', 'X', 0x0F, 0};

} // namespace

void InitGmxHeader(uint8_t *ADest) {
  std::fill_n(ADest, GmxHeaderSize, uint8_t(0));
  std::copy(std::begin(GmxSignature), std::end(GmxSignature), ADest);
}

bool CheckGmxHeader(const uint8_t *AHeader) {
  return std::equal(std::begin(GmxSignature), std::end(GmxSignature), AHeader);
}
