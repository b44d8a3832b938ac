// The flat candidate search against the trial on TPxColor records (TPxBaseCellImage::ScoreCellPalette)
// and against the plain serial scan over candidates.
#include "PxCellSearch.h"
#include "ProcessorCountGuard.h"
#include "PxCellFixtures.h"
#include "PxThreadJob.h"
#include "SimdLevelGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <random>
#include <span>
#include <string>

using namespace pxcelltest;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameBits(const TPxLinRGBColor &a, const TPxLinRGBColor &b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A picture of random bytes.
TBitmap32 RandomPicture(std::mt19937 &ARandom, int32_t w, int32_t h) {
  TBitmap32 b(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b.SetPixel(x, y, 0xFF000000u | (ARandom() & 0xFFFFFFu));
  return b;
}

// A cell palette of ACount random linear colours (a few slightly outside 0..1, as mixes can be).
std::unique_ptr<TPxCellPalette> RandomCell(std::mt19937 &ARandom, int ACount) {
  std::uniform_real_distribution<double> u(-0.05, 1.05);
  auto cell = std::make_unique<TPxCellPalette>();
  for (int i = 0; i < ACount; ++i)
    cell->Palette().AddLinRGB({u(ARandom), u(ARandom), u(ARandom)});
  cell->Palette().PrepareCaches();
  return cell;
}

// ACount random cell palettes of one to four colours (RandomCell) added to AList, every seventh from the third on
// not usable.
void AddMixedCells(TPxCellPaletteList &AList, std::mt19937 &ARandom, int ACount) {
  for (int i = 0; i < ACount; ++i) {
    AList.Add(RandomCell(ARandom, 1 + i % 4));
    AList.GetPalette(AList.Count() - 1).Usable = i % 7 != 2;
  }
}

struct TSearchSetup {
  std::unique_ptr<TTestCellImage> Image;
  std::unique_ptr<TPxDestEngineOptions> Options;
};

// A cell image of 3 x 2 cells plus a narrow column and row, its pixels disturbed off the byte values (as
// carried error leaves them), grey when asked (as the conversion makes them).
TSearchSetup RandomSetup(std::mt19937 &ARandom, int32_t cw, int32_t ch, int method, int strength, bool grey) {
  TSearchSetup s;
  TBitmap32 picture = RandomPicture(ARandom, 3 * cw + 2, 2 * ch + 1);
  s.Image = std::make_unique<TTestCellImage>(cw, ch, picture);
  std::uniform_real_distribution<double> noise(-0.1, 0.1);
  for (size_t i = 0; i < s.Image->PixelCount(); ++i) {
    TPxColorValue &p = s.Image->PixelData()[i];
    TPxLinRGBColor c = p.GetLinRGB();
    if (ARandom() % 2)
      p.SetLinRGB({c.R + noise(ARandom), c.G + noise(ARandom), c.B + noise(ARandom)});
  }
  if (grey)
    s.Image->MakeGray();
  s.Image->CacheLinearAndLuminance();
  s.Options = PxCreateOptions<TPxDestEngineOptions>();
  s.Options->SetDitherMethod(static_cast<TPxDitherMethod>(method));
  s.Options->SetErrorDiffusion(strength);
  s.Options->SetUseAsGrayPalette(grey);
  s.Options->SetSerpentineScanning(false);
  return s;
}

// The working palette and the trial options of a conversion, for searches outside one.
void PrepareSearch(TSearchSetup &s, TPxPalette256 &APalette) {
  s.Options->SetPalette(&APalette);
  s.Image->TrialOptions = PxCreateOptions<TPxDestEngineOptions>();
  s.Image->TrialOptions->Assign(*s.Options);
}

TEST(CellSearch, TrialScoresEqualTheRecordTrialBitForBit) {
  std::mt19937 random(20240611);
  const int32_t sizes[][2] = {{8, 8}, {4, 8}, {8, 1}, {3, 5}, {2, 2}};
  // Each count from 1 to 4 has a trial of its own, larger counts share one.
  const int counts[] = {1, 2, 3, 4, 5, 9};
  int cases = 0;
  for (int method = 0; method <= 10; ++method)
    for (bool grey : {false, true})
      for (int round = 0; round < 12; ++round) {
        const int32_t cw = sizes[round % 5][0], ch = sizes[round % 5][1];
        const int strength = round % 3 == 0 ? 100 : static_cast<int>(random() % 101);
        TSearchSetup s = RandomSetup(random, cw, ch, method, strength, grey);
        TTestCellImage &image = *s.Image;
        // Every cell of the grid, in both scan directions.
        for (bool mirror : {false, true}) {
          image.SetMirror(mirror);
          for (int32_t r = 0; r < image.CellRows(); ++r)
            for (int32_t c = 0; c < image.CellColumns(); ++c) {
              TRect rect = image.ScanCellRect(c, r, mirror);
              TPxCellPaletteList list;
              list.Add(RandomCell(random, counts[(r + c + round) % 6]));
              double expected = image.ScoreCellPalette(rect, *s.Options, list.GetPalette(0).Palette(), *image.Helper);
              pxcell::TCandidates candidates(list);
              pxcell::TCellInput input;
              input.Load(image.PixelData(), image.Width(), mirror, rect, grey);
              pxcell::TTrial trial(cw, ch);
              double score = -1;
              TPxLinRGBColor range{-1, -1, -1};
              ASSERT_TRUE(trial.Score(pxcell::TTrialSettings::From(*s.Options, nullptr), input, candidates, 0,
                                      {NaN, -1, nullptr}, score, range));
              ASSERT_TRUE(SameBits(score, expected))
                  << "method " << method << " grey " << grey << " cell " << c << "," << r << " mirror " << mirror
                  << ": " << score << " vs " << expected;
              ASSERT_TRUE(SameBits(range, image.Helper->ColorRange)) << "method " << method << " grey " << grey;
              ++cases;
            }
        }
      }
  EXPECT_GT(cases, 1000);
}

// Trials tried together give what single trials give, bit for bit: scores, ranges, and which were
// stopped, for every diffusion kernel, candidates of one to four colours (groups of pairs only, and groups
// with larger ones), groups of every size each level offers (two lanes, four, four in AVX-512 registers; one
// trial at a time on the plain path), with and without a bound.
TEST(CellSearch, GroupTrialsEqualSingleTrialsBitForBit) {
  AtEverySimdLevel([] {
    std::mt19937 random(4711);
    const int32_t sizes[][2] = {{8, 8}, {8, 1}, {3, 5}, {2, 2}};
    int cases = 0, stopped = 0;
    for (int method = 1; method <= 8; ++method)
      for (int round = 0; round < 8; ++round) {
        const int32_t cw = sizes[round % 4][0], ch = sizes[round % 4][1];
        TSearchSetup s = RandomSetup(random, cw, ch, method, round % 2 ? 100 : 75, false);
        TTestCellImage &image = *s.Image;
        TPxCellPaletteList list;
        for (int i = 0; i < 6; ++i)
          list.Add(RandomCell(random, 1 + i % 2));
        for (int i = 0; i < 6; ++i)
          list.Add(RandomCell(random, 1 + i % 4));
        pxcell::TCandidates candidates(list);
        const pxcell::TTrialSettings settings = pxcell::TTrialSettings::From(*s.Options, nullptr);
        pxcell::TTrial single(cw, ch), group(cw, ch);
        for (int32_t r = 0; r < image.CellRows(); ++r)
          for (int32_t c = 0; c < image.CellColumns(); ++c) {
            pxcell::TCellInput input;
            input.Load(image.PixelData(), image.Width(), false, image.ScanCellRect(c, r, false), false);
            // Pairs only in every other cell.
            const int32_t pick = (r + c) % 2 ? 6 : 12;
            int32_t cands[4];
            for (int32_t &cand : cands)
              cand = static_cast<int32_t>(random() % pick);
            const int32_t count = 1 + (r * image.CellColumns() + c + round) % pxcell::TTrial::GroupSize();
            // No bound, then the full score of one of them (ties stop only later candidates), then half of it.
            double full;
            TPxLinRGBColor unused;
            ASSERT_TRUE(single.Score(settings, input, candidates, 2, {NaN, -1, nullptr}, full, unused));
            const pxcell::TBound bounds[] = {{NaN, -1, nullptr}, {full, 2, nullptr}, {full / 2, 2, nullptr}};
            for (const pxcell::TBound &bound : bounds) {
              bool scored[4];
              double scores[4];
              TPxLinRGBColor ranges[4];
              group.ScoreGroup(settings, input, candidates, cands, count, bound, scored, scores, ranges);
              for (int32_t h = 0; h < count; ++h) {
                double score = -1;
                TPxLinRGBColor range{-1, -1, -1};
                const bool expected = single.Score(settings, input, candidates, cands[h], bound, score, range);
                ASSERT_EQ(scored[h], expected) << "method " << method << " cell " << c << "," << r << " of " << count;
                if (expected) {
                  ASSERT_TRUE(SameBits(scores[h], score))
                      << "method " << method << ": " << scores[h] << " vs " << score;
                  ASSERT_TRUE(SameBits(ranges[h], range)) << "method " << method;
                } else {
                  ++stopped;
                }
                ++cases;
              }
            }
          }
      }
    EXPECT_GT(cases, 1000);
    EXPECT_GT(stopped, 100) << "the bounds stop some trials";
  });
}

std::unique_ptr<TPxCellPalette> CellOf(std::initializer_list<TPxLinRGBColor> AColors) {
  auto cell = std::make_unique<TPxCellPalette>();
  for (const TPxLinRGBColor &c : AColors)
    cell->Palette().AddLinRGB(c);
  cell->Palette().PrepareCaches();
  return cell;
}

struct TGroupCounts {
  int Cases = 0, Unscored = 0, Unfinite = 0;
};

// Every group of 1 to GroupSize() candidates of AList that follow each other (from every first one) on the
// cells of an 8 x 1, a 4 x 2 and a 3 x 3 picture whose pixels are APixels in turn (from APixels[4 k] in round
// k of AShifts), for every kernel, unbounded: lane for lane what the single trial answers, bit for bit.
void CompareGroupsWithSingles(const TPxCellPaletteList &AList, std::span<const TPxLinRGBColor> APixels, int AStrength,
                              int AShifts, TGroupCounts &ACounts) {
  const pxcell::TCandidates candidates(AList);
  const int32_t sizes[][2] = {{8, 1}, {4, 2}, {3, 3}};
  for (int method = 1; method <= 8; ++method)
    for (const auto &size : sizes)
      for (int shift = 0; shift < AShifts; ++shift) {
        const int32_t cw = size[0], ch = size[1];
        std::mt19937 random(7);
        TSearchSetup s = RandomSetup(random, cw, ch, method, AStrength, false);
        TTestCellImage &image = *s.Image;
        for (size_t i = 0; i < image.PixelCount(); ++i)
          image.PixelData()[i].SetLinRGB(APixels[(i + static_cast<size_t>(shift) * 4) % APixels.size()]);
        const pxcell::TTrialSettings settings = pxcell::TTrialSettings::From(*s.Options, nullptr);
        pxcell::TTrial single(cw, ch), group(cw, ch);
        for (int32_t c = 0; c < image.CellColumns(); ++c) {
          pxcell::TCellInput input;
          input.Load(image.PixelData(), image.Width(), false, image.ScanCellRect(c, 0, false), false);
          for (int32_t first = 0; first < candidates.Count(); ++first)
            for (int32_t count = 1; count <= pxcell::TTrial::GroupSize(); ++count) {
              int32_t cands[4];
              for (int32_t h = 0; h < count; ++h)
                cands[h] = (first + h) % candidates.Count();
              bool scored[4];
              double scores[4];
              TPxLinRGBColor ranges[4];
              group.ScoreGroup(settings, input, candidates, cands, count, {NaN, -1, nullptr}, scored, scores, ranges);
              for (int32_t h = 0; h < count; ++h) {
                double score = -1;
                TPxLinRGBColor range{-1, -1, -1};
                const bool expected =
                    single.Score(settings, input, candidates, cands[h], {NaN, -1, nullptr}, score, range);
                ASSERT_EQ(scored[h], expected) << "method " << method << " candidate " << cands[h];
                ++ACounts.Cases;
                if (!expected) {
                  ++ACounts.Unscored;
                  continue;
                }
                ASSERT_TRUE(SameBits(scores[h], score)) << "method " << method << ": " << scores[h] << " vs " << score;
                ASSERT_TRUE(SameBits(ranges[h], range)) << "method " << method << " candidate " << cands[h];
                ACounts.Unfinite += !std::isfinite(score);
              }
            }
        }
      }
}

// Group trials on pixels that are exactly the candidates' colours or exactly between two of them: errors
// of 0, pixels as near to either colour (the first wins), candidates whose second colour alone is chosen,
// equal candidates side by side, and candidates of three and four colours with repeated ones, against
// single trials for every kernel and group size.
TEST(CellSearch, GroupTrialsOnExactAndTiedColoursEqualSingleTrials) {
  AtEverySimdLevel([] {
    const TPxLinRGBColor black{0, 0, 0}, white{1, 1, 1}, mid{0.5, 0.5, 0.5}, red{1, 0, 0};
    const TPxLinRGBColor pixels[] = {black, white, mid, red, mid, black, black, white, mid, red, white, black};
    TPxCellPaletteList list;
    list.Add(CellOf({black, white}));
    list.Add(CellOf({white, black}));
    list.Add(CellOf({mid}));
    list.Add(CellOf({red, mid}));
    list.Add(CellOf({black, white}));
    list.Add(CellOf({mid, red}));
    list.Add(CellOf({black, white, mid, red}));
    list.Add(CellOf({red, mid, mid, black}));
    list.Add(CellOf({white, red, mid}));
    list.Add(CellOf({mid, black, mid}));
    list.Add(CellOf({red, red, white, white}));
    TGroupCounts counts;
    CompareGroupsWithSingles(list, pixels, 100, 1, counts);
    EXPECT_GT(counts.Cases, 1000);
    EXPECT_EQ(counts.Unscored, 0) << "no bound: every trial is scored";
  });
}

// Group trials on values far outside a picture's, lane for lane against the single trial, infinite and
// not-a-number scores included: pixels and colours so large that errors times weights overflow, infinite ones
// (such cells are tried one by one where the divisor is a power of two), and, apart, values of the largest
// magnitude that the group trials take with every kernel, 2^400, and values near and below the smallest normal
// number.
TEST(CellSearch, GroupTrialsOnExtremeValuesEqualSingleTrials) {
  AtEverySimdLevel([] {
    const double tiny = 1e-310, inf = std::numeric_limits<double>::infinity();
    // The largest magnitude: overflowing (1e308) or at most 2^400.
    for (const double top : {1e308, 0x1p400}) {
      const TPxLinRGBColor pixels[] = {{top, 0, 1},      {0.5, -top, 0.25}, {tiny, tiny, 0},
                                       {inf, 0.5, 0.5},  {0.25, 0.5, 0.75}, {-tiny, 3 * tiny, tiny},
                                       {top, top, -top}, {0, 0, 0},         {1e-300, 0.5, 1e-160}};
      TPxCellPaletteList list;
      list.Add(CellOf({{0, 0, 0}, {1, 1, 1}}));
      list.Add(CellOf({{-top, top, 0}, {0.5, 0.5, 0.5}}));
      list.Add(CellOf({{tiny, 0, 2 * tiny}, {0, 0, 0}}));
      list.Add(CellOf({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {top, -top, top}}));
      list.Add(CellOf({{0.25, 0.25, 0.25}}));
      TGroupCounts counts;
      CompareGroupsWithSingles(list, pixels, 90, 3, counts);
      EXPECT_GT(counts.Cases, 1000);
      EXPECT_GT(counts.Unfinite, 100) << "errors overflow in some trials";
    }
  });
}

// No bound rules out a candidate that its score would not: for every candidate, Exceeds against its own full
// score is false.  The bounds of cells larger than 8 pixels whose candidates all have one or two colours
// (summed in full from a table of distances), of 8-pixel cells, and of candidates of up to four colours
// (summed per candidate); every kernel, the ordered offsets, colour and grey.
TEST(CellSearch, NoBoundExceedsTheScore) {
  AtEverySimdLevel([] {
    std::mt19937 random(1234);
    auto palette = Palette16();
    TTestCellList pairs(*palette);
    TPxCellPaletteList mixed;
    for (int i = 0; i < 40; ++i)
      mixed.Add(RandomCell(random, 1 + i % 4));
    const int32_t sizes[][2] = {{8, 8}, {16, 16}, {5, 3}, {8, 1}};
    int cases = 0, inFull = 0;
    for (int method = 1; method <= 9; ++method)
      for (int round = 0; round < 8; ++round) {
        const int32_t cw = sizes[round % 4][0], ch = sizes[round % 4][1];
        const bool grey = round == 5;
        TSearchSetup s = RandomSetup(random, cw, ch, method, round % 2 ? 100 : 60, grey);
        TTestCellImage &image = *s.Image;
        const pxcell::TTrialSettings settings = pxcell::TTrialSettings::From(*s.Options, nullptr);
        pxcell::TTrial trial(cw, ch);
        pxcell::TLowerBounds bounds;
        for (TPxCellPaletteList *list : {static_cast<TPxCellPaletteList *>(&pairs), &mixed}) {
          const pxcell::TCandidates candidates(*list);
          for (int32_t r = 0; r < image.CellRows(); ++r)
            for (int32_t c = 0; c < image.CellColumns(); ++c) {
              pxcell::TCellInput input;
              input.Load(image.PixelData(), image.Width(), false, image.ScanCellRect(c, r, false), grey);
              inFull += pxcell::TLowerBounds::InFull(input, candidates) ? 1 : 0;
              bounds.Compute(input, candidates, NaN);
              for (int32_t i = 0; i < candidates.Count(); ++i) {
                double score = -1;
                TPxLinRGBColor range;
                ASSERT_TRUE(trial.Score(settings, input, candidates, i, {NaN, -1, nullptr}, score, range));
                ASSERT_FALSE(bounds.Exceeds(i, score))
                    << "method " << method << " cell " << c << "," << r << " of " << cw << "x" << ch << " candidate "
                    << i << ": bound " << bounds.Bound(i) << ", score " << score;
                ++cases;
              }
            }
        }
      }
    EXPECT_GT(cases, 10000);
    EXPECT_GT(inFull, 100);
  });
}

// Cells of up to 8 pixels (TLowerBounds::InFull; whole cells of 4, 7 and 8 here), and of 15 or 16 whose
// candidates have up to four colours, are bounded in full whatever the limit: every usable candidate's bound is the sum
// over the pixels of the least distance to its colours (up to the rounding of another order of summation), even with a
// limit that every candidate exceeds after a few pixels; the others' bound is 0, and Least is the first candidate with
// the least bound.  Candidates of one to four colours, of one or two only, with few distinct colours and many.
TEST(CellSearch, SmallCellsAreBoundedInFull) {
  AtEverySimdLevel([] {
    std::mt19937 random(99);
    auto palette = Palette16();
    TTestCellList pairs(*palette);
    TPxCellPaletteList mixed, fewMixed;
    AddMixedCells(mixed, random, 60);
    // Few distinct colours: candidates drawn from six of the palette's colours.
    std::vector<TPxLinRGBColor> few;
    for (int i = 0; i < 6; ++i)
      few.push_back(palette->GetLinRGB(i));
    for (int i = 0; i < 40; ++i) {
      auto cell = std::make_unique<TPxCellPalette>();
      for (int k = 0; k <= i % 4; ++k)
        cell->Palette().AddLinRGB(few[static_cast<size_t>(random() % few.size())]);
      cell->Palette().PrepareCaches();
      fewMixed.Add(std::move(cell));
    }
    const int32_t sizes[][2] = {{8, 1}, {4, 2}, {7, 1}, {2, 2}, {8, 2}, {4, 4}, {5, 3}};
    int cases = 0;
    for (const auto &size : sizes) {
      TSearchSetup s = RandomSetup(random, size[0], size[1], 1, 100, false);
      TTestCellImage &image = *s.Image;
      for (TPxCellPaletteList *list : {static_cast<TPxCellPaletteList *>(&pairs), &mixed, &fewMixed}) {
        const pxcell::TCandidates candidates(*list);
        pxcell::TLowerBounds bounds;
        // The three whole cells of the first row (the narrow column's are of other sizes).
        for (int32_t c = 0; c < 3; ++c) {
          pxcell::TCellInput input;
          input.Load(image.PixelData(), image.Width(), false, image.ScanCellRect(c, 0, false), false);
          if (input.Orig.size() <= 8) {
            ASSERT_TRUE(pxcell::TLowerBounds::InFull(input, candidates));
          }
          for (double limit : {NaN, 0.0}) {
            bounds.Compute(input, candidates, limit);
            int32_t least = -1;
            for (int32_t i = 0; i < candidates.Count(); ++i) {
              if (!candidates.Usable(i)) {
                EXPECT_EQ(bounds.Bound(i), 0.0);
                continue;
              }
              double sum = 0;
              for (const TPxLinRGBColor &p : input.Orig) {
                double m = std::numeric_limits<double>::infinity();
                for (int32_t k = 0; k < candidates.EntryCount(i); ++k) {
                  const pxcell::TEntry &e = candidates.Entries(i)[k];
                  const double dr = p.R - e.R, dg = p.G - e.G, db = p.B - e.B;
                  m = std::min(m, dr * dr + dg * dg + db * db);
                }
                sum += m;
              }
              ASSERT_NEAR(bounds.Bound(i), sum, sum * 1e-13)
                  << "candidate " << i << " of " << candidates.Count() << ", cell of " << size[0] << "x" << size[1]
                  << ", limit " << limit;
              if (least < 0 || bounds.Bound(i) < bounds.Bound(least))
                least = i;
              ++cases;
            }
            EXPECT_EQ(bounds.Least(), least);
          }
        }
      }
    }
    EXPECT_GT(cases, 1000);
  });
}

// Every level of the vector code bounds every candidate bit for bit as the plain path does (the ways of bounding
// are built for the plain path and for AVX2 with the same operations in the same order): cells of 8 pixels (the
// table of pair sums, the distance table of up to four colours), of 16, larger cells of pairs in full, the
// general sums that stop at a limit, and the ranges of long lists of pairs; usable candidates alone and all.
TEST(CellSearch, BoundsAtEveryLevelAreThePlainPathsBitForBit) {
  std::mt19937 random(4242);
  auto palette = Palette16();
  TTestCellList pairs(*palette);
  TPxCellPaletteList mixed, manyPairs;
  AddMixedCells(mixed, random, 60);
  for (int i = 0; i < 300; ++i)
    manyPairs.Add(RandomCell(random, 1 + i % 2));
  const int32_t sizes[][2] = {{8, 1}, {4, 2}, {7, 1}, {8, 2}, {4, 4}, {5, 3}, {8, 8}, {16, 16}};
  struct TBounds {
    std::vector<double> Bound;
    int32_t Least = -1, Top[4] = {-1, -1, -1, -1};
    bool operator==(const TBounds &AOther) const {
      return Bound.size() == AOther.Bound.size() &&
             std::memcmp(Bound.data(), AOther.Bound.data(), Bound.size() * sizeof(double)) == 0 &&
             Least == AOther.Least && std::equal(std::begin(Top), std::end(Top), std::begin(AOther.Top));
    }
  };
  TSimdLevelGuard guard;
  int cases = 0;
  for (const auto &size : sizes) {
    TSearchSetup s = RandomSetup(random, size[0], size[1], 1, 100, false);
    TTestCellImage &image = *s.Image;
    for (TPxCellPaletteList *list : {static_cast<TPxCellPaletteList *>(&pairs), &mixed, &manyPairs}) {
      const pxcell::TCandidates candidates(*list);
      for (int32_t c = 0; c < image.CellColumns(); ++c) {
        pxcell::TCellInput input;
        input.Load(image.PixelData(), image.Width(), false, image.ScanCellRect(c, 0, false), false);
        for (const double limit : {NaN, 0.5, 0.0})
          for (const bool usableOnly : {true, false}) {
            auto bound = [&](TPxSimdLevel ALevel) {
              guard.Set(ALevel);
              pxcell::TLowerBounds bounds;
              bounds.Compute(input, candidates, limit, usableOnly);
              TBounds b;
              for (int32_t i = 0; i < candidates.Count(); ++i)
                b.Bound.push_back(bounds.Bound(i));
              b.Least = bounds.Least();
              for (int k = 0; k < 4; ++k)
                b.Top[k] = bounds.LeastAt(k);
              return b;
            };
            const TBounds plain = bound(TPxSimdLevel::slOff);
            for (const TPxSimdLevel level : TestedSimdLevels())
              ASSERT_TRUE(bound(level) == plain)
                  << PxSimdLevelName(level) << ", cell of " << size[0] << "x" << size[1] << ", " << candidates.Count()
                  << " candidates, limit " << limit << ", usable only " << usableOnly;
            ++cases;
          }
        // Long lists of pairs: bounds summed in ranges.
        auto ranges = [&](TPxSimdLevel ALevel) {
          guard.Set(ALevel);
          pxcell::TLowerBounds bounds;
          std::vector<double> b;
          if (!bounds.PreparePairs(input, candidates))
            return b;
          bounds.SumPairRange(candidates, 0, candidates.Count() / 3);
          bounds.SumPairRange(candidates, candidates.Count() / 3 + 1, candidates.Count() - 1);
          for (int32_t i = 0; i < candidates.Count(); ++i)
            b.push_back(bounds.Bound(i));
          return b;
        };
        const std::vector<double> plain = ranges(TPxSimdLevel::slOff);
        for (const TPxSimdLevel level : TestedSimdLevels()) {
          const std::vector<double> b = ranges(level);
          ASSERT_TRUE(b.size() == plain.size() && std::memcmp(b.data(), plain.data(), b.size() * sizeof(double)) == 0)
              << PxSimdLevelName(level) << ", ranges of a cell of " << size[0] << "x" << size[1];
        }
      }
    }
  }
  EXPECT_GT(cases, 500);
}

// LeastExcept, which the search start asks for the least bound after the ones it tries already, answers as
// a plain scan of the bounds does: the first usable candidate after the first usable one, other than the
// two given, with the least bound that is a number.  Every way of bounding (8-pixel cells from the table of
// pair sums and from the distance table, larger cells of pairs in full, the general sums that stop at a
// limit), with unusable candidates, equal candidates (equal bounds) and one without colours (a NaN bound).
TEST(CellSearch, LeastExceptEqualsThePlainScanOfTheBounds) {
  AtEverySimdLevel([] {
    std::mt19937 random(2024);
    auto palette = Palette16();
    auto withCopies = [&](std::function<std::unique_ptr<TPxCellPalette>(int)> AMake, int ACount) {
      auto list = std::make_unique<TPxCellPaletteList>();
      for (int i = 0; i < ACount; ++i) {
        // Every fifth candidate repeats the one five before it (in colours, so in its bound).
        list->Add(AMake(i % 5 == 4 ? i - 4 : i));
        list->GetPalette(i).Usable = i % 9 != 1;
      }
      return list;
    };
    std::vector<std::unique_ptr<TPxCellPaletteList>> lists;
    // Pairs of the 16 colours (the table of pair sums), pairs and quads of many colours, and the same with a
    // candidate without colours.
    lists.push_back(withCopies(
        [&](int i) {
          std::mt19937 r(static_cast<uint32_t>(i));
          auto cell = std::make_unique<TPxCellPalette>();
          cell->Palette().AddLinRGB(palette->GetLinRGB(static_cast<int>(r() % 16)));
          cell->Palette().AddLinRGB(palette->GetLinRGB(static_cast<int>(r() % 16)));
          cell->Palette().PrepareCaches();
          return cell;
        },
        150));
    for (int most : {2, 4, 4})
      lists.push_back(withCopies(
          [&, most](int i) {
            std::mt19937 r(static_cast<uint32_t>(1000 + i));
            return RandomCell(r, 1 + i % most);
          },
          120));
    lists.back()->Add(std::make_unique<TPxCellPalette>());
    const int32_t sizes[][2] = {{8, 1}, {4, 2}, {4, 4}, {16, 16}, {3, 1}};
    int cases = 0;
    for (const auto &size : sizes) {
      TSearchSetup s = RandomSetup(random, size[0], size[1], 1, 100, false);
      TTestCellImage &image = *s.Image;
      for (const auto &list : lists) {
        const pxcell::TCandidates candidates(*list);
        pxcell::TLowerBounds bounds;
        for (int32_t c = 0; c < image.CellColumns(); ++c) {
          pxcell::TCellInput input;
          input.Load(image.PixelData(), image.Width(), false, image.ScanCellRect(c, 0, false), false);
          const int32_t first = candidates.FirstUsable();
          for (double limit : {NaN, 0.5, 0.0}) {
            bounds.Compute(input, candidates, limit);
            auto plain = [&](int32_t a, int32_t b) {
              int32_t next = -1;
              for (int32_t i = first + 1; i < candidates.Count(); ++i)
                if (candidates.Usable(i) && i != a && i != b &&
                    (next < 0 ? bounds.Bound(i) == bounds.Bound(i) : bounds.Bound(i) < bounds.Bound(next)))
                  next = i;
              return next;
            };
            const int32_t least = bounds.Least(), second = plain(least, -1), third = plain(least, second);
            const int32_t others[] = {-1, least, second, third, static_cast<int32_t>(random() % candidates.Count())};
            for (int32_t a : others)
              for (int32_t b : others) {
                ASSERT_EQ(bounds.LeastExcept(candidates, first, a, b), plain(a, b))
                    << "cell of " << size[0] << "x" << size[1] << ", limit " << limit << ", without " << a << " and "
                    << b;
                ++cases;
              }
          }
        }
      }
    }
    EXPECT_GT(cases, 1000);
  });
}

// The serial scan as the conversion defines it: every usable candidate scored on the records, the first
// taken, a later one only with a strictly lower score.
int32_t PlainScan(TTestCellImage &AImage, TPxCellPaletteList &AList, TPxDestEngineOptions &AOptions, const TRect &ARect,
                  double &AScore, TPxLinRGBColor &ARange) {
  int32_t best = -1;
  for (int32_t i = 0; i < AList.Count(); ++i) {
    if (!AList.GetPalette(i).Usable)
      continue;
    double s = AImage.ScoreCellPalette(ARect, AOptions, AList.GetPalette(i).Palette(), *AImage.Helper);
    if (best < 0 || s < AScore) {
      best = i;
      AScore = s;
      ARange = AImage.Helper->ColorRange;
    }
  }
  return best;
}

// Candidates with many equal scores: the 16 colours as singles and pairs, each twice (the copies placed
// far apart, so that they fall into different jobs), some not usable.
std::unique_ptr<TPxCellPaletteList> TwinList(TPxPalette256 &APalette, std::mt19937 &ARandom) {
  TTestCellList base(APalette);
  auto list = std::make_unique<TPxCellPaletteList>();
  for (int copy = 0; copy < 2; ++copy)
    for (int32_t i = 0; i < base.Count(); ++i) {
      auto *p = static_cast<TPxCellPaperIncPalette *>(&base.GetPalette(i));
      auto c = std::make_unique<TPxCellPaperIncPalette>(APalette, p->Index1, p->Index2, p->SingleColor, p->PaperInc);
      c->Usable = ARandom() % 7 != 0;
      list->Add(std::move(c));
    }
  return list;
}

// Cells of 8 x 8 and the small cells of 8 pixels or fewer (8 x 1, 4 x 2, 2 x 1), whose bounds are summed
// in full and whose start tries the first candidate, the hint and the least bound together.
TEST(CellSearch, SerialAndParallelSearchesEqualThePlainScan) {
  AtEverySimdLevel([] {
    TProcessorCountGuard count;
    std::mt19937 random(77);
    auto palette = Palette16();
    constexpr int32_t Sizes[][2] = {{8, 8}, {8, 1}, {4, 2}, {2, 1}};
    for (int round = 0; round < 24; ++round) {
      const int method = round % 6 == 5 ? 9 : static_cast<int>(round % 3 + 1);
      const int32_t *size = Sizes[round / 6];
      TSearchSetup s = RandomSetup(random, size[0], size[1], method, 90, round % 6 == 4);
      TTestCellImage &image = *s.Image;
      PrepareSearch(s, *palette);
      auto list = TwinList(*palette, random);
      image.SetPaletteList(list.get());
      for (int32_t r = 0; r < image.CellRows(); ++r)
        for (int32_t c = 0; c < image.CellColumns(); ++c) {
          TRect rect = image.ScanCellRect(c, r, false);
          double expectedScore = 0;
          TPxLinRGBColor expectedRange{};
          int32_t expected = PlainScan(image, *list, *s.Options, rect, expectedScore, expectedRange);
          for (int processors : {1, 2, 3, 8}) {
            count.Set(processors);
            TPxCellPalette *chosen = nullptr;
            TPxLinRGBColor range{};
            double score = image.FindOptimalColors(rect, chosen, range);
            ASSERT_EQ(chosen, &list->GetPalette(expected))
                << "cell " << c << "," << r << " of " << size[0] << "x" << size[1] << " processors " << processors;
            EXPECT_TRUE(SameBits(score, expectedScore));
            EXPECT_TRUE(SameBits(range, expectedRange));
          }
        }
      image.SetPaletteList(nullptr);
    }
  });
}

// The start of a search whose bounds are summed in full.  Where no score can be NaN it tries the least
// bounds' candidates in one group, the first candidate only when it is one of them; a NaN, infinite or too
// large channel in the cell, or in some candidate (unusable too), makes the first candidate lead (as it always
// does on processors without four lanes), and a NaN score of it is final.  Each search answers as the plain
// scan does.
TEST(CellSearch, TheFirstCandidateLeadsTheSearchOnlyWhereScoresMayBeNaN) {
  AtEverySimdLevel([] {
    std::mt19937 random(99);
    auto palette = Palette16();
    const double inf = std::numeric_limits<double>::infinity();
    struct TCase {
      const char *Name;
      double Channel; // of one pixel of the cell (0: the picture's own)
      bool LargeCandidate;
      bool FirstLeads;
    };
    const TCase cases[] = {{"ordinary", 0, false, false},
                           {"largest moderate pixel", 0x1p400, false, false},
                           {"NaN pixel", NaN, false, true},
                           {"infinite pixel", -inf, false, true},
                           {"too large a pixel", 0x1p401, false, true},
                           {"too large a candidate", 0, true, true}};
    for (const TCase &k : cases) {
      TSearchSetup s = RandomSetup(random, 8, 8, 1, 90, false);
      TTestCellImage &image = *s.Image;
      PrepareSearch(s, *palette);
      const TRect rect = image.ScanCellRect(1, 0, false);
      if (k.Channel != 0) {
        TPxColorValue &p = *image.GetPixels(rect.Left + 3, rect.Top + 5);
        const TPxLinRGBColor c = p.GetLinRGB();
        p.SetLinRGB({c.R, k.Channel, c.B});
        image.CacheLinearAndLuminance();
      }
      TTestCellList list(*palette);
      if (k.LargeCandidate) {
        auto cell = std::make_unique<TPxCellPalette>();
        cell->Palette().AddLinRGB({0x1p401, 0, 0});
        cell->Palette().PrepareCaches();
        cell->Usable = false;
        list.Add(std::move(cell));
      }
      const pxcell::TCandidates candidates(list);
      const pxcell::TTrialSettings settings = pxcell::TTrialSettings::From(*s.Options, nullptr);
      pxcell::TCellInput input;
      input.Load(image.PixelData(), image.Width(), false, rect, false);
      pxcell::TLowerBounds bounds;
      pxcell::TTrial trial(8, 8);
      const pxcell::TSearchStart start = pxcell::SearchStart(settings, input, candidates, -1, bounds, trial);
      const int32_t first = candidates.FirstUsable();
      // Without four lanes (no AVX2) every start tries the first candidate and the hint, then the least bound.
      if (k.FirstLeads || pxcell::TTrial::GroupSize() < 4) {
        EXPECT_EQ(start.Tried[0], first) << k.Name;
      } else {
        for (int h = 0; h < 4; ++h)
          EXPECT_EQ(start.Tried[h], bounds.LeastAt(h)) << k.Name << ", trial " << h;
        // On the picture's own pixels the first candidate (black) is not among them.
        if (k.Channel == 0) {
          EXPECT_EQ(std::count(std::begin(start.Tried), std::end(start.Tried), first), 0) << k.Name;
        }
      }
      const pxcell::TResult result = pxcell::Search(settings, input, candidates, -1, bounds, trial);
      image.SetPaletteList(&list);
      double expectedScore = 0;
      TPxLinRGBColor expectedRange{};
      const int32_t expected = PlainScan(image, list, *s.Options, rect, expectedScore, expectedRange);
      image.SetPaletteList(nullptr);
      EXPECT_EQ(result.Index, expected) << k.Name;
      EXPECT_TRUE(SameBits(result.Score, expectedScore)) << k.Name;
      if (k.Channel != k.Channel) {
        EXPECT_EQ(result.Index, first) << "a NaN score of the first candidate is final";
      }
    }
  });
}

// Many distinct colours in candidates of one to four colours: large cells (their distances to the pixels
// too many to tabulate: the bounds are computed per candidate), cells of 8 pixels (every bound from the
// table, trials of up to four colours in groups) and of 16, with the same answers, on 1 and 2 processors.
TEST(CellSearch, ManyDistinctColoursEqualThePlainScan) {
  AtEverySimdLevel([] {
    TProcessorCountGuard count;
    std::mt19937 random(31);
    auto palette = Palette16();
    constexpr int32_t Sizes[][2] = {{16, 16}, {8, 1}, {4, 2}, {8, 2}};
    for (const auto &size : Sizes)
      for (int method : {2, 1, 9}) {
        TSearchSetup s = RandomSetup(random, size[0], size[1], method, 80, false);
        TTestCellImage &image = *s.Image;
        PrepareSearch(s, *palette);
        TPxCellPaletteList list;
        for (int i = 0; i < 150; ++i) {
          list.Add(RandomCell(random, 1 + i % 4));
          list.GetPalette(i).Usable = i % 11 != 3;
        }
        image.SetPaletteList(&list);
        for (int32_t r = 0; r < image.CellRows(); ++r)
          for (int32_t c = 0; c < image.CellColumns(); ++c) {
            TRect rect = image.ScanCellRect(c, r, false);
            double expectedScore = 0;
            TPxLinRGBColor expectedRange{};
            int32_t expected = PlainScan(image, list, *s.Options, rect, expectedScore, expectedRange);
            for (int processors : {1, 2}) {
              count.Set(processors);
              TPxCellPalette *chosen = nullptr;
              TPxLinRGBColor range{};
              double score = image.FindOptimalColors(rect, chosen, range);
              ASSERT_EQ(chosen, &list.GetPalette(expected))
                  << "cell " << c << "," << r << " of " << size[0] << "x" << size[1] << " method " << method;
              EXPECT_TRUE(SameBits(score, expectedScore));
              EXPECT_TRUE(SameBits(range, expectedRange));
            }
          }
        image.SetPaletteList(nullptr);
      }
  });
}

// The shared search of long lists of pairs: the start of the first candidate and the hint without bounds,
// then bounds summed in ranges from the table of PreparePairs (never above a candidate's score), each range
// ordered and tried against a shared minimum, the ranges' results taken in any order: the plain scan's
// candidate, score and range, for ranges of any size (one candidate to all), twins in different ranges,
// unusable candidates, cells of 8 and 16 pixels and grey cells.  A list with a candidate of three colours
// gets no table.
TEST(CellSearch, RangesSearchedApartEqualThePlainScan) {
  AtEverySimdLevel([] {
    std::mt19937 random(515);
    auto palette = Palette16();
    constexpr int32_t Sizes[][2] = {{8, 1}, {8, 2}, {4, 2}, {4, 1}};
    int cases = 0;
    for (int round = 0; round < 12; ++round) {
      const int32_t *size = Sizes[round % 4];
      const bool grey = round % 6 == 5;
      TSearchSetup s = RandomSetup(random, size[0], size[1], round % 3 == 2 ? 9 : 2, 90, grey);
      TTestCellImage &image = *s.Image;
      PrepareSearch(s, *palette);
      auto list = TwinList(*palette, random);
      const pxcell::TCandidates candidates(*list);
      const pxcell::TTrialSettings settings = pxcell::TTrialSettings::From(*image.TrialOptions, nullptr);
      pxcell::TTrial trial(size[0], size[1]);
      pxcell::TLowerBounds bounds;
      int32_t hint = -1;
      for (int32_t r = 0; r < image.CellRows(); ++r)
        for (int32_t c = 0; c < image.CellColumns(); ++c) {
          const TRect rect = image.ScanCellRect(c, r, false);
          double expectedScore = 0;
          TPxLinRGBColor expectedRange{};
          const int32_t expected = PlainScan(image, *list, *s.Options, rect, expectedScore, expectedRange);
          pxcell::TCellInput input;
          input.Load(image.PixelData(), image.Width(), false, rect, grey);
          const pxcell::TSearchStart start = pxcell::SearchStartUnbounded(settings, input, candidates, hint, trial);
          ASSERT_FALSE(start.Done());
          ASSERT_TRUE(bounds.PreparePairs(input, candidates));
          const int32_t rangeSize = 1 + static_cast<int32_t>(random() % 300);
          std::atomic<double> shared{start.Best.Score};
          pxcell::TResult best = start.Best;
          // The ranges from the last to the first, as a late thread may take them.
          for (int32_t first = start.Tried[0] + 1 + (candidates.Count() - start.Tried[0] - 2) / rangeSize * rangeSize;
               first > start.Tried[0]; first -= rangeSize) {
            const int32_t last = std::min(first + rangeSize - 1, candidates.Count() - 1);
            bounds.SumPairRange(candidates, first, last);
            for (int32_t i = first; i <= last; ++i) {
              if (!candidates.Usable(i))
                continue;
              double score = -1;
              TPxLinRGBColor range;
              ASSERT_TRUE(trial.Score(settings, input, candidates, i, {NaN, -1, nullptr}, score, range));
              ASSERT_FALSE(bounds.Exceeds(i, score)) << "candidate " << i;
            }
            pxcell::TResult part = start.Best;
            const int32_t kept =
                pxcell::OrderRange(candidates, bounds, first, last, start, std::min(part.Score, shared.load()), trial);
            pxcell::SearchOrder(settings, input, candidates, bounds, trial.Order().data(), kept, &shared, trial, part);
            if (part.Index >= 0 && pxcell::Improves(best, part.Index, part.Score))
              best = part;
          }
          ASSERT_EQ(best.Index, expected)
              << "cell " << c << "," << r << " of " << size[0] << "x" << size[1] << ", ranges of " << rangeSize;
          EXPECT_TRUE(SameBits(best.Score, expectedScore));
          EXPECT_TRUE(SameBits(best.Range, expectedRange));
          hint = random() % 4 == 0 ? static_cast<int32_t>(random() % candidates.Count()) : best.Index;
          ++cases;
        }
    }
    EXPECT_GT(cases, 50);
    TPxCellPaletteList mixed;
    mixed.Add(RandomCell(random, 2));
    mixed.Add(RandomCell(random, 3));
    pxcell::TCellInput input;
    TSearchSetup s = RandomSetup(random, 8, 1, 2, 90, false);
    input.Load(s.Image->PixelData(), s.Image->Width(), false, s.Image->ScanCellRect(0, 0, false), false);
    pxcell::TLowerBounds bounds;
    EXPECT_FALSE(bounds.PreparePairs(input, pxcell::TCandidates(mixed)));
  });
}

// Two copies of the best candidate in one list: the earlier wins, also when the later one was the previous
// cell's winner (tried first, as the hint) and when the copies fall into different jobs.
TEST(CellSearch, EqualScoresKeepTheEarlierCandidate) {
  AtEverySimdLevel([] {
    TProcessorCountGuard count;
    std::mt19937 random(5);
    auto palette = Palette16();
    TSearchSetup s = RandomSetup(random, 8, 8, 1, 90, false);
    TTestCellImage &image = *s.Image;
    PrepareSearch(s, *palette);
    TRect rect = image.ScanCellRect(1, 0, false);
    TTestCellList all(*palette);
    double bestScore = 0;
    TPxLinRGBColor range{};
    auto &winner = static_cast<TPxCellPaperIncPalette &>(
        all.GetPalette(PlainScan(image, all, *s.Options, rect, bestScore, range)));
    struct Case {
      int32_t earlier, later, count;
    };
    for (Case k : {Case{0, 39, 40}, Case{3, 4, 40}, Case{12, 30, 41}}) {
      for (int processors : {1, 8}) {
        TPxCellPaletteList list;
        for (int32_t i = 0; i < k.count; ++i)
          if (i == k.earlier || i == k.later)
            list.Add(std::make_unique<TPxCellPaperIncPalette>(*palette, winner.Index1, winner.Index2,
                                                              winner.SingleColor, winner.PaperInc));
          else
            list.Add(std::make_unique<TPxCellPaperIncPalette>(*palette, 15, -1, true, 1)); // white only
        count.Set(processors);
        // First the later copy alone wins, which makes it the hint of the next search.
        list.GetPalette(k.earlier).Usable = false;
        image.SetPaletteList(&list);
        TPxCellPalette *chosen = nullptr;
        image.FindOptimalColors(rect, chosen, range);
        ASSERT_EQ(chosen, &list.GetPalette(k.later));
        list.GetPalette(k.earlier).Usable = true;
        image.SetPaletteList(&list);
        image.FindOptimalColors(rect, chosen, range);
        EXPECT_EQ(chosen, &list.GetPalette(k.earlier))
            << "copies at " << k.earlier << " and " << k.later << ", processors " << processors;
      }
    }
    image.SetPaletteList(nullptr);
  });
}

// Many candidates that no bound rules out go to the search jobs; equal scores still keep the earliest,
// also when the previous winner (the hint) is a later one.
TEST(CellSearch, EqualCandidatesSearchedByJobsKeepTheEarliest) {
  AtEverySimdLevel([] {
    TProcessorCountGuard count;
    std::mt19937 random(11);
    auto palette = Palette16();
    TSearchSetup s = RandomSetup(random, 8, 8, 1, 90, false);
    TTestCellImage &image = *s.Image;
    PrepareSearch(s, *palette);
    TPxCellPaletteList list;
    for (int i = 0; i < 150; ++i)
      list.Add(std::make_unique<TPxCellPaperIncPalette>(*palette, 3, 12));
    count.Set(8);
    TPxCellPalette *chosen = nullptr;
    TPxLinRGBColor range{};
    for (int32_t later : {149, 75, 1}) {
      for (int32_t i = 0; i < later; ++i)
        list.GetPalette(i).Usable = false;
      image.SetPaletteList(&list);
      image.FindOptimalColors({0, 0, 8, 8}, chosen, range);
      ASSERT_EQ(chosen, &list.GetPalette(later));
      for (int32_t i = 0; i < later; ++i)
        list.GetPalette(i).Usable = true;
      image.SetPaletteList(&list);
      image.FindOptimalColors({0, 0, 8, 8}, chosen, range);
      EXPECT_EQ(chosen, &list.GetPalette(0)) << "hint " << later;
    }
    // The jobs ran: their scratch images are back in the pool.
    EXPECT_FALSE(image.HelperPool.empty());
    image.SetPaletteList(nullptr);
  });
}

// Cell method V2's choice against the scan in list order on the records: each pixel's nearest entry by
// the palette's own search (by luminance in grey mode), the first strictly least sum.  The twin list
// makes equal sums common; unusable candidates take part.  The hint tried first cuts the bounds short, which
// must never drop a candidate that scores as low as the winner.
TEST(CellSearch, MapChoiceEqualsThePlainScan) {
  AtEverySimdLevel([] {
    std::mt19937 random(99);
    auto palette = Palette16();
    for (bool grey : {false, true})
      for (int round = 0; round < 3; ++round) {
        TSearchSetup s = RandomSetup(random, round == 2 ? 3 : 8, round == 2 ? 5 : 8, 1, 90, grey);
        TTestCellImage &image = *s.Image;
        auto list = TwinList(*palette, random);
        pxcell::TCandidates candidates(*list);
        pxcell::TLowerBounds bounds;
        for (int32_t r = 0; r < image.CellRows(); ++r)
          for (int32_t c = 0; c < image.CellColumns(); ++c) {
            TRect rect = image.ScanCellRect(c, r, false);
            int32_t expected = -1;
            double best = std::numeric_limits<double>::infinity();
            std::vector<double> lum;
            for (int32_t i = 0; i < list->Count(); ++i) {
              TPxPalette256 &p = list->GetPalette(i).Palette();
              double sum = 0;
              for (int32_t y = rect.Top; y < rect.Bottom; ++y)
                for (int32_t x = rect.Left; x < rect.Right; ++x) {
                  TPxColorValue &q = *image.GetPixels(x, y);
                  int k = grey ? p.FindNearestByLuminance(q) : p.FindNearestColor(q);
                  TPxLinRGBColor a = q.GetLinRGB(), b = p.GetLinRGB(k);
                  sum = sum + ((a.R - b.R) * (a.R - b.R) + (a.G - b.G) * (a.G - b.G) + (a.B - b.B) * (a.B - b.B));
                }
              if (sum < best) {
                best = sum;
                expected = i;
              }
            }
            for (int32_t y = rect.Top; y < rect.Bottom; ++y)
              for (int32_t x = rect.Left; x < rect.Right; ++x)
                lum.push_back(image.GetPixels(x, y)->GetLuminance());
            pxcell::TCellInput input;
            input.Load(image.PixelData(), image.Width(), false, rect, false);
            // Any hint gives the same answer: none, the winner, a random candidate, one beyond the list.
            const int32_t count = list->Count();
            const int32_t anyOne = std::uniform_int_distribution<int32_t>(0, count - 1)(random);
            for (int32_t hint : {-1, expected, anyOne, count + 3})
              EXPECT_EQ(pxcell::MapChoice(candidates, input, lum.data(), grey, bounds, hint), expected)
                  << "cell " << c << "," << r << " grey " << grey << " hint " << hint;
          }
      }
  });
}

} // namespace
