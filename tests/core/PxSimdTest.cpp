// The switch of the vector code: the values of PIXTREL_SIMD, the level in force, the level every dispatch point
// takes, and the paths that show it.
#include "PxSimd.h"
#include "PxCellFixtures.h"
#include "PxCellSearch.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxQuantization.h"
#include "SimdLevelGuard.h"
#include "TBitmap32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using L = TPxSimdLevel;

// A picture of AWidth x AHeight pixels drawn from APool random colours (any colour when APool is 0).
TBitmap32 DispatchPicture(int32_t AWidth, int32_t AHeight, uint32_t APool) {
  std::mt19937 random(AWidth * 131 + AHeight);
  std::vector<uint32_t> pool;
  for (uint32_t i = 0; i < APool; ++i)
    pool.push_back(random() & 0xFFFFFFu);
  TBitmap32 b(AWidth, AHeight);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x)
      b.SetPixel(x, y, 0xFF000000u | (APool ? pool[random() % APool] : random() & 0xFFFFFFu));
  return b;
}

// A cell conversion of the test platform (cells of 8 x 8, a kernel of divisor 48, whose trials run in groups).
void ConvertCells() {
  auto options = pxcelltest::CellOptions(TPxCellMethod::V1, TPxDitherMethod::JarvisJudiceNinke);
  pxcelltest::ConvertWith(DispatchPicture(24, 16, 0), *options);
}

// A group trial of one candidate, called directly: on the plain path (one lane) the search calls the plain trial
// itself, never the group trial.
void TryGroupOfOne() {
  pxcelltest::TTestCellImage image(8, 8, DispatchPicture(8, 8, 0));
  image.CacheLinearAndLuminance();
  auto palette = pxcelltest::Palette16();
  pxcelltest::TTestCellList list(*palette);
  const pxcell::TCandidates candidates(list);
  pxcell::TCellInput input;
  input.Load(image.PixelData(), image.Width(), false, image.ScanCellRect(0, 0, false), false);
  const std::atomic<uint8_t> cancel{0};
  const pxcell::TTrialSettings settings{&cancel, PxKernelIndex(TPxDitherMethod::JarvisJudiceNinke), false, 1.0};
  pxcell::TTrial trial(8, 8);
  const int32_t pair = palette->GetCount(); // the first candidate of two colours
  bool scored = false;
  double score = 0;
  TPxLinRGBColor range{};
  trial.ScoreGroup(settings, input, candidates, &pair, 1, {std::numeric_limits<double>::quiet_NaN(), -1, nullptr},
                   &scored, &score, &range);
  EXPECT_TRUE(scored);
}

// A quantisation to 16 colours (their middles in the lanes) of AWidth x AHeight pixels of APool colours.
void Quantize(int32_t AWidth, int32_t AHeight, uint32_t APool) {
  TPxImage image(DispatchPicture(AWidth, AHeight, APool));
  TPxQuantization quantization;
  TPxPalette256 result;
  quantization.QuantizeImage(nullptr, image, 16, false, result, nullptr, nullptr);
  EXPECT_EQ(result.GetCount(), 16);
}

// A palette of ACount colours, its search prepared.
std::unique_ptr<TPxPalette256> SearchedPalette(int ACount) {
  auto palette = std::make_unique<TPxPalette256>();
  for (int i = 0; i < ACount; ++i)
    palette->AddRGB(static_cast<uint8_t>(i * 251 / ACount), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7));
  palette->PrepareCaches();
  return palette;
}

// Each dispatch point with a small input that reaches it through the entry the program calls.
struct TDispatchCase {
  TPxSimdPoint Point;
  const char *Name;
  std::function<void()> Run;
};

const std::vector<TDispatchCase> &DispatchCases() {
  static const std::vector<TDispatchCase> cases = {
      {TPxSimdPoint::spCellGroups, "the cell search's groups (a cell conversion)", ConvertCells},
      {TPxSimdPoint::spCellTrials, "the group trial's lanes", TryGroupOfOne},
      {TPxSimdPoint::spCellBounds, "the cell search's bounds (a cell conversion)", ConvertCells},
      {TPxSimdPoint::spQuantLanes, "the quantiser's lanes (4,096 colours to 16)", [] { Quantize(64, 64, 0); }},
      {TPxSimdPoint::spColorCount, "the colour counting (19,200 pixels)", [] { Quantize(160, 120, 64); }},
      {TPxSimdPoint::spNearestGroups, "the groups of a palette of 256", [] { SearchedPalette(256); }},
      {TPxSimdPoint::spNearestSearch, "the nearest-colour search in 16 colours",
       [] {
         SearchedPalette(16)->FindNearest({1, 0, 0});
       }},
  };
  return cases;
}

// The level APoint took, as PIXTREL_SIMD names it.
std::string TakenBy(TPxSimdPoint APoint) {
  const std::optional<L> taken = PxSimdLevelTaken(APoint);
  return taken ? PxSimdLevelName(*taken) : "none (the point never asked)";
}

// Each value against processors of every level: the level asked for, at most the processor's; the processor's
// when unset or empty; a warning, and the processor's level, for any other value.
TEST(SimdSwitch, ValuesOfTheVariable) {
  struct TCase {
    const char *Value;
    L Processor;
    L Expected;
    bool Warns;
  };
  const TCase cases[] = {
      {nullptr, L::slAVX512, L::slAVX512, false}, {nullptr, L::slSSE2, L::slSSE2, false},
      {"", L::slAVX2, L::slAVX2, false},          {"off", L::slAVX512, L::slOff, false},
      {"OFF", L::slSSE2, L::slOff, false},        {"sse2", L::slAVX512, L::slSSE2, false},
      {"Sse2", L::slOff, L::slOff, false},        {"avx2", L::slAVX512, L::slAVX2, false},
      {"avx2", L::slSSE2, L::slSSE2, false},      {"avx512", L::slAVX512, L::slAVX512, false},
      {"AVX512", L::slAVX2, L::slAVX2, false},    {"avx", L::slAVX512, L::slAVX512, true},
      {"sse2 ", L::slAVX2, L::slAVX2, true},      {"avx5120", L::slAVX512, L::slAVX512, true},
      {"0", L::slSSE2, L::slSSE2, true},          {"none", L::slOff, L::slOff, true},
  };
  for (const TCase &c : cases) {
    const std::string value = c.Value ? std::string("\"") + c.Value + "\"" : "unset";
    std::string warning = "not cleared";
    EXPECT_EQ(PxSimdLevelOf(c.Value, c.Processor, &warning), c.Expected)
        << value << " on " << PxSimdLevelName(c.Processor);
    if (c.Warns) {
      EXPECT_EQ(warning, std::string("Pixtrel: PIXTREL_SIMD=\"") + c.Value +
                             "\" is not one of off, sse2, avx2, avx512; the vector code follows the processor (" +
                             PxSimdLevelName(c.Processor) + ").\n")
          << value;
    } else {
      EXPECT_EQ(warning, "") << value;
    }
    EXPECT_EQ(PxSimdLevelOf(c.Value, c.Processor), c.Expected) << value << " without a warning's text";
  }
}

// The level in force, and the level every dispatch point takes, is the one PIXTREL_SIMD asks for on this
// processor (ctest also runs this test with the variable set: simd_switch_off, simd_switch_unknown).
TEST(SimdSwitch, FollowsTheEnvironment) {
  const L expected = PxSimdLevelOf(std::getenv("PIXTREL_SIMD"), PxProcessorSimdLevel());
  EXPECT_EQ(PxSimdLevel(), expected) << "PIXTREL_SIMD="
                                     << (std::getenv("PIXTREL_SIMD") ? std::getenv("PIXTREL_SIMD") : "(unset)");
  // Elsewhere nothing is chosen: some points never ask.
  if (!PX_SIMD_X86)
    return;
  for (const TDispatchCase &c : DispatchCases()) {
    c.Run();
    EXPECT_EQ(TakenBy(c.Point), PxSimdLevelName(expected)) << c.Name;
  }
}

// Every dispatch point, at every level asked for (those above the processor's lowered to it), takes the level in
// force: a point that asks the processor instead of the switch, or runs its vector code unasked, takes another
// level or none, and would run code that a processor without it cannot execute.
TEST(SimdSwitch, EveryDispatchPointTakesTheLevelAskedFor) {
  if (!PX_SIMD_X86)
    GTEST_SKIP() << "no vector code on this architecture";
  TSimdLevelGuard guard;
  std::set<TPxSimdPoint> covered;
  for (const TDispatchCase &c : DispatchCases()) {
    covered.insert(c.Point);
    for (const L asked : {L::slOff, L::slSSE2, L::slAVX2, L::slAVX512}) {
      guard.Set(asked);
      c.Run();
      EXPECT_EQ(TakenBy(c.Point), PxSimdLevelName(std::min(asked, PxProcessorSimdLevel())))
          << c.Name << ", " << PxSimdLevelName(asked) << " asked for";
    }
  }
  EXPECT_EQ(covered.size(), PxSimdPointCount) << "every dispatch point has its case";
}

// A level set for tests never exceeds the processor's, and the level before comes back.
TEST(SimdSwitch, TestsSetLevelsUpToTheProcessors) {
  const L before = PxSimdLevel();
  {
    TSimdLevelGuard guard(L::slAVX512);
    EXPECT_EQ(PxSimdLevel(), PxProcessorSimdLevel());
    guard.Set(L::slOff);
    EXPECT_EQ(PxSimdLevel(), L::slOff);
  }
  EXPECT_EQ(PxSimdLevel(), before);
  EXPECT_EQ(TestedSimdLevels().front(), L::slOff);
  EXPECT_EQ(TestedSimdLevels().back(), PxSimdLevelOf(std::getenv("PIXTREL_SIMD"), PxProcessorSimdLevel()));
}

// The paths each level allows, where they show: the lanes of the cell trials (one candidate at a time on the plain
// path), and the groups of a long palette's nearest-colour search (from AVX2 on).
TEST(SimdSwitch, EachLevelTakesItsPaths) {
  TPxPalette256 palette;
  for (int i = 0; i < 256; ++i)
    palette.AddRGB(static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7));
  TSimdLevelGuard guard;
  for (const L level : TestedSimdLevels()) {
    guard.Set(level);
    const int32_t lanes = level >= L::slAVX2 ? 4 : level == L::slSSE2 ? 2 : 1;
    EXPECT_EQ(pxcell::TTrial::GroupSize(), lanes) << PxSimdLevelName(level);
    palette.GetPColor(0)->SetLinRGB({0.5, 0.25, 0.125}); // the search's table is made again
    palette.PrepareCaches();
    EXPECT_EQ(palette.NearestTable().Tree() != nullptr, level >= L::slAVX2) << PxSimdLevelName(level);
  }
}

} // namespace
