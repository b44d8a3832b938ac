// Quantisation on the job pool gives exactly what it gives on one thread.
#include "ProcessorCountGuard.h"
#include "PxColor.h"
#include "PxHAMPalette.h"
#include "PxImageFixtures.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxQuantization.h"
#include "PxThreadJob.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Every entry's bytes and linear value, bit for bit.
std::vector<double> Entries(TPxPalette256 &APalette) {
  std::vector<double> r;
  for (int i = 0; i < APalette.GetCount(); ++i) {
    TPxStdRGBColor s = APalette.GetStdRGB(i);
    TPxLinRGBColor l = APalette.GetLinRGB(i);
    r.insert(r.end(), {double(s.R), double(s.G), double(s.B), l.R, l.G, l.B});
  }
  return r;
}

class TSortQuantization : public TPxQuantization {
public:
  using TPxQuantization::AddColor;
  using TPxQuantization::MedianCut;
  using TPxQuantization::Setup;
  using TPxQuantization::SortColors;
  using TPxQuantization::TSortKey;
};

// The sort the saved palettes depend on, on plain values: quicksort with the pivot taken by position (its
// key kept while its entry moves), the bubble sort below 16 entries.
template <class TKey> void ReferenceSort(std::vector<uint32_t> &A, int32_t AFirst, int32_t ALast, TKey AKey) {
  if (ALast - AFirst < 15) {
    for (int32_t end = ALast; end > AFirst; --end)
      for (int32_t k = AFirst; k < end; ++k)
        if (AKey(A[k + 1]) < AKey(A[k]))
          std::swap(A[k], A[k + 1]);
    return;
  }
  int32_t i, j;
  do {
    i = AFirst;
    j = ALast;
    const auto pivot = AKey(A[(AFirst + ALast) / 2]);
    do {
      while (AKey(A[i]) < pivot)
        ++i;
      while (AKey(A[j]) > pivot)
        --j;
      if (i <= j)
        std::swap(A[i++], A[j--]);
    } while (i <= j);
    if (AFirst < j)
      ReferenceSort(A, AFirst, j, AKey);
    AFirst = i;
  } while (i < ALast);
}

// The median cut by recursion on $RRGGBB keys: a range is sorted by the byte of its widest channel in linear
// light (green, then red, then blue on ties) and halved at its middle position; the leaves in order.
void ReferenceCut(std::vector<uint32_t> &AKeys, int32_t AFirst, int32_t ALast, int32_t AParts,
                  std::vector<std::vector<uint32_t>> &ALeaves) {
  if (AParts == 1 || AFirst == ALast) {
    ALeaves.emplace_back(AKeys.begin() + AFirst, AKeys.begin() + ALast + 1);
    return;
  }
  double range[3];
  for (int shift : {16, 8, 0}) {
    uint32_t lo = 255, hi = 0;
    for (int32_t i = AFirst; i <= ALast; ++i) {
      lo = std::min(lo, (AKeys[i] >> shift) & 0xFF);
      hi = std::max(hi, (AKeys[i] >> shift) & 0xFF);
    }
    range[shift / 8] = SRGB8BitToLinear(int(hi)) - SRGB8BitToLinear(int(lo));
  }
  const double widest = std::max({range[0], range[1], range[2]});
  const int shift = widest == range[1] ? 8 : widest == range[2] ? 16 : 0;
  ReferenceSort(AKeys, AFirst, ALast, [shift](uint32_t AKey) { return (AKey >> shift) & 0xFF; });
  const int32_t mid = AFirst + (ALast - AFirst) / 2;
  ReferenceCut(AKeys, AFirst, mid, AParts / 2, ALeaves);
  ReferenceCut(AKeys, mid + 1, ALast, AParts - AParts / 2, ALeaves);
}

uint32_t KeyOf(const TPxQuantizationColor *AColor) {
  return (uint32_t(AColor->R) << 16) | (uint32_t(AColor->G) << 8) | AColor->B;
}

// 20000 distinct colours in ascending order with few distinct reds and greens, and few distinct distances
// (the same for the same seed), so that most sort keys are shared.
void AddSharedKeyColors(TSortQuantization &AQuantization) {
  for (uint32_t i = 0; i < 20000; ++i)
    AQuantization.AddColor(uint8_t(i / 2048), uint8_t(i / 256 % 8), uint8_t(i), 1);
  std::mt19937 rng(9);
  for (int32_t i = 0; i < AQuantization.ColorCount(); ++i) {
    AQuantization.GetColor(i)->Distance = double(rng() % 16) / 8;
    AQuantization.GetColor(i)->DistanceValid = true;
  }
}

} // namespace

// The sorts that decide the median cut and the farthest colour leave equal keys in the order of the plain
// quicksort, also when their parts are sorted on the pool: the same list, whole and in part.
TEST(QuantizationThreads, PoolSortsLeaveEqualKeysAsTheSerialSort) {
  using TKey = TSortQuantization::TSortKey;
  const struct {
    TKey Key;
    int32_t First, Last;
  } cases[] = {{TKey::skDistance, 0, 19999},
               {TKey::skGreen, 0, 19999},
               {TKey::skRed, 1234, 17777},
               {TKey::skBlue, 100, 130},
               {TKey::skDistance, 3, 11000}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.First);
    std::vector<uint32_t> expected;
    {
      TSortQuantization q;
      q.Setup(nullptr, 2, false, nullptr, nullptr);
      AddSharedKeyColors(q);
      std::map<uint32_t, double> distance;
      for (int32_t i = 0; i < q.ColorCount(); ++i) {
        expected.push_back(KeyOf(q.GetColor(i)));
        distance[expected.back()] = q.GetColor(i)->Distance;
      }
      const int shift = c.Key == TKey::skRed ? 16 : c.Key == TKey::skGreen ? 8 : 0;
      if (c.Key == TKey::skDistance)
        ReferenceSort(expected, c.First, c.Last, [&](uint32_t AKey) { return distance[AKey]; });
      else
        ReferenceSort(expected, c.First, c.Last, [shift](uint32_t AKey) { return (AKey >> shift) & 0xFF; });
    }
    for (int32_t processors : {1, 2, 8}) {
      SCOPED_TRACE(processors);
      TProcessorCountGuard count(processors);
      TSortQuantization q;
      q.Setup(nullptr, 2, false, nullptr, nullptr);
      AddSharedKeyColors(q);
      q.SortColors(c.First, c.Last, c.Key);
      std::vector<uint32_t> order;
      for (int32_t i = 0; i < q.ColorCount(); ++i)
        order.push_back(KeyOf(q.GetColor(i)));
      EXPECT_EQ(order, expected);
    }
  }
}

// The median cut, sorted in place level by level and on the pool, leaves the list and the clusters of the
// plain recursion: a list of many shared channel bytes, cut into few and into many parts.
TEST(QuantizationThreads, MedianCutIsThePlainRecursion) {
  for (int32_t parts : {5, 256}) {
    SCOPED_TRACE(parts);
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; i < 20000; ++i)
      keys.push_back((i / 2048) << 16 | (i / 256 % 8) << 8 | (i & 0xFF));
    std::vector<std::vector<uint32_t>> expected;
    ReferenceCut(keys, 0, static_cast<int32_t>(keys.size()) - 1, parts, expected);
    for (int32_t processors : {1, 2, 8}) {
      SCOPED_TRACE(processors);
      TProcessorCountGuard count(processors);
      TSortQuantization q;
      q.Setup(nullptr, parts, false, nullptr, nullptr);
      AddSharedKeyColors(q);
      q.MedianCut(0, q.ColorCount() - 1, parts);
      std::vector<uint32_t> order;
      for (int32_t i = 0; i < q.ColorCount(); ++i)
        order.push_back(KeyOf(q.GetColor(i)));
      EXPECT_EQ(order, keys);
      std::vector<std::vector<uint32_t>> clusters;
      for (int32_t k = 0; k < q.ClusterCount(); ++k) {
        clusters.emplace_back();
        q.GetClusters(k)->ForEachMember(
            [&](TPxQuantizationColor *AColor) { clusters.back().push_back(KeyOf(AColor)); });
      }
      EXPECT_EQ(clusters, expected);
    }
  }
}

TEST(QuantizationThreads, PoolAndSerialRunsGiveTheSamePalettes) {
  const TBitmap32 photo = pxtest::PhotoPiece("fruits.jpg", 60, 40, 160, 120);
  auto rgb333 = TPxPaletteRGB::CreateBits(3, 3, 3, false);
  TPxPalette256 grays;
  for (int v = 0; v < 256; v += 17)
    grays.AddStdRGB({uint8_t(v), uint8_t(v), uint8_t(v)});
  TPxPalette256 fixed;
  fixed.AddStdRGB({0, 0, 0});
  fixed.AddStdRGB({255, 255, 255});
  // Every seventh colour of RGB444: the temporary palette of the fixed and allowed colours becomes the
  // colour space that the jobs search.
  auto rgb444 = TPxPaletteRGB::CreateBits(4, 4, 4, false);
  TPxColorSet allowed{};
  for (size_t i = 0; i < allowed.size(); i += 7)
    allowed[i] = 1;
  using Op = std::function<void(TPxQuantization &, TPxImage &, TPxPalette256 &)>;
  const std::pair<std::string, Op> ops[] = {
      {"4 colours", [](auto &q, auto &p, auto &r) { q.QuantizeImage(nullptr, p, 4, false, r, nullptr, nullptr); }},
      {"16 colours", [](auto &q, auto &p, auto &r) { q.QuantizeImage(nullptr, p, 16, false, r, nullptr, nullptr); }},
      {"256 colours", [](auto &q, auto &p, auto &r) { q.QuantizeImage(nullptr, p, 256, false, r, nullptr, nullptr); }},
      {"64 of RGB333 with black and white",
       [&](auto &q, auto &p, auto &r) { q.QuantizeImage(nullptr, p, 64, false, r, &fixed, rgb333.get()); }},
      {"64 of a colour set",
       [&](auto &q, auto &p, auto &r) {
         q.QuantizeImageWithColorSet(nullptr, p, 64, false, r, &fixed, rgb444.get(), allowed);
       }},
      {"8 greys by luminance",
       [&](auto &q, auto &p, auto &r) { q.QuantizeImage(nullptr, p, 8, true, r, nullptr, &grays); }},
      {"pair mix of 16 in RGB333",
       [&](auto &q, auto &p, auto &r) { q.QuantizeImagePairMix(nullptr, p, 16, 40, false, r, nullptr, rgb333.get()); }},
      {"pair mix of 4 with black",
       [&](auto &q, auto &p, auto &r) { q.QuantizeImagePairMix(nullptr, p, 4, 100, false, r, &fixed, nullptr); }},
  };
  for (auto &[name, op] : ops) {
    SCOPED_TRACE(name);
    std::vector<std::vector<double>> results;
    std::vector<int32_t> rounds;
    // Two processors: the median cut's first ranges are sorted with their parts on the pool, then whole
    // ranges go to the pool; eight: more ranges at once.
    for (int32_t processors : {1, 2, 8}) {
      TProcessorCountGuard count(processors);
      TPxImage picture(photo);
      TPxQuantization q;
      TPxPalette256 result;
      op(q, picture, result);
      results.push_back(Entries(result));
      rounds.push_back(q.RefineRounds() * 10000 + q.PairRounds());
    }
    ASSERT_FALSE(results[0].empty());
    for (size_t k = 1; k < results.size(); ++k) {
      EXPECT_EQ(results[0], results[k]) << k;
      EXPECT_EQ(rounds[0], rounds[k]) << k;
    }
  }
}

// From 65536 pixels on, the working image sets its records and the quantisation makes its colour keys by
// rows on the pool: the same records and the same palette as on one processor.
TEST(QuantizationThreads, LargePicturesGiveTheSameRecordsAndPalettes) {
  const TBitmap32 photo = pxtest::PhotoPiece("fruits.jpg", 0, 0, 320, 240);
  std::vector<std::string> records;
  std::vector<std::vector<double>> results;
  for (int32_t processors : {1, 8}) {
    TProcessorCountGuard count(processors);
    TPxImage picture(photo);
    records.emplace_back(reinterpret_cast<const char *>(picture.PixelData()),
                         picture.PixelCount() * sizeof(TPxColorValue));
    TPxQuantization q;
    TPxPalette256 result;
    q.QuantizeImage(nullptr, picture, 16, false, result, nullptr, nullptr);
    results.push_back(Entries(result));
  }
  EXPECT_TRUE(records[0] == records[1]);
  ASSERT_FALSE(results[0].empty());
  EXPECT_EQ(results[0], results[1]);
}

// A per-scanline plan whose rows are quantised (on the pool when there are processors) is the same plan.
TEST(QuantizationThreads, PerScanlinePlansAgree) {
  const TBitmap32 photo = pxtest::PhotoPiece("baboon.jpg", 30, 30, 64, 24);
  TPxPalette256 cube;
  cube.FillCube64RGB();
  cube.PrepareCaches();
  std::vector<std::vector<double>> plans;
  for (int32_t processors : {1, 8}) {
    TProcessorCountGuard count(processors);
    TPxImage picture(photo);
    TPxHAMPalette plan(nullptr, picture, &cube, 16, 2, 0, 1);
    std::vector<double> all;
    TPxPalette256 row;
    for (int32_t y = 0; y < plan.LineCount(); ++y) {
      plan.GetLine(y)->GetPalette(row);
      std::vector<double> e = Entries(row);
      all.insert(all.end(), e.begin(), e.end());
    }
    plans.push_back(all);
  }
  EXPECT_EQ(plans[0], plans[1]);
}
