#include "PxPalette.h"

#include "PxTestErrors.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Rgb = TPxStdRGBColor;

std::vector<Rgb> Colours(TPxPalette256 &P) {
  std::vector<Rgb> v;
  for (int i = 0; i < P.GetCount(); ++i)
    v.push_back(P.GetStdRGB(i));
  return v;
}

std::unique_ptr<TPxPalette256> PaletteOf(std::initializer_list<Rgb> AColours) {
  auto p = std::make_unique<TPxPalette256>();
  for (const Rgb &c : AColours)
    p->AddStdRGB(c);
  return p;
}

// Counts OnChange calls.
struct TNotifications {
  int Count = 0;
  void Watch(TPxPalette256 &P) {
    P.OnChange = [this](TPxPalette256 *) { ++Count; };
  }
};

// Leaves every slot of the palette excluded with a use count, as a mix palette leaves them.
void Dirty(TPxPalette256 &P) {
  P.Clear();
  for (int i = 0; i < 300; ++i) {
    P.AddRGB(1, 2, 3);
    P.GetPColor(i)->Excluded = true;
    P.GetPColor(i)->UseCount = 9;
  }
}

} // namespace

std::ostream &operator<<(std::ostream &os, const TPxStdRGBColor &c) {
  return os << "(" << int(c.R) << ", " << int(c.G) << ", " << int(c.B) << ")";
}

// Writing builders: entries from index 0, fresh records with their linear value, Count set, no
// notification; the expected entries are the hardware's colour orders.
TEST(PaletteBuilders, WritingBuilders) {
  struct {
    const char *Name;
    void (*Build)(TPxPalette256 &);
    int Count;
    std::vector<std::pair<int, Rgb>> Entries;
  } cases[] = {
      {"FillPrimaries8BGR",
       [](TPxPalette256 &p) { p.FillPrimaries8BGR(); },
       8,
       {{0, {0, 0, 0}}, {1, {255, 0, 0}}, {2, {0, 255, 0}}, {4, {0, 0, 255}}, {7, {255, 255, 255}}}},
      {"FillPrimaries8RGB",
       [](TPxPalette256 &p) { p.FillPrimaries8RGB(); },
       8,
       {{1, {0, 0, 255}}, {2, {0, 255, 0}}, {4, {255, 0, 0}}, {6, {255, 255, 0}}}},
      {"FillPrimaries8GRB",
       [](TPxPalette256 &p) { p.FillPrimaries8GRB(); },
       8,
       {{1, {0, 0, 255}}, {2, {255, 0, 0}}, {4, {0, 255, 0}}, {5, {0, 255, 255}}}},
      {"FillPrimaries16GRBLevels",
       [](TPxPalette256 &p) { p.FillPrimaries16GRBLevels(10, 20, 30, 40); },
       16,
       {{0, {10, 10, 10}}, {2, {20, 10, 10}}, {7, {20, 20, 20}}, {8, {30, 30, 30}}, {12, {30, 40, 30}}}},
      {"FillPrimaries16GRBSnapped",
       [](TPxPalette256 &p) { p.FillPrimaries16GRBSnapped(nullptr); },
       16,
       {{1, {0, 0, 188}}, {6, {188, 188, 0}}, {9, {0, 0, 255}}, {15, {255, 255, 255}}}},
      {"FillCube64BGR",
       [](TPxPalette256 &p) { p.FillCube64BGR(); },
       64,
       {{1, {85, 0, 0}}, {4, {0, 85, 0}}, {16, {0, 0, 85}}, {42, {170, 170, 170}}, {63, {255, 255, 255}}}},
      {"FillCube64Levels",
       [](TPxPalette256 &p) {
         p.FillCube64Levels({0, 1, 2, 3});
       },
       64,
       {{1, {1, 0, 0}}, {4, {0, 1, 0}}, {16, {0, 0, 1}}, {21, {1, 1, 1}}, {63, {3, 3, 3}}}},
      {"FillCube256BGR",
       [](TPxPalette256 &p) { p.FillCube256BGR(); },
       256,
       {{7, {255, 0, 0}}, {8, {0, 36, 0}}, {3, {109, 0, 0}}, {64, {0, 0, 85}}, {255, {255, 255, 255}}}},
      {"SetBlackWhite", [](TPxPalette256 &p) { p.SetBlackWhite(); }, 2, {{0, {0, 0, 0}}, {1, {255, 255, 255}}}},
      {"SetWhiteBlack", [](TPxPalette256 &p) { p.SetWhiteBlack(); }, 2, {{0, {255, 255, 255}}, {1, {0, 0, 0}}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TPxPalette256 p;
    Dirty(p);
    p.FindNearest(LinGray); // the search copy must not survive the rewrite
    TNotifications n;
    n.Watch(p);
    c.Build(p);
    EXPECT_EQ(n.Count, 0);
    ASSERT_EQ(p.GetCount(), c.Count);
    for (const auto &[index, rgb] : c.Entries)
      EXPECT_EQ(p.GetStdRGB(index), rgb) << "entry " << index;
    for (int i = 0; i < c.Count; ++i) {
      const TPxColor &e = *p.GetPColor(i);
      EXPECT_FALSE(e.Excluded) << i;
      EXPECT_EQ(e.UseCount, 0) << i;
      EXPECT_TRUE(e.LinRGBValid()) << i;
      EXPECT_EQ(p.FindNearest(p.GetLinRGB(i)), p.IndexOfStdRGB(p.GetStdRGB(i))) << i;
    }
  }
  // The 2-bit cube is made in linear light: its entries are exactly the 2-bit decodings.
  TPxPalette256 cube;
  cube.FillCube64BGR();
  EXPECT_EQ(cube.GetLinRGB(2 * 16 + 3).B, SRGB2BitToLinear(2));
  EXPECT_EQ(cube.GetLinRGB(2 * 16 + 3).R, SRGB2BitToLinear(3));
  TPxPalette256 bw;
  bw.SetBlackWhite();
  EXPECT_EQ(bw.GetLinRGB(1), LinWhite);
}

// Appending builders clear the palette and add through the adding operations, notifying.
TEST(PaletteBuilders, AppendingBuilders) {
  TPxPalette256 p;
  TNotifications n;
  n.Watch(p);
  p.FillPrimaries16GRB(188);
  EXPECT_EQ(n.Count, 16);
  const std::vector<Rgb> expected = {
      {0, 0, 0}, {0, 0, 188}, {188, 0, 0}, {188, 0, 188}, {0, 188, 0}, {0, 188, 188}, {188, 188, 0}, {188, 188, 188},
      {0, 0, 0}, {0, 0, 255}, {255, 0, 0}, {255, 0, 255}, {0, 255, 0}, {0, 255, 255}, {255, 255, 0}, {255, 255, 255}};
  EXPECT_EQ(Colours(p), expected);

  p.FillGray4();
  EXPECT_EQ(Colours(p), (std::vector<Rgb>{{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}));

  p.FillCube64RGB();
  ASSERT_EQ(p.GetCount(), 64);
  EXPECT_EQ(p.GetStdRGB(1), (Rgb{0, 0, 85}));
  EXPECT_EQ(p.GetStdRGB(4), (Rgb{0, 85, 0}));
  EXPECT_EQ(p.GetStdRGB(16), (Rgb{85, 0, 0}));
  EXPECT_EQ(p.GetStdRGB(63), (Rgb{255, 255, 255}));
}

TEST(PaletteBuilders, SnappedPrimaries) {
  // GRB with a palette: each primary becomes the bytes of the palette's nearest colour.
  auto target = PaletteOf({{0, 0, 0}, {0, 0, 200}, {255, 255, 255}});
  TPxPalette256 p;
  p.FillPrimaries16GRBSnapped(target.get());
  ASSERT_EQ(p.GetCount(), 16);
  EXPECT_EQ(p.GetStdRGB(1), (Rgb{0, 0, 200}));
  EXPECT_EQ(p.GetStdRGB(9), (Rgb{0, 0, 200}));
  EXPECT_EQ(p.GetStdRGB(15), (Rgb{255, 255, 255}));
  EXPECT_EQ(p.GetStdRGB(2), (Rgb{0, 0, 0}));

  // GBR on black and white: every primary snaps to one of the two, so at most two entries remain.
  auto bw = PaletteOf({{0, 0, 0}, {255, 255, 255}});
  TPxPalette256 q;
  Dirty(q);
  q.FillPrimaries16GBRSnapped(bw.get());
  EXPECT_EQ(Colours(q), (std::vector<Rgb>{{0, 0, 0}, {255, 255, 255}}));

  // GBR on the 16 primaries: the order is green 4, blue 2, red 1; the two blacks merge.
  TPxPalette256 primaries;
  primaries.FillPrimaries16GRBSnapped(nullptr);
  q.FillPrimaries16GBRSnapped(&primaries);
  ASSERT_EQ(q.GetCount(), 15);
  EXPECT_EQ(q.GetStdRGB(1), (Rgb{188, 0, 0}));
  EXPECT_EQ(q.GetStdRGB(2), (Rgb{0, 0, 188}));
  EXPECT_EQ(q.GetStdRGB(4), (Rgb{0, 188, 0}));
  EXPECT_EQ(q.GetStdRGB(8), (Rgb{255, 0, 0}));
  EXPECT_EQ(q.GetStdRGB(14), (Rgb{255, 255, 255}));

  TPxPalette256 empty;
  ExpectInternalError([&] { q.FillPrimaries16GBRSnapped(&empty); }, "GBR on an empty palette");
  ExpectInternalError([&] { q.FillPrimaries16GRBSnapped(&empty); }, "GRB on an empty palette");
}

TEST(PaletteBuilders, MixPalette) {
  auto src = PaletteOf({{0, 0, 0}, {188, 188, 188}, {255, 0, 0}});
  TPxPalette256 mix;
  mix.BuildMixPalette(src.get(), 100, 0);
  ASSERT_EQ(mix.GetCount(), 9);
  for (int k = 0; k < 9; ++k) {
    const int i = k / 3, j = k % 3;
    EXPECT_EQ(mix.GetPColor(k)->Excluded, k == 3 || k == 6 || k == 7) << k;
    EXPECT_EQ(mix.GetLinRGB(k), AverageLinRGB(src->GetLinRGB(i), src->GetLinRGB(j))) << k;
  }

  // Threshold 0: only pairs of equal luminance are mixes; the others hold colour 0 and are excluded.
  mix.BuildMixPalette(src.get(), 0, 0);
  for (int k = 0; k < 9; ++k) {
    const bool same = k / 3 == k % 3;
    EXPECT_EQ(mix.GetPColor(k)->Excluded, !same) << k;
    if (!same) {
      EXPECT_EQ(mix.GetLinRGB(k), src->GetLinRGB(0)) << k;
    }
  }

  // Threshold 30: black and grey (0.5) differ by 0.5, grey and red by 0.29, black and red by 0.21.
  mix.BuildMixPalette(src.get(), 30, 0);
  EXPECT_TRUE(mix.GetPColor(1)->Excluded);
  EXPECT_FALSE(mix.GetPColor(2)->Excluded);
  EXPECT_FALSE(mix.GetPColor(5)->Excluded);
  EXPECT_EQ(mix.GetLinRGB(1), LinBlack);

  // More pairs than source colours: the missing ones are colour 0, excluded.
  mix.BuildMixPalette(src.get(), 100, 4);
  ASSERT_EQ(mix.GetCount(), 16);
  for (int k : {3, 7, 11, 12, 13, 14, 15})
    EXPECT_TRUE(mix.GetPColor(k)->Excluded) << k;
  EXPECT_FALSE(mix.GetPColor(5)->Excluded);

  // 27 colours fill all 729 entries; 28 fail at the 730th.
  TPxPalette256 big;
  for (int i = 0; i < 28; ++i)
    big.AddRGB(uint8_t(i * 9), 0, 0);
  mix.BuildMixPalette(&big, 100, 27);
  EXPECT_EQ(mix.GetCount(), 729);
  EXPECT_THROW(mix.BuildMixPalette(&big, 100, 0), ETooManyColors);
  EXPECT_EQ(mix.GetCount(), 729);

  TPxPalette256 empty;
  mix.BuildMixPalette(&empty, 100, 0);
  EXPECT_EQ(mix.GetCount(), 0);
  ExpectInternalError([&] { mix.BuildMixPalette(&empty, 100, 2); }, "pairs of an empty source");
}

TEST(PaletteBuilders, AddFarthestColors) {
  const Rgb grey{128, 128, 128}, black{0, 0, 0}, white{255, 255, 255}, red{255, 0, 0};
  auto src = PaletteOf({grey, black, white, red, white});
  // Empty start: the first source colour (every measure is 0); then the largest, not the smallest,
  // distance to the entries decides: white, then black (3 from white) before red (2 from white).
  TPxPalette256 p;
  p.AddFarthestColors(src.get(), 3);
  EXPECT_EQ(Colours(p), (std::vector<Rgb>{grey, white, black}));
  p.AddFarthestColors(src.get(), 10);
  EXPECT_EQ(Colours(p), (std::vector<Rgb>{grey, white, black, red}));

  // Colours already present are never added; ACount at or below Count does nothing.
  auto q = PaletteOf({white});
  q->AddFarthestColors(src.get(), 1);
  EXPECT_EQ(q->GetCount(), 1);
  q->AddFarthestColors(src.get(), 2);
  EXPECT_EQ(Colours(*q), (std::vector<Rgb>{white, black}));

  // Beyond 729 entries: "Too many colors", the palette keeps 729.
  TPxPalette256 many;
  for (int i = 0; i < 729; ++i)
    many.AddRGB(uint8_t(i % 9 * 28), uint8_t(i / 9 % 9 * 28), uint8_t(i / 81 * 28 + 1));
  auto r = PaletteOf({black});
  EXPECT_THROW(r->AddFarthestColors(&many, 1000), ETooManyColors);
  EXPECT_EQ(r->GetCount(), 729);
}

TEST(PaletteBuilders, MergeColorPair) {
  const Rgb black{0, 0, 0}, white{255, 255, 255}, red{255, 0, 0}, blue{0, 0, 255}, nearRed{250, 10, 10};
  auto pair = PaletteOf({red, blue});
  struct {
    const char *Name;
    std::vector<Rgb> Start;
    int Limit;
    std::vector<Rgb> End;
    int Index1, Index2;
  } cases[] = {
      {"empty: a copy of the pair", {}, 4, {red, blue}, 0, 1},
      {"above the limit: two entries", {black, nearRed, white, {0, 0, 200}}, 3, {nearRed, {0, 0, 200}}, 0, 1},
      {"full: nearest, unchanged", {black, nearRed, white}, 3, {black, nearRed, white}, 1, 0},
      // One free place, both colours new: red is 0.01 from near-red, blue 1 from black: blue goes in.
      {"one place: the farther colour", {black, nearRed}, 3, {black, nearRed, blue}, 1, 2},
      {"room: both added", {black}, 4, {black, red, blue}, 1, 2},
      {"one place, one present", {black, red}, 3, {black, red, blue}, 1, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TPxPalette256 p;
    for (const Rgb &x : c.Start)
      p.AddStdRGB(x);
    int i1 = -1, i2 = -1;
    p.MergeColorPair(pair.get(), c.Limit, i1, i2);
    EXPECT_EQ(Colours(p), c.End);
    EXPECT_EQ(i1, c.Index1);
    EXPECT_EQ(i2, c.Index2);
  }
  // The red already present counts a use.
  TPxPalette256 p;
  p.AddStdRGB(red);
  p.AddStdRGB(black);
  int i1, i2;
  p.MergeColorPair(pair.get(), 8, i1, i2);
  EXPECT_EQ(p.GetPColor(0)->UseCount, 1);

  auto three = PaletteOf({red, blue, black});
  ExpectInternalError([&] { p.MergeColorPair(three.get(), 8, i1, i2); }, "three colours");
}

TEST(PaletteBuilders, MergeCellPalette) {
  const Rgb black{0, 0, 0}, white{255, 255, 255}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255},
      grey{128, 128, 128}, dark{40, 40, 40};
  int dk = -1, lt = -1;

  // Room for every cell colour: all are added, only the added entries are sorted by luminance.
  auto p = PaletteOf({white, black});
  auto cell = PaletteOf({green, blue, red});
  EXPECT_TRUE(p->MergeCellPalette(cell.get(), 8, dk, lt));
  EXPECT_EQ(Colours(*p), (std::vector<Rgb>{white, black, blue, red, green}));
  EXPECT_EQ(Colours(*cell), (std::vector<Rgb>{blue, red, green}));
  EXPECT_EQ(dk, 1);
  EXPECT_EQ(lt, 0);

  // Two colours: false, and the cell then holds the palette's darkest and lightest entries.
  p = PaletteOf({grey, white, dark});
  cell = PaletteOf({red, blue});
  EXPECT_FALSE(p->MergeCellPalette(cell.get(), 8, dk, lt));
  EXPECT_EQ(Colours(*p), (std::vector<Rgb>{grey, white, dark, blue, red}));
  EXPECT_EQ(Colours(*cell), (std::vector<Rgb>{dark, white}));
  EXPECT_EQ(dk, 2);
  EXPECT_EQ(lt, 1);

  // Full palette: the cell keeps its present colours plus the palette's nearest to black and white.
  p = PaletteOf({dark, red, white, grey});
  cell = PaletteOf({red, blue, grey});
  EXPECT_TRUE(p->MergeCellPalette(cell.get(), 4, dk, lt));
  EXPECT_EQ(Colours(*cell), (std::vector<Rgb>{dark, red, grey, white}));
  EXPECT_EQ(Colours(*p), (std::vector<Rgb>{dark, red, white, grey}));

  // Above the limit: the palette becomes the cell's colours.
  p = PaletteOf({dark, red, white, grey, green});
  cell = PaletteOf({red, blue});
  EXPECT_TRUE(p->MergeCellPalette(cell.get(), 4, dk, lt));
  EXPECT_EQ(Colours(*p), (std::vector<Rgb>{dark, red, white}));

  // One free place and no cell colour present: the end of the cell farther from the palette goes in.
  // Black is 0.001 from dark, white 1.8 from grey, so white wins; the cell then holds dark and white.
  p = PaletteOf({dark, grey});
  cell = PaletteOf({white, red, black});
  EXPECT_FALSE(p->MergeCellPalette(cell.get(), 3, dk, lt));
  EXPECT_EQ(Colours(*p), (std::vector<Rgb>{dark, grey, white}));
  EXPECT_EQ(Colours(*cell), (std::vector<Rgb>{dark, white}));

  // Fewer places than cell colours: a luminance ramp of the cell's colours, a present colour taking
  // the place of the ramp colour nearest to it in luminance.
  p = PaletteOf({red});
  cell = PaletteOf({black, blue, red, green, white, grey});
  EXPECT_TRUE(p->MergeCellPalette(cell.get(), 3, dk, lt));
  // Places: 3 - 1 + 1 = 3.  Ramp 0, 0.5, 1: black, green (0.715), white; red (0.213) takes the place
  // of black, the nearest in luminance.
  EXPECT_EQ(Colours(*cell), (std::vector<Rgb>{red, green, white}));
  EXPECT_EQ(Colours(*p), (std::vector<Rgb>{red, green, white}));

  // Places 4, ramp 0, 1/3, 2/3, 1: black, grey, green, white; the present grey replaces itself.
  p = PaletteOf({grey});
  cell = PaletteOf({black, blue, grey, green, white});
  EXPECT_TRUE(p->MergeCellPalette(cell.get(), 4, dk, lt));
  EXPECT_EQ(Colours(*cell), (std::vector<Rgb>{black, grey, green, white}));
  EXPECT_EQ(Colours(*p), (std::vector<Rgb>{grey, black, green, white}));

  ExpectInternalError([&] { p->MergeCellPalette(cell.get(), 0, dk, lt); }, "limit 0");
}
