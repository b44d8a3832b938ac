#include "PxPaletteMarks.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "PxThreadJob.h"
#include "TBitmap32.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

namespace {

// Below this many pixels the colours are sorted; above it they are gathered in a presence bitmap of all
// 2^24 colours (2 MiB), whose clearing and scan then cost little against the pixels.
constexpr size_t SortedCollectLimit = 16384;
// Fewer distinct colours than this are searched on the calling thread: the hand-over would cost more.
constexpr size_t ParallelSearchLimit = 4096;
constexpr size_t PresenceWords = (size_t(1) << 24) / 64;

// The distinct $RRGGBB values of the pixels, ascending.
std::vector<uint32_t> DistinctColors(const TBitmap32 &APicture) {
  const size_t n = size_t(APicture.Width()) * size_t(APicture.Height());
  const TColor32 *pixels = APicture.Bits();
  std::vector<uint32_t> keys;
  if (n < SortedCollectLimit) {
    keys.resize(n);
    for (size_t i = 0; i < n; ++i)
      keys[i] = pixels[i] & 0xFFFFFFu;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
  }
  // Filled on the calling thread: on the pool the jobs' writes to shared words cost more than they save
  // (bench/PaletteMarksBench).
  std::vector<uint64_t> present(PresenceWords, 0);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t k = pixels[i] & 0xFFFFFFu;
    present[k >> 6] |= uint64_t(1) << (k & 63);
  }
  size_t count = 0;
  for (uint64_t w : present)
    count += static_cast<size_t>(std::popcount(w));
  keys.reserve(count);
  for (size_t w = 0; w < PresenceWords; ++w)
    for (uint64_t bits = present[w]; bits; bits &= bits - 1)
      keys.push_back(static_cast<uint32_t>(w * 64 + std::countr_zero(bits)));
  return keys;
}

using TLevels = std::array<double, 256>;

// Flags the nearest entry of each colour AKeys[AFirst .. ALast].
void MarkRange(const TPxNearestTable &ATable, const TLevels &ALevels, const uint32_t *AKeys, size_t AFirst,
               size_t ALast, TPxColorSet &AFlags) {
  for (size_t i = AFirst; i <= ALast; ++i) {
    const uint32_t k = AKeys[i];
    const int nearest = ATable.Find(ALevels[k >> 16], ALevels[(k >> 8) & 0xFF], ALevels[k & 0xFF]);
    if (nearest >= 0)
      AFlags[static_cast<size_t>(nearest)] = 1;
  }
}

} // namespace

void MarkNearestColors(const TBitmap32 &APicture, TPxPalette256 &APalette, TPxColorSet &AFlags) {
  PxClearColorSet(AFlags);
  if (APalette.GetCount() == 0 || APicture.Empty())
    return;
  const std::vector<uint32_t> keys = DistinctColors(APicture);
  // The same decoding as TPxColor::InitStdRGB followed by GetLinRGB.
  TLevels levels;
  for (int i = 0; i < 256; ++i)
    levels[size_t(i)] = SRGB8BitToLinear(i);
  APalette.PrepareCaches();
  const TPxNearestTable &table = APalette.NearestTable();
  // At most 2^24 distinct colours: the count fits the splitter's 32-bit items.
  if (ProcessorCount() < 2 || keys.size() < ParallelSearchLimit) {
    MarkRange(table, levels, keys.data(), 0, keys.size() - 1, AFlags);
    return;
  }
  const std::vector<TPxRange> ranges = PxSplitRanges(static_cast<int32_t>(keys.size()));
  std::vector<TPxColorSet> flags(ranges.size());
  PxRunRanges(ranges, [&](int32_t AIndex, const TPxRange &ARange) {
    PxClearColorSet(flags[AIndex]);
    MarkRange(table, levels, keys.data(), size_t(ARange.First), size_t(ARange.Last), flags[AIndex]);
  });
  for (const TPxColorSet &range : flags)
    for (size_t i = 0; i < range.size(); ++i)
      AFlags[i] |= range[i];
}
