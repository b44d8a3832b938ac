#include "PxQuantization.h"
#include "PxImage.h"
#include "PxImageFixtures.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxQuantizationFixtures.h"
#include "PxThreadJob.h"
#include "SysUtils.h"

#include "HugePages.h"
#include "SimdLevelGuard.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <malloc.h>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace pxquant;

// The steps of the quantisation, opened for the tests.
class TStepQuantization : public TPxQuantization {
public:
  using TPxQuantization::AddColor;
  using TPxQuantization::AddHistogramColors;
  using TPxQuantization::AddImageColors;
  using TPxQuantization::BuildClusters;
  using TPxQuantization::BuildPairClusters;
  using TPxQuantization::FBounded;
  using TPxQuantization::FColorStore;
  using TPxQuantization::FLuminanceGate;
  using TPxQuantization::FPairs;
  using TPxQuantization::MedianCut;
  using TPxQuantization::MoveToNearestClusters;
  using TPxQuantization::NewCluster;
  using TPxQuantization::PreparePairClusters;
  using TPxQuantization::Refine;
  using TPxQuantization::Setup;
  using TPxQuantization::SortColors;
  using TPxQuantization::TSortKey;
  using TPxQuantization::UpdateClusterMiddles;
  using TPxQuantization::UpdateColorsNearestCluster;
  using TPxQuantization::UpdateMixMiddles;
};

std::unique_ptr<TPxPalette256> MakePalette(const Bytes &AColors) {
  auto p = std::make_unique<TPxPalette256>();
  for (const TPxStdRGBColor &c : AColors)
    p->AddStdRGB(c);
  return p;
}

std::set<uint32_t> Keys(const Bytes &AColors) {
  std::set<uint32_t> r;
  for (const TPxStdRGBColor &c : AColors)
    r.insert((uint32_t(c.R) << 16) | (uint32_t(c.G) << 8) | c.B);
  return r;
}

// Random pixels drawn from APool distinct colours (all colours when APool is 0).
Bytes RandomPixels(size_t ACount, uint32_t APool, uint32_t ASeed) {
  std::mt19937 rng(ASeed);
  std::vector<TPxStdRGBColor> pool;
  for (uint32_t i = 0; i < APool; ++i)
    pool.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
  Bytes r;
  for (size_t i = 0; i < ACount; ++i)
    r.push_back(APool ? pool[rng() % APool] : TPxStdRGBColor{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
  return r;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Collecting colours

// The bulk collection (sorted keys for small pictures, a presence bitmap for large ones) gives the list
// that inserting pixel by pixel gives: distinct colours by R, G, B with their pixel counts.
TEST(QuantizationColors, BulkCollectionMatchesInsertion) {
  AtEverySimdLevel([] {
    struct Case {
      int32_t Width, Height;
      uint32_t Pool;
    };
    for (Case c : {Case{1, 1, 1}, Case{7, 3, 5}, Case{100, 100, 0}, Case{100, 100, 50}, Case{200, 100, 0},
                   Case{300, 300, 7}, Case{400, 200, 3000}}) {
      SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) + " pool " + std::to_string(c.Pool));
      Bytes pixels = RandomPixels(size_t(c.Width) * c.Height, c.Pool, c.Width * 31 + c.Pool);
      auto image = MakeImage<TPxImage>(c.Width, c.Height, pixels);
      TStepQuantization bulk, one;
      bulk.AddImageColors(*image);
      for (const TPxStdRGBColor &p : pixels)
        one.AddColor(p.R, p.G, p.B, 1);
      ASSERT_EQ(bulk.ColorCount(), one.ColorCount());
      uint64_t total = 0;
      for (int32_t i = 0; i < bulk.ColorCount(); ++i) {
        const TPxQuantizationColor *a = bulk.GetColor(i), *b = one.GetColor(i);
        ASSERT_EQ(std::make_tuple(a->R, a->G, a->B, a->Weight), std::make_tuple(b->R, b->G, b->B, b->Weight)) << i;
        EXPECT_EQ(a->LinRGB(), b->LinRGB());
        EXPECT_EQ(a->LinRGB().G, SRGB8BitToLinear(a->G));
        total += a->Weight;
      }
      EXPECT_EQ(total, pixels.size());
    }
  });
}

// A photo's colour store (here 16,384 colours, 1.8 MiB) takes whole huge pages, advised before the colours
// are written into it, so that it faults in 2 MiB at a time.  Only on a system with transparent huge pages.
TEST(QuantizationColors, ManyColoursAreStoredOnAdvisedHugePages) {
  if (!SystemHasHugePages())
    GTEST_SKIP() << "no transparent huge pages";
  Bytes pixels;
  for (uint32_t i = 0; i < 16384; ++i)
    pixels.push_back({uint8_t(i >> 7), uint8_t(i & 127), uint8_t(i * 37)});
  auto image = MakeImage<TPxImage>(128, 128, pixels);
  TStepQuantization q;
  q.AddImageColors(*image);
  ASSERT_EQ(q.ColorCount(), 16384);
  const auto &store = q.FColorStore;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(store.data()) % PxHugePageBytes, 0u);
  EXPECT_TRUE(AdvisedForHugePages(store.data(), store.size() * sizeof(TPxQuantizationColor)));
}

// Bytes in use, in the heap, in blocks it mapped on their own and in large buffers.
size_t BytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd + PxLargeBufferBytes();
}

// A thread keeps the buffers of its last quantisation for the next one, except those of a large picture;
// memory released for a cold start frees them as well (a fresh process has none).
TEST(QuantizationColors, KeptBuffersAreBoundedAndReleasedForAColdStart) {
  PxReleaseConversionMemory();
  {
    // Over a million pixel keys (4.4 MB, in 6 MiB of whole huge pages): not kept.  What stays is the
    // presence bitmap (2 + 1 MiB, in 4 MiB of huge pages), counted with the up to 2 MiB of address space
    // that each of its two blocks may take for its alignment and never touches: at most 8 MiB and a few
    // pages, where kept keys would add 6 MiB.  The image is made before the count starts, so that a program
    // that keeps conversion memory (an earlier test may have asked for it) does not count its block.
    auto large = MakeImage<TPxImage>(1100, 1000, RandomPixels(size_t(1100) * 1000, 64, 3));
    const size_t start = BytesInUse();
    {
      TStepQuantization q;
      q.AddImageColors(*large);
    }
    EXPECT_LT(BytesInUse(), start + size_t(9) * 1024 * 1024);
  }
  if (!PxKeepsConversionMemory()) {
    // A program that keeps no conversion memory keeps no megabytes of keys and lists either: 700,000 pixel
    // keys and about 685,000 distinct colours and weights (2.8 and 2.7 MB each, 12 MiB of huge pages) go back
    // as well, only the presence bitmap stays (the bound as above).
    auto photo = MakeImage<TPxImage>(1000, 700, RandomPixels(size_t(1000) * 700, 0, 7));
    const size_t start = BytesInUse();
    {
      TStepQuantization q;
      q.AddImageColors(*photo);
      ASSERT_GT(q.ColorCount(), 600000);
    }
    EXPECT_LT(BytesInUse(), start + size_t(9) * 1024 * 1024);
  }
  const Bytes pixels = RandomPixels(size_t(400) * 300, 0, 5);
  auto image = MakeImage<TPxImage>(400, 300, pixels);
  int32_t colors = 0;
  {
    TStepQuantization q;
    q.AddImageColors(*image);
    colors = q.ColorCount();
  }
  ASSERT_GT(colors, 50000);
  const auto inUse = BytesInUse;
  const size_t kept = inUse();
  PxReleaseConversionMemory();
  const size_t released = inUse();
  ASSERT_LT(released, kept);
  EXPECT_GE(kept - released, size_t(colors) * sizeof(TPxQuantizationColor));
}

// Histogram cells become colours of the histogram palette, weights rounded ties to even, 0 counting as 1;
// empty, negative and NaN cells are skipped.
TEST(QuantizationColors, HistogramWeights) {
  std::vector<double> histogram(32768, 0.0);
  auto palette = TPxPaletteRGB::CreateBits(5, 5, 5, false);
  struct Cell {
    int R, G, B;
    double Value;
    uint32_t Weight; // 0: skipped
  };
  const Cell cells[] = {{0, 0, 1, 0.4, 1},
                        {0, 1, 0, 2.5, 2},
                        {1, 0, 0, 3.5, 4},
                        {2, 2, 2, 0.0, 0},
                        {3, 3, 3, -5.0, 0},
                        {4, 4, 4, NAN, 0},
                        {31, 31, 31, 1e12, 4294967295u}};
  for (const Cell &c : cells)
    histogram[c.R * 1024 + c.G * 32 + c.B] = c.Value;
  TStepQuantization q;
  q.AddHistogramColors(histogram.data(), *palette);
  std::vector<std::pair<uint32_t, uint32_t>> expected;
  for (const Cell &c : cells)
    if (c.Weight) {
      TPxStdRGBColor s = palette->GetStdRGB(c.R * 1024 + c.G * 32 + c.B);
      expected.emplace_back((uint32_t(s.R) << 16) | (uint32_t(s.G) << 8) | s.B, c.Weight);
    }
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(q.ColorCount(), int32_t(expected.size()));
  for (int32_t i = 0; i < q.ColorCount(); ++i) {
    const TPxQuantizationColor *c = q.GetColor(i);
    EXPECT_EQ((uint32_t(c->R) << 16) | (uint32_t(c->G) << 8) | c->B, expected[i].first) << i;
    EXPECT_EQ(c->Weight, expected[i].second) << i;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Median cut

// The range is cut across its widest linear channel; equal widths prefer green, then red.  The cut
// halves the number of distinct colours: the first cluster holds the lower half along that channel.
TEST(QuantizationMedianCut, SplitChannel) {
  struct Case {
    const char *Name;
    Bytes Colors;
    Bytes FirstHalf;
  };
  const Case cases[] = {
      {"red and green equally wide: green", {Black, Green, Red, {255, 255, 0}}, {Black, Red}},
      {"red and blue equally wide: red", {Black, Blue, Red, {255, 0, 255}}, {Black, Blue}},
      {"blue widest", {Black, {0, 0, 255}, {0, 40, 0}, {0, 40, 255}}, {Black, {0, 40, 0}}},
      {"all three equal: green", {Black, {0, 255, 255}, {255, 0, 255}, {255, 255, 0}}, {Black, {255, 0, 255}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    TStepQuantization q;
    q.Setup(nullptr, 2, false, nullptr, nullptr);
    for (const TPxStdRGBColor &p : c.Colors)
      q.AddColor(p.R, p.G, p.B, 1);
    q.MedianCut(0, q.ColorCount() - 1, 2);
    ASSERT_EQ(q.ClusterCount(), 2);
    Bytes first;
    TPxQuantizationCluster *cluster = q.GetClusters(0);
    for (int32_t i = 0; i < cluster->Count(); ++i)
      first.push_back({cluster->GetColor(i)->R, cluster->GetColor(i)->G, cluster->GetColor(i)->B});
    EXPECT_EQ(Keys(first), Keys(c.FirstHalf)) << Show(first);
  }
}

namespace {

// The classic quicksort the channel sorts must agree with, entry for entry (the order of equal keys decides
// the cut): the pivot taken by position, the scans stopping at keys equal to it, the right part partitioned
// on in a loop, and a bubble sort (swapping on a strictly smaller key) below 16 entries.
void PlainQuickSort(std::vector<uint32_t> &AKeys, int32_t AFirst, int32_t ALast, int AShift) {
  const auto key = [&](int32_t AIndex) { return (AKeys[size_t(AIndex)] >> AShift) & 0xFF; };
  if (ALast - AFirst < 15) {
    for (int32_t end = ALast; end > AFirst; --end)
      for (int32_t k = AFirst; k < end; ++k)
        if (key(k + 1) < key(k))
          std::swap(AKeys[size_t(k)], AKeys[size_t(k) + 1]);
    return;
  }
  int32_t i, j;
  do {
    i = AFirst;
    j = ALast;
    const uint32_t pivot = key((AFirst + ALast) / 2);
    do {
      while (key(i) < pivot)
        ++i;
      while (key(j) > pivot)
        --j;
      if (i <= j) {
        std::swap(AKeys[size_t(i)], AKeys[size_t(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (AFirst < j)
      PlainQuickSort(AKeys, AFirst, j, AShift);
    AFirst = i;
  } while (i < ALast);
}

} // namespace

// Sorting the list by a channel leaves every colour where the plain quicksort puts it, also among the many
// colours with equal keys, for ranges sorted by one thread and by the pool's.
TEST(QuantizationSort, ChannelSortsKeepThePlainQuicksortsOrder) {
  struct Case {
    int32_t Colors;
    uint32_t KeyValues; // distinct values of the sorted channel
    TStepQuantization::TSortKey Key;
    int Shift;
  };
  const Case cases[] = {
      {40, 3, TStepQuantization::TSortKey::skRed, 16},     {1000, 2, TStepQuantization::TSortKey::skGreen, 8},
      {5000, 16, TStepQuantization::TSortKey::skBlue, 0},  {5000, 256, TStepQuantization::TSortKey::skRed, 16},
      {70000, 5, TStepQuantization::TSortKey::skGreen, 8}, {70000, 256, TStepQuantization::TSortKey::skBlue, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Colors << " colours, " << c.KeyValues << " keys, shift " << c.Shift);
    std::mt19937 rng(c.Colors + c.KeyValues);
    std::set<uint32_t> seen;
    std::vector<uint32_t> keys;
    while (keys.size() < size_t(c.Colors)) {
      const uint32_t k = (rng() & 0xFFFFFF & ~(0xFFu << c.Shift)) | ((rng() % c.KeyValues) << c.Shift);
      if (seen.insert(k).second)
        keys.push_back(k);
    }
    Bytes pixels;
    for (const uint32_t k : keys)
      pixels.push_back({uint8_t(k >> 16), uint8_t(k >> 8), uint8_t(k)});
    const int32_t width = c.Colors % 1000 == 0 ? 1000 : c.Colors;
    auto image = MakeImage<TPxImage>(width, c.Colors / width, pixels);
    TStepQuantization q;
    q.Setup(nullptr, 256, false, nullptr, nullptr);
    q.AddImageColors(*image);
    ASSERT_EQ(q.ColorCount(), c.Colors);
    const auto list = [&] {
      std::vector<uint32_t> r;
      for (int32_t i = 0; i < c.Colors; ++i)
        r.push_back((uint32_t(q.GetColor(i)->R) << 16) | (uint32_t(q.GetColor(i)->G) << 8) | q.GetColor(i)->B);
      return r;
    };
    // The list comes ordered by key: sorted by another channel first, as the cut's ranges are.
    const bool byBlue = c.Key != TStepQuantization::TSortKey::skBlue;
    q.SortColors(0, c.Colors - 1, byBlue ? TStepQuantization::TSortKey::skBlue : TStepQuantization::TSortKey::skRed);
    std::vector<uint32_t> expected = list();
    PlainQuickSort(expected, 0, c.Colors - 1, c.Shift);
    q.SortColors(0, c.Colors - 1, c.Key);
    EXPECT_EQ(list(), expected);
  }
}

// More clusters asked than colours: one cluster per colour, never more.
TEST(QuantizationMedianCut, NoMoreClustersThanColors) {
  TStepQuantization q;
  q.Setup(nullptr, 16, false, nullptr, nullptr);
  for (const TPxStdRGBColor &p : {Black, Grey, White})
    q.AddColor(p.R, p.G, p.B, 1);
  q.MedianCut(0, 2, 16);
  EXPECT_EQ(q.ClusterCount(), 3);
  for (int32_t i = 0; i < q.ColorCount(); ++i)
    EXPECT_NE(q.GetColor(i)->Cluster, nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Whole operations at their edges: one colour, N below 2, fewer colours than N, fixed colours and seeds

TEST(Quantization, ImageEdgeCases) {
  struct Case {
    const char *Name;
    Bytes Pixels;
    int32_t N;
    Bytes Fixed; // empty: none
    Bytes Expected;
  };
  const Case cases[] = {
      // White is farther from the grey than black, so it is added first; the result is sorted.
      {"one grey, N = 4", {Grey, Grey}, 4, {}, {Black, Grey, White}},
      {"N = 1 counts as 2", {Grey}, 1, {}, {Grey, White}},
      {"fewer colours than N", {Red, Blue, Red}, 8, {}, {Black, Blue, Red, White}},
      // Fixed colours open the result in their own order; the others follow by ascending luminance.
      {"fixed colours first", {Red, Blue, White, Black}, 4, {White, Black}, {White, Black, Blue, Red}},
      // Two colours pinned to two of three seeds; with room left, both later split off the pinned clusters.
      {"more seeds than clusters",
       {{10, 10, 10}, {250, 250, 250}},
       8,
       {Black, White, Red},
       {Black, White, Red, {10, 10, 10}, {250, 250, 250}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    auto image = MakeImage<TPxImage>(int32_t(c.Pixels.size()), 1, c.Pixels);
    auto fixed = c.Fixed.empty() ? nullptr : MakePalette(c.Fixed);
    TPxPalette256 result;
    TPxQuantization q;
    q.QuantizeImage(nullptr, *image, c.N, false, result, fixed.get(), nullptr);
    EXPECT_EQ(Show(BytesOf(result)), Show(c.Expected));
    EXPECT_TRUE(result.Generated);
    EXPECT_EQ(result.FileName, "Autogenerated");
  }
}

// A fixed palette of exactly N colours is the result as it is, name and flags included, and is copied
// without looking at the cancel byte.
TEST(Quantization, FixedPaletteOfExactlyNIsCopied) {
  auto fixed = MakePalette({White, Red, Black});
  fixed->FileName = "mine.pal";
  auto image = MakeImage<TPxImage>(2, 1, {Grey, Blue});
  std::atomic<uint8_t> cancel{1};
  TPxQuantization q;
  TPxPalette256 result;
  q.QuantizeImage(&cancel, *image, 3, false, result, fixed.get(), nullptr);
  EXPECT_EQ(Show(BytesOf(result)), Show({White, Red, Black}));
  EXPECT_EQ(result.FileName, "mine.pal");
  EXPECT_FALSE(result.Generated);
}

// Seeds pinned onto clusters are marked Excluded in the seed palette; unpinned ones are not.
TEST(Quantization, PinnedSeedsAreMarked) {
  auto fixed = MakePalette({Black, White, Red});
  auto image = MakeImage<TPxImage>(2, 1, {{10, 10, 10}, {250, 250, 250}});
  TPxQuantization q;
  TPxPalette256 result;
  q.QuantizeImage(nullptr, *image, 8, false, result, fixed.get(), nullptr);
  EXPECT_TRUE(fixed->GetPColor(0)->Excluded);
  EXPECT_TRUE(fixed->GetPColor(1)->Excluded);
  EXPECT_FALSE(fixed->GetPColor(2)->Excluded);
}

// With a colour space every invented colour is one of its colours; a fixed palette larger than N is the
// colour space itself.
TEST(Quantization, ResultsComeFromTheColorSpace) {
  Bytes pixels = RandomPixels(40 * 30, 0, 7);
  auto image = MakeImage<TPxImage>(40, 30, pixels);
  auto primaries = MakePalette({Black, Blue, Red, {255, 0, 255}, Green, {0, 255, 255}, {255, 255, 0}, White});
  auto grays = MakePalette({Black, {60, 60, 60}, Grey, {190, 190, 190}, White});
  struct Case {
    const char *Name;
    TPxPalette256 *Fixed;
    TPxPalette *Space;
    bool ByLuminance;
    int32_t N;
    TPxPalette256 *Allowed;
  };
  const Case cases[] = {
      {"colour space", nullptr, primaries.get(), false, 4, primaries.get()},
      {"by luminance", nullptr, grays.get(), true, 3, grays.get()},
      {"fixed palette larger than N", primaries.get(), nullptr, false, 5, primaries.get()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    TPxQuantization q;
    TPxPalette256 result;
    auto copy = MakeImage<TPxImage>(40, 30, pixels);
    q.QuantizeImage(nullptr, *copy, c.N, c.ByLuminance, result, c.Fixed, c.Space);
    EXPECT_LE(result.GetCount(), c.N);
    EXPECT_GE(result.GetCount(), 2);
    std::set<uint32_t> allowed = Keys(BytesOf(*c.Allowed));
    for (const TPxStdRGBColor &e : BytesOf(result))
      EXPECT_TRUE(allowed.count((uint32_t(e.R) << 16) | (uint32_t(e.G) << 8) | e.B)) << Show({e});
  }
  (void)image;
}

// The colour-set operations choose the roles from the temporary palette C = fixed colours + allowed
// colours: C of exactly N colours is the result; otherwise the result opens with the fixed colours (when
// fewer than N) and takes the rest from the colour space (C fewer than N) or from C.
TEST(Quantization, ColorSetRoles) {
  const Bytes spaceColors{Black, White, Red, Blue, Green, Grey};
  auto space = MakePalette(spaceColors);
  TPxColorSet set{};
  struct Case {
    const char *Name;
    Bytes Fixed;
    std::vector<int> Flags;
    int32_t N;
    Bytes Exact;   // when given, the exact result
    Bytes Allowed; // otherwise, the colours the result may hold
  };
  const Case cases[] = {
      {"C has exactly N", {White}, {0}, 2, {White, Black}, {}},
      {"C has fewer than N", {Black}, {1}, 5, {}, spaceColors},
      {"fixed fewer than N", {Black}, {1, 2, 3, 4}, 3, {}, {Black, White, Red, Blue, Green}},
      {"fixed more than N", {Black, White, Red, Blue}, {4}, 3, {}, {Black, White, Red, Blue, Green}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    set.fill(0);
    for (int f : c.Flags)
      set[f] = 1;
    auto fixed = MakePalette(c.Fixed);
    TPxPalette256 result;
    TPxQuantization q;
    auto image = MakeImage<TPxImage>(4, 1, {Red, Blue, Green, Grey});
    q.QuantizeImageWithColorSet(nullptr, *image, c.N, false, result, fixed.get(), space.get(), set);
    Bytes got = BytesOf(result);
    if (!c.Exact.empty()) {
      EXPECT_EQ(Show(got), Show(c.Exact));
      EXPECT_FALSE(result.Generated);
      continue;
    }
    EXPECT_LE(result.GetCount(), c.N);
    std::set<uint32_t> keys = Keys(c.Allowed);
    for (const TPxStdRGBColor &e : got)
      EXPECT_TRUE(keys.count((uint32_t(e.R) << 16) | (uint32_t(e.G) << 8) | e.B)) << Show({e});
    if (int(c.Fixed.size()) < c.N) {
      ASSERT_GE(got.size(), c.Fixed.size());
      EXPECT_EQ(Show(Bytes(got.begin(), got.begin() + c.Fixed.size())), Show(c.Fixed));
    }
  }
}

TEST(Quantization, ColorSetErrors) {
  auto space = MakePalette({Black, White});
  auto fixed = MakePalette({Red});
  auto image = MakeImage<TPxImage>(1, 1, {Grey});
  TPxColorSet set{};
  set[5] = 1; // beyond the colour space
  TPxPalette256 result;
  TPxQuantization q;
  EXPECT_THROW(q.QuantizeImageWithColorSet(nullptr, *image, 3, false, result, fixed.get(), space.get(), set),
               Exception);
  EXPECT_THROW(q.QuantizePalette(nullptr, 3, false, result, fixed.get(), space.get(), set), Exception);
  set.fill(0);
  EXPECT_THROW(q.QuantizeImageWithColorSet(nullptr, *image, 3, false, result, nullptr, space.get(), set), Exception);
  EXPECT_THROW(q.QuantizeImagePairMix(nullptr, *image, 17, 50, false, result, nullptr, nullptr), Exception);
  TPxPalette256 empty;
  EXPECT_THROW(q.QuantizeImage(nullptr, *image, 3, false, result, nullptr, &empty), Exception);
}

// A palette reduced in place: its use counts weigh the colours (0 counting as 1).
TEST(Quantization, PaletteWeightedByUseCounts) {
  struct Case {
    int32_t Uses;
    Bytes Expected;
  };
  // Heavy black and white pull the middles onto themselves; unweighted, the middles lie between.
  const Case cases[] = {{100, {Black, White}}, {0, {{11, 11, 11}, {245, 245, 245}}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Uses);
    TPxPalette256 palette;
    for (const TPxStdRGBColor &e : Bytes{Black, {20, 20, 20}, {235, 235, 235}, White})
      palette.AddStdRGB(e);
    palette.GetPColor(0)->UseCount = c.Uses;
    palette.GetPColor(1)->UseCount = 0;
    palette.GetPColor(2)->UseCount = 0;
    palette.GetPColor(3)->UseCount = c.Uses;
    TPxPalette256 fixed;
    TPxColorSet set{};
    TPxQuantization q;
    q.QuantizePalette(nullptr, 2, false, palette, &fixed, nullptr, set);
    EXPECT_EQ(Show(BytesOf(palette)), Show(c.Expected));
  }
}

TEST(Quantization, Histogram) {
  std::vector<double> histogram(32768, 0.0);
  auto levels = TPxPaletteRGB::CreateBits(5, 5, 5, false);
  histogram[0] = 500;                       // black
  histogram[31 * 1024 + 31 * 32 + 31] = 50; // white
  histogram[31 * 1024] = 10;                // red
  histogram[31] = 10;                       // blue
  auto fixed = MakePalette({Black});
  TPxQuantization q;
  TPxPalette256 result;
  q.QuantizeHistogram(nullptr, histogram.data(), 4, false, result, fixed.get(), *levels, nullptr);
  EXPECT_EQ(Show(BytesOf(result)), Show({Black, Blue, Red, White}));
}

// A cancel byte set before the call: every operation that has to quantise raises EAbort and leaves the
// result as it was.
TEST(Quantization, CancelledBeforeTheCall) {
  auto image = MakeImage<TPxImage>(3, 1, {Red, Blue, Green});
  auto fixed = MakePalette({Black});
  auto space = MakePalette({Black, White, Red, Blue, Green});
  auto levels = TPxPaletteRGB::CreateBits(5, 5, 5, false);
  std::vector<double> histogram(32768, 1.0);
  TPxColorSet set{};
  set[1] = set[2] = 1;
  std::atomic<uint8_t> cancel{1};
  using Op = std::function<void(TPxQuantization &, TPxPalette256 &)>;
  const std::pair<const char *, Op> ops[] = {
      {"image", [&](auto &q, auto &r) { q.QuantizeImage(&cancel, *image, 4, false, r, nullptr, nullptr); }},
      {"image with colour set",
       [&](auto &q, auto &r) {
         q.QuantizeImageWithColorSet(&cancel, *image, 4, false, r, fixed.get(), space.get(), set);
       }},
      {"histogram",
       [&](auto &q, auto &r) {
         q.QuantizeHistogram(&cancel, histogram.data(), 4, false, r, fixed.get(), *levels, nullptr);
       }},
      {"palette",
       [&](auto &q, auto &r) {
         r.AddStdRGB({1, 2, 3});
         r.AddStdRGB({4, 5, 6});
         r.AddStdRGB({7, 8, 9});
         q.QuantizePalette(&cancel, 2, false, r, fixed.get(), nullptr, TPxColorSet{});
       }},
      {"pair mix",
       [&](auto &q, auto &r) { q.QuantizeImagePairMix(&cancel, *image, 4, 50, false, r, nullptr, nullptr); }},
      {"pair mix with colour set",
       [&](auto &q, auto &r) {
         q.QuantizeImagePairMixWithColorSet(&cancel, *image, 4, 50, false, r, fixed.get(), space.get(), set);
       }},
  };
  for (auto &[name, op] : ops) {
    SCOPED_TRACE(name);
    TPxPalette256 result;
    result.AddStdRGB({9, 9, 9});
    result.FileName = "before";
    TPxQuantization q;
    EXPECT_THROW(op(q, result), EAbort);
    EXPECT_EQ(result.FileName, "before");
    EXPECT_EQ(result.GetStdRGB(0), (TPxStdRGBColor{9, 9, 9}));
  }
}

// The bulk nearest-cluster search (packed middles, barred clusters left out) finds what the colour's own
// search finds: the lanes over every middle (up to 32 searched clusters, in one to eight vectors of four),
// the neighbour walk beyond them, also for more clusters than the packed table holds.
TEST(Quantization, NearestClusterSearchAgreesWithPlainSearch) {
  AtEverySimdLevel([] {
    for (int clusters : {1, 2, 5, 9, 14, 20, 26, 31, 38, 45, 60, 733}) {
      SCOPED_TRACE(clusters);
      TStepQuantization q;
      q.Setup(nullptr, clusters, false, nullptr, nullptr);
      std::mt19937 rng(clusters);
      for (const TPxStdRGBColor &p : RandomPixels(3000, 0, 3))
        q.AddColor(p.R, p.G, p.B, 1);
      for (int i = 0; i < clusters; ++i) {
        TPxQuantizationCluster *c = q.NewCluster();
        // Few distinct middles, so that ties occur.
        c->Middle = {double(rng() % 4) / 3, double(rng() % 4) / 3, double(rng() % 4) / 3};
        c->MiddleValid = true;
        c->Barred = rng() % 3 == 0;
      }
      q.UpdateColorsNearestCluster();
      for (int32_t i = 0; i < q.ColorCount(); ++i) {
        TPxQuantizationColor *c = q.GetColor(i);
        TPxQuantizationCluster *bulk = c->NearestCluster;
        c->FindNearestCluster(q);
        ASSERT_EQ(bulk, c->NearestCluster) << i;
      }
    }
  });
}

// The refinement's search keeps bounds between rounds and skips the colours they settle: round after
// round, with middles that stay, move a hair (within the bounds' margins), a step or far, more movers than
// it measures, clusters new since the last round and colours moved into them, colours moved by hand into a
// far cluster (their bounds were made for another), every colour still gets the cluster the plain search
// finds, the first in list order winning ties (middles on a coarse grid coincide).
TEST(Quantization, BoundedSearchAgreesWithPlainSearchRoundAfterRound) {
  AtEverySimdLevel([] {
    TStepQuantization q;
    q.Setup(nullptr, 256, false, nullptr, nullptr);
    for (const TPxStdRGBColor &p : RandomPixels(6000, 0, 11))
      q.AddColor(p.R, p.G, p.B, 1);
    std::mt19937 rng(5);
    const auto grid = [&] { return double(rng() % 5) / 4; };
    for (int i = 0; i < 60; ++i) {
      TPxQuantizationCluster *c = q.NewCluster();
      c->Middle = {grid(), grid(), grid()};
    }
    q.FBounded = true;
    // Moves per round: none, a hair, one step, and more clusters than the test measures one by one.
    const struct {
      int Moved;
      double Step;
      bool NewCluster;
      bool HandMoved = false;
    } rounds[] = {{0, 0, false},       {1, 1e-13, false}, {3, 1e-11, false}, {2, 0.25, false},
                  {0, 0, false, true}, {0, 0, true},      {5, 1e-6, true},   {40, 0.25, false},
                  {0, 0, false},       {45, 1e-12, true}, {1, 0.5, false},   {1, 1e-13, false, true}};
    for (size_t round = 0; round <= std::size(rounds); ++round) {
      SCOPED_TRACE(round);
      q.UpdateColorsNearestCluster();
      for (int32_t i = 0; i < q.ColorCount(); ++i) {
        TPxQuantizationColor *c = q.GetColor(i);
        TPxQuantizationCluster *bounded = c->NearestCluster;
        c->FindNearestCluster(q);
        ASSERT_EQ(bounded, c->NearestCluster) << i;
      }
      q.MoveToNearestClusters();
      if (round == std::size(rounds))
        break;
      for (int k = 0; k < rounds[round].Moved; ++k) {
        TPxLinRGBColor &m = q.GetClusters(int32_t(rng() % uint32_t(q.ClusterCount())))->Middle;
        (rng() % 2 ? m.R : m.B) += rounds[round].Step;
      }
      if (rounds[round].NewCluster) {
        TPxQuantizationColor *c = q.GetColor(int32_t(rng() % uint32_t(q.ColorCount())));
        c->Cluster->Remove(c);
        TPxQuantizationCluster *fresh = q.NewCluster();
        fresh->Middle = c->LinRGB();
        fresh->Add(c);
      }
      const auto squared = [](const TPxLinRGBColor &a, const TPxLinRGBColor &b) {
        return (a.R - b.R) * (a.R - b.R) + (a.G - b.G) * (a.G - b.G) + (a.B - b.B) * (a.B - b.B);
      };
      if (rounds[round].HandMoved)
        for (int k = 0; k < 50; ++k) {
          TPxQuantizationColor *c = q.GetColor(int32_t(rng() % uint32_t(q.ColorCount())));
          TPxQuantizationCluster *farthest = nullptr;
          for (int32_t j = 0; j < q.ClusterCount(); ++j)
            if (!farthest || squared(c->LinRGB(), q.GetClusters(j)->Middle) > squared(c->LinRGB(), farthest->Middle))
              farthest = q.GetClusters(j);
          c->Cluster->Remove(c);
          farthest->Add(c);
        }
    }
  });
}

// A middle is the weighted mean of the members summed in the order they joined, a removed member leaving
// no trace, before and after the member slots are compacted; the distances the farthest-colour sort reads
// follow the middles recomputed since the last sort, also for the members that stayed.
namespace {

// The weighted mean of the cluster's members summed in their order (no colour space: nothing snaps it).
std::vector<double> PlainMiddle(const TPxQuantizationCluster *ACluster) {
  double r = 0, g = 0, b = 0;
  uint64_t total = 0;
  ACluster->ForEachMember([&](const TPxQuantizationColor *c) {
    const double w = c->Weight;
    r += PxByteToLinear[c->R] * w;
    g += PxByteToLinear[c->G] * w;
    b += PxByteToLinear[c->B] * w;
    total += c->Weight;
  });
  const double t = static_cast<double>(total);
  return {r / t, g / t, b / t};
}

std::vector<double> MiddleOf(const TPxQuantizationCluster *ACluster) {
  return {ACluster->Middle.R, ACluster->Middle.G, ACluster->Middle.B};
}

// A quantisation into 256 of the colours of APixels random pixels, weighted 1 to 5; returns their count.
int32_t SetUpRandomColors(TStepQuantization &AQ, size_t APixels, uint32_t ASeed) {
  AQ.Setup(nullptr, 256, false, nullptr, nullptr);
  for (const TPxStdRGBColor &p : RandomPixels(APixels, 0, ASeed))
    AQ.AddColor(p.R, p.G, p.B, 1 + p.G % 5);
  return AQ.ColorCount();
}

} // namespace

TEST(Quantization, MiddlesFollowMembersAndDistancesFollowMiddles) {
  TStepQuantization q;
  const int32_t n = SetUpRandomColors(q, 600, 7);
  ASSERT_GT(n, 500);
  TPxQuantizationCluster *a = q.NewCluster(), *b = q.NewCluster();
  for (int32_t i = 0; i < n; ++i)
    (i % 4 != 0 ? a : b)->Add(q.GetColor(i));
  const auto checkDistances = [&] {
    q.SortColors(0, n - 1, TStepQuantization::TSortKey::skDistance);
    for (int32_t i = 0; i < n; ++i) {
      const TPxQuantizationColor *c = q.GetColor(i);
      const TPxLinRGBColor l = c->LinRGB(), &m = c->Cluster->Middle;
      const double dr = l.R - m.R, dg = l.G - m.G, db = l.B - m.B;
      ASSERT_TRUE(c->DistanceValid) << i;
      ASSERT_EQ(c->Distance, dr * dr + dg * dg + db * db) << i;
    }
  };
  q.UpdateClusterMiddles();
  EXPECT_EQ(MiddleOf(a), PlainMiddle(a));
  checkDistances();
  // A few members leave (their slots stay empty), then most of them (the slots are compacted).
  for (const int32_t moved : {9, 300}) {
    SCOPED_TRACE(moved);
    for (int32_t i = 1, k = 0; i < n && k < moved; i += 1)
      if (TPxQuantizationColor *c = q.GetColor(i); c->Cluster == a) {
        a->Remove(c);
        b->Add(c);
        ++k;
      }
    q.UpdateClusterMiddles();
    EXPECT_EQ(MiddleOf(a), PlainMiddle(a));
    EXPECT_EQ(MiddleOf(b), PlainMiddle(b));
    checkDistances();
  }
}

// A cluster's middle after many rounds of changes (members added at the end, removed early or late, the slots
// compacted, the cluster emptied and filled again) is bit for bit the sum of its members in their order.
TEST(Quantization, MiddlesAfterChangesAreThoseOfTheMembersInOrder) {
  TStepQuantization q;
  const int32_t n = SetUpRandomColors(q, 6000, 11);
  ASSERT_GT(n, 5000);
  TPxQuantizationCluster *a = q.NewCluster(), *rest = q.NewCluster();
  for (int32_t i = 0; i < n; ++i)
    rest->Add(q.GetColor(i));
  const auto takeToA = [&](int32_t AFirst, int32_t ACount) {
    for (int32_t i = AFirst; i < AFirst + ACount; ++i)
      if (TPxQuantizationColor *c = q.GetColor(i); c->Cluster != a) {
        c->Cluster->Remove(c);
        a->Add(c);
      }
  };
  // Removes from a every AEvery-th member from its AFirst-th on (slot order), at most ACount.
  const auto dropFromA = [&](int32_t AFirst, int32_t AEvery, int32_t ACount) {
    std::vector<TPxQuantizationColor *> members;
    a->ForEachMember([&](TPxQuantizationColor *c) { members.push_back(c); });
    for (int32_t k = AFirst, done = 0; k < int32_t(members.size()) && done < ACount; k += AEvery, ++done) {
      a->Remove(members[size_t(k)]);
      rest->Add(members[size_t(k)]);
    }
  };
  const struct {
    const char *Step;
    std::function<void()> Change;
  } steps[] = {
      {"first members", [&] { takeToA(0, 700); }},
      {"more at the end", [&] { takeToA(700, 900); }},
      {"one at the end", [&] { takeToA(1600, 1); }},
      {"one late member leaves", [&] { dropFromA(1500, 1, 1); }},
      {"late members leave, others come",
       [&] {
         dropFromA(1000, 50, 8);
         takeToA(2000, 300);
       }},
      {"an early member leaves", [&] { dropFromA(3, 1, 1); }},
      {"most leave: the slots are compacted", [&] { dropFromA(300, 1, 1200); }},
      {"nothing changes", [] {}},
      {"all leave, then others come",
       [&] {
         dropFromA(0, 1, n);
         takeToA(3000, 1300);
       }},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.Step);
    step.Change();
    q.UpdateClusterMiddles();
    EXPECT_EQ(MiddleOf(a), PlainMiddle(a));
    EXPECT_EQ(MiddleOf(rest), PlainMiddle(rest));
  }
}

// ---------------------------------------------------------------------------------------------------------
// Pair mixes

// The luminance gate: mixes of two bases whose luminances differ by more than the limit are barred.
TEST(QuantizationPairMix, LuminanceGate) {
  struct Case {
    double Percent;
    int Barred; // of the 6 mixes of 4 bases
  };
  // Bases of luminance 0, 0.2159, 0.2159 and 1: differences 0 (one pair), 0.2159 (two), 0.7841 (two), 1 (one).
  const double grey = SRGB8BitToLinear(128);
  const double luminances[4] = {0, grey, grey, 1};
  for (Case c : {Case{100, 0}, Case{0, 5}, Case{50, 3}}) {
    SCOPED_TRACE(c.Percent);
    TStepQuantization q;
    q.Setup(nullptr, 4, false, nullptr, nullptr);
    for (int i = 0; i < 4; ++i) {
      TPxQuantizationCluster *base = q.NewCluster();
      base->Middle = {luminances[i], luminances[i], luminances[i]};
      base->MiddleLuminance = luminances[i];
      q.FPairs[i][i] = base;
    }
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j)
        q.FPairs[i][j] = q.NewCluster();
    q.FLuminanceGate = c.Percent / 100;
    q.UpdateMixMiddles();
    int barred = 0;
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) {
        barred += q.FPairs[i][j]->Barred;
        EXPECT_EQ(q.FPairs[i][j]->Middle, AverageLinRGB(q.FPairs[i][i]->Middle, q.FPairs[j][j]->Middle));
      }
    EXPECT_EQ(barred, c.Barred);
  }
}

// No more distinct colours than N and no fixed palette: the colours are the bases, without refinement.
TEST(QuantizationPairMix, FewColorsNeedNoRefinement) {
  auto image = MakeImage<TPxImage>(3, 1, {Red, Blue, Red});
  TPxQuantization q;
  TPxPalette256 result;
  q.QuantizeImagePairMix(nullptr, *image, 4, 100, false, result, nullptr, nullptr);
  EXPECT_EQ(q.PairRounds(), 0);
  EXPECT_EQ(Show(BytesOf(result)), Show({Black, Blue, Red, White}));
}

// When fewer than N clusters survive the first k-means, the missing bases start as black.
TEST(QuantizationPairMix, MissingBasesStartBlack) {
  // Every middle snaps to black or white, so only two clusters can survive.
  auto space = MakePalette({Black, White});
  auto image =
      MakeImage<TPxImage>(6, 1, {{10, 10, 10}, {20, 20, 20}, {30, 30, 30}, {220, 220, 220}, {230, 230, 230}, White});
  TStepQuantization q;
  q.Setup(nullptr, 4, false, nullptr, space.get());
  q.AddImageColors(*image);
  q.PreparePairClusters();
  ASSERT_EQ(q.ClusterCount(), 4 + 6);
  for (int i = 2; i < 4; ++i) {
    EXPECT_EQ(q.FPairs[i][i]->Count(), 0);
    EXPECT_EQ(q.FPairs[i][i]->Middle, LinBlack);
    EXPECT_TRUE(q.FPairs[i][i]->MiddleValid);
  }
}

// Black, white and their average need only black and white when the average is shown as a mix; a plain
// quantisation to two colours puts a middle between black and the average instead.
TEST(QuantizationPairMix, MixesStandInForColors) {
  const TPxStdRGBColor half{188, 188, 188}; // linear 0.5
  auto image = MakeImage<TPxImage>(4, 1, {Black, half, White, Black});
  TPxQuantization q;
  TPxPalette256 pairs, plain;
  q.QuantizeImagePairMix(nullptr, *image, 2, 100, false, pairs, nullptr, nullptr);
  ASSERT_EQ(pairs.GetCount(), 2);
  EXPECT_LE(pairs.GetStdRGB(0).G, 3);
  EXPECT_EQ(pairs.GetStdRGB(1), White);
  q.QuantizeImage(nullptr, *image, 2, false, plain, nullptr, nullptr);
  EXPECT_GT(plain.GetStdRGB(0).G, 100);
}

// ---------------------------------------------------------------------------------------------------------
// Refinements that never settle

namespace {

// Small random pictures with a few random colours, snapped by luminance to a few random colours: middles
// that snap far from their colours make colours move back and forth for ever.  Each refinement must end
// after at most 2001 rounds; returns how many ran into that limit.
int CappedRuns(bool APairs, int ARuns, uint32_t ASeed) {
  std::mt19937 rng(ASeed);
  int capped = 0;
  for (int t = 0; t < ARuns; ++t) {
    const int w = 3 + rng() % 20, h = 1 + rng() % 3, pool = 2 + rng() % 12;
    Bytes colors;
    for (int i = 0; i < pool; ++i)
      colors.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
    Bytes pixels;
    for (int i = 0; i < w * h; ++i)
      pixels.push_back(colors[rng() % pool]);
    auto image = MakeImage<TPxImage>(w, h, pixels);
    TPxPalette256 space;
    for (int i = 0, n = 2 + rng() % 10; i < n; ++i)
      space.AddStdRGB({uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
    const int32_t n = 2 + rng() % 6;
    TPxQuantization q;
    TPxPalette256 result;
    if (APairs) {
      q.QuantizeImagePairMix(nullptr, *image, n, 30.0 * (rng() % 4), true, result, nullptr, &space);
      EXPECT_LE(q.PairRounds(), TPxQuantization::MaxRefineRounds + 1);
      capped += q.PairRounds() == TPxQuantization::MaxRefineRounds + 1;
    } else {
      q.QuantizeImage(nullptr, *image, n, true, result, nullptr, &space);
      capped += q.RefineRounds() == TPxQuantization::MaxRefineRounds + 1;
    }
    EXPECT_LE(q.RefineRounds(), TPxQuantization::MaxRefineRounds + 1);
    EXPECT_LE(result.GetCount(), n);
    for (int i = 0; i < result.GetCount(); ++i)
      EXPECT_GE(space.IndexOfStdRGB(result.GetStdRGB(i)), 0);
  }
  return capped;
}

} // namespace

TEST(QuantizationRounds, RefinementsThatCycleStopAfter2001Rounds) {
  EXPECT_GT(CappedRuns(false, 200, 11), 0);
  EXPECT_GT(CappedRuns(true, 200, 12), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Recorded results

// Quantising a picture without its working image gives the image's palette: with and without the picture's
// lightness and saturation fix, a colour space and a fixed palette, and a colour set.
TEST(QuantizationColors, PictureGivesTheWorkingImagesPalette) {
  const std::unique_ptr<TPxPaletteRGB> space = TPxPaletteRGB::CreateFromType(ptRGB333, false);
  TPxPalette256 fixed;
  fixed.AddStdRGB(Black);
  fixed.AddStdRGB(White);
  TPxColorSet set{};
  for (size_t i = 0; i < static_cast<size_t>(space->GetCount()); i += 5)
    set[i] = 1;
  const TBitmap32 photo = pxtest::PhotoPiece("fruits.jpg", 40, 30, 300, 240);
  struct Case {
    int32_t Lightness, Saturation, N;
    bool Space, Set;
  };
  for (const Case c : {Case{0, 0, 256, false, false}, Case{-30, 40, 16, false, false}, Case{25, -60, 40, true, false},
                       Case{0, 0, 12, true, true}}) {
    SCOPED_TRACE(std::to_string(c.Lightness) + " " + std::to_string(c.Saturation) + " N " + std::to_string(c.N));
    TPxImage image(photo);
    image.ApplyLightnessSaturation(c.Lightness, c.Saturation);
    TPxQuantization fromImage, fromPicture;
    TPxPalette256 want, got;
    if (c.Set) {
      fromImage.QuantizeImageWithColorSet(nullptr, image, c.N, false, want, &fixed, space.get(), set);
      fromPicture.QuantizePicture(nullptr, photo, c.Lightness, c.Saturation, c.N, false, got, &fixed, space.get(),
                                  &set);
    } else {
      TPxPalette *colorSpace = c.Space ? space.get() : nullptr;
      fromImage.QuantizeImage(nullptr, image, c.N, false, want, c.Space ? &fixed : nullptr, colorSpace);
      fromPicture.QuantizePicture(nullptr, photo, c.Lightness, c.Saturation, c.N, false, got,
                                  c.Space ? &fixed : nullptr, colorSpace);
    }
    EXPECT_GT(fromPicture.ColorCount(), 1000);
    EXPECT_EQ(fromPicture.ColorCount(), fromImage.ColorCount());
    EXPECT_EQ(fromPicture.RefineRounds(), fromImage.RefineRounds());
    EXPECT_EQ(Show(BytesOf(got)), Show(BytesOf(want)));
  }
  const std::atomic<uint8_t> cancel{1};
  TPxQuantization q;
  TPxPalette256 result;
  EXPECT_THROW(q.QuantizePicture(&cancel, photo, 0, 0, 16, false, result, nullptr, nullptr), EAbort);
}

// Photos of tens of thousands of distinct colours, without and with a colour space (the bounded search),
// give the palettes and round counts recorded from the program as it was before the colour records were
// packed: the records' layout must change nothing of the result.  So does every level of the vector code (the
// colours counted with and without the bit-count instruction; 16 middles in lanes, 64 and 256 with the rows'
// heads, 256 in a colour space with the measured middles' lanes).
TEST(QuantizationRecorded, ManyColourPhotosGiveTheRecordedPalettes) {
  AtEverySimdLevel([] {
    struct Case {
      const char *File;
      int32_t X, Y;
      int32_t N;
      bool Space;
      uint64_t Hash;
      int32_t Rounds;
    };
    const Case cases[] = {
        {"baboon.jpg", 100, 200, 16, false, 9887841998973955708ull, 76},
        {"baboon.jpg", 100, 200, 256, false, 7201145634412532997ull, 129},
        {"baboon.jpg", 100, 200, 256, true, 15810251173857631018ull, 26},
        {"fruits.jpg", 150, 100, 64, false, 10862291077017827393ull, 186},
        {"fruits.jpg", 150, 100, 256, true, 11570861870789329949ull, 47},
    };
    const std::unique_ptr<TPxPaletteRGB> space = TPxPaletteRGB::CreateFromType(ptRGB555, false);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.File) + " N " + std::to_string(c.N) + (c.Space ? " RGB555" : ""));
      TPxImage picture(pxtest::PhotoPiece(c.File, c.X, c.Y, 256, 192));
      TPxQuantization q;
      TPxPalette256 result;
      q.QuantizeImage(nullptr, picture, c.N, false, result, nullptr, c.Space ? space.get() : nullptr);
      ASSERT_GT(q.ColorCount(), 20000);
      // FNV-1a of the entries' bytes.
      uint64_t hash = 14695981039346656037ull;
      for (const TPxStdRGBColor &e : BytesOf(result))
        for (uint8_t b : {e.R, e.G, e.B})
          hash = (hash ^ b) * 1099511628211ull;
      EXPECT_EQ(result.GetCount(), c.N);
      EXPECT_EQ(hash, c.Hash);
      EXPECT_EQ(q.RefineRounds(), c.Rounds);
    }
  });
}
