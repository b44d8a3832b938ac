// Quantisation on the job pool gives exactly what it gives on one thread.
#include "ProcessorCountGuard.h"
#include "PxHAMPalette.h"
#include "PxImageFixtures.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxQuantization.h"
#include "PxThreadJob.h"

#include <cstring>
#include <functional>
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
  using TPxQuantization::Setup;
  using TPxQuantization::SortColors;
  using TPxQuantization::TSortKey;
};

} // namespace

// The sorts that decide the median cut and the farthest colour leave equal keys in the order of the
// serial quicksort also when their parts are sorted on the pool: the same list, whole and in part.
TEST(QuantizationThreads, PoolSortsLeaveEqualKeysAsTheSerialSort) {
  using TKey = TSortQuantization::TSortKey;
  const struct {
    TKey Key;
    int32_t First, Last;
  } cases[] = {{TKey::skDistance, 0, 19999},
               {TKey::skGreen, 0, 19999},
               {TKey::skRed, 1234, 17777},
               {TKey::skDistance, 3, 11000}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.First);
    std::vector<std::vector<uint32_t>> orders;
    for (int32_t processors : {1, 8}) {
      TProcessorCountGuard count(processors);
      TSortQuantization q;
      q.Setup(nullptr, 2, false, nullptr, nullptr);
      std::mt19937 rng(9);
      // Distinct colours in ascending order (each one appended), few distinct reds and greens.
      for (uint32_t i = 0; i < 20000; ++i)
        q.AddColor(uint8_t(i / 2048), uint8_t(i / 256 % 8), uint8_t(i), 1);
      // Few distinct distances, so that most keys are shared.
      for (int32_t i = 0; i < q.ColorCount(); ++i) {
        q.GetColor(i)->Distance = double(rng() % 16) / 8;
        q.GetColor(i)->DistanceValid = true;
      }
      q.SortColors(c.First, c.Last, c.Key);
      std::vector<uint32_t> order;
      for (int32_t i = 0; i < q.ColorCount(); ++i) {
        const TPxQuantizationColor *color = q.GetColor(i);
        order.push_back((uint32_t(color->R) << 16) | (uint32_t(color->G) << 8) | color->B);
      }
      orders.push_back(std::move(order));
    }
    EXPECT_EQ(orders[0], orders[1]);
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
