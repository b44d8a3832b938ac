#include "PxPaletteRGB.h"

#include "PxTestErrors.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<int> Bytes(const TPxChannelLevels &L) {
  return {L.StdLevels, L.StdLevels + L.Count};
}

// The least (dR)^2 + (dG)^2 + (dB)^2 over every listed colour, lower index on ties: what FindNearest
// must answer.  ATies receives how many colours share the least distance.
int ScanNearest(TPxPalette &P, const TPxLinRGBColor &C, int &ATies) {
  int best = -1;
  double bestDistance = 0;
  ATies = 0;
  const int n = P.GetCount();
  for (int i = 0; i < n; ++i) {
    const TPxLinRGBColor e = P.GetLinRGB(i);
    const double r = C.R - e.R, g = C.G - e.G, b = C.B - e.B;
    const double d = r * r + g * g + b * b;
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
      ATies = 1;
    } else if (d == bestDistance)
      ++ATies;
  }
  return best;
}

// Deterministic doubles in [0, 1) independent of the standard library's distributions.
struct TRandom {
  std::mt19937_64 Engine{20240611};
  double Next() { return static_cast<double>(Engine() >> 11) * 0x1.0p-53; }
  int Below(int n) { return static_cast<int>(Engine() % static_cast<uint64_t>(n)); }
};

// A channel value that stresses the search: on a level, halfway between two levels, one ulp either side
// of a level, outside the level range, or anywhere.
double ProbeValue(TRandom &R, const TPxChannelLevels &L) {
  const int k = R.Below(L.Count);
  switch (R.Below(7)) {
  case 0: return L.LinLevels[k];
  case 1: return k + 1 < L.Count ? (L.LinLevels[k] + L.LinLevels[k + 1]) / 2 : L.LinLevels[k];
  case 2: return std::nextafter(L.LinLevels[k], 2.0);
  case 3: return std::nextafter(L.LinLevels[k], -1.0);
  case 4: return -0.5 + R.Next() * 0.5;
  case 5: return 1.0 + R.Next();
  default: return -0.25 + R.Next() * 1.5;
  }
}

struct TLevelCase {
  TPxPaletteType Type;
  int Red, Green, Blue;
  std::vector<int> RedBytes, BlueBytes; // empty: not checked
};

const std::vector<TLevelCase> &LevelCases() {
  static const std::vector<TLevelCase> cases = {
      {ptRGB888, 256, 256, 256, {}, {}},
      {ptRGB777, 128, 128, 128, {}, {}},
      {ptRGB666, 64, 64, 64, {}, {}},
      {ptRGB565, 32, 64, 32, {}, {}},
      {ptRGB555, 32, 32, 32, {}, {}},
      {ptRGB444, 16, 16, 16, {}, {}},
      {ptRGB333, 8, 8, 8, {0, 36, 73, 109, 146, 182, 219, 255}, {0, 36, 73, 109, 146, 182, 219, 255}},
      {ptRGB332, 8, 8, 4, {0, 36, 73, 109, 146, 182, 219, 255}, {0, 85, 170, 255}},
      {ptRGB222, 4, 4, 4, {0, 85, 170, 255}, {0, 85, 170, 255}},
      {ptRGB111, 2, 2, 2, {0, 255}, {0, 255}},
      {ptMSX9938, 8, 8, 8, {0, 36, 73, 109, 146, 182, 219, 255}, {0, 36, 73, 109, 146, 182, 219, 255}},
      {ptMSX9958, 8, 8, 8, {0, 33, 74, 107, 148, 181, 222, 255}, {0, 33, 74, 107, 148, 181, 222, 255}},
      {ptEvoEGA, 4, 4, 4, {0, 85, 170, 255}, {0, 85, 170, 255}},
      {ptEvoEGAPWM1, 7, 7, 7, {0, 60, 85, 136, 170, 218, 255}, {0, 60, 85, 136, 170, 218, 255}},
      {ptEvoEGAPWM2, 13, 13, 13, {}, {}},
      {ptEvoEGAPWM3, 25, 25, 25, {}, {}},
      {ptPentevo, 4, 4, 4, {0, 93, 162, 255}, {0, 93, 162, 255}},
      {ptPentevoPWM1, 7, 7, 7, {}, {}},
      {ptPentevoPWM2, 13, 13, 13, {}, {}},
      {ptPentEvoPWM3, 25, 25, 25, {}, {}},
  };
  return cases;
}

} // namespace

TEST(PaletteRGB, LevelTablesOfEachType) {
  for (const auto &c : LevelCases()) {
    SCOPED_TRACE(std::string(PaletteTypeName(c.Type)));
    auto p = TPxPaletteRGB::CreateFromType(c.Type, false);
    EXPECT_EQ(p->RedLevelCount(), c.Red);
    EXPECT_EQ(p->GreenLevelCount(), c.Green);
    EXPECT_EQ(p->BlueLevelCount(), c.Blue);
    EXPECT_EQ(p->GetCount(), c.Red * c.Green * c.Blue);
    if (!c.RedBytes.empty()) {
      EXPECT_EQ(Bytes(p->RedLevels()), c.RedBytes);
      EXPECT_EQ(Bytes(p->BlueLevels()), c.BlueBytes);
    }
    for (const TPxChannelLevels *L : {&p->RedLevels(), &p->GreenLevels(), &p->BlueLevels()}) {
      EXPECT_EQ(L->LinLevels[0], 0.0);
      EXPECT_EQ(L->StdLevels[0], 0);
      EXPECT_EQ(L->LinLevels[L->Count - 1], 1.0);
      EXPECT_EQ(L->StdLevels[L->Count - 1], 255);
      for (int i = 1; i < L->Count; ++i)
        EXPECT_LT(L->LinLevels[i - 1], L->LinLevels[i]) << i;
    }
    EXPECT_FALSE(p->HasGrayPalette());
    EXPECT_EQ(p->GrayPalette(), nullptr);
  }
}

// Levels of the bit-depth tables are the sRGB decodings of the depth's own steps; the PWM levels between
// two DAC levels are their means in linear light.
TEST(PaletteRGB, LevelValues) {
  auto p888 = TPxPaletteRGB::CreateFromType(ptRGB888, false);
  auto p333 = TPxPaletteRGB::CreateFromType(ptRGB333, false);
  auto p565 = TPxPaletteRGB::CreateFromType(ptRGB565, false);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(p888->RedLevels().StdLevels[i], i);
    EXPECT_EQ(p888->BlueLevels().LinLevels[i], SRGB8BitToLinear(i));
  }
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(p333->GreenLevels().LinLevels[i], SRGB3BitToLinear(i));
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(p565->RedLevels().LinLevels[i], SRGB5BitToLinear(i));
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(p565->GreenLevels().LinLevels[i], SRGB6BitToLinear(i));

  auto ega = TPxPaletteRGB::CreateFromType(ptEvoEGA, false);
  auto pwm3 = TPxPaletteRGB::CreateFromType(ptEvoEGAPWM3, false);
  auto pwm1 = TPxPaletteRGB::CreateFromType(ptEvoEGAPWM1, false);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(ega->RedLevels().LinLevels[k], SRGB2BitToLinear(k));
    EXPECT_EQ(pwm3->RedLevels().LinLevels[8 * k], SRGB2BitToLinear(k));
  }
  const double *L = pwm3->RedLevels().LinLevels;
  for (int i : {4, 12, 20})
    EXPECT_EQ(L[i], (L[i - 4] + L[i + 4]) / 2) << i;
  for (int i = 1; i < 25; i += 2)
    EXPECT_EQ(L[i], (L[i - 1] + L[i + 1]) / 2) << i;
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(pwm1->GreenLevels().LinLevels[i], L[4 * i]) << i;

  auto pentevo = TPxPaletteRGB::CreateFromType(ptPentevo, false);
  const int base[4] = {0x00, 0x5D, 0xA2, 0xFF};
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(pentevo->BlueLevels().LinLevels[k], SRGB8BitToLinear(base[k]));
}

TEST(PaletteRGB, OtherConstructors) {
  auto s332 = TPxPaletteRGB::CreateRGB332Scale31();
  EXPECT_EQ(s332->GetCount(), 256);
  EXPECT_EQ(Bytes(s332->RedLevels()), (std::vector<int>{0, 33, 74, 107, 148, 181, 222, 255}));
  EXPECT_EQ(Bytes(s332->GreenLevels()), (std::vector<int>{0, 33, 74, 107, 148, 181, 222, 255}));
  EXPECT_EQ(Bytes(s332->BlueLevels()), (std::vector<int>{0, 90, 173, 255}));
  EXPECT_FALSE(s332->HasGrayPalette());

  auto dac = TPxPaletteRGB::CreateEvoPWM(ptVideoDAC, true);
  EXPECT_EQ(dac->GetCount(), 32768);
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(dac->RedLevels().LinLevels[i], SRGB5BitToLinear(i));
  ASSERT_TRUE(dac->HasGrayPalette());
  EXPECT_EQ(dac->GrayPalette()->GetCount(), 32);

  auto mixed = TPxPaletteRGB::CreateBits(1, 8, 3, false);
  EXPECT_EQ(mixed->GetCount(), 2 * 256 * 8);

  for (int bits : {0, 9, -1})
    ExpectInternalError([&] { TPxPaletteRGB::CreateBits(bits, 3, 3, false); }, "bits " + std::to_string(bits));
  ExpectInternalError([] { TPxPaletteRGB::CreateEvoPWM(ptRGB888, false); }, "EvoPWM of ptRGB888");
  ExpectInternalError([] { TPxPaletteRGB::CreateEvoPWM(ptCommandore64Dark, false); }, "EvoPWM of ptCommandore64Dark");
}

// Only the level-defined types are built from a type; list-defined ones (and the Video DAC, which only
// CreateEvoPWM knows) are "Internal error".
TEST(PaletteRGB, CreateFromTypeRefusesListTypes) {
  int built = 0;
  for (int v = 0; v < PaletteTypeCount; ++v) {
    const auto t = static_cast<TPxPaletteType>(v);
    bool levelType = false;
    for (const auto &c : LevelCases())
      levelType = levelType || c.Type == t;
    if (levelType) {
      EXPECT_NO_THROW(TPxPaletteRGB::CreateFromType(t, false)) << PaletteTypeName(t);
      ++built;
    } else
      ExpectInternalError([&] { TPxPaletteRGB::CreateFromType(t, true); }, std::string(PaletteTypeName(t)));
  }
  EXPECT_EQ(built, 20);
}

TEST(PaletteRGB, GrayPalettes) {
  // 5-6-5: 32 greys, the palette colours nearest to the 5-bit greys; green has its own 64 levels, so the
  // nearest green level is not the grey's own value.
  auto p565 = TPxPaletteRGB::CreateFromType(ptRGB565, true);
  ASSERT_TRUE(p565->HasGrayPalette());
  TPxPalette256 *g = p565->GrayPalette();
  ASSERT_EQ(g->GetCount(), 32);
  int nonNeutral = 0;
  for (int k = 0; k < 32; ++k) {
    const double v = SRGB5BitToLinear(k);
    int bestGreen = 0;
    for (int j = 1; j < 64; ++j)
      if (std::fabs(SRGB6BitToLinear(j) - v) < std::fabs(SRGB6BitToLinear(bestGreen) - v))
        bestGreen = j;
    const TPxLinRGBColor c = g->GetLinRGB(k);
    EXPECT_EQ(c.R, v) << k;
    EXPECT_EQ(c.G, SRGB6BitToLinear(bestGreen)) << k;
    EXPECT_EQ(c.B, v) << k;
    nonNeutral += c.G != v;
  }
  EXPECT_GT(nonNeutral, 0);

  struct {
    TPxPaletteType Type;
    std::vector<int> Greys;
  } cases[] = {
      {ptMSX9958, {0, 33, 74, 107, 148, 181, 222, 255}},
      {ptEvoEGA, {0, 85, 170, 255}},
      {ptEvoEGAPWM1, {0, 60, 85, 136, 170, 218, 255}},
      {ptRGB111, {0, 255}},
  };
  for (const auto &c : cases) {
    auto p = TPxPaletteRGB::CreateFromType(c.Type, true);
    TPxPalette256 *gp = p->GrayPalette();
    ASSERT_NE(gp, nullptr);
    std::vector<int> greys;
    for (int i = 0; i < gp->GetCount(); ++i) {
      const TPxStdRGBColor s = gp->GetStdRGB(i);
      EXPECT_TRUE(s.R == s.G && s.G == s.B) << PaletteTypeName(c.Type) << " " << i;
      greys.push_back(s.R);
    }
    EXPECT_EQ(greys, c.Greys) << PaletteTypeName(c.Type);
  }
  // 3-3-2: the least bit count (2) gives four greys; red and green take their nearest 3-bit levels.
  auto p332 = TPxPaletteRGB::CreateFromType(ptRGB332, true);
  const uint8_t expected332[4][3] = {{0, 0, 0}, {73, 73, 85}, {182, 182, 170}, {255, 255, 255}};
  ASSERT_EQ(p332->GrayPalette()->GetCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const TPxStdRGBColor s = p332->GrayPalette()->GetStdRGB(i);
    EXPECT_EQ(s, (TPxStdRGBColor{expected332[i][0], expected332[i][1], expected332[i][2]})) << i;
  }

  // The luminance search answers in the grey palette; without one it is an error.
  auto ega = TPxPaletteRGB::CreateFromType(ptEvoEGA, true);
  TPxColor c;
  c.Reset();
  c.InitStdRGB({100, 100, 100}); // between 85 and 170, nearer 85 in luminance
  EXPECT_EQ(ega->FindNearestByLuminance(c), 1);
  auto plain = TPxPaletteRGB::CreateFromType(ptEvoEGA, false);
  ExpectInternalError([&] { plain->FindNearestByLuminance(c); }, "no grey palette");
}

TEST(PaletteRGB, FindLevelBracket) {
  const double levels[4] = {0.0, 0.25, 0.5, 1.0};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct {
    double V;
    int Count, Low, High;
  } cases[] = {
      {-1, 4, 0, 0},   {0, 4, 0, 0},
      {0.1, 4, 0, 1},  {0.25, 4, 0, 1},
      {0.3, 4, 1, 2},  {0.5, 4, 1, 2},
      {0.99, 4, 2, 3}, {1.0, 4, 3, 3},
      {5, 4, 3, 3},    {-std::numeric_limits<double>::infinity(), 4, 0, 0},
      {0.2, 1, 0, 0},  {0.9, 1, 0, 0},
      {0.5, 3, 2, 2},  {0.4, 3, 1, 2},
  };
  for (const auto &c : cases) {
    int lo = -7, hi = -7;
    FindLevelBracket(c.V, c.Count, levels, lo, hi);
    EXPECT_EQ(lo, c.Low) << c.V << " of " << c.Count;
    EXPECT_EQ(hi, c.High) << c.V << " of " << c.Count;
  }
  int lo, hi;
  ExpectInternalError([&] { FindLevelBracket(nan, 4, levels, lo, hi); }, "NaN");
  ExpectInternalError([&] { FindLevelBracket(nan, 1, levels, lo, hi); }, "NaN of one level");
  ExpectInternalError([&] { FindLevelBracket(0.5, 0, levels, lo, hi); }, "no levels");
}

TEST(PaletteRGB, NearestColourEdges) {
  auto p888 = TPxPaletteRGB::CreateFromType(ptRGB888, false);
  EXPECT_EQ(p888->GetCount(), 16777216);
  EXPECT_EQ(p888->GetRGBQuad(0), 0x000000u);
  EXPECT_EQ(p888->GetRGBQuad(16777215), 0xFFFFFFu);
  EXPECT_EQ(p888->FindNearest(LinRed), 16711680);
  EXPECT_EQ(p888->GetRGBQuad(16711680), 0xFF0000u);
  EXPECT_EQ(p888->FindNearest(LinGray), 188 * 65536 + 188 * 256 + 188);

  // Out of range on two channels: red level 0, the top green level, the blue level nearest 0.5.
  auto p333 = TPxPaletteRGB::CreateFromType(ptRGB333, false);
  int blue = 0;
  for (int b = 1; b < 8; ++b)
    if (std::fabs(SRGB3BitToLinear(b) - 0.5) < std::fabs(SRGB3BitToLinear(blue) - 0.5))
      blue = b;
  EXPECT_EQ(p333->FindNearest({-0.5, 2, 0.5}), (0 * 8 + 7) * 8 + blue);

  // Every corner of the 1-bit cube is equally near the middle grey: the lowest index wins.
  auto p111 = TPxPaletteRGB::CreateFromType(ptRGB111, false);
  EXPECT_EQ(p111->FindNearest({0.5, 0.5, 0.5}), 0);
  EXPECT_EQ(p111->FindNearest({0.6, 0.5, 0.5}), 4);
  EXPECT_EQ(p111->FindNearest({0.5, 0.5, 0.6}), 1);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  ExpectInternalError([&] { p333->FindNearest({0.5, nan, 0.5}); }, "NaN channel");
}

// The search compares eight corner colours only; a scan over every listed colour must agree, ties
// included, for every level palette on values on, between, beside and outside the levels.
TEST(PaletteRGB, FindNearestEqualsFullScan) {
  std::vector<std::pair<std::string, std::unique_ptr<TPxPaletteRGB>>> palettes;
  for (const auto &c : LevelCases())
    palettes.emplace_back(PaletteTypeName(c.Type), TPxPaletteRGB::CreateFromType(c.Type, false));
  palettes.emplace_back("ptVideoDAC", TPxPaletteRGB::CreateEvoPWM(ptVideoDAC, false));
  palettes.emplace_back("RGB332Scale31", TPxPaletteRGB::CreateRGB332Scale31());
  palettes.emplace_back("Bits 1-8-3", TPxPaletteRGB::CreateBits(1, 8, 3, false));
  palettes.emplace_back("Bits 8-1-2", TPxPaletteRGB::CreateBits(8, 1, 2, false));

  TRandom rnd;
  int tiedQueries = 0, queries = 0;
  for (auto &[name, p] : palettes) {
    SCOPED_TRACE(name);
    const int count = p->GetCount();
    int n = 10000000 / count;
    n = n < 6 ? 6 : n > 3000 ? 3000 : n;
    for (int q = 0; q < n; ++q) {
      const TPxLinRGBColor c{ProbeValue(rnd, p->RedLevels()), ProbeValue(rnd, p->GreenLevels()),
                             ProbeValue(rnd, p->BlueLevels())};
      int ties;
      const int expected = ScanNearest(*p, c, ties);
      ASSERT_EQ(p->FindNearest(c), expected) << c.R << " " << c.G << " " << c.B;
      tiedQueries += ties > 1;
      ++queries;
    }
  }
  EXPECT_GT(tiedQueries, 100) << "of " << queries; // ties were really exercised
}

TEST(PaletteRGB, ColoursAndLevelNumbers) {
  for (TPxPaletteType t : {ptRGB333, ptRGB565, ptMSX9958, ptPentEvoPWM3, ptEvoEGAPWM2}) {
    SCOPED_TRACE(std::string(PaletteTypeName(t)));
    auto p = TPxPaletteRGB::CreateFromType(t, false);
    const int gc = p->GreenLevelCount(), bc = p->BlueLevelCount();
    for (int i = 0; i < p->GetCount(); ++i) {
      const TPxStdRGBColor s = p->GetStdRGB(i);
      uint8_t r, g, b;
      p->StdRGBToLevels(s, r, g, b);
      ASSERT_EQ((r * gc + g) * bc + b, i);
      ASSERT_EQ(p->GetRGBQuad(i), (uint32_t{s.R} << 16) | (uint32_t{s.G} << 8) | s.B);
      const TPxLinRGBColor c = p->GetLinRGB(i);
      ASSERT_EQ(c.R, p->RedLevels().LinLevels[r]);
      ASSERT_EQ(c.G, p->GreenLevels().LinLevels[g]);
      ASSERT_EQ(c.B, p->BlueLevels().LinLevels[b]);
      ASSERT_EQ(p->FindNearest(c), i);
    }
    const int count = p->GetCount();
    ExpectInternalError([&] { p->GetLinRGB(count); }, "index = count");
    ExpectInternalError([&] { p->GetStdRGB(-1); }, "index -1");
    ExpectInternalError([&] { p->GetRGBQuad(count + 1000); }, "index beyond");
    ExpectInternalError([&] { p->GetLinGray(count); }, "grey beyond");
  }
  auto p333 = TPxPaletteRGB::CreateFromType(ptRGB333, false);
  uint8_t r, g, b;
  ExpectInternalError([&] { p333->StdRGBToLevels({36, 37, 255}, r, g, b); }, "byte not a level");
  EXPECT_DOUBLE_EQ(p333->GetLinGray(511), 1.0);
  EXPECT_EQ(p333->GetLinGray(0), 0.0);

  // A palette made without levels has no colours.
  TPxPaletteRGB empty;
  EXPECT_EQ(empty.GetCount(), 0);
  EXPECT_EQ(empty.FindNearest(LinGray), -1);
  ExpectInternalError([&] { empty.GetLinRGB(0); }, "colour of an empty palette");
}

TEST(PaletteRGB, CloneAndContainsAll) {
  auto p = TPxPaletteRGB::CreateFromType(ptEvoEGAPWM1, true);
  auto clone = p->Clone();
  auto *c = dynamic_cast<TPxPaletteRGB *>(clone.get());
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->GetCount(), p->GetCount());
  for (int i = 0; i < p->GetCount(); ++i)
    ASSERT_EQ(c->GetRGBQuad(i), p->GetRGBQuad(i));
  EXPECT_EQ(c->FindNearest({0.3, 0.7, 0.01}), p->FindNearest({0.3, 0.7, 0.01}));
  ASSERT_TRUE(c->HasGrayPalette());
  EXPECT_NE(c->GrayPalette(), p->GrayPalette());
  EXPECT_TRUE(c->GrayPalette()->SameColors(p->GrayPalette()));
  auto noGrey = TPxPaletteRGB::CreateFromType(ptRGB222, false)->Clone();
  EXPECT_FALSE(dynamic_cast<TPxPaletteRGB &>(*noGrey).HasGrayPalette());

  TPxPalette256 list;
  EXPECT_FALSE(p->ContainsAll(&list));
  EXPECT_FALSE(p->ContainsAll(nullptr));
  list.AddStdRGB({0, 60, 255});
  list.AddStdRGB({218, 136, 85});
  EXPECT_TRUE(p->ContainsAll(&list));
  list.AddStdRGB({218, 137, 85});
  EXPECT_FALSE(p->ContainsAll(&list));
}
