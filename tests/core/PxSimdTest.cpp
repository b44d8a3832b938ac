// The switch of the vector code: the values of PIXTREL_SIMD, the level in force, and the paths that show it.
#include "PxSimd.h"
#include "PxCellSearch.h"
#include "PxPalette.h"
#include "SimdLevelGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using L = TPxSimdLevel;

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

// The level in force is the one PIXTREL_SIMD asks for on this processor (ctest also runs this test with the
// variable set: simd_switch_off, simd_switch_unknown).
TEST(SimdSwitch, FollowsTheEnvironment) {
  EXPECT_EQ(PxSimdLevel(), PxSimdLevelOf(std::getenv("PIXTREL_SIMD"), PxProcessorSimdLevel()))
      << "PIXTREL_SIMD=" << (std::getenv("PIXTREL_SIMD") ? std::getenv("PIXTREL_SIMD") : "(unset)");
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
