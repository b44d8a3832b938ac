/*
 * Inverts the YJK and YUV conversions by running them forward: each (Y, C1, C2) triple is
 * converted to 5-bit levels and recorded under the colour it gives. A second pass, run in parallel
 * once the first has finished, fills the colours that no triple reached with the entry of the
 * nearest one that was. YjkTable does this once per kind behind a once flag and hands out the
 * stored table, while BuildYjkTable can also fill a caller's own array.
 */
#include "PxPlatformMSXYjk.h"

#include "PxColor.h"
#include "PxThreadJob.h"

#include <array>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <vector>

namespace {

struct TTable {
  std::once_flag Once;
  std::array<TPxYjkTableEntry, YjkTableSize> Entries;
};

// Indexed by the value of TPxYjkTableKind, so a new kind needs one more element here.
TTable Tables[3];

} // namespace

void BuildYjkTable(TPxYjkTableKind AKind, TPxYjkTableEntry *AEntries) {
  std::vector<bool> exact(YjkTableSize, false);
  const int32_t yStep = AKind == TPxYjkTableKind::YjkEven ? 2 : 1;
  for (int32_t y = 0; y < 32; y += yStep)
    for (int32_t c1 = -32; c1 < 32; ++c1)
      for (int32_t c2 = -32; c2 < 32; ++c2) {
        // Both conversions take C2 before C1. For Y = 4 and C1 = C2 = 0, YUV gives R 4, G (20 + 2)
        // / 4 = 5 and B 4, which is index 4260.
        const TPxLevels5 l = AKind == TPxYjkTableKind::Yuv ? YuvToLevels(y, c2, c1) : YjkToLevels(y, c2, c1);
        const int32_t index = Rgb555Index(l.R, l.G, l.B);
        TPxYjkTableEntry &e = AEntries[size_t(index)];
        if (!exact[size_t(index)]) {
          exact[size_t(index)] = true;
          e = {int8_t(y), int8_t(c1), int8_t(c2), int8_t(c1), int8_t(c1), int8_t(c2), int8_t(c2), true};
          continue;
        }
        // Strictly less, so that of equal sums the first triple met stays.
        if (std::abs(c1) + std::abs(c2) < std::abs(e.C1) + std::abs(e.C2)) {
          e.Y = int8_t(y);
          e.C1 = int8_t(c1);
          e.C2 = int8_t(c2);
        }
        e.C1Min = int8_t(std::min<int32_t>(e.C1Min, c1));
        e.C1Max = int8_t(std::max<int32_t>(e.C1Max, c1));
        e.C2Min = int8_t(std::min<int32_t>(e.C2Min, c2));
        e.C2Max = int8_t(std::max<int32_t>(e.C2Max, c2));
      }
  // The colours without a representation take their nearest representable colour's entry.  The search
  // walks the representable colours by green level outward from the colour's own and stops where the
  // green difference alone exceeds the best distance (green weighs most); the lower index wins ties.
  std::vector<int32_t> missing;
  std::vector<int32_t> byGreen[32];
  for (int32_t i = 0; i < YjkTableSize; ++i)
    if (exact[size_t(i)])
      byGreen[(i >> 5) & 31].push_back(i);
    else
      missing.push_back(i);
  double lin[32];
  for (int32_t level = 0; level < 32; ++level)
    lin[level] = SRGB5BitToLinear(level);
  const auto weighted = [&](int32_t a, int32_t b) {
    const double dr = lin[a >> 10] - lin[b >> 10], dg = lin[(a >> 5) & 31] - lin[(b >> 5) & 31],
                 db = lin[a & 31] - lin[b & 31];
    return 0.2126 * dr * dr + 0.7152 * dg * dg + 0.0722 * db * db;
  };
  PxRunRanges(PxSplitRanges(int32_t(missing.size())), [&](int32_t, const TPxRange &ARange) {
    for (int32_t m = ARange.First; m <= ARange.Last; ++m) {
      const int32_t colour = missing[size_t(m)];
      const int32_t green = (colour >> 5) & 31;
      double best = std::numeric_limits<double>::max();
      int32_t nearest = -1;
      // Each side's green difference grows with the distance and the best only shrinks: a side whose
      // green difference alone exceeds the best is done.
      bool done[2] = {false, false};
      for (int32_t distance = 0; distance < 32 && !(done[0] && done[1]); ++distance)
        for (int32_t side = 0; side < (distance == 0 ? 1 : 2); ++side) {
          if (done[side])
            continue;
          const int32_t level = side == 0 ? green - distance : green + distance;
          const double dg = level < 0 || level > 31 ? 0 : lin[level] - lin[green];
          // Strictly greater, because a level whose green difference just equals the best may
          // still hold a colour at the same distance with a lower index.
          if (level < 0 || level > 31 || 0.7152 * dg * dg > best) {
            done[side] = true;
            continue;
          }
          for (const int32_t candidate : byGreen[level]) {
            const double d = weighted(colour, candidate);
            if (d < best || (d == best && candidate < nearest)) {
              best = d;
              nearest = candidate;
            }
          }
        }
      // The jobs read only entries of representable colours and write only those of missing ones,
      // each in one range, so they need no lock.
      AEntries[size_t(colour)] = AEntries[size_t(nearest)];
      AEntries[size_t(colour)].Exact = false;
    }
  });
}

const TPxYjkTableEntry *YjkTable(TPxYjkTableKind AKind) {
  TTable &table = Tables[static_cast<size_t>(AKind)];
  std::call_once(table.Once, [&] { BuildYjkTable(AKind, table.Entries.data()); });
  return table.Entries.data();
}
