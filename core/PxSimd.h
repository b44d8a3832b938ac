// The switch of the vector code.  Every place that chooses its code by the processor's vector instructions (the
// dispatch points, TPxSimdPoint) asks PxSimdLevelAt and takes the best path the level allows; every path gives the
// same results bit for bit, only the time differs.
//
// The vector paths are written for x86 (x86-64, and 32-bit x86) alone: sources include <immintrin.h> and compile
// their processor-specific functions only where PX_SIMD_X86 is 1.  Elsewhere every path is the plain one.
//
// Thread affinity: PxSimdLevel() and PxSimdLevelAt may be called from any thread; PxSetSimdLevel only while no
// conversion runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#define PX_SIMD_X86 1
#else
#define PX_SIMD_X86 0
#endif

// A function compiled for the x86 features AFeatures (a GCC target string such as "avx2"), for a path that a level
// chooses; elsewhere the same function compiled plainly, which no level chooses.
#if PX_SIMD_X86
#define PX_SIMD_TARGET(AFeatures) __attribute__((target(AFeatures)))
#else
#define PX_SIMD_TARGET(AFeatures)
#endif

// Cumulative levels: each allows the paths of the ones below it.
//   slOff     the plain code, as compiled for every processor of the architecture (on x86-64 the compiler's own
//             use of SSE2, its baseline, included), nothing chosen at run time;
//   slSSE2    the paths written for SSE2 registers: two-lane cell trials, the nearest-colour search four entries a
//             step;
//   slAVX2    AVX2 with FMA and POPCNT (the vector and bit-count instructions of x86-64-v3): four-lane cell trials,
//             the bounds, the quantiser's lanes and colour counting, the nearest-colour search by groups;
//   slAVX512  AVX-512 F and VL besides: the four-lane cell trials with 32 registers and mask registers.
enum class TPxSimdLevel : uint8_t { slOff, slSSE2, slAVX2, slAVX512 };

// The best level the processor (and the system, which must save the wider registers) executes; slOff off x86.
TPxSimdLevel PxProcessorSimdLevel() noexcept;

// The level asked for by the value of the environment variable PIXTREL_SIMD, for a processor whose best level is
// AProcessor: "off", "sse2", "avx2" or "avx512" (any case), lowered to AProcessor when it asks for more; AProcessor
// when the value is missing (nullptr) or empty.  Any other value gives AProcessor and, in AWarning (when given), the
// line the program writes to stderr about it; AWarning is left empty otherwise.
TPxSimdLevel PxSimdLevelOf(const char *AValue, TPxSimdLevel AProcessor, std::string *AWarning = nullptr);

// The name PIXTREL_SIMD gives a level ("off", "sse2", "avx2", "avx512").
const char *PxSimdLevelName(TPxSimdLevel ALevel) noexcept;

// The dispatch points: each place that chooses vector code, one function that all its callers go through.
//   spCellGroups     the cell search's groups of candidates tried at once (TTrial::GroupSize);
//   spCellTrials     the lanes of a group trial: SSE2, AVX2 or AVX-512 registers (TTrial::ScoreGroup);
//   spCellBounds     the cell search's bounds, four distances a step (AVX2Bounds, PxCellSearchTrial.h);
//   spQuantLanes     the quantiser's lanes: nearest middles, row heads, measured middles (AVX2Lanes,
//                    PxQuantizationSearch.h);
//   spColorCount     the colour counting's bit count (PxQuantizationCollect.cpp);
//   spNearestGroups  the groups of a long palette for the nearest-colour search (TPxNearestTable::Index);
//   spNearestSearch  the nearest-colour search (TPxNearestTable::Find).
enum class TPxSimdPoint : uint8_t {
  spCellGroups,
  spCellTrials,
  spCellBounds,
  spQuantLanes,
  spColorCount,
  spNearestGroups,
  spNearestSearch
};
constexpr size_t PxSimdPointCount = 7;

namespace pxsimd {
// The level in force, -1 until the first PxSimdLevel() reads PIXTREL_SIMD.
extern std::atomic<int8_t> Level;
// Per dispatch point the level it took since the level was last set, -1 until it next asks.
extern std::atomic<int8_t> Taken[PxSimdPointCount];
TPxSimdLevel ReadLevel() noexcept;
TPxSimdLevel Take(TPxSimdPoint APoint) noexcept;
} // namespace pxsimd

// The level every vector path obeys: PxSimdLevelOf(PIXTREL_SIMD, PxProcessorSimdLevel()), the variable read once
// per process (a warning about a value it does not know is written to stderr then), unless PxSetSimdLevel set one.
inline TPxSimdLevel PxSimdLevel() noexcept {
  const int8_t level = pxsimd::Level.load(std::memory_order_relaxed);
  return level >= 0 ? static_cast<TPxSimdLevel>(level) : pxsimd::ReadLevel();
}

// The level dispatch point APoint obeys: PxSimdLevel(), noted for the point by its first call after the level was
// set (PxSimdLevelTaken shows it); every later call costs what PxSimdLevel() does, one load and one test.
inline TPxSimdLevel PxSimdLevelAt(TPxSimdPoint APoint) noexcept {
  const int8_t level = pxsimd::Taken[static_cast<size_t>(APoint)].load(std::memory_order_relaxed);
  return level >= 0 ? static_cast<TPxSimdLevel>(level) : pxsimd::Take(APoint);
}

// For tests that run each variant in one process: makes ALevel, lowered to the processor's, the level in force;
// returns the level in force before.  Caches made under one level (a palette's groups for the nearest-colour
// search) are only used under levels that allow them.  Every dispatch point forgets the level it took.
TPxSimdLevel PxSetSimdLevel(TPxSimdLevel ALevel) noexcept;

// For the tests that hold every dispatch point to the switch: the level APoint took since the level was last set
// (PxSetSimdLevel; since the process started, before any was), none when it has not asked since.
std::optional<TPxSimdLevel> PxSimdLevelTaken(TPxSimdPoint APoint) noexcept;
