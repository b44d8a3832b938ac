// Collecting the colours of a picture, a histogram or a palette: each distinct colour once, with its weight.
#include "PxQuantization.h"

#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxQuantizationParts.h"
#include "PxSimd.h"
#include "PxThreadJob.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace pxquant;

namespace {

inline uint32_t AddWeights(uint32_t A, uint32_t B) {
  uint32_t s = A + B;
  return s < A ? std::numeric_limits<uint32_t>::max() : s;
}

// The distinct keys of AKeys ascending with their counts, through presence bits of all 2^24 colours: a
// colour's rank among the present ones is its list position.  The bitmap's words are cut into parts: a part's
// steps read every key and take those whose word is in [From, To), so that no two parts write the same word
// or weight.  The counts are integers and the list is in key order: any cut gives the same list and weights.
// Each step is built twice, with the population count instruction (the plain build counts bits in a library
// call) and without; chosen at run time by the level of the vector code, dispatch point spColorCount (not by
// target clones: their resolvers run before the sanitizers' runtimes start).  Present: all zero, left all
// zero; Before: any values.
struct TCountPart {
  const uint32_t *Keys;
  size_t KeyCount;
  uint64_t *Present;
  uint32_t *Before, *Distinct, *Weights;
  uint32_t From, To;
};

// Sets the part's bits; returns how many distinct keys it has.
[[gnu::always_inline]] inline uint32_t MarkPresentBody(const TCountPart &P) {
  for (size_t i = 0; i < P.KeyCount; ++i)
    if (const uint32_t k = P.Keys[i], w = k >> 6; w >= P.From && w < P.To)
      P.Present[w] |= uint64_t(1) << (k & 63);
  uint32_t count = 0;
  for (uint32_t w = P.From; w < P.To; ++w)
    if (P.Present[w] != 0)
      count += static_cast<uint32_t>(std::popcount(P.Present[w]));
  return count;
}

// Lists the part's distinct keys from ARank on, counts their pixels and clears the part's bits.  Pixel counts
// never exceed 2^28 (the picture limit), so plain 32-bit counting cannot overflow.
[[gnu::always_inline]] inline void RankPresentBody(const TCountPart &P, uint32_t ARank) {
  for (uint32_t w = P.From; w < P.To; ++w) {
    P.Before[w] = ARank;
    for (uint64_t bits = P.Present[w]; bits; bits &= bits - 1)
      P.Distinct[ARank++] = w * 64 + static_cast<uint32_t>(std::countr_zero(bits));
  }
  for (size_t i = 0; i < P.KeyCount; ++i)
    if (const uint32_t k = P.Keys[i], w = k >> 6; w >= P.From && w < P.To)
      ++P.Weights[P.Before[w] + static_cast<uint32_t>(std::popcount(P.Present[w] & ((uint64_t(1) << (k & 63)) - 1)))];
  std::fill(P.Present + P.From, P.Present + P.To, 0);
}

PX_SIMD_TARGET("popcnt") uint32_t MarkPresentPopcnt(const TCountPart &P) {
  return MarkPresentBody(P);
}
uint32_t MarkPresentPlain(const TCountPart &P) {
  return MarkPresentBody(P);
}
PX_SIMD_TARGET("popcnt") void RankPresentPopcnt(const TCountPart &P, uint32_t ARank) {
  RankPresentBody(P, ARank);
}
void RankPresentPlain(const TCountPart &P, uint32_t ARank) {
  RankPresentBody(P, ARank);
}

constexpr int32_t MaxCountParts = 8;

// With AParallel, one part per processor (at most MaxCountParts), cut where a sample of the keys has equal shares, so
// that the parts take about as many keys each; the parts run on the pool.  The bitmap is left all zero, also when a
// step raises.
void CountPresentKeys(const TPxLargeVector<uint32_t> &AKeys, TPxLargeVector<uint32_t> &ADistinct,
                      TPxLargeVector<uint32_t> &AWeights, TCollectBuffers &ABuffers, bool AParallel) {
  constexpr uint32_t words = uint32_t(1) << 18;
  std::vector<uint32_t> starts{0};
  if (AParallel && ProcessorCount() >= 2 && !AKeys.empty()) {
    std::vector<uint32_t> sample;
    for (size_t i = 0; i < AKeys.size(); i += 61)
      sample.push_back(AKeys[i] >> 6);
    std::sort(sample.begin(), sample.end());
    // Every part reads all the keys: beyond a few parts they cost more reading than they save.
    const size_t parts = static_cast<size_t>(std::min(ProcessorCount(), MaxCountParts));
    for (size_t k = 1; k < parts; ++k)
      if (const uint32_t start = sample[sample.size() * k / parts]; start > starts.back())
        starts.push_back(start);
  }
  starts.push_back(words);
  ABuffers.Present.resize(words);
  ABuffers.Before.resize(words);
  std::vector<TCountPart> parts;
  for (size_t k = 0; k + 1 < starts.size(); ++k)
    parts.push_back({AKeys.data(), AKeys.size(), ABuffers.Present.data(), ABuffers.Before.data(), nullptr, nullptr,
                     starts[k], starts[k + 1]});
  // The processors of level AVX2 count bits in one instruction.
  const bool popcnt = PxSimdLevelAt(TPxSimdPoint::spColorCount) >= TPxSimdLevel::slAVX2;
  const auto inParts = [&](auto &&AStep) {
    if (parts.size() == 1)
      AStep(0);
    else {
      std::vector<TPxRange> ranges;
      for (int32_t k = 0; k < static_cast<int32_t>(parts.size()); ++k)
        ranges.push_back({k, k});
      PxRunRanges(ranges, [&](int32_t, const TPxRange &ARange) { AStep(static_cast<size_t>(ARange.First)); });
    }
  };
  try {
    // Each part's distinct keys are ranked after those of the parts before it.
    std::vector<uint32_t> ranks(parts.size() + 1, 0);
    inParts([&](size_t AK) { ranks[AK + 1] = popcnt ? MarkPresentPopcnt(parts[AK]) : MarkPresentPlain(parts[AK]); });
    for (size_t k = 0; k < parts.size(); ++k)
      ranks[k + 1] += ranks[k];
    ADistinct.resize(ranks.back());
    AWeights.assign(ranks.back(), 0);
    for (TCountPart &part : parts) {
      part.Distinct = ADistinct.data();
      part.Weights = AWeights.data();
    }
    inParts([&](size_t AK) {
      if (popcnt)
        RankPresentPopcnt(parts[AK], ranks[AK]);
      else
        RankPresentPlain(parts[AK], ranks[AK]);
    });
  } catch (...) {
    std::fill(ABuffers.Present.begin(), ABuffers.Present.end(), 0);
    throw;
  }
}

// Below this many pixels the keys are sorted; above it they are counted in a presence bitmap of all 2^24
// colours, whose clearing and scan cost is then small against the pixels.
constexpr size_t SortedCollectLimit = 16384;
// Below this many pixels the keys of a picture are made on the caller's thread (a run on the pool costs
// tens of microseconds).
constexpr size_t MinParallelPixels = 65536;

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Collecting colours

void TPxQuantization::SetColors(const TPxLargeVector<uint32_t> &AKeys, const TPxLargeVector<uint32_t> &AWeights) {
  FColors.clear();
  FColorStore.clear();
  FColorStore.reserve(AKeys.size());
  FColors.reserve(AKeys.size());
  // A photo's records are tens of megabytes of fresh memory: their pages are mapped on the pool's processors
  // before the loop below writes them (the reserved storage starts at data()).
  if (!FSerial) {
    PxPopulateLargeBuffer(FColorStore.data(), AKeys.size() * sizeof(TPxQuantizationColor));
    PxPopulateLargeBuffer(FColors.data(), AKeys.size() * sizeof(TPxQuantizationColor *));
  }
  for (size_t i = 0; i < AKeys.size(); ++i) {
    TPxQuantizationColor &c = FColorStore.emplace_back();
    c.R = static_cast<uint8_t>(AKeys[i] >> 16);
    c.G = static_cast<uint8_t>(AKeys[i] >> 8);
    c.B = static_cast<uint8_t>(AKeys[i]);
    c.Weight = AWeights[i];
    c.FListIndex = static_cast<int32_t>(i);
    FColors.push_back(&c);
  }
}

void TPxQuantization::AddColor(uint8_t AR, uint8_t AG, uint8_t AB, uint32_t AWeight) {
  uint32_t key = (uint32_t(AR) << 16) | (uint32_t(AG) << 8) | AB;
  size_t lo = 0, hi = FColors.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    const TPxQuantizationColor *c = FColors[mid];
    uint32_t k = (uint32_t(c->R) << 16) | (uint32_t(c->G) << 8) | c->B;
    if (k == key) {
      FColors[mid]->Weight = AddWeights(FColors[mid]->Weight, AWeight);
      return;
    }
    if (k < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (FColorStore.size() == FColorStore.capacity()) {
    // The store moves: the list follows it.  Colours are added before any cluster refers to them.
    if (!FClusters.empty())
      RaiseInternalError();
    FColorStore.reserve(std::max<size_t>(64, FColorStore.capacity() * 2));
    for (TPxQuantizationColor &stored : FColorStore)
      FColors[static_cast<size_t>(stored.FListIndex)] = &stored;
  }
  TPxQuantizationColor &c = FColorStore.emplace_back();
  c.R = AR;
  c.G = AG;
  c.B = AB;
  c.Weight = AWeight;
  FColors.insert(FColors.begin() + static_cast<ptrdiff_t>(lo), &c);
  for (size_t i = lo; i < FColors.size(); ++i)
    FColors[i]->FListIndex = static_cast<int32_t>(i);
}

// The same list as AddColor of every pixel in memory order (distinct colours by R, G, B with their pixel
// counts), built by sorting or counting the pixels' keys instead of inserting one by one.
void TPxQuantization::AddImageColors(TPxImage &APicture) {
  if (!FColors.empty()) {
    // Merging into an existing list: the plain way.
    TPxColorValue *p = APicture.PixelData();
    for (size_t i = 0, n = APicture.PixelCount(); i < n; ++i) {
      CheckCancel();
      TPxStdRGBColor c = p[i].GetStdRGB();
      AddColor(c.R, c.G, c.B, 1);
    }
    return;
  }
  TPxColorValue *pixels = APicture.PixelData();
  const size_t width = static_cast<size_t>(APicture.Width());
  AddKeyedColors(APicture.Width(), APicture.Height(), [&](int32_t AFirst, int32_t ALast, uint32_t *AKeys) {
    for (size_t i = static_cast<size_t>(AFirst) * width, end = (static_cast<size_t>(ALast) + 1) * width; i < end; ++i) {
      CheckCancel();
      AKeys[i] = KeyOf(pixels[i].GetStdRGB());
    }
  });
}

void TPxQuantization::AddPictureColors(const TBitmap32 &APicture, int32_t ALightness, int32_t ASaturation) {
  AddKeyedColors(APicture.Width(), APicture.Height(), [&](int32_t AFirst, int32_t ALast, uint32_t *AKeys) {
    // A row at a time, so that a cancel is seen within one row.
    for (int32_t y = AFirst; y <= ALast; ++y) {
      CheckCancel();
      TPxImage::PictureKeys(APicture, ALightness, ASaturation, y, y, AKeys);
    }
  });
}

template <class TKeyRows> void TPxQuantization::AddKeyedColors(int32_t AWidth, int32_t AHeight, TKeyRows &&AKeyRows) {
  const size_t n = static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight);
  TCollectBuffers &buffers = TCollectBuffers::OfThread();
  TPxLargeVector<uint32_t> &keys = buffers.Keys;
  keys.resize(n);
  // Each pixel's key depends on its own pixel alone: rows in parallel ranges fill the same array.
  if (!FSerial && ProcessorCount() >= 2 && n >= MinParallelPixels)
    PxRunRanges(
        PxSplitRanges(AHeight),
        [&](int32_t, const TPxRange &ARange) { AKeyRows(ARange.First, ARange.Last, keys.data()); }, FCancel);
  else if (n > 0)
    AKeyRows(0, AHeight - 1, keys.data());
  TPxLargeVector<uint32_t> &distinct = buffers.Distinct, &weights = buffers.Weights;
  distinct.clear();
  weights.clear();
  if (n < SortedCollectLimit) {
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < n;) {
      size_t j = i + 1;
      while (j < n && keys[j] == keys[i])
        ++j;
      distinct.push_back(keys[i]);
      weights.push_back(static_cast<uint32_t>(j - i));
      i = j;
    }
  } else
    CountPresentKeys(keys, distinct, weights, buffers, !FSerial);
  // A large picture's keys go back before the colour store is made, so that the two never add up.
  buffers.TrimKeys();
  SetColors(distinct, weights);
  buffers.Trim();
}

void TPxQuantization::AddPaletteColors(TPxPalette256 &APalette) {
  for (int i = 0, n = APalette.GetCount(); i < n; ++i) {
    TPxStdRGBColor c = APalette.GetStdRGB(i);
    int32_t uses = APalette.GetPColor(i)->UseCount;
    AddColor(c.R, c.G, c.B, uses <= 0 ? 1u : static_cast<uint32_t>(uses));
  }
}

void TPxQuantization::AddHistogramColors(const double *AHistogram, TPxPaletteRGB &AHistogramPalette) {
  std::vector<std::pair<uint32_t, uint32_t>> cells;
  for (int r = 0; r < 32; ++r)
    for (int g = 0; g < 32; ++g)
      for (int b = 0; b < 32; ++b) {
        int index = r * 1024 + g * 32 + b;
        double cell = AHistogram[index];
        if (!(cell > 0))
          continue;
        CheckCancel();
        // Clamped before it becomes an integer; a weight beyond 32 bits saturates.
        double clamped = std::min(cell, 4294967295.0);
        uint32_t weight = static_cast<uint32_t>(Round(clamped));
        if (weight == 0)
          weight = 1;
        cells.emplace_back(KeyOf(AHistogramPalette.GetStdRGB(index)), weight);
      }
  if (!FColors.empty()) {
    for (auto [key, weight] : cells)
      AddColor(uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key), weight);
    return;
  }
  std::stable_sort(cells.begin(), cells.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  TPxLargeVector<uint32_t> keys, weights;
  for (auto [key, weight] : cells)
    if (!keys.empty() && keys.back() == key)
      weights.back() = AddWeights(weights.back(), weight);
    else {
      keys.push_back(key);
      weights.push_back(weight);
    }
  SetColors(keys, weights);
}
