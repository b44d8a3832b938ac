/*
 * Chooses the vector instruction level the program runs with and records which level each code
 * point took. The processor's level is the ceiling: the PIXTREL_SIMD variable and PxSetSimdLevel
 * can lower the choice but not exceed it. Level and Taken are shared atomics in which -1 means
 * nothing chosen or recorded yet.
 */
#include "PxSimd.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace pxsimd {
std::atomic<int8_t> Level{-1};
// Each point needs its own -1 here: an entry left out would start at 0, which reads as a recorded
// "off".
std::atomic<int8_t> Taken[PxSimdPointCount] = {-1, -1, -1, -1, -1, -1, -1};
} // namespace pxsimd

namespace {

// Indexed by the enum's value and kept in lower case, since SameName folds only the value's
// letters.
constexpr const char *LevelNames[] = {"off", "sse2", "avx2", "avx512"};

TPxSimdLevel DetectProcessorLevel() noexcept {
#if PX_SIMD_X86
  // The compiler's checks include the system's: AVX and AVX-512 count only where it saves their registers.
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("sse2"))
    return TPxSimdLevel::slOff;
  // All three are required: AVX2 without FMA counts as slSSE2.
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma") || !__builtin_cpu_supports("popcnt"))
    return TPxSimdLevel::slSSE2;
  if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512vl"))
    return TPxSimdLevel::slAVX2;
  return TPxSimdLevel::slAVX512;
#else
  return TPxSimdLevel::slOff;
#endif
}

bool SameName(const char *AValue, const char *AName) {
  for (; *AValue && *AName; ++AValue, ++AName)
    if (std::tolower(static_cast<unsigned char>(*AValue)) != *AName)
      return false;
  // Equal only if both ended together, so "avx" does not match "avx2".
  return *AValue == *AName;
}

} // namespace

TPxSimdLevel PxProcessorSimdLevel() noexcept {
  static const TPxSimdLevel level = DetectProcessorLevel();
  return level;
}

const char *PxSimdLevelName(TPxSimdLevel ALevel) noexcept {
  const size_t index = static_cast<size_t>(ALevel);
  return index < std::size(LevelNames) ? LevelNames[index] : "?";
}

TPxSimdLevel PxSimdLevelOf(const char *AValue, TPxSimdLevel AProcessor, std::string *AWarning) {
  if (AWarning)
    AWarning->clear();
  if (!AValue || !*AValue)
    return AProcessor;
  // A known name above the processor's level is lowered without a warning: "avx512" on an AVX2
  // processor gives slAVX2.
  for (size_t i = 0; i < std::size(LevelNames); ++i)
    if (SameName(AValue, LevelNames[i]))
      return std::min(static_cast<TPxSimdLevel>(i), AProcessor);
  if (AWarning)
    *AWarning = std::string("Pixtrel: PIXTREL_SIMD=\"") + AValue +
                "\" is not one of off, sse2, avx2, avx512; the vector code follows the processor (" +
                PxSimdLevelName(AProcessor) + ").\n";
  return AProcessor;
}

namespace pxsimd {

TPxSimdLevel ReadLevel() noexcept {
  // Read once: the first call decides, later calls (and other threads) find it made.
  static const TPxSimdLevel chosen = [] {
    std::string warning;
    TPxSimdLevel level = TPxSimdLevel::slOff;
    try {
      level = PxSimdLevelOf(std::getenv("PIXTREL_SIMD"), PxProcessorSimdLevel(), &warning);
    } catch (...) { // no memory for the warning's text: the processor's level, unannounced
      // An exception leaving this noexcept function would end the program.
      level = PxProcessorSimdLevel();
    }
    if (!warning.empty())
      std::fputs(warning.c_str(), stderr);
    return level;
  }();
  // A level set by PxSetSimdLevel meanwhile stays.
  int8_t unset = -1;
  // Replaces only -1; the load below then returns whichever level won.
  Level.compare_exchange_strong(unset, static_cast<int8_t>(chosen), std::memory_order_relaxed);
  return static_cast<TPxSimdLevel>(Level.load(std::memory_order_relaxed));
}

TPxSimdLevel Take(TPxSimdPoint APoint) noexcept {
  const TPxSimdLevel level = PxSimdLevel();
  Taken[static_cast<size_t>(APoint)].store(static_cast<int8_t>(level), std::memory_order_relaxed);
  return level;
}

} // namespace pxsimd

TPxSimdLevel PxSetSimdLevel(TPxSimdLevel ALevel) noexcept {
  const TPxSimdLevel before = PxSimdLevel();
  pxsimd::Level.store(static_cast<int8_t>(std::min(ALevel, PxProcessorSimdLevel())), std::memory_order_relaxed);
  // Forgets earlier records, so PxSimdLevelTaken answers for points taken since the change.
  for (std::atomic<int8_t> &taken : pxsimd::Taken)
    taken.store(-1, std::memory_order_relaxed);
  return before;
}

std::optional<TPxSimdLevel> PxSimdLevelTaken(TPxSimdPoint APoint) noexcept {
  const int8_t level = pxsimd::Taken[static_cast<size_t>(APoint)].load(std::memory_order_relaxed);
  if (level < 0)
    return std::nullopt;
  return static_cast<TPxSimdLevel>(level);
}
