#include "PxPalette.h"
#include "ExpectRaises.h"
#include "SimdLevelGuard.h"

#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// The search variants one by one (defined beside the palette's search): 0 straight, 1 SSE2, 2 AVX2, 3 by groups.
int PxFindNearestVariant(const TPxNearestTable &T, int AVariant, double AR, double AG, double AB);

namespace {

// A palette of another class: a fixed list of linear colours, read-only.
class TListPalette : public TPxPalette {
public:
  explicit TListPalette(std::vector<TPxLinRGBColor> AColors) : FColors(std::move(AColors)) {}
  std::unique_ptr<TPxPalette> Clone() const override { return std::make_unique<TListPalette>(FColors); }
  bool ContainsAll(TPxPalette256 *) override { return false; }
  int FindNearest(const TPxLinRGBColor &) override { return 0; }
  int GetCount() const override { return int(FColors.size()); }
  TPxLinRGBColor GetLinRGB(int AIndex) override { return FColors[AIndex]; }
  double GetLinGray(int) override { return 0; }
  TPxStdRGBColor GetStdRGB(int) override { return {}; }
  uint32_t GetRGBQuad(int) override { return 0; }
  int FindNearestByLuminance(TPxColorValue &) override { return 0; }

private:
  std::vector<TPxLinRGBColor> FColors;
};

// The search as the palette describes it: one straight scan, "<" so the lower index wins ties.
int NaiveNearest(TPxPalette256 &APalette, const TPxLinRGBColor &C) {
  if (APalette.GetCount() == 0)
    return -1;
  int best = 0;
  double bestD = std::numeric_limits<double>::infinity();
  for (int i = 0; i < APalette.GetCount(); ++i) {
    TPxColor entry = *static_cast<const TPxPalette256 &>(APalette).GetPColor(i); // a copy: nothing marked
    TPxLinRGBColor e = entry.GetLinRGB();
    double d = (C.R - e.R) * (C.R - e.R) + (C.G - e.G) * (C.G - e.G) + (C.B - e.B) * (C.B - e.B);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

struct TCounter {
  int Calls = 0;
  void Attach(TPxPalette256 &APalette) {
    APalette.OnChange = [this](TPxPalette256 *) { ++Calls; };
  }
};

std::vector<uint32_t> Quads(TPxPalette256 &APalette) {
  std::vector<uint32_t> r;
  for (int i = 0; i < APalette.GetCount(); ++i)
    r.push_back(APalette.GetRGBQuad(i));
  return r;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Searches

TEST(PaletteSearch, NearestEmptyAndTies) {
  TPxPalette256 p;
  EXPECT_EQ(p.FindNearest(LinGray), -1);
  EXPECT_EQ(p.FindNearestStdRGB({1, 2, 3}), -1);
  p.AddLinRGB(LinWhite);
  p.AddLinRGB(LinBlack);
  p.AddLinRGB(LinWhite);
  EXPECT_EQ(p.FindNearest(LinGray), 0);          // white and black are equally far: lower index
  EXPECT_EQ(p.FindNearest({0.9, 0.95, 1.2}), 0); // the two whites tie
  EXPECT_EQ(p.FindNearest({0.4, 0.5, 0.5}), 1);
  EXPECT_EQ(p.FindNearestStdRGB({200, 200, 200}), 0); // decoded: 0.58, nearer white
  TPxColor c;
  c.Reset();
  c.InitRGB(100, 100, 100); // decoded: 0.127
  EXPECT_EQ(p.FindNearestColor(c), 1);
  // Excluded entries are still found.
  p.GetPColor(1)->Excluded = true;
  EXPECT_EQ(p.FindNearest(LinBlack), 1);
}

TEST(PaletteSearch, NearestIsUnweightedLinearDistance) {
  // In linear light (0.3, 0, 0) is nearer (0, 0, 0) than (0.7, 0, 0) by plain distance, although the sRGB
  // bytes (149 against 218 and 0) would say otherwise.
  TPxPalette256 p;
  p.AddLinRGB(LinBlack);
  p.AddLinRGB({0.7, 0, 0});
  EXPECT_EQ(p.FindNearest({0.34, 0, 0}), 0);
  EXPECT_EQ(p.FindNearest({0.36, 0, 0}), 1);
  // Green does not weigh more than blue.
  p.Clear();
  p.AddLinRGB({0, 0.5, 0});
  p.AddLinRGB({0, 0, 0.5});
  EXPECT_EQ(p.FindNearest(LinBlack), 0);
}

// The search in force at every level of the vector code the processor executes, and each variant by itself.
TEST(PaletteSearch, PackedSearchEqualsAStraightScan) {
  TSimdLevelGuard guard;
  for (const TPxSimdLevel level : TestedSimdLevels()) {
    guard.Set(level);
    SCOPED_TRACE(std::string("vector code ") + PxSimdLevelName(level));
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(-0.2, 1.2);
    std::uniform_int_distribution<int> byte(0, 3); // few byte values: many equal entries, many ties
    for (int size : {1, 2, 3, 4, 5, 7, 16, 255, 256, 729}) {
      TPxPalette256 p;
      for (int i = 0; i < size; ++i)
        if (i % 3 == 0)
          p.AddRGB(StdLevels2Bit[byte(rng)], StdLevels2Bit[byte(rng)], StdLevels2Bit[byte(rng)]);
        else
          p.AddLinRGB({unit(rng), unit(rng), unit(rng)});
      auto check = [&](const char *AWhen) {
        for (int k = 0; k < 300; ++k) {
          TPxLinRGBColor c{unit(rng), unit(rng), unit(rng)};
          if (k % 4 == 0) // exactly on the equal-distance plane of two entries
            c = AverageLinRGB(p.GetLinRGB(k % p.GetCount()), p.GetLinRGB((k * 7) % p.GetCount()));
          if (k % 5 == 0)
            c = p.GetLinRGB((k * 3) % p.GetCount());
          int expected = NaiveNearest(p, c);
          ASSERT_EQ(p.FindNearest(c), expected) << AWhen << " size " << size << " k " << k;
          for (int variant = 0; variant < 4; ++variant)
            ASSERT_EQ(PxFindNearestVariant(p.NearestTable(), variant, c.R, c.G, c.B), expected)
                << AWhen << " size " << size << " k " << k << " variant " << variant;
        }
        // Long palettes are searched by groups from AVX2 on.
        if (size >= 255 && level >= TPxSimdLevel::slAVX2) {
          EXPECT_NE(p.NearestTable().Tree(), nullptr) << AWhen << " size " << size;
        }
      };
      check("built");
      // Edits in place through the entry pointers, then by the palette's own operations.
      for (int k = 0; k < 5; ++k)
        p.GetPColor((k * 37) % size)->SetLinRGB({unit(rng), unit(rng), unit(rng)});
      check("after writes through entry pointers");
      p.GetPColor(size - 1)->SetStdRGB({9, 9, 9});
      p.PrepareCaches();
      check("after PrepareCaches");
      if (size > 1) {
        p.Delete(0);
        check("after Delete");
      }
      p.InsertRGB(0, 255, 0, 0);
      check("after InsertRGB");
      p.NormalizeBrightest(0, 0);
      check("after NormalizeBrightest");
      p.SortByLuminance(0);
      check("after SortByLuminance");
      p.MakeGray();
      check("after MakeGray");
    }
  }
}

TEST(PaletteSearch, NonFiniteColoursNeverWin) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (int size : {3, 12, 100}) {
    TPxPalette256 p;
    for (int i = 0; i < size; ++i)
      p.AddLinRGB(i == 0 ? TPxLinRGBColor{nan, 0, 0} : TPxLinRGBColor{0.1 * i, 0, 0});
    p.AddLinRGB({inf, 0, 0});
    for (int variant = 0; variant < 4; ++variant) {
      EXPECT_EQ(PxFindNearestVariant(p.NearestTable(), variant, 0, 0, 0), 1) << variant;
      EXPECT_EQ(PxFindNearestVariant(p.NearestTable(), variant, nan, 0, 0), 0) << variant;
      EXPECT_EQ(PxFindNearestVariant(p.NearestTable(), variant, inf, 0, 0), 0) << variant; // inf - inf
    }
    TSimdLevelGuard guard;
    for (const TPxSimdLevel level : TestedSimdLevels()) {
      guard.Set(level);
      p.GetPColor(1)->SetLinRGB(p.GetLinRGB(1)); // the search's table is made again at this level
      EXPECT_EQ(p.FindNearest({0, 0, 0}), 1) << PxSimdLevelName(level);
      EXPECT_EQ(p.FindNearest({0, 0, 0}), NaiveNearest(p, {0, 0, 0})) << PxSimdLevelName(level);
      EXPECT_EQ(p.FindNearest({nan, 0, 0}), NaiveNearest(p, {nan, 0, 0})) << PxSimdLevelName(level);
    }
  }
}

TEST(PaletteSearch, PreparedPaletteIsSearchedByManyThreads) {
  TPxPalette256 p;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 256; ++i) {
    // Entries given as HSL or Lab: their linear value is recomputed on every read, without writing.
    TPxColor c;
    c.Reset();
    if (i % 3 == 0)
      c.SetHSL({unit(rng), unit(rng), unit(rng)});
    else if (i % 3 == 1)
      c.SetLab({unit(rng) * 100, unit(rng) * 60 - 30, unit(rng) * 60 - 30});
    else
      c.InitLinRGB({unit(rng), unit(rng), unit(rng)});
    p.AddColor(c);
  }
  std::vector<TPxLinRGBColor> queries(2000);
  for (auto &q : queries)
    q = {unit(rng), unit(rng), unit(rng)};
  std::vector<int> expected;
  for (auto &q : queries)
    expected.push_back(NaiveNearest(p, q));
  p.PrepareCaches();
  std::vector<std::vector<int>> results(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (auto &q : queries)
        results[t].push_back(t % 2 ? p.FindNearest(q) : p.FindNearestPrepared(q));
      for (int i = 0; i < p.GetCount(); ++i)
        results[t].push_back(int(p.GetRGBQuad(i)) + int(p.GetLinRGB(i).R * 1000) + int(p.GetLinGray(i) * 1000));
      results[t].push_back(p.IndexOfNearestLuminance(0.3));
    });
  for (auto &t : threads)
    t.join();
  for (int i = 0; i < p.GetCount(); ++i)
    expected.push_back(int(p.GetRGBQuad(i)) + int(p.GetLinRGB(i).R * 1000) + int(p.GetLinGray(i) * 1000));
  expected.push_back(p.IndexOfNearestLuminance(0.3));
  for (auto &r : results)
    EXPECT_EQ(r, expected);
}

TEST(PaletteSearch, LuminanceSearches) {
  TPxPalette256 p;
  EXPECT_EQ(p.IndexOfNearestLuminance(0.5), 0);
  p.AddLinRGB(LinWhite);
  EXPECT_EQ(p.IndexOfNearestLuminance(0.0), 0);
  p.AddLinRGB(LinBlack);
  p.AddLinRGB({0.25, 0.25, 0.25});
  p.AddLinRGB({0.75, 0.75, 0.75});
  EXPECT_EQ(p.IndexOfNearestLuminance(0.0), 1);
  EXPECT_EQ(p.IndexOfNearestLuminance(0.5), 2); // 0.25 and 0.75 tie: the lower index
  EXPECT_EQ(p.IndexOfNearestLuminance(0.7), 3);
  TPxColor c;
  c.Reset();
  c.InitLinRGB({0.9, 0.9, 0.9});
  EXPECT_EQ(p.FindNearestByLuminance(c), 0);

  int dark, light;
  double diff;
  p.GetPColor(1)->Excluded = true;
  p.GetPColor(0)->Excluded = true;
  p.AddLinRGB({0.25, 0.25, 0.25}); // equal to entry 2: the first one counts
  p.GetLuminanceRange(dark, light, diff);
  EXPECT_EQ(dark, 2);
  EXPECT_EQ(light, 3);
  EXPECT_NEAR(diff, 0.5, 1e-12);
  for (int i = 0; i < p.GetCount(); ++i)
    p.GetPColor(i)->Excluded = true;
  p.GetLuminanceRange(dark, light, diff);
  EXPECT_EQ(dark, -1);
  EXPECT_EQ(light, -1);
  p.ClearExcluded();
  p.GetLuminanceRange(dark, light, diff);
  EXPECT_EQ(dark, 1);
  EXPECT_EQ(light, 0);
}

TEST(PaletteSearch, ExactLookups) {
  TPxPalette256 p;
  p.AddRGB(1, 2, 3);
  p.AddRGB(4, 5, 6);
  p.AddRGB(1, 2, 3);
  EXPECT_EQ(p.IndexOfStdRGB({1, 2, 3}), 0);
  EXPECT_EQ(p.IndexOfStdRGB({4, 5, 6}), 1);
  EXPECT_EQ(p.IndexOfStdRGB({4, 5, 7}), -1);
  EXPECT_EQ(p.ExactIndexOfStdRGB({4, 5, 6}), 1);
  ExpectRaises<Exception>([&] { p.ExactIndexOfStdRGB({4, 5, 7}); }, "Internal error", "a missing colour");
}

// ---------------------------------------------------------------------------------------------------------
// Adding, capacity, notification

TEST(PaletteAdding, UniqueAdds) {
  TPxPalette256 p;
  TCounter n;
  n.Attach(p);
  EXPECT_EQ(p.AddUniqueRGB(10, 20, 30), 0);
  EXPECT_EQ(p.AddUniqueRGB(40, 50, 60), 1);
  EXPECT_EQ(n.Calls, 2);
  EXPECT_EQ(p.AddUniqueRGB(10, 20, 30), 0);
  EXPECT_EQ(p.AddUniqueStdRGB({10, 20, 30}), 0);
  EXPECT_EQ(p.GetPColor(0)->UseCount, 2);
  EXPECT_EQ(p.GetPColor(1)->UseCount, 0);
  EXPECT_EQ(n.Calls, 2); // found: no notification
  EXPECT_EQ(p.GetCount(), 2);

  // 0.5 and 0.501 both encode to 188: one entry, holding the linear value given last.
  EXPECT_EQ(p.AddUniqueLinRGB(LinGray), 2);
  EXPECT_EQ(p.AddUniqueLinRGB({0.501, 0.501, 0.501}), 2);
  EXPECT_EQ(p.GetCount(), 3);
  EXPECT_EQ(p.GetLinRGB(2), MakeLinRGBColor(0.501, 0.501, 0.501));
  EXPECT_EQ(p.FindNearest({0.5005, 0.5005, 0.5005}), 2);

  TPxColor c;
  c.Reset();
  c.InitRGB(40, 50, 60);
  p.AddUniqueColor(c);
  EXPECT_EQ(p.GetCount(), 3);
  EXPECT_EQ(p.GetLinRGB(1), c.GetLinRGB());
}

TEST(PaletteAdding, EveryAddingOperationStopsAt729) {
  TPxColor red;
  red.Reset();
  red.InitLinRGB(LinRed);
  TListPalette one({LinBlue});
  TPxColorSet set{};
  set[0] = 1;
  struct {
    const char *Name;
    std::function<void(TPxPalette256 &)> Add;
  } adders[] = {
      {"AddStdRGB",
       [](TPxPalette256 &p) {
         p.AddStdRGB({1, 2, 3});
       }},
      {"AddRGB", [](TPxPalette256 &p) { p.AddRGB(1, 2, 3); }},
      {"AddLinRGB", [](TPxPalette256 &p) { p.AddLinRGB(LinRed); }},
      {"AddColor", [&](TPxPalette256 &p) { p.AddColor(red); }},
      {"InsertRGB", [](TPxPalette256 &p) { p.InsertRGB(0, 1, 2, 3); }},
      {"InsertStdRGB",
       [](TPxPalette256 &p) {
         p.InsertStdRGB(5, {1, 2, 3});
       }},
      {"AddUniqueRGB", [](TPxPalette256 &p) { p.AddUniqueRGB(1, 2, 3); }},
      {"AddUniqueLinRGB", [](TPxPalette256 &p) { p.AddUniqueLinRGB(LinBlue); }},
      {"AddPalette", [&](TPxPalette256 &p) { p.AddPalette(&one); }},
      {"AddPaletteUnique", [&](TPxPalette256 &p) { p.AddPaletteUnique(&one); }},
      {"AddColorSet", [&](TPxPalette256 &p) { p.AddColorSet(set, &one); }},
  };
  for (auto &a : adders) {
    SCOPED_TRACE(a.Name);
    TPxPalette256 p;
    for (int i = 0; i < 729; ++i)
      p.AddRGB(uint8_t(i), uint8_t(i / 256), 200);
    EXPECT_EQ(p.GetCount(), 729);
    TCounter n;
    n.Attach(p);
    std::vector<uint32_t> before = Quads(p);
    ExpectRaises<ETooManyColors>([&] { a.Add(p); }, "Too many colors", "the 730th colour");
    EXPECT_EQ(p.GetCount(), 729);
    EXPECT_EQ(Quads(p), before);
    EXPECT_EQ(n.Calls, 0);
  }
  // A colour already present is still found in a full palette.
  TPxPalette256 p;
  for (int i = 0; i < 729; ++i)
    p.AddRGB(uint8_t(i), uint8_t(i / 256), 200);
  EXPECT_EQ(p.AddUniqueRGB(5, 0, 200), 5);
}

TEST(PaletteAdding, EntriesAndTheirBookkeeping) {
  TPxPalette256 p;
  TPxColor c;
  c.Reset();
  c.InitLinRGB(LinDarkCyan);
  c.Excluded = true;
  c.UseCount = 4;
  p.AddColor(c); // the whole record
  EXPECT_TRUE(p.GetPColor(0)->Excluded);
  EXPECT_EQ(p.GetPColor(0)->UseCount, 4);
  p.AddStdRGB({0, 188, 188});
  EXPECT_FALSE(p.GetPColor(1)->Excluded);
  EXPECT_EQ(p.AddRGB(1, 2, 3), 2);
  p.InsertRGB(1, 9, 9, 9);
  EXPECT_EQ(Quads(p), (std::vector<uint32_t>{0x00BCBC, 0x090909, 0x00BCBC, 0x010203}));
  EXPECT_EQ(p.GetPColor(1)->UseCount, 0);
  EXPECT_EQ(p.GetPColor(0)->UseCount, 4);
  // After Clear, a slot that held an excluded colour starts afresh.
  p.Clear();
  p.AddRGB(0, 188, 188);
  EXPECT_FALSE(p.GetPColor(0)->Excluded);
  EXPECT_EQ(p.GetPColor(0)->UseCount, 0);
  EXPECT_EQ(p.GetLinRGB(0).G, SRGB8BitToLinear(188)); // decoded from the bytes, not the old 0.5
  EXPECT_NE(p.GetLinRGB(0).G, 0.5);
}

TEST(PaletteAdding, PalettesAndColorSets) {
  TListPalette list({LinRed, LinGreen, LinRed, LinBlue});
  TPxPalette256 p;
  p.AddPalette(&list);
  EXPECT_EQ(p.GetCount(), 4);
  p.Clear();
  p.AddPaletteUnique(&list);
  EXPECT_EQ(Quads(p), (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF}));
  EXPECT_EQ(p.GetPColor(0)->UseCount, 1);

  TPxColorSet set{};
  set[3] = 1;
  set[1] = 2;
  p.Clear();
  p.AddColorSet(set, &list);
  EXPECT_EQ(Quads(p), (std::vector<uint32_t>{0x00FF00, 0x0000FF}));
  // A flag beyond the palette names a colour that does not exist.
  set[4] = 1;
  EXPECT_THROW(p.AddColorSet(set, &list), Exception);
}

TEST(PaletteNotification, ClearAndBracket) {
  TPxPalette256 p;
  TCounter n;
  n.Attach(p);
  p.Clear();
  EXPECT_EQ(n.Calls, 0);
  p.BeginUpdate();
  p.AddRGB(1, 1, 1);
  p.BeginUpdate();
  p.AddLinRGB(LinRed);
  p.EndUpdate();
  p.SortByLuminance(0);
  p.Clear();
  EXPECT_EQ(n.Calls, 0);
  p.EndUpdate();
  EXPECT_EQ(n.Calls, 1);
  EXPECT_EQ(p.UpdateCount(), 0);
  // Delete and the whole-palette changes never notify.
  p.AddRGB(1, 1, 1);
  p.AddRGB(2, 2, 2);
  n.Calls = 0;
  p.Delete(0);
  p.MakeGray();
  p.PrepareCaches();
  p.ClearExcluded();
  p.NormalizeBrightest(0, 0);
  p.NormalizeDarkest(0, 0);
  EXPECT_EQ(n.Calls, 0);
}

TEST(PaletteNotification, GuardClosesTheBracketWhenWorkFails) {
  TPxPalette256 p;
  TCounter n;
  n.Attach(p);
  ExpectRaises<ETooManyColors>([&] {
    TPxPaletteUpdate update(p);
    for (int i = 0; i < 800; ++i)
      p.AddRGB(uint8_t(i), 0, 0);
  });
  EXPECT_EQ(p.UpdateCount(), 0);
  EXPECT_EQ(p.GetCount(), 729);
  EXPECT_EQ(n.Calls, 1);
  {
    TPxPaletteUpdate update(p);
    p.Clear();
  }
  EXPECT_EQ(n.Calls, 2);
  // A handler that fails while the work's own error unwinds does not replace that error.
  p.OnChange = [](TPxPalette256 *) { throw Exception("handler"); };
  ExpectRaises<Exception>(
      [&] {
        TPxPaletteUpdate update(p);
        p.AddRGB(1, 2, 3);
        throw Exception("work");
      },
      "work");
  EXPECT_EQ(p.UpdateCount(), 0);
  // Without a failure of its own, the handler's error comes through.
  EXPECT_THROW(
      {
        TPxPaletteUpdate update(p);
        p.AddRGB(1, 2, 3);
      },
      Exception);
  EXPECT_EQ(p.UpdateCount(), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Copying and comparing

TEST(PaletteCopy, AssignCloneAndCompare) {
  TPxPalette256 a, b;
  a.FilePath = "/x/pal.pal";
  a.FileName = "pal.pal";
  a.Generated = true;
  a.AddRGB(1, 2, 3);
  a.AddLinRGB(LinGray);
  a.GetPColor(1)->Excluded = true;
  TCounter n;
  n.Attach(b);
  b.Assign(&a);
  EXPECT_EQ(n.Calls, 1);
  EXPECT_EQ(b.GetCount(), 2);
  EXPECT_EQ(b.FileName, "pal.pal");
  EXPECT_EQ(b.FilePath, "/x/pal.pal");
  EXPECT_TRUE(b.Generated);
  EXPECT_TRUE(b.GetPColor(1)->Excluded);
  EXPECT_EQ(b.FindNearest(LinWhite), 1);
  EXPECT_TRUE(b.SameColors(&a));
  b.Assign(&b);
  EXPECT_EQ(b.GetCount(), 2);
  EXPECT_EQ(n.Calls, 2);
  b.Assign(nullptr);
  EXPECT_EQ(b.GetCount(), 0);
  EXPECT_EQ(n.Calls, 3);
  EXPECT_TRUE(b.SameColors(nullptr));
  EXPECT_FALSE(a.SameColors(nullptr));

  std::unique_ptr<TPxPalette> clone = a.Clone();
  auto *c = dynamic_cast<TPxPalette256 *>(clone.get());
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->SameColors(&a));
  EXPECT_EQ(c->FileName, "pal.pal");
  c->AddRGB(0, 0, 0);
  EXPECT_FALSE(c->SameColors(&a));
  c->Delete(2);
  c->GetPColor(0)->SetStdRGB({1, 2, 4});
  EXPECT_FALSE(c->SameColors(&a));
}

TEST(PaletteCopy, AssignPaletteTakesColoursOnly) {
  TPxPalette256 a, b;
  a.AddRGB(10, 20, 30);
  a.Generated = true;
  a.FileName = "a";
  b.FileName = "b";
  b.Generated = true;
  b.AssignPalette(&a);
  EXPECT_EQ(Quads(b), Quads(a));
  EXPECT_EQ(b.FileName, "b");
  EXPECT_FALSE(b.Generated);
  TListPalette list({LinWhite, LinDarkRed});
  TCounter n;
  n.Attach(b);
  b.AssignPalette(&list);
  EXPECT_EQ(Quads(b), (std::vector<uint32_t>{0xFFFFFF, 0xBC0000}));
  EXPECT_GE(n.Calls, 1);
  b.AssignPalette(nullptr);
  EXPECT_EQ(b.GetCount(), 0);
}

TEST(PaletteCopy, ContainsAll) {
  TPxPalette256 big, small, empty;
  big.AddRGB(1, 1, 1);
  big.AddRGB(2, 2, 2);
  big.AddRGB(3, 3, 3);
  small.AddRGB(3, 3, 3);
  small.AddRGB(1, 1, 1);
  small.AddRGB(1, 1, 1);
  EXPECT_TRUE(big.ContainsAll(&small));
  EXPECT_FALSE(small.ContainsAll(&big));
  EXPECT_FALSE(big.ContainsAll(&empty));
  EXPECT_FALSE(big.ContainsAll(nullptr));
}

// ---------------------------------------------------------------------------------------------------------
// Removing, reordering, whole-palette changes

TEST(PaletteEdit, DeleteBeyondCountIsAnInternalError) {
  TPxPalette256 p;
  p.AddRGB(1, 1, 1);
  p.AddRGB(2, 2, 2);
  p.AddRGB(3, 3, 3);
  p.Delete(1);
  EXPECT_EQ(Quads(p), (std::vector<uint32_t>{0x010101, 0x030303}));
  for (int i : {2, 3, -1})
    EXPECT_THROW(p.Delete(i), Exception) << i;
  EXPECT_THROW(p.InsertRGB(3, 0, 0, 0), Exception);
  EXPECT_EQ(p.GetCount(), 2);
}

TEST(PaletteEdit, SortByLuminanceIsStable) {
  TPxPalette256 p;
  p.AddRGB(200, 200, 200); // stays first: sorting starts at 1
  p.AddRGB(0, 0, 255);     // luminance 0.072
  p.AddRGB(255, 0, 0);     // 0.213
  p.AddRGB(0, 0, 254);     // a little darker than pure blue
  TPxColor gray;
  gray.Reset();
  gray.SetLuminance(0.212655); // luminance equal to red's
  p.AddColor(gray);
  p.AddRGB(0, 0, 0);
  ASSERT_EQ(p.GetLinGray(4), p.GetLinGray(2));
  TCounter n;
  n.Attach(p);
  p.SortByLuminance(1);
  EXPECT_EQ(n.Calls, 1);
  EXPECT_EQ(Quads(p)[0], 0xC8C8C8u);
  EXPECT_EQ(Quads(p)[1], 0x000000u);
  EXPECT_EQ(Quads(p)[2], 0x0000FEu);
  EXPECT_EQ(Quads(p)[3], 0x0000FFu);
  EXPECT_EQ(Quads(p)[4], 0xFF0000u); // red before the grey of equal luminance, as they came
  EXPECT_EQ(p.GetLinRGB(5), MakeLinRGBColor(0.212655, 0.212655, 0.212655));
}

TEST(PaletteEdit, Normalize) {
  struct {
    std::vector<TPxLinRGBColor> In;
    bool Brightest;
    std::vector<TPxLinRGBColor> Out;
  } cases[] = {
      {{{0.5, 0.25, 0}, {0.1, 0.2, 0.3}}, true, {{1, 0.5, 0}, {0.2, 0.4, 0.6}}},
      {{LinBlack, LinBlack}, true, {LinBlack, LinBlack}},
      {{{0.2, 0.6, 1}, {0.6, 0.6, 0.6}}, false, {{0, 0.5, 1}, {0.5, 0.5, 0.5}}},
      {{LinWhite, LinWhite}, false, {LinWhite, LinWhite}},
  };
  for (auto &c : cases) {
    TPxPalette256 p;
    for (auto &l : c.In)
      p.AddLinRGB(l);
    if (c.Brightest)
      p.NormalizeBrightest(0, 0);
    else
      p.NormalizeDarkest(0, 0);
    for (size_t i = 0; i < c.Out.size(); ++i) {
      TPxLinRGBColor l = p.GetLinRGB(int(i));
      EXPECT_NEAR(l.R, c.Out[i].R, 1e-15);
      EXPECT_NEAR(l.G, c.Out[i].G, 1e-15);
      EXPECT_NEAR(l.B, c.Out[i].B, 1e-15);
    }
  }
  // A sub-range: only entries 1..2 take part.
  TPxPalette256 p;
  p.AddLinRGB({0.9, 0.9, 0.9});
  p.AddLinRGB({0.25, 0, 0});
  p.AddLinRGB({0, 0.5, 0});
  p.AddLinRGB({0.1, 0.1, 0.1});
  p.NormalizeBrightest(1, 2);
  EXPECT_EQ(p.GetLinRGB(0), MakeLinRGBColor(0.9, 0.9, 0.9));
  EXPECT_EQ(p.GetLinRGB(1), MakeLinRGBColor(0.5, 0, 0));
  EXPECT_EQ(p.GetLinRGB(2), MakeLinRGBColor(0, 1, 0));
  EXPECT_EQ(p.GetLinRGB(3), MakeLinRGBColor(0.1, 0.1, 0.1));
  TPxPalette256 empty;
  empty.NormalizeBrightest(0, 0);
  empty.NormalizeDarkest(0, 0);
  EXPECT_EQ(empty.GetCount(), 0);
}

TEST(PaletteEdit, MakeGrayAndPrepareCaches) {
  TPxPalette256 p;
  p.AddRGB(255, 0, 0);
  p.AddLinRGB({0.2, 0.5, 0.9});
  double y0 = p.GetLinGray(0), y1 = p.GetLinGray(1);
  p.MakeGray();
  EXPECT_EQ(p.GetLinRGB(0), MakeLinRGBColor(y0, y0, y0));
  EXPECT_EQ(p.GetLinRGB(1), MakeLinRGBColor(y1, y1, y1));
  EXPECT_EQ(p.GetLinGray(1), y1);
  p.PrepareCaches();
  for (int i = 0; i < p.GetCount(); ++i) {
    const TPxColor *c = static_cast<const TPxPalette256 &>(p).GetPColor(i);
    EXPECT_TRUE(c->StdRGBValid() && c->LinRGBValid() && c->LuminanceValid());
  }
  EXPECT_EQ(p.FindNearestPrepared(LinBlack), p.GetLinGray(0) < p.GetLinGray(1) ? 0 : 1);
}
