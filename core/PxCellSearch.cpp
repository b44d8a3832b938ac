#include "PxCellSearch.h"

#include "PxCellPalette.h"
#include "PxCellSearchTrial.h"
#include "PxDestEngineOptions.h"
#include "PxPalette.h"
#include "SysUtils.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <utility>

namespace pxcell {

namespace {

// Values far from overflow: on a cell and candidates within this, a trial's values stay within 2n times it
// (n pixels; a pixel's shares come from taps whose weights sum to at most 1), so no product or sum of a trial
// overflows and every score is a number (Share, SearchStart).
constexpr double ModerateLimit = 0x1p400;

// Whether every channel is a finite number of magnitude at most ModerateLimit, two channels a step in a vector
// register (a cell's inputs are checked every time they are loaded): generic vectors, which every processor of
// the architecture has (SSE2 on x86-64).
bool AllModerate(const TPxLinRGBColor *AColors, size_t ACount) {
  static_assert(sizeof(TPxLinRGBColor) == 3 * sizeof(double));
  typedef double TVec2 __attribute__((vector_size(16)));
  typedef int64_t TBits2 __attribute__((vector_size(16)));
  const double *v = &AColors[0].R;
  const size_t n = 3 * ACount;
  const TBits2 magnitude = {INT64_MAX, INT64_MAX};
  const TVec2 limit = {ModerateLimit, ModerateLimit};
  // All bits of a lane while its magnitudes are at most the limit (not NaN).
  TBits2 within = {-1, -1};
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    TBits2 bits;
    std::memcpy(&bits, v + i, sizeof bits);
    bits &= magnitude;
    TVec2 value;
    std::memcpy(&value, &bits, sizeof value);
    within &= value <= limit;
  }
  bool all = (within[0] & within[1]) == -1;
  for (; i < n; ++i)
    all = all && std::fabs(v[i]) <= ModerateLimit;
  return all;
}

const std::atomic<uint8_t> NeverCancelled{0};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TCandidates

TCandidates::TCandidates(const TPxCellPaletteList &AList) : FList(&AList) {
  struct THash {
    size_t operator()(const std::array<uint64_t, 3> &k) const {
      return std::hash<uint64_t>()(k[0] * 0x9E3779B97F4A7C15ull ^ k[1] * 0xC2B2AE3D27D4EB4Full ^ k[2]);
    }
  };
  std::unordered_map<std::array<uint64_t, 3>, int32_t, THash> ids;
  int32_t n = AList.Count();
  FFirst.reserve(static_cast<size_t>(n) + 1);
  FUsable.reserve(static_cast<size_t>(n));
  FFirst.push_back(0);
  for (int32_t i = 0; i < n; ++i) {
    TPxCellPalette &cell = AList.GetPalette(i);
    for (int32_t k = 0; k < cell.EntryCount(); ++k) {
      TPxColor &entry = cell.Entry(k);
      TPxLinRGBColor c = entry.GetLinRGB();
      FEntries.push_back({c.R, c.G, c.B, entry.GetLuminance()});
      FModerate = FModerate && AllModerate(&c, 1);
      std::array<uint64_t, 3> key;
      std::memcpy(key.data(), &c, sizeof c);
      auto [it, added] = ids.try_emplace(key, static_cast<int32_t>(FColors.size()));
      if (added)
        FColors.push_back(c);
      FColorIds.push_back(it->second);
    }
    FFirst.push_back(static_cast<int32_t>(FEntries.size()));
    const int32_t k = FFirst[static_cast<size_t>(i) + 1] - FFirst[static_cast<size_t>(i)];
    const int32_t *ids = FColorIds.data() + FFirst[static_cast<size_t>(i)];
    FPairIds.push_back(k == 1 || k == 2 ? ids[0] : -1);
    FPairIds.push_back(k == 1 || k == 2 ? ids[k - 1] : -1);
    FAllPairs = FAllPairs && (k == 1 || k == 2);
    FAllQuads = FAllQuads && k >= 1 && k <= 4;
    for (int32_t t = 0; t < 4; ++t)
      FQuadIds.push_back(k >= 1 && k <= 4 ? ids[std::min(t, k - 1)] : -1);
    FUsable.push_back(cell.Usable ? 1 : 0);
    if (cell.Usable && FFirstUsable < 0)
      FFirstUsable = i;
  }
  const size_t stride = (FColors.size() + 3) & ~size_t(3);
  FPairSlots.resize(static_cast<size_t>(n));
  for (size_t i = 0; i < FPairSlots.size(); ++i) {
    const int32_t a = FPairIds[2 * i], b = FPairIds[2 * i + 1];
    FPairSlots[i] = a < 0 ? -1 : static_cast<int32_t>(static_cast<size_t>(std::min(a, b)) * stride) + std::max(a, b);
  }
  for (int32_t c = 0; c < 3; ++c) {
    FChannels[c].assign(stride, 0);
    for (size_t u = 0; u < FColors.size(); ++u)
      FChannels[c][u] = c == 0 ? FColors[u].R : c == 1 ? FColors[u].G : FColors[u].B;
  }
}

// ---------------------------------------------------------------------------------------------------------
// TTrialSettings

TTrialSettings TTrialSettings::From(const TPxDestEngineOptions &AOptions, const std::atomic<uint8_t> *ACancel) {
  uint8_t m = static_cast<uint8_t>(AOptions.DitherMethod());
  return {ACancel ? ACancel : &NeverCancelled, m <= 9 ? m : 0, AOptions.UseAsGrayPalette(),
          AOptions.ErrorDiffusion() / 100.0};
}

// ---------------------------------------------------------------------------------------------------------
// TCellInput

void TCellInput::Prepare(const TRect &ARect, bool AGrey) {
  Rect = ARect;
  Width = ARect.Width();
  Height = ARect.Height();
  Grey = AGrey;
  Orig.resize(static_cast<size_t>(Width) * static_cast<size_t>(Height));
}

void TCellInput::Load(TPxColorValue *APixels, int32_t AImageWidth, bool AMirror, const TRect &ARect, bool AGrey) {
  Prepare(ARect, AGrey);
  TPxLinRGBColor *out = Orig.data();
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y) {
    TPxColorValue *row = APixels + static_cast<size_t>(y) * static_cast<size_t>(AImageWidth);
    for (int32_t x = ARect.Left; x < ARect.Right; ++x)
      *out++ = row[AMirror ? AImageWidth - 1 - x : x].GetLinRGB();
  }
  Moderate = AllModerate(Orig.data(), Orig.size());
  if (AGrey) {
    Gray.resize(Orig.size());
    for (size_t i = 0; i < Orig.size(); ++i)
      Gray[i] = LuminanceOfLinRGB(Orig[i]);
  }
}

void TCellInput::Load(const TPxLinRGBColor *APixels, int32_t AImageWidth, bool AMirror, const TRect &ARect,
                      bool AGrey) {
  Prepare(ARect, AGrey);
  TPxLinRGBColor *out = Orig.data();
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y) {
    const TPxLinRGBColor *row = APixels + static_cast<size_t>(y) * static_cast<size_t>(AImageWidth);
    for (int32_t x = ARect.Left; x < ARect.Right; ++x)
      *out++ = row[AMirror ? AImageWidth - 1 - x : x];
  }
  Moderate = AllModerate(Orig.data(), Orig.size());
  if (AGrey) {
    Gray.resize(Orig.size());
    for (size_t i = 0; i < Orig.size(); ++i)
      Gray[i] = LuminanceOfLinRGB(Orig[i]);
  }
}

bool TCellInput::SameAs(const TCellInput &AOther) const {
  return Rect == AOther.Rect && Grey == AOther.Grey && Orig.size() == AOther.Orig.size() &&
         std::memcmp(Orig.data(), AOther.Orig.data(), Orig.size() * sizeof(TPxLinRGBColor)) == 0;
}

// ---------------------------------------------------------------------------------------------------------
// Searches

void PublishMinimum(std::atomic<double> &AShared, double AValue) {
  double cur = AShared.load(std::memory_order_relaxed);
  while (AValue < cur && !AShared.compare_exchange_weak(cur, AValue, std::memory_order_relaxed))
    ;
}

TSearchStart SearchStart(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates,
                         int32_t AHint, TLowerBounds &ABounds, TTrial &ATrial) {
  TSearchStart start;
  TResult &best = start.Best;
  int32_t first = ACandidates.FirstUsable();
  if (first < 0)
    return start;
  auto worthTrying = [&](int32_t i) {
    return i > first && i < ACandidates.Count() && ACandidates.Usable(i) && i != start.Tried[1];
  };
  // Where the bounds are summed in full anyway (TLowerBounds::InFull): the bounds first, then one group of
  // trials, none stopped (four lanes cost what one does).
  if (TTrial::GroupSize() >= 4 && TLowerBounds::InFull(AInput, ACandidates) &&
      TTrial::CanPair(ASettings, ACandidates, first)) {
    ABounds.Compute(AInput, ACandidates, NaN);
    // On a moderate cell with moderate candidates no score is NaN (ModerateLimit), so the first candidate is
    // an ordinary one: the group takes the hint and the least bounds, whichever are first in list order
    // winning ties as the rule says, and the first candidate, when none of them, is left to the rest of the
    // search (tried here only when none of them can be).  Otherwise the first candidate leads, with the hint,
    // the least bound and the next least.
    const bool numbers = AInput.Moderate && ACandidates.Moderate();
    int32_t group[4] = {-1, -1, -1, -1};
    int32_t count = 0;
    auto add = [&](int32_t i) {
      if (count < 4 && i >= first && i < ACandidates.Count() && ACandidates.Usable(i) && i != group[0] &&
          i != group[1] && i != group[2] && TTrial::CanGroup(ASettings, ACandidates, i))
        group[count++] = i;
    };
    if (!numbers)
      add(first);
    add(AHint);
    if (numbers) {
      for (int k = 0; k < 4; ++k)
        add(ABounds.LeastAt(k));
      if (count == 0)
        add(first);
    } else {
      add(ABounds.Least());
      add(ABounds.LeastExcept(ACandidates, first, group[1], group[2]));
    }
    bool scored[4];
    double scores[4];
    TPxLinRGBColor ranges[4];
    ATrial.ScoreGroup(ASettings, AInput, ACandidates, group, count, {NaN, -1, nullptr}, scored, scores, ranges);
    // Group[0] is taken whatever it scores; where it is the first candidate, a NaN of it stays final.
    for (int32_t h = 0; h < count; ++h) {
      start.Tried[h] = group[h];
      if (Improves(best, group[h], scores[h]))
        best = {group[h], scores[h], ranges[h]};
    }
    return start;
  }
  start = SearchStartUnbounded(ASettings, AInput, ACandidates, AHint, ATrial);
  if (start.Done())
    return start;
  auto tryOne = [&](int32_t i, int slot) {
    if (!worthTrying(i))
      return;
    start.Tried[slot] = i;
    double score;
    TPxLinRGBColor range;
    if (ATrial.Score(ASettings, AInput, ACandidates, i, {best.Score, best.Index, nullptr}, score, range) &&
        Improves(best, i, score))
      best = {i, score, range};
  };
  ABounds.Compute(AInput, ACandidates, best.Score);
  if (!ABounds.Exceeds(ABounds.Least(), best.Score))
    tryOne(ABounds.Least(), 2);
  return start;
}

TSearchStart SearchStartUnbounded(const TTrialSettings &ASettings, const TCellInput &AInput,
                                  const TCandidates &ACandidates, int32_t AHint, TTrial &ATrial) {
  TSearchStart start;
  TResult &best = start.Best;
  const int32_t first = ACandidates.FirstUsable();
  if (first < 0)
    return start;
  const bool hint = AHint > first && AHint < ACandidates.Count() && ACandidates.Usable(AHint);
  if (hint && TTrial::GroupSize() >= 2 && TTrial::CanGroup(ASettings, ACandidates, first) &&
      TTrial::CanGroup(ASettings, ACandidates, AHint)) {
    // The first candidate and the hint together: the hint's trial is not stopped then, which changes
    // nothing but its cost (a stopped trial would not have improved on the first one either).
    const int32_t both[2] = {first, AHint};
    bool scored[2];
    double scores[2];
    TPxLinRGBColor ranges[2];
    ATrial.ScoreGroup(ASettings, AInput, ACandidates, both, 2, {NaN, -1, nullptr}, scored, scores, ranges);
    best = {first, scores[0], ranges[0]};
    start.Tried[0] = first;
    if (start.Done())
      return start;
    start.Tried[1] = AHint;
    if (Improves(best, AHint, scores[1]))
      best = {AHint, scores[1], ranges[1]};
    return start;
  }
  ATrial.Score(ASettings, AInput, ACandidates, first, {NaN, -1, nullptr}, best.Score, best.Range);
  best.Index = first;
  start.Tried[0] = first;
  if (start.Done() || !hint)
    return start;
  start.Tried[1] = AHint;
  double score;
  TPxLinRGBColor range;
  if (ATrial.Score(ASettings, AInput, ACandidates, AHint, {best.Score, best.Index, nullptr}, score, range) &&
      Improves(best, AHint, score))
    best = {AHint, score, range};
  return start;
}

int32_t OrderRange(const TCandidates &ACandidates, const TLowerBounds &ABounds, int32_t AFirst, int32_t ALast,
                   const TSearchStart &AStart, double AScore, TTrial &ATrial) {
  // Most are out by their bound; the few left are then checked for the other reasons.
  std::vector<int32_t> &order = ATrial.Order();
  order.resize(static_cast<size_t>(std::max(ALast - AFirst + 2, 1)));
  size_t kept = 0;
  {
    const int32_t within = ABounds.NotExceeding(AFirst, ALast, AScore, order.data());
    const uint8_t *usable = ACandidates.UsableFlags();
    for (int32_t j = 0; j < within; ++j) {
      const int32_t i = order[static_cast<size_t>(j)];
      order[kept] = i;
      kept += static_cast<size_t>(usable[i] != 0 && i != AStart.Tried[0] && i != AStart.Tried[1] &&
                                  i != AStart.Tried[2] && i != AStart.Tried[3]);
    }
  }
  order.resize(kept);
  return static_cast<int32_t>(kept);
}

void SearchOrder(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates,
                 const TLowerBounds &ABounds, const int32_t *AOrder, int32_t ACount, std::atomic<double> *AShared,
                 TTrial &ATrial, TResult &ABest) {
  auto bound = [&] {
    double b = ABest.Score;
    if (AShared) {
      double shared = AShared->load(std::memory_order_relaxed);
      if (shared < b)
        b = shared;
    }
    return b;
  };
  auto take = [&](int32_t i, double score, const TPxLinRGBColor &range) {
    if (Improves(ABest, i, score)) {
      ABest = {i, score, range};
      if (AShared)
        PublishMinimum(*AShared, score);
    }
  };
  auto tryOne = [&](int32_t i) {
    double score;
    TPxLinRGBColor range;
    if (ATrial.Score(ASettings, AInput, ACandidates, i, {ABest.Score, ABest.Index, AShared}, score, range))
      take(i, score, range);
  };
  // Candidates that can be tried together wait here until a group is full.  All trials of a group stop
  // only against the best known before the group; the results are taken as the rule says, in any order.
  const int32_t groupSize = TTrial::GroupSize();
  int32_t waiting[TGroupArgs::MaxLanes];
  int32_t count = 0;
  // The waiting candidates that the best score now excludes leave the group.
  auto prune = [&] {
    int32_t kept = 0;
    const double b = bound();
    for (int32_t h = 0; h < count; ++h)
      if (!ABounds.Exceeds(waiting[h], b))
        waiting[kept++] = waiting[h];
    count = kept;
  };
  auto runGroup = [&] {
    if (count == 1) {
      tryOne(waiting[0]);
    } else if (count > 1) {
      bool scored[TGroupArgs::MaxLanes];
      double scores[TGroupArgs::MaxLanes];
      TPxLinRGBColor ranges[TGroupArgs::MaxLanes];
      ATrial.ScoreGroup(ASettings, AInput, ACandidates, waiting, count, {ABest.Score, ABest.Index, AShared}, scored,
                        scores, ranges);
      for (int32_t h = 0; h < count; ++h)
        if (scored[h])
          take(waiting[h], scores[h], ranges[h]);
    }
    count = 0;
  };
  for (int32_t j = 0; j < ACount; ++j) {
    const int32_t i = AOrder[j];
    if (ABounds.Exceeds(i, bound()))
      continue;
    if (!TTrial::CanGroup(ASettings, ACandidates, i)) {
      tryOne(i);
      continue;
    }
    prune();
    waiting[count++] = i;
    if (count == groupSize)
      runGroup();
  }
  prune();
  runGroup();
}

void SearchRange(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates,
                 const TLowerBounds &ABounds, int32_t AFirst, int32_t ALast, const TSearchStart &AStart,
                 std::atomic<double> *AShared, TTrial &ATrial, TResult &ABest) {
  double b = ABest.Score;
  if (AShared)
    b = std::min(b, AShared->load(std::memory_order_relaxed));
  // The candidates left in list order.  The start has tried the two least bounds already, which nearly
  // always hold the winner; ordering the rest by bound saved fewer trials (0.1 to 2 % of them) than the
  // sort cost.
  const int32_t kept = OrderRange(ACandidates, ABounds, AFirst, ALast, AStart, b, ATrial);
  SearchOrder(ASettings, AInput, ACandidates, ABounds, ATrial.Order().data(), kept, AShared, ATrial, ABest);
}

TResult Search(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates, int32_t AHint,
               TLowerBounds &ABounds, TTrial &ATrial) {
  TSearchStart start = SearchStart(ASettings, AInput, ACandidates, AHint, ABounds, ATrial);
  TResult best = start.Best;
  if (!start.Done())
    SearchRange(ASettings, AInput, ACandidates, ABounds, ACandidates.FirstUsable(), ACandidates.Count() - 1, start,
                nullptr, ATrial, best);
  return best;
}

namespace {

// The V2 score of one candidate, summed pixel by pixel; false as soon as the sum shows that it cannot be
// taken (greater than AStopAbove, or at least AStopFrom).
bool MapScore(const TEntry *E, int32_t N, const TPxLinRGBColor *AQ, const double *ALum, size_t ACount, bool AGrey,
              double AStopAbove, double AStopFrom, double &AScore) {
  double sum = 0;
  for (size_t p = 0; p < ACount; ++p) {
    const TPxLinRGBColor &q = AQ[p];
    int k;
    if (AGrey)
      k = NearestLum<0>(E, N, ALum[p]);
    else
      k = N == 2 ? Nearest<2>(E, N, q.R, q.G, q.B) : Nearest<0>(E, N, q.R, q.G, q.B);
    double dr = q.R - E[k].R, dg = q.G - E[k].G, db = q.B - E[k].B;
    sum = sum + (dr * dr + dg * dg + db * db);
    if (sum > AStopAbove || sum >= AStopFrom)
      return false;
  }
  AScore = sum;
  return true;
}

} // namespace

int32_t MapChoice(const TCandidates &ACandidates, const TCellInput &AInput, const double *ALum, bool AGrey,
                  TLowerBounds &ABounds, int32_t AHint) {
  const TPxLinRGBColor *q = AInput.Orig.data();
  const size_t n = AInput.Orig.size();
  // The hint first, then the candidate with the least bound; the others in list order, skipped when their
  // bound exceeds the best score.  The first least score wins, as in a scan in list order, whatever the
  // order of the trials.
  double best = Infinity;
  int32_t chosen = -1;
  auto tryOne = [&](int32_t i) {
    int32_t entries = ACandidates.EntryCount(i);
    if (entries <= 0)
      RaiseInternalError();
    double score;
    if (MapScore(ACandidates.Entries(i), entries, q, ALum, n, AGrey, best, chosen >= 0 && i > chosen ? best : NaN,
                 score) &&
        (score < best || (score == best && i < chosen))) {
      best = score;
      chosen = i;
    }
  };
  const int32_t hint = AHint >= 0 && AHint < ACandidates.Count() ? AHint : -1;
  if (hint >= 0)
    tryOne(hint);
  // A bound summed past the hint's score already excludes its candidate (a bound exceeding the best score
  // rules out only candidates scoring more): most bounds stop after a few pixels.
  ABounds.Compute(AInput, ACandidates, chosen >= 0 ? best : NaN, false);
  const int32_t least = ABounds.Least();
  if (least >= 0 && least != hint)
    tryOne(least);
  for (int32_t i = 0; i < ACandidates.Count(); ++i)
    if (i != least && i != hint && !ABounds.Exceeds(i, best))
      tryOne(i);
  return chosen;
}

} // namespace pxcell
