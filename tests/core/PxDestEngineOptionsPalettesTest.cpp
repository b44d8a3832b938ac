#include "PxDestEngineOptions.h"

#include "PxPalette.h"
#include "PxPaletteType.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

std::unique_ptr<TPxDestEngineOptions> ZxOptions(TPxPaletteType AType, TPxPaletteMode AMode) {
  auto o = PxCreateOptions<TPxDestEngineOptions>();
  o->SetPaletteType(AType);
  o->SetPaletteMode(AMode);
  return o;
}

std::vector<TPxStdRGBColor> Colors(TPxPalette256 &APalette) {
  std::vector<TPxStdRGBColor> result;
  for (int i = 0; i < APalette.GetCount(); ++i)
    result.push_back(APalette.GetStdRGB(i));
  return result;
}

// The (a, b) pairs of a mix palette whose entries are excluded.
std::vector<std::pair<int, int>> ExcludedPairs(TPxPalette256 &APalette) {
  std::vector<std::pair<int, int>> result;
  for (int i = 0; i < APalette.GetCount(); ++i)
    if (APalette.GetPColor(i)->Excluded)
      result.emplace_back(i / 16, i % 16);
  return result;
}

std::vector<std::pair<int, int>> PairsWhere(const std::function<bool(int, int)> &APredicate) {
  std::vector<std::pair<int, int>> result;
  for (int a = 0; a < 16; ++a)
    for (int b = 0; b < 16; ++b)
      if (APredicate(a, b))
        result.emplace_back(a, b);
  return result;
}

} // namespace

TEST(OptionsPalettes, ZxModelColors) {
  // Expected bytes follow from the models' levels: normal on L2, bright on L4, through the matrix.
  struct Row {
    TPxPaletteType Type;
    int Index;
    TPxStdRGBColor Expected;
  } rows[] = {
      {ptPulsar, 0, {0, 0, 0}},
      {ptPulsar, 1, {0, 0, 205}},
      {ptPulsar, 2, {205, 0, 0}},
      {ptPulsar, 4, {0, 205, 0}},
      {ptPulsar, 7, {205, 205, 205}},
      {ptPulsar, 8, {0, 0, 0}},
      {ptPulsar, 9, {0, 0, 255}},
      {ptPulsar, 14, {255, 255, 0}},
      {ptPulsar, 15, {255, 255, 255}},
      {ptColoredLinear, 3, {188, 0, 188}},
      {ptAlone, 6, {160, 160, 0}},
      {ptStdRGBMiddle, 5, {0, 128, 128}},
      {ptStdRGBMiddle, 13, {0, 255, 255}},
      // Orthodox: 205 x 208 / 255 = 167.2; bright white through the diagonal gains.
      {ptOrthodox, 2, {167, 0, 0}},
      {ptOrthodox, 7, {167, 183, 205}},
      {ptOrthodox, 15, {208, 228, 255}},
      // Types outside the ZX models read as the linear model.
      {ptRGB888, 1, {0, 0, 188}},
      {ptCommandore64Light, 15, {255, 255, 255}},
      {ptBW, 7, {188, 188, 188}},
  };
  for (const Row &r : rows) {
    auto o = ZxOptions(r.Type, TPxPaletteMode::Color);
    o->BuildZxModelPalette();
    ASSERT_EQ(o->GetPalette().GetCount(), 16);
    EXPECT_EQ(o->GetPalette().GetStdRGB(r.Index), r.Expected) << "type " << int(r.Type) << " colour " << r.Index;
  }
}

TEST(OptionsPalettes, ZxModelVariants) {
  using C = TPxStdRGBColor;
  auto o = ZxOptions(ptPulsar, TPxPaletteMode::BlackWhite);
  o->BuildZxModelPalette();
  EXPECT_EQ(Colors(o->GetPalette()), (std::vector<C>{{0, 0, 0}, {255, 255, 255}}));

  o->BuildZxModelPaletteGray(); // never black and white only
  EXPECT_EQ(o->GetPalette().GetCount(), 16);

  o->SetPaletteMode(TPxPaletteMode::Gray);
  o->BuildZxModelPaletteGray();
  EXPECT_EQ(Colors(o->GetPalette()), (std::vector<C>{{0, 0, 0}, {205, 205, 205}, {0, 0, 0}, {255, 255, 255}}));

  o->BuildZxModelPalette(); // the gray mode is the gray builder's business only
  EXPECT_EQ(o->GetPalette().GetCount(), 16);

  o->BuildZxModelBrightPalette();
  EXPECT_EQ(Colors(o->GetPalette()), (std::vector<C>{{0, 0, 0},
                                                     {0, 0, 255},
                                                     {255, 0, 0},
                                                     {255, 0, 255},
                                                     {0, 255, 0},
                                                     {0, 255, 255},
                                                     {255, 255, 0},
                                                     {255, 255, 255}}));

  o->BuildBlackWhitePalette();
  EXPECT_EQ(Colors(o->GetPalette()), (std::vector<C>{{0, 0, 0}, {255, 255, 255}}));
}

TEST(OptionsPalettes, ZxBuildersWaitForTheEndOfAnUpdate) {
  auto o = ZxOptions(ptPulsar, TPxPaletteMode::Color);
  o->BuildThreeGrayPalette();
  o->BeginUpdate();
  for (auto build :
       {&TPxDestEngineOptions::BuildBlackWhitePalette, &TPxDestEngineOptions::BuildZxModelPalette,
        &TPxDestEngineOptions::BuildZxModelPaletteGray, &TPxDestEngineOptions::BuildZxModelBrightPalette}) {
    ((*o).*build)();
    EXPECT_EQ(o->GetPalette().GetCount(), 3);
  }
  o->EndUpdate();
  o->BuildZxModelPalette();
  EXPECT_EQ(o->GetPalette().GetCount(), 16);
}

TEST(OptionsPalettes, StandardMixEntries) {
  auto o = ZxOptions(ptPulsar, TPxPaletteMode::Color);
  o->BuildZxGigaMixPalette(false);
  TPxPalette256 &p = o->GetPalette();
  ASSERT_EQ(p.GetCount(), 256);
  struct Row {
    int A, B;
    TPxStdRGBColor Expected;
  } rows[] = {
      {0, 1, {0, 0, 118}},      // blue with black: L1
      {1, 0, {0, 0, 118}},      // the same pair mirrored
      {9, 0, {0, 0, 159}},      // bright blue with black: L5
      {1, 9, {0, 0, 233}},      // blue with bright blue: L3
      {9, 9, {0, 0, 255}},      // bright blue alone: L4
      {1, 1, {0, 0, 205}},      // blue alone: L2
      {7, 8, {118, 118, 118}},  // white with (bright) black
      {2, 14, {233, 159, 0}},   // red with bright yellow: red L3, green L5
      {15, 6, {233, 233, 159}}, // bright white with yellow
      {5, 10, {159, 118, 118}}, // cyan with bright red
  };
  for (const Row &r : rows)
    EXPECT_EQ(p.GetStdRGB(16 * r.A + r.B), r.Expected) << r.A << " with " << r.B;

  // Orthodox mixes go through the diagonal gains: red L1 = 118 x 208 / 255 = 96.2.
  auto orthodox = ZxOptions(ptOrthodox, TPxPaletteMode::Color);
  orthodox->BuildZxGigaMixPalette(false);
  EXPECT_EQ(orthodox->GetPalette().GetStdRGB(16 * 2 + 0), MakeStdRGBColor(96, 0, 0));
  EXPECT_EQ(orthodox->GetPalette().GetStdRGB(16 * 15 + 15), MakeStdRGBColor(208, 228, 255));
}

TEST(OptionsPalettes, LinearMixIsTheMeanOfTheModelColors) {
  auto o = ZxOptions(ptPulsar, TPxPaletteMode::Color);
  o->SetMixCalculation(TPxMixCalculation::Linear);
  o->BuildZxModelPalette();
  std::unique_ptr<TPxPalette> model(o->GetPalette().Clone());
  o->BuildZxGigaMixPalette(false);
  TPxPalette256 &p = o->GetPalette();
  ASSERT_EQ(p.GetCount(), 256);
  for (int a = 0; a < 16; ++a)
    for (int b = 0; b < 16; ++b) {
      const TPxLinRGBColor expected = AverageLinRGB(model->GetLinRGB(b), model->GetLinRGB(a));
      EXPECT_EQ(p.GetLinRGB(16 * a + b), expected) << a << " with " << b;
    }
  // Blue with black: half of linear 205, not the measured 118.
  EXPECT_EQ(p.GetLinRGB(1).B, SRGB8BitToLinear(205) / 2);
}

TEST(OptionsPalettes, MixExclusionRules) {
  // Each row sets up the options, then names exactly the pairs (a, b) that must be excluded.
  const auto brightFirst = [](int a, int b) { return a > 7 && b < 8; }; // excluded whatever is set
  const auto gray = [](int i) { return i == 0 || i == 7 || i == 8 || i == 15; };
  struct Row {
    const char *Name;
    std::function<void(TPxDestEngineOptions &)> Setup;
    bool ExcludeMirrored;
    std::function<bool(int, int)> Excluded;
    size_t Count;
  } rows[] = {
      {"defaults", [](TPxDestEngineOptions &) {}, false, brightFirst, 64},
      {"safe mode", [](TPxDestEngineOptions &o) { o.SetSafeMode(true); }, false,
       [](int a, int b) { return (a > 7) != (b > 7); }, 128},
      {"mirrored", [](TPxDestEngineOptions &) {}, true, [](int a, int b) { return a > b; }, 120},
      {"dark only", [](TPxDestEngineOptions &o) { o.SetColorUsage(TPxColorUsage::DarkOnly); }, false,
       [](int a, int b) { return a > 7 || b > 7; }, 192},
      {"dark only, force bright", [](TPxDestEngineOptions &o) { o.SetColorUsage(TPxColorUsage::DarkOnlyForceBright); },
       false, [](int a, int b) { return a > 7 || b > 7; }, 192},
      {"bright only", [](TPxDestEngineOptions &o) { o.SetColorUsage(TPxColorUsage::BrightOnly); }, false,
       [](int a, int b) { return a < 8 || b < 8; }, 192},
      {"gray mode", [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::Gray); }, false,
       [&](int a, int b) { return brightFirst(a, b) || !gray(a) || !gray(b); }, 240 + 4},
      // No flicker allowed: only pairs of equal luminance stay, and of those black with bright black is
      // the one pair of two different colours (its mirror is a bright-first pair).
      {"no flicker", [](TPxDestEngineOptions &o) { o.SetMaxFlickering(0); }, false,
       [](int a, int b) { return a != b && !(a == 0 && b == 8); }, 256 - 16 - 1},
  };
  for (const Row &r : rows) {
    auto o = ZxOptions(ptPulsar, TPxPaletteMode::Color);
    r.Setup(*o);
    o->BuildZxGigaMixPalette(r.ExcludeMirrored);
    ASSERT_EQ(o->GetPalette().GetCount(), 256) << r.Name;
    const auto excluded = ExcludedPairs(o->GetPalette());
    EXPECT_EQ(excluded, PairsWhere(r.Excluded)) << r.Name;
    EXPECT_EQ(excluded.size(), r.Count) << r.Name;
  }
}

TEST(OptionsPalettes, FlickerLimitComparesModelLuminance) {
  // Black with white differs by a luminance of Y(205) ~ 0.61 under Pulsar: allowed at 62 %, not at 61 %.
  for (auto [limit, excluded] : {std::pair{62, false}, std::pair{61, true}}) {
    auto o = ZxOptions(ptPulsar, TPxPaletteMode::Color);
    o->SetMaxFlickering(limit);
    o->BuildZxGigaMixPalette(false);
    EXPECT_EQ(o->GetPalette().GetPColor(16 * 0 + 7)->Excluded, excluded) << limit;
    EXPECT_FALSE(o->GetPalette().GetPColor(16 * 3 + 3)->Excluded) << limit;
  }
}

TEST(OptionsPalettes, GrayMixExclusion) {
  auto o = ZxOptions(ptPulsar, TPxPaletteMode::Color);
  o->SetExcludeGrayMixes(true);
  o->BuildZxGigaMixPalette(false);
  TPxPalette256 &p = o->GetPalette();
  for (int a = 0; a < 16; ++a)
    for (int b = 0; b < 16; ++b) {
      const int i = 16 * a + b;
      const TPxStdRGBColor c = p.GetStdRGB(i);
      const bool midGray = c.R == c.G && c.G == c.B && c.R > 0 && c.R < 255;
      const bool expected = (a > 7 && b < 8) || (midGray && a != 7 && b != 7);
      EXPECT_EQ(p.GetPColor(i)->Excluded, expected) << a << " with " << b;
    }
  // Black, white and white mixes stay; grey mixes of other colours go.
  EXPECT_FALSE(p.GetPColor(0)->Excluded);            // black
  EXPECT_FALSE(p.GetPColor(16 * 15 + 15)->Excluded); // bright white (255)
  EXPECT_FALSE(p.GetPColor(16 * 7 + 7)->Excluded);   // white (205), colour 7 itself
  EXPECT_FALSE(p.GetPColor(16 * 0 + 7)->Excluded);   // black with white
  EXPECT_TRUE(p.GetPColor(16 * 0 + 15)->Excluded);   // black with bright white: grey 159
}

TEST(OptionsPalettes, MixPaletteAlwaysMixesSixteenModelColors) {
  // Black/white mode and an open update would leave the model builder with 2 colours or none; the
  // mixes still come from the 16 model colours.
  auto reference = ZxOptions(ptPulsar, TPxPaletteMode::Color);
  reference->BuildZxGigaMixPalette(false);
  for (int variant = 0; variant < 2; ++variant) {
    auto o = ZxOptions(ptPulsar, variant == 0 ? TPxPaletteMode::BlackWhite : TPxPaletteMode::Color);
    if (variant == 1)
      o->BeginUpdate();
    o->SetMixCalculation(TPxMixCalculation::Linear);
    reference->SetMixCalculation(TPxMixCalculation::Linear);
    reference->BuildZxGigaMixPalette(false);
    o->BuildZxGigaMixPalette(false);
    EXPECT_TRUE(o->GetPalette().SameColors(&reference->GetPalette())) << variant;
    EXPECT_EQ(ExcludedPairs(o->GetPalette()), ExcludedPairs(reference->GetPalette())) << variant;
    if (variant == 1)
      o->EndUpdate();
  }
}

TEST(OptionsPalettes, SpectraPalettes) {
  using C = TPxStdRGBColor;
  auto o = ZxOptions(ptColored64x1, TPxPaletteMode::Color);
  o->BuildSpectraPalette();
  TPxPalette256 &p = o->GetPalette();
  ASSERT_EQ(p.GetCount(), 64);
  EXPECT_EQ(p.GetStdRGB(0), (C{0, 0, 0}));
  EXPECT_EQ(p.GetStdRGB(63), (C{255, 255, 255}));
  EXPECT_EQ(p.GetStdRGB(1), (C{0x00, 0x00, 0x59}));
  EXPECT_EQ(p.GetStdRGB(4), (C{0x59, 0x00, 0x00}));
  EXPECT_EQ(p.GetStdRGB(16), (C{0x00, 0x59, 0x00}));
  EXPECT_EQ(p.GetStdRGB(16 * 2 + 4 * 3 + 1), (C{0xFF, 0xB9, 0x59}));

  o->SetPaletteMode(TPxPaletteMode::Gray);
  o->BuildSpectraPalette();
  EXPECT_EQ(Colors(o->GetPalette()),
            (std::vector<C>{{0, 0, 0}, {0x59, 0x59, 0x59}, {0xB9, 0xB9, 0xB9}, {255, 255, 255}}));

  for (TPxPaletteType type : {ptColored15x1, ptColored15x2}) {
    auto z = ZxOptions(type, TPxPaletteMode::Gray);
    z->BuildSpectraPalette();
    EXPECT_EQ(Colors(z->GetPalette()), (std::vector<C>{{0, 0, 0}, {188, 188, 188}, {255, 255, 255}}));
    z->SetPaletteMode(TPxPaletteMode::Color);
    z->BuildSpectraPalette();
    EXPECT_EQ(Colors(z->GetPalette()), (std::vector<C>{{0, 0, 0},
                                                       {0, 0, 188},
                                                       {188, 0, 0},
                                                       {188, 0, 188},
                                                       {0, 188, 0},
                                                       {0, 188, 188},
                                                       {188, 188, 0},
                                                       {188, 188, 188},
                                                       {0, 0, 0},
                                                       {0, 0, 255},
                                                       {255, 0, 0},
                                                       {255, 0, 255},
                                                       {0, 255, 0},
                                                       {0, 255, 255},
                                                       {255, 255, 0},
                                                       {255, 255, 255}}));
    EXPECT_EQ(z->GetPalette().GetLinRGB(7), LinGray);
  }
}

// The readers' fills give the writer's colours, over whatever the palette held.
TEST(OptionsPalettes, SpectraFillsForTheReaders) {
  for (TPxPaletteType type : {ptColored15x2, ptColored64x2}) {
    auto o = ZxOptions(type, TPxPaletteMode::Color);
    o->BuildSpectraPalette();
    TPxPalette256 filled;
    filled.AddRGB(1, 2, 3);
    if (type == ptColored15x2)
      FillSpectra16Palette(filled);
    else
      FillSpectra64Palette(filled);
    ASSERT_EQ(filled.GetCount(), o->GetPalette().GetCount());
    for (int i = 0; i < filled.GetCount(); ++i) {
      const TPxLinRGBColor a = filled.GetLinRGB(i), b = o->GetPalette().GetLinRGB(i);
      EXPECT_TRUE(a.R == b.R && a.G == b.G && a.B == b.B) << int(type) << " entry " << i;
    }
  }
}

TEST(OptionsPalettes, BuildersAfterAMixPaletteLeaveNoExclusions) {
  // The mix palette marks entries; a palette built after it must not inherit those marks.
  auto o = ZxOptions(ptPulsar, TPxPaletteMode::Color);
  o->SetSafeMode(true);
  o->BuildZxGigaMixPalette(true);
  o->BuildRGB64Palette();
  EXPECT_TRUE(ExcludedPairs(o->GetPalette()).empty());
  o->BuildZxGigaMixPalette(true);
  o->BuildFourGrayPalette();
  EXPECT_TRUE(ExcludedPairs(o->GetPalette()).empty());
  o->BuildZxGigaMixPalette(true);
  o->BuildZxModelPalette();
  EXPECT_TRUE(ExcludedPairs(o->GetPalette()).empty());
}
