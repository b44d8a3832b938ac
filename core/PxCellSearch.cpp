#include "PxCellSearch.h"

#include "PxCellPalette.h"
#include "PxDestEngineOptions.h"
#include "PxDitherKernels.h"
#include "PxPalette.h"
#include "SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace pxcell {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// The ordered 2 x 2 offsets (v - 0.5) * 0.25 for v = (0, 2, 3, 1)[2 * (x mod 2) + (y mod 2)].
constexpr double OrderedOffsets[4] = {-0.125, 0.375, 0.625, 0.125};

const std::atomic<uint8_t> NeverCancelled{0};

// Nearest entry by linear RGB, as TPxNearestTable::Find answers: the first least ((dR dR) + (dG dG)) +
// (dB dB), NaN never winning.  NClass: 1 for one entry, 2 for two, 0 for any count.
template <int NClass> inline int Nearest(const TEntry *E, int32_t N, double R, double G, double B) {
  if constexpr (NClass == 1) {
    return 0;
  } else if constexpr (NClass == 2) {
    double r0 = R - E[0].R, g0 = G - E[0].G, b0 = B - E[0].B;
    double r1 = R - E[1].R, g1 = G - E[1].G, b1 = B - E[1].B;
    double d0 = r0 * r0 + g0 * g0 + b0 * b0;
    double d1 = r1 * r1 + g1 * g1 + b1 * b1;
    double best = d0 < Infinity ? d0 : Infinity;
    return d1 < best ? 1 : 0;
  } else {
    int k = 0;
    double best = Infinity;
    for (int32_t i = 0; i < N; ++i) {
      double r = R - E[i].R, g = G - E[i].G, b = B - E[i].B;
      double d = r * r + g * g + b * b;
      if (d < best) {
        best = d;
        k = i;
      }
    }
    return k;
  }
}

// Nearest entry by luminance, as TPxPalette256::IndexOfNearestLuminance answers: 0 below two entries,
// else the first least |luminance - L|.
template <int NClass> inline int NearestLum(const TEntry *E, int32_t N, double L) {
  if constexpr (NClass == 1) {
    return 0;
  } else {
    if (NClass == 0 && N < 2)
      return 0;
    int k = 0;
    double best = std::fabs(E[0].Lum - L);
    for (int32_t i = 1; i < (NClass == 2 ? 2 : N); ++i) {
      double d = std::fabs(E[i].Lum - L);
      if (d < best) {
        best = d;
        k = i;
      }
    }
    return k;
  }
}

// One tap of kernel K: AError * weight / divisor (product first) added to the target; shares left of
// column 0 are dropped.  The scratch area has room for every other target.
template <int K, int I>
inline void TapRGB(TPxLinRGBColor *S, int32_t SW, int32_t X, int32_t Y, double ER, double EG, double EB) {
  constexpr TPxKernelTap t = PxKernels[K].Taps[I];
  constexpr double w = t.Weight;
  constexpr double d = PxKernels[K].Divisor;
  if constexpr (t.DX < 0) {
    if (X + t.DX < 0)
      return;
  }
  TPxLinRGBColor &c = S[(Y + t.DY) * SW + X + t.DX];
  c.R = c.R + ER * w / d;
  c.G = c.G + EG * w / d;
  c.B = c.B + EB * w / d;
}

template <int K, size_t... I>
inline void DiffuseRGB(TPxLinRGBColor *S, int32_t SW, int32_t X, int32_t Y, double ER, double EG, double EB,
                       std::index_sequence<I...>) {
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

template <int Mode, bool Grey> constexpr TTrialFn TrialFor(int AClass) {
  return AClass == 1 ? &Trial<Mode, Grey, 1> : AClass == 2 ? &Trial<Mode, Grey, 2> : &Trial<Mode, Grey, 0>;
}

template <size_t... M> constexpr auto MakeTrialTable(std::index_sequence<M...>) {
  struct TTable {
    TTrialFn Fn[10][2][3];
  } t{};
  ((t.Fn[M][0][0] = TrialFor<static_cast<int>(M), false>(0), t.Fn[M][0][1] = TrialFor<static_cast<int>(M), false>(1),
    t.Fn[M][0][2] = TrialFor<static_cast<int>(M), false>(2), t.Fn[M][1][0] = TrialFor<static_cast<int>(M), true>(0),
    t.Fn[M][1][1] = TrialFor<static_cast<int>(M), true>(1), t.Fn[M][1][2] = TrialFor<static_cast<int>(M), true>(2)),
   ...);
  return t;
}

constexpr auto TrialTable = MakeTrialTable(std::make_index_sequence<10>());

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TCandidates

TCandidates::TCandidates(const TPxCellPaletteList &AList) : FList(&AList) {
  int32_t n = AList.Count();
  FFirst.reserve(static_cast<size_t>(n) + 1);
  FUsable.reserve(static_cast<size_t>(n));
  FFirst.push_back(0);
  for (int32_t i = 0; i < n; ++i) {
    TPxCellPalette &cell = AList.GetPalette(i);
    TPxPalette256 &p = cell.Palette();
    for (int32_t k = 0; k < p.GetCount(); ++k) {
      TPxLinRGBColor c = p.GetLinRGB(k);
      FEntries.push_back({c.R, c.G, c.B, p.GetLinGray(k)});
    }
    FFirst.push_back(static_cast<int32_t>(FEntries.size()));
    FUsable.push_back(cell.Usable ? 1 : 0);
    if (cell.Usable && FFirstUsable < 0)
      FFirstUsable = i;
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

void TCellInput::Load(TPxColor *APixels, int32_t AImageWidth, bool AMirror, const TRect &ARect, bool AGrey) {
  Prepare(ARect, AGrey);
  TPxLinRGBColor *out = Orig.data();
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y) {
    TPxColor *row = APixels + static_cast<size_t>(y) * static_cast<size_t>(AImageWidth);
    for (int32_t x = ARect.Left; x < ARect.Right; ++x)
      *out++ = row[AMirror ? AImageWidth - 1 - x : x].GetLinRGB();
  }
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
// TTrial

TTrial::TTrial(int32_t ACellWidth, int32_t ACellHeight) {
  size_t area = static_cast<size_t>(std::max(ACellWidth, 0) + 2) * static_cast<size_t>(std::max(ACellHeight, 0) + 2);
  FRGB.resize(area);
  FGray.resize(area);
  FChanged.resize(area);
  FChosen.resize(area);
}

bool TTrial::Score(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates,
                   int32_t ACand, const TBound &ABound, double &AScore, TPxLinRGBColor &ARange) {
  size_t area = static_cast<size_t>(AInput.Width + 2) * static_cast<size_t>(AInput.Height + 2);
  if (area > FRGB.size()) {
    FRGB.resize(area);
    FGray.resize(area);
    FChanged.resize(area);
    FChosen.resize(area);
  }
  double above = ABound.Score;
  if (ABound.Shared) {
    double shared = ABound.Shared->load(std::memory_order_relaxed);
    if (shared < above || above != above)
      above = shared;
  }
  TTrialArgs args{&ASettings,
                  &AInput,
                  ACandidates.Entries(ACand),
                  ACandidates.EntryCount(ACand),
                  above,
                  ABound.Index >= 0 && ACand > ABound.Index ? ABound.Score : NaN,
                  FRGB.data(),
                  FGray.data(),
                  FChanged.data(),
                  FChosen.data()};
  if (args.N <= 0)
    RaiseInternalError();
  int nClass = args.N == 1 ? 1 : args.N == 2 ? 2 : 0;
  if (!TrialTable.Fn[ASettings.Mode][ASettings.Grey ? 1 : 0][nClass](args, AScore))
    return false;
  // The range of the chosen colours, extended pixel by pixel from (1, 1, 1) and (0, 0, 0).
  TPxLinRGBColor lo{1, 1, 1}, hi{0, 0, 0};
  size_t n = AInput.Orig.size();
  for (size_t i = 0; i < n; ++i) {
    const TEntry &e = args.E[FChosen[i]];
    TPxLinRGBColor{e.R, e.G, e.B}.ExtendBounds(lo, hi);
  }
  ARange = {hi.R - lo.R, hi.G - lo.G, hi.B - lo.B};
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Searches

void PublishMinimum(std::atomic<double> &AShared, double AValue) {
  double cur = AShared.load(std::memory_order_relaxed);
  while (AValue < cur && !AShared.compare_exchange_weak(cur, AValue, std::memory_order_relaxed))
    ;
}

TResult SearchStart(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates,
                    int32_t AHint, TTrial &ATrial) {
  TResult best;
  int32_t first = ACandidates.FirstUsable();
  if (first < 0)
    return best;
  ATrial.Score(ASettings, AInput, ACandidates, first, {NaN, -1, nullptr}, best.Score, best.Range);
  best.Index = first;
  if (best.Score != best.Score)
    return best;
  if (AHint > first && AHint < ACandidates.Count() && ACandidates.Usable(AHint)) {
    double score;
    TPxLinRGBColor range;
    if (ATrial.Score(ASettings, AInput, ACandidates, AHint, {best.Score, best.Index, nullptr}, score, range) &&
        Improves(best, AHint, score))
      best = {AHint, score, range};
  }
  return best;
}

void SearchRange(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates,
                 int32_t AFirst, int32_t ALast, int32_t ASkip1, int32_t ASkip2, std::atomic<double> *AShared,
                 TTrial &ATrial, TResult &ABest) {
  for (int32_t i = AFirst; i <= ALast; ++i) {
    if (!ACandidates.Usable(i) || i == ASkip1 || i == ASkip2)
      continue;
    double score;
    TPxLinRGBColor range;
    if (ATrial.Score(ASettings, AInput, ACandidates, i, {ABest.Score, ABest.Index, AShared}, score, range) &&
        Improves(ABest, i, score)) {
      ABest = {i, score, range};
      if (AShared)
        PublishMinimum(*AShared, score);
    }
  }
}

TResult Search(const TTrialSettings &ASettings, const TCellInput &AInput, const TCandidates &ACandidates, int32_t AHint,
               TTrial &ATrial) {
  TResult best = SearchStart(ASettings, AInput, ACandidates, AHint, ATrial);
  if (!SearchDone(best))
    SearchRange(ASettings, AInput, ACandidates, ACandidates.FirstUsable() + 1, ACandidates.Count() - 1,
                ACandidates.FirstUsable(), AHint, nullptr, ATrial, best);
  return best;
}

bool MapScore(const TCandidates &ACandidates, int32_t ACand, const TPxLinRGBColor *AQ, const double *ALum,
              int32_t ACount, bool AGrey, double ABest, double &AScore) {
  const TEntry *E = ACandidates.Entries(ACand);
  int32_t n = ACandidates.EntryCount(ACand);
  if (n <= 0)
    RaiseInternalError();
  double sum = 0;
  for (int32_t p = 0; p < ACount; ++p) {
    const TPxLinRGBColor &q = AQ[p];
    int k;
    if (AGrey)
      k = NearestLum<0>(E, n, ALum[p]);
    else
      k = n == 2 ? Nearest<2>(E, n, q.R, q.G, q.B) : Nearest<0>(E, n, q.R, q.G, q.B);
    double dr = q.R - E[k].R, dg = q.G - E[k].G, db = q.B - E[k].B;
    sum = sum + (dr * dr + dg * dg + db * db);
    if (sum >= ABest)
      return false;
  }
  AScore = sum;
  return true;
}

} // namespace pxcell
