/*
 * Tests cell palettes, small palettes of colours copied from a larger platform palette, and the
 * list that owns them. Most tests build the same eight-colour platform palette, make cells from
 * its indices or records, and compare the result with the colours computed again by formula.
 * Compact cells are checked for making their palette on demand, once, even when several threads
 * ask together. The list tests hand over cells by unique_ptr and check colour lookup, index errors
 * and the order of freeing.
 */
#include "PxCellPalette.h"

#include "PxPalette.h"
#include "SysUtils.h"
#include "TestNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Eight distinct colours; entry i is (i * 30, 255 - i * 30, i * 7).
std::unique_ptr<TPxPalette256> PlatformPalette() {
  auto p = std::make_unique<TPxPalette256>();
  // With i at most 7 the largest product is 210 and the smallest green is 255 - 210 = 45, so no
  // cast wraps and the entries stay distinct.
  for (int i = 0; i < 8; ++i)
    p->AddRGB(static_cast<uint8_t>(i * 30), static_cast<uint8_t>(255 - i * 30), static_cast<uint8_t>(i * 7));
  return p;
}

// Repeats the formula of PlatformPalette instead of reading the palette, so the two must change
// together. Entry(2) is (60, 195, 14).
TPxStdRGBColor Entry(int i) {
  return MakeStdRGBColor(static_cast<uint8_t>(i * 30), static_cast<uint8_t>(255 - i * 30), static_cast<uint8_t>(i * 7));
}

// One constructor call and its outcome. An index of -1 leaves that colour out, which the
// constructor accepts only with singleColor set.
struct PaperIncCase {
  const char *name;
  int index1, index2;
  bool singleColor;
  uint8_t paperInc;
  int expectedCount;
  int entry0, entry1; // platform entries expected in the cell palette (-1: none)
  uint8_t expectedPaperInc;
  // GoogleTest finds this friend by argument-dependent lookup and prints the case's name instead
  // of its raw bytes.
  friend void PrintTo(const PaperIncCase &c, std::ostream *os) { *os << c.name; }
};

class CellPaperIncPaletteTest : public ::testing::TestWithParam<PaperIncCase> {};

TEST_P(CellPaperIncPaletteTest, HoldsTheNamedEntriesInOrder) {
  const PaperIncCase &c = GetParam();
  auto platform = PlatformPalette();
  TPxCellPaperIncPalette cell(*platform, c.index1, c.index2, c.singleColor, c.paperInc);
  EXPECT_EQ(cell.Index1, c.index1);
  EXPECT_EQ(cell.Index2, c.index2);
  EXPECT_EQ(cell.SingleColor, c.singleColor);
  EXPECT_EQ(cell.PaperInc, c.expectedPaperInc);
  EXPECT_TRUE(cell.Usable);
  // Asserted, not just expected, because the loop below reads that many entries. The array of
  // expected entries has two slots, so no case may ask for more.
  ASSERT_EQ(cell.Palette().GetCount(), c.expectedCount);
  const int expected[2] = {c.entry0, c.entry1};
  for (int k = 0; k < c.expectedCount; ++k) {
    // Caches are filled when the cell palette is made, so the entries read without writing.
    const TPxColor *e = std::as_const(cell.Palette()).GetPColor(k);
    EXPECT_TRUE(e->StdRGBValid() && e->LinRGBValid() && e->LuminanceValid()) << k;
    EXPECT_EQ(cell.Palette().GetStdRGB(k), Entry(expected[k])) << k;
  }
}

// The count follows the indices given, not singleColor: InkOnly names one entry and gets one,
// while SingleGivenTwice names entry 2 twice and gets two, keeping its paper flag of 1.
INSTANTIATE_TEST_SUITE_P(Cases, CellPaperIncPaletteTest,
                         ::testing::Values(PaperIncCase{"InkOnly", -1, 5, true, 0, 1, 5, -1, 0},
                                           PaperIncCase{"PaperOnly", 4, -1, true, 1, 1, 4, -1, 1},
                                           PaperIncCase{"SingleGivenTwice", 2, 2, true, 1, 2, 2, 2, 1},
                                           // The paper flag means nothing for two colours and is dropped.
                                           PaperIncCase{"TwoEqualIndices", 3, 3, false, 1, 2, 3, 3, 0},
                                           PaperIncCase{"Pair", 6, 1, false, 0, 2, 6, 1, 0}),
                         TNameField());

TEST(CellPaperIncPalette, FromIndicesCopiesWholeRecords) {
  auto platform = PlatformPalette();
  // Sets two fields besides the colour before the cell is made, so a copy of the colour alone
  // would fail the checks below.
  platform->GetPColor(2)->Excluded = true;
  platform->GetPColor(2)->UseCount = 7;
  TPxCellPaperIncPalette cell(*platform, 2, 0);
  EXPECT_FALSE(cell.SingleColor);
  EXPECT_EQ(cell.PaperInc, 0);
  ASSERT_EQ(cell.Palette().GetCount(), 2);
  EXPECT_TRUE(cell.Palette().GetPColor(0)->Excluded);
  EXPECT_EQ(cell.Palette().GetPColor(0)->UseCount, 7);
  // Index 0 is a real entry; only negative values mean none.
  EXPECT_EQ(cell.Palette().GetStdRGB(1), Entry(0));
  // Equal entries: the nearest-colour search returns the first.
  TPxCellPaperIncPalette twice(*platform, 3, 3);
  EXPECT_EQ(twice.Palette().FindNearest(platform->GetLinRGB(3)), 0);
}

// A compact cell palette whose entries the test sets.
class TTestCompactCell : public TPxCellPalette {
public:
  // The tag selects the compact form, and the using-declaration lets the tests call SetEntries.
  TTestCompactCell() : TPxCellPalette(TCompact{}) {}
  using TPxCellPalette::SetEntries;
};

TEST(CellPalette, CompactEntriesMakeTheirPaletteWhenAsked) {
  auto platform = PlatformPalette();
  platform->GetPColor(2)->Excluded = true;
  platform->GetPColor(2)->UseCount = 7;
  // Copied after the marks are set, so records[0] carries Excluded and the use count.
  const TPxColor records[] = {*std::as_const(*platform).GetPColor(2), *std::as_const(*platform).GetPColor(5)};
  TTestCompactCell cell;
  EXPECT_EQ(cell.EntryCount(), 0);
  cell.SetEntries(records, 2);
  ASSERT_EQ(cell.EntryCount(), 2);
  EXPECT_EQ(cell.Entry(0).GetStdRGB(), Entry(2));
  EXPECT_EQ(cell.Entry(1).GetStdRGB(), Entry(5));
  EXPECT_THROW(cell.Entry(2), EListError);
  // The palette holds the whole records, caches filled, like a full cell palette's.
  TPxPalette256 &made = cell.Palette();
  EXPECT_EQ(&cell.Palette(), &made) << "made once";
  ASSERT_EQ(made.GetCount(), 2);
  EXPECT_TRUE(made.GetPColor(0)->Excluded);
  EXPECT_EQ(made.GetPColor(0)->UseCount, 7);
  // The answer is a position in the cell's palette: platform entry 5 is record 1 here.
  EXPECT_EQ(made.FindNearest(platform->GetLinRGB(5)), 1);
  // New entries refill the palette that exists.
  cell.SetEntries(records + 1, 1);
  // A reference taken before the refill stays valid and shows the new contents, so the count drops
  // from 2 to 1.
  EXPECT_EQ(&cell.Palette(), &made);
  ASSERT_EQ(made.GetCount(), 1);
  EXPECT_EQ(made.GetStdRGB(0), Entry(5));
  // At most four entries, and only in compact cell palettes.
  const TPxColor five[5] = {records[0], records[0], records[0], records[0], records[0]};
  EXPECT_THROW(cell.SetEntries(five, 5), Exception);
  // A default-made cell is not compact: it is filled through Palette(), and EntryCount and Entry
  // must answer from there.
  TPxCellPalette full;
  EXPECT_EQ(full.EntryCount(), 0);
  full.Palette().AddColor(records[1]);
  ASSERT_EQ(full.EntryCount(), 1);
  EXPECT_EQ(full.Entry(0).GetStdRGB(), Entry(5));
}

// Worker threads may be the first to ask for a compact cell palette's palette: it is made once.
TEST(CellPalette, CompactPaletteIsMadeOnceForManyThreads) {
  auto platform = PlatformPalette();
  const TPxColor records[] = {*std::as_const(*platform).GetPColor(1), *std::as_const(*platform).GetPColor(3)};
  // A cell makes its palette only once, so each round needs a new cell to give the threads another
  // chance to collide.
  for (int round = 0; round < 20; ++round) {
    TTestCompactCell cell;
    cell.SetEntries(records, 2);
    // Holds the threads back until all are started; otherwise the first could finish before the
    // last begins and the calls would not overlap.
    std::atomic<bool> go{false};
    TPxPalette256 *seen[8] = {};
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it. Each thread writes only its own
    // slot of seen, which is read after the joins, so no lock is needed.
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        while (!go.load())
          std::this_thread::yield();
        seen[t] = &cell.Palette();
      });
    go.store(true);
    for (std::thread &t : threads)
      t.join();
    for (TPxPalette256 *p : seen)
      EXPECT_EQ(p, &cell.Palette());
    // Filling the palette twice could leave 4 entries instead of 2.
    EXPECT_EQ(cell.Palette().GetCount(), 2);
  }
}

TEST(CellPaperIncPalette, IndexOutsideThePaletteIsRefused) {
  auto platform = PlatformPalette();
  EXPECT_THROW(TPxCellPaperIncPalette(*platform, -1, 2), Exception);
  // The valid indices are 0 to 7, so 8 is the first one past the end.
  EXPECT_THROW(TPxCellPaperIncPalette(*platform, 0, 8, true, 0), Exception);
}

// A list of cell palettes of the platform entries given as index pairs (-1 for a single colour).
std::unique_ptr<TPxCellPaletteList> ListOf(TPxPalette256 &APlatform,
                                           std::initializer_list<std::pair<int, int>> APairs) {
  auto list = std::make_unique<TPxCellPaletteList>();
  // A negative second index makes a single colour: {0, -1} holds entry 0 alone, {1, 2} holds two
  // entries. The paper flag of 1 matters only for the singles.
  for (auto [a, b] : APairs)
    list->Add(std::make_unique<TPxCellPaperIncPalette>(APlatform, a, b, b < 0, 1));
  return list;
}

struct ContainsCase {
  const char *name;
  std::vector<int> colors; // platform entries; 99 stands for entry 1 with one byte off
  bool expected;
  friend void PrintTo(const ContainsCase &c, std::ostream *os) { *os << c.name; }
};

class CellPaletteListContainsTest : public ::testing::TestWithParam<ContainsCase> {};

TEST_P(CellPaletteListContainsTest, FindsACellHoldingAll) {
  const ContainsCase &c = GetParam();
  auto platform = PlatformPalette();
  auto list = ListOf(*platform, {{0, -1}, {1, 2}, {3, 4}});
  // Room for four colours, so no case may list more.
  TPxStdRGBColor colors[4];
  int n = 0;
  for (int i : c.colors) {
    // Entry 1 is (30, 225, 7); the near match differs only in blue, 8 for 7.
    colors[n] = i == 99 ? MakeStdRGBColor(30, 225, 8) : Entry(i);
    ++n;
  }
  // Stays false if a case lists no colours, as the switch then calls nothing.
  bool result = false;
  switch (n) {
  case 1: result = list->ContainsColors1(colors[0]); break;
  case 2: result = list->ContainsColors2(colors[0], colors[1]); break;
  case 3: result = list->ContainsColors3(colors[0], colors[1], colors[2]); break;
  case 4: result = list->ContainsColors4(colors[0], colors[1], colors[2], colors[3]); break;
  }
  EXPECT_EQ(result, c.expected);
}

// The cells hold {0}, {1, 2} and {3, 4}. Colours 1 and 3 are both in the list but share no cell,
// so that case is false; repeats need no second entry.
INSTANTIATE_TEST_SUITE_P(Cases, CellPaletteListContainsTest,
                         ::testing::Values(ContainsCase{"OneColour", {2}, true},           //
                                           ContainsCase{"NearMatchOnly", {99}, false},     //
                                           ContainsCase{"SameColourTwice", {0, 0}, true},  //
                                           ContainsCase{"PairInOneCell", {2, 1}, true},    //
                                           ContainsCase{"PairAcrossCells", {1, 3}, false}, //
                                           ContainsCase{"ThreeWithRepeat", {4, 3, 4}, true},
                                           ContainsCase{"FourOfOneCell", {1, 2, 2, 1}, true},
                                           ContainsCase{"FourOneMissing", {1, 2, 2, 5}, false}),
                         TNameField());

TEST(CellPaletteList, EmptyListContainsNothing) {
  TPxCellPaletteList list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.ContainsColors1(Entry(0)));
}

// Counts how many instances are alive.
class CountedCellPalette : public TPxCellPalette {
public:
  explicit CountedCellPalette(int &ALive, int *AOrder = nullptr, int AId = 0) : FLive(ALive), FOrder(AOrder), FId(AId) {
    ++FLive;
  }
  ~CountedCellPalette() override {
    --FLive;
    // Appends the id as a decimal digit: freeing 3, 2, 1 takes the value from 0 to 3, 32 and 321.
    // Ids must therefore be single digits.
    if (FOrder)
      *FOrder = *FOrder * 10 + FId;
  }

private:
  int &FLive;
  int *FOrder;
  int FId;
};

TEST(CellPaletteList, AddTakesOverAndClearFreesLastFirst) {
  // Declared before the list so that they outlive it: the cell still held at the end of the test
  // writes to live when it is destroyed.
  int live = 0, order = 0;
  TPxCellPaletteList list;
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(list.Add(std::make_unique<CountedCellPalette>(live, &order, i)), i - 1);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(live, 3);
  list.Clear();
  EXPECT_EQ(live, 0);
  EXPECT_EQ(order, 321);
  EXPECT_EQ(list.Count(), 0);
  // The list can be filled again, and its destructor frees what it holds.
  {
    TPxCellPaletteList again;
    again.Add(std::make_unique<CountedCellPalette>(live));
    list.Add(std::make_unique<CountedCellPalette>(live));
    EXPECT_EQ(live, 2);
  }
  // The inner list's destructor freed its own cell; the one added to the outer list remains.
  EXPECT_EQ(live, 1);
  EXPECT_EQ(list.Count(), 1);
}

TEST(CellPaletteList, IndexOutsideRaisesListError) {
  auto platform = PlatformPalette();
  auto list = ListOf(*platform, {{0, 1}});
  EXPECT_EQ(&list->GetPalette(0), &list->GetPalette(0));
  EXPECT_THROW(list->GetPalette(1), EListError);
  EXPECT_THROW(list->GetPalette(-1), EListError);
}

} // namespace
