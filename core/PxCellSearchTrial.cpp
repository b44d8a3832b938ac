// The trials of one cell: the plain trial (one candidate dithered into the cell and scored, a scalar chain of
// operations) and the entry of the group trials, which choose the lanes the processor offers.
#include "PxCellSearchLanes.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pxcell {

namespace {

// The ordered 2 x 2 offsets (v - 0.5) * 0.25 for v = (0, 2, 3, 1)[2 * (x mod 2) + (y mod 2)].
constexpr double OrderedOffsets[4] = {-0.125, 0.375, 0.625, 0.125};

// One tap of kernel K: AError * weight / divisor (product first) added to the target; shares left of
// column 0 are dropped.  The scratch area has room for every other target.
// TPixel: TPxLinRGBColor with double shares, or several of them side by side (TLanes<L>::RGB with vector shares).
template <int K, int I, class TPixel, class TValue>
[[gnu::always_inline]] inline void TapRGB(TPixel *S, int32_t SW, int32_t X, int32_t Y, const TValue &ER,
                                          const TValue &EG, const TValue &EB) {
  constexpr TPxKernelTap t = PxKernels[K].Taps[I];
  constexpr double w = t.Weight;
  constexpr double d = PxKernels[K].Divisor;
  if constexpr (t.DX < 0) {
    if (X + t.DX < 0)
      return;
  }
  TPixel &c = S[(Y + t.DY) * SW + X + t.DX];
  c.R = c.R + ER * w / d;
  c.G = c.G + EG * w / d;
  c.B = c.B + EB * w / d;
}

template <int K, class TPixel, class TValue, size_t... I>
[[gnu::always_inline]] inline void DiffuseRGB(TPixel *S, int32_t SW, int32_t X, int32_t Y, const TValue &ER,
                                              const TValue &EG, const TValue &EB, std::index_sequence<I...>) {
  (TapRGB<K, static_cast<int>(I)>(S, SW, X, Y, ER, EG, EB), ...);
}

// Grey mode: every channel of the scratch pixels stays equal, so one value stands for three.  A target
// whose value changes is marked: its luminance is then computed from its value, no longer its value.
template <int K, int I> inline void TapGray(double *V, uint8_t *Changed, int32_t SW, int32_t X, int32_t Y, double E) {
  constexpr TPxKernelTap t = PxKernels[K].Taps[I];
  constexpr double w = t.Weight;
  constexpr double d = PxKernels[K].Divisor;
  if constexpr (t.DX < 0) {
    if (X + t.DX < 0)
      return;
  }
  int32_t j = (Y + t.DY) * SW + X + t.DX;
  double v = V[j] + E * w / d;
  if (v != V[j]) {
    V[j] = v;
    Changed[j] = 1;
  }
}

template <int K, size_t... I>
inline void DiffuseGray(double *V, uint8_t *Changed, int32_t SW, int32_t X, int32_t Y, double E,
                        std::index_sequence<I...>) {
  (TapGray<K, static_cast<int>(I)>(V, Changed, SW, X, Y, E), ...);
}

struct TTrialArgs {
  const TTrialSettings *Settings;
  const TCellInput *Input;
  const TEntry *E;
  int32_t N;
  // Stop when the running cell error is greater than StopAbove or at least StopFrom (NaN: never).
  double StopAbove;
  double StopFrom;
  TPxLinRGBColor *RGB;
  double *Gray;
  uint8_t *Changed;
  uint16_t *Chosen;
};

// Mode: 0..8 kernel, 9 ordered offsets.  Returns false when stopped; else the score.
template <int Mode, bool Grey, int NClass> bool Trial(const TTrialArgs &A, double &AScore) {
  constexpr int K = Mode == 9 ? 0 : Mode;
  constexpr bool Ordered = Mode == 9;
  constexpr int32_t Rows = PxKernels[K].Rows;
  constexpr auto Taps = std::make_index_sequence<static_cast<size_t>(PxKernels[K].TapCount)>();
  const TCellInput &in = *A.Input;
  const int32_t W = in.Width, H = in.Height, SW = W + 2, SH = H + 2;
  const TEntry *E = A.E;
  const int32_t N = A.N;
  const TPxLinRGBColor *orig = in.Orig.data();
  const std::atomic<uint8_t> &cancel = *A.Settings->Cancel;
  const double factor = A.Settings->Factor;
  TPxLinRGBColor *s = A.RGB;
  double *v = A.Gray;
  uint8_t *changed = A.Changed;

  // Rows are loaded as the kernel first reaches them, so a stopped trial has copied little.
  auto loadRow = [&](int32_t y) {
    if constexpr (Grey) {
      double *row = v + y * SW;
      if (y < H)
        std::memcpy(row, in.Gray.data() + y * W, sizeof(double) * static_cast<size_t>(W));
      for (int32_t x = y < H ? W : 0; x < SW; ++x)
        row[x] = 0;
      std::memset(changed + y * SW, 0, static_cast<size_t>(SW));
    } else {
      TPxLinRGBColor *row = s + y * SW;
      if (y < H)
        std::memcpy(row, orig + y * W, sizeof(TPxLinRGBColor) * static_cast<size_t>(W));
      for (int32_t x = y < H ? W : 0; x < SW; ++x)
        row[x] = {0, 0, 0};
    }
  };
  for (int32_t y = 0; y < std::min(Rows, SH); ++y)
    loadRow(y);

  double cell = 0;
  uint16_t *chosen = A.Chosen;
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      if (cancel.load(std::memory_order_relaxed) != 0)
        throw EAbort();
      const TPxLinRGBColor &o = orig[y * W + x];
      int k;
      if constexpr (Grey) {
        double q = v[y * SW + x];
        bool lumIsValue = changed[y * SW + x] == 0;
        if constexpr (Ordered) {
          double nq = q + OrderedOffsets[2 * (x & 1) + (y & 1)];
          if (nq != q)
            lumIsValue = false;
          q = nq;
        }
        double lum = lumIsValue ? q : LuminanceOfLinRGB({q, q, q});
        k = NearestLum<NClass>(E, N, lum);
        if constexpr (K != 0)
          DiffuseGray<K>(v, changed, SW, x, y, (q - E[k].Lum) * factor, Taps);
      } else {
        TPxLinRGBColor q = s[y * SW + x];
        if constexpr (Ordered) {
          double off = OrderedOffsets[2 * (x & 1) + (y & 1)];
          q.R = q.R + off;
          q.G = q.G + off;
          q.B = q.B + off;
        }
        k = Nearest<NClass>(E, N, q.R, q.G, q.B);
        if constexpr (K != 0)
          DiffuseRGB<K>(s, SW, x, y, (q.R - E[k].R) * factor, (q.G - E[k].G) * factor, (q.B - E[k].B) * factor, Taps);
      }
      const TEntry &c = E[k];
      double dr = o.R - c.R, dg = o.G - c.G, db = o.B - c.B;
      cell = cell + (dr * dr + dg * dg + db * db);
      *chosen++ = static_cast<uint16_t>(k);
      if (cell > A.StopAbove || cell >= A.StopFrom)
        return false;
    }
    if (y + Rows < SH)
      loadRow(y + Rows);
  }

  // The error pushed out of the cell: the two columns right of it, then the two rows below it.
  double border = 0;
  if constexpr (K != 0) {
    auto add = [&border](double r, double g, double b) { border = border + (r * r + g * g + b * b); };
    for (int32_t y = 0; y < SH; ++y)
      for (int32_t x = y < H ? W : 0; x < SW; ++x) {
        if constexpr (Grey)
          add(v[y * SW + x], v[y * SW + x], v[y * SW + x]);
        else
          add(s[y * SW + x].R, s[y * SW + x].G, s[y * SW + x].B);
      }
  }
  AScore = cell + border;
  return true;
}

using TTrialFn = bool (*)(const TTrialArgs &, double &);

// Entry counts 1 to 4 have trials of their own (the nearest search unrolled), any other count class 0.
constexpr int TrialClasses = 5;

template <int Mode, bool Grey, size_t... C> constexpr void FillTrials(TTrialFn *AFns, std::index_sequence<C...>) {
  ((AFns[C] = &Trial<Mode, Grey, static_cast<int>(C)>), ...);
}

template <size_t... M> constexpr auto MakeTrialTable(std::index_sequence<M...>) {
  struct TTable {
    TTrialFn Fn[10][2][TrialClasses];
  } t{};
  ((FillTrials<static_cast<int>(M), false>(t.Fn[M][0], std::make_index_sequence<TrialClasses>()),
    FillTrials<static_cast<int>(M), true>(t.Fn[M][1], std::make_index_sequence<TrialClasses>())),
   ...);
  return t;
}

constexpr auto TrialTable = MakeTrialTable(std::make_index_sequence<10>());

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TTrial

TTrial::TTrial(int32_t ACellWidth, int32_t ACellHeight) : FPair(std::make_unique<TPairScratch>()) {
  Reserve(static_cast<size_t>(std::max(ACellWidth, 0) + 2) * static_cast<size_t>(std::max(ACellHeight, 0) + 2));
}

TTrial::~TTrial() = default;

void TTrial::Reserve(size_t AArea) {
  if (AArea <= FRGB.size())
    return;
  FRGB.resize(AArea);
  FGray.resize(AArea);
  FChanged.resize(AArea);
  FChosen.resize(AArea);
  FPair->RGB2.resize(AArea);
  FPair->RGB4.resize(AArea);
}

bool TTrial::Score(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates,
                   int32_t ACand, const TBound &ABound, double &AScore, TPxLinRGBColor &ARange) {
  Reserve(static_cast<size_t>(AInput.Width + 2) * static_cast<size_t>(AInput.Height + 2));
  TTrialArgs args{&ASettings,
                  &AInput,
                  ACandidates.Entries(ACand),
                  ACandidates.EntryCount(ACand),
                  StopAboveOf(ABound),
                  StopFromOf(ABound, ACand),
                  FRGB.data(),
                  FGray.data(),
                  FChanged.data(),
                  FChosen.data()};
  if (args.N <= 0)
    RaiseInternalError();
  const int nClass = args.N < TrialClasses ? args.N : 0;
  if (!TrialTable.Fn[ASettings.Mode][ASettings.Grey ? 1 : 0][nClass](args, AScore))
    return false;
  ARange = ChosenRange(args.E, FChosen.data(), AInput.Orig.size());
  return true;
}

void TTrial::ScoreGroup(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates,
                        const int32_t *ACand, int32_t ACount, const TBound &ABound, bool *AScored, double *AScore,
                        TPxLinRGBColor *ARange) {
  const TPxSimdLevel level = PxSimdLevelAt(TPxSimdPoint::spCellTrials);
  // Four lanes from AVX2 on (no dearer than two), two in SSE2 registers, one trial at a time on the plain path.
  const int32_t lanes = LanesAt(level);
  if (ACount < 1 || ACount > lanes)
    RaiseInternalError();
  // Two colours a lane when every candidate has at most two, else four.
  int32_t colors = 2;
  for (int32_t h = 0; h < ACount; ++h) {
    if (!CanGroup(ASettings, ACandidates, ACand[h]))
      RaiseInternalError();
    colors = std::max(colors, ACandidates.EntryCount(ACand[h]) > 2 ? 4 : 2);
  }
  // One by one: values too large for the group trial's shares by a power of two (Share), or scores it
  // could not give exactly.
  auto oneByOne = [&] {
    for (int32_t h = 0; h < ACount; ++h)
      AScored[h] = Score(ASettings, AInput, ACandidates, ACand[h], ABound, AScore[h], ARange[h]);
  };
  if (lanes == 1 || (IsPowerOfTwo(PxKernels[ASettings.Mode].Divisor) && !(AInput.Moderate && ACandidates.Moderate()))) {
    oneByOne();
    return;
  }
  Reserve(static_cast<size_t>(AInput.Width + 2) * static_cast<size_t>(AInput.Height + 2));
  const double above = StopAboveOf(ABound);
  TGroupArgs args;
  args.Settings = &ASettings;
  args.Input = &AInput;
  // Lanes past ACount repeat the last candidate, stop values included, and are ignored.
  for (int h = 0; h < lanes; ++h) {
    const int32_t cand = ACand[std::min<int32_t>(h, ACount - 1)];
    const TEntry *e = ACandidates.Entries(cand);
    const int32_t n = ACandidates.EntryCount(cand);
    auto put = [&](int32_t j, const TEntry &ej) {
      args.ER[j][h] = ej.R;
      args.EG[j][h] = ej.G;
      args.EB[j][h] = ej.B;
    };
    put(0, e[0]);
    if (colors == 2) {
      put(1, e[n - 1]);
    } else {
      for (int32_t j = 1; j < 4; ++j)
        put(j, e[std::min(j, n - 1)]);
    }
    args.StopAbove[h] = above;
    args.StopFrom[h] = StopFromOf(ABound, cand);
  }
  TGroupResult result;
  if (lanes == 2) {
    args.S = FPair->RGB2.data();
    PairTrials[colors == 4 ? 1 : 0][ASettings.Mode](args, result);
  } else {
#if PX_SIMD_X86
    args.S = FPair->RGB4.data();
    (level >= TPxSimdLevel::slAVX512 ? EvexQuadTrials : QuadTrials)[colors == 4 ? 1 : 0][ASettings.Mode](args, result);
#endif
  }
  if (result.Inexact) {
    oneByOne();
    return;
  }
  for (int32_t h = 0; h < ACount; ++h) {
    AScored[h] = !result.Stopped[h];
    if (AScored[h]) {
      AScore[h] = result.Score[h];
      // The range depends only on which colours were chosen, not on where or how often.
      const uint8_t u = result.Used[h];
      const TEntry *e = ACandidates.Entries(ACand[h]);
      if (colors == 2) {
        const uint16_t used[2] = {0, 1};
        ARange[h] = ChosenRange(e, used + (u & 1 ? 0 : 1), (u & 1 ? 1u : 0u) + (u & 2 ? 1u : 0u));
      } else {
        uint16_t used[TGroupArgs::MaxColors];
        size_t count = 0;
        for (int32_t j = 0; j < TGroupArgs::MaxColors; ++j) {
          used[count] = static_cast<uint16_t>(j);
          count += (u >> j) & 1;
        }
        ARange[h] = ChosenRange(e, used, count);
      }
    }
  }
}

} // namespace pxcell
