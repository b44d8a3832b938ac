// Pair-mix quantisation: N base colours whose pairwise averages (two frames shown alternately) join them
// as further colours.  The base clusters open the cluster list, the mix clusters follow by distance of
// their two bases (neighbours first), which decides ties in the nearest-cluster search.
#include "PxQuantization.h"

#include "PxPalette.h"

#include <cmath>

void TPxQuantization::BuildPairClusters() {
  CheckCancel();
  if (FN < ColorCount() || FFixedPalette) {
    PreparePairClusters();
    RefinePairs();
  } else
    for (TPxQuantizationColor *c : FColors)
      NewCluster()->Add(c);
}

void TPxQuantization::PreparePairClusters() {
  MedianCut(0, ColorCount() - 1, FN);
  SeedFixedColors();
  Refine();
  while (ClusterCount() < FN) {
    TPxQuantizationCluster *c = NewCluster();
    c->Middle = LinBlack;
    c->MiddleStdRGB = {0, 0, 0};
    c->MiddleLuminance = 0;
    c->MiddleValid = true;
  }
  for (int32_t i = 0; i < FN; ++i)
    FPairs[i][i] = GetClusters(i);
  UpdateClusterMiddles();
  for (int32_t d = 1; d < FN; ++d)
    for (int32_t i = 0; i < FN - d; ++i)
      FPairs[i][i + d] = NewCluster();
}

void TPxQuantization::UpdateMixMiddles() {
  for (int32_t i = 0; i < FN; ++i)
    for (int32_t j = i + 1; j < FN; ++j) {
      TPxQuantizationCluster *mix = FPairs[i][j];
      const TPxQuantizationCluster *a = FPairs[i][i];
      const TPxQuantizationCluster *b = FPairs[j][j];
      mix->Middle = AverageLinRGB(a->Middle, b->Middle);
      mix->MiddleValid = true;
      mix->Barred = std::fabs(a->MiddleLuminance - b->MiddleLuminance) > FLuminanceGate;
    }
}

void TPxQuantization::RefinePairs() {
  CheckCancel();
  UpdateMixMiddles();
  UpdateClusterMiddles();
  FPairRounds = 0;
  for (int32_t rounds = 0;;) {
    ++FPairRounds;
    CheckCancel();
    UpdateColorsNearestCluster();
    CheckCancel();
    const int32_t moved = MoveToNearestClusters();
    CheckCancel();
    UpdateClusterMiddles();
    SolveBaseColors();
    UpdateMixMiddles();
    if (moved == 0)
      break;
    if (++rounds > MaxRefineRounds)
      break;
  }
  // Only the base clusters stay; the mixes' colours lose their cluster.
  while (ClusterCount() > FN)
    FreeCluster(GetClusters(ClusterCount() - 1));
}

namespace {

double Channel(const TPxLinRGBColor &C, int AChannel) {
  return AChannel == 0 ? C.R : AChannel == 1 ? C.G : C.B;
}

void SetChannel(TPxLinRGBColor &C, int AChannel, double AValue) {
  (AChannel == 0 ? C.R : AChannel == 1 ? C.G : C.B) = AValue;
}

} // namespace

// Least squares, per channel: base a against every member of base a, the average of bases a and b
// against every member of mix (a, b), and every base against its current middle (which keeps the matrix
// non-singular).  Each colour adds to the sums once per unit of its weight, in list order.
void TPxQuantization::SolveBaseColors() {
  const int32_t n = FN;
  double m[MaxPairColors][MaxPairColors];
  double v[MaxPairColors];
  double x[MaxPairColors];
  for (int channel = 0; channel < 3; ++channel) {
    for (int32_t a = 0; a < n; ++a) {
      v[a] = 0;
      for (int32_t b = 0; b < n; ++b)
        m[a][b] = 0;
    }
    for (int32_t a = 0; a < n; ++a)
      for (int32_t b = a; b < n; ++b)
        FPairs[a][b]->ForEachMember([&](const TPxQuantizationColor *c) {
          const double value = Channel(c->LinRGB(), channel);
          const uint32_t w = c->Weight;
          // The matrix grows by halves, exact in doubles, so its growth is added at once.
          if (a == b) {
            m[a][a] += 2.0 * w;
            double s = v[a];
            for (uint32_t k = 0; k < w; ++k) {
              s += value;
              s += value;
            }
            v[a] = s;
          } else {
            const double half = 0.5 * w;
            m[a][a] += half;
            m[a][b] += half;
            m[b][a] += half;
            m[b][b] += half;
            double sa = v[a], sb = v[b];
            for (uint32_t k = 0; k < w; ++k) {
              sa += value;
              sb += value;
            }
            v[a] = sa;
            v[b] = sb;
          }
        });
    for (int32_t a = 0; a < n; ++a) {
      const double value = Channel(FPairs[a][a]->Middle, channel);
      m[a][a] += 2.0;
      v[a] += value;
      v[a] += value;
    }

    // Gaussian elimination with partial pivoting (the first of equal magnitudes), then back substitution.
    for (int32_t k = 0; k < n; ++k) {
      int32_t p = k;
      double best = std::fabs(m[k][k]);
      for (int32_t r = k + 1; r < n; ++r)
        if (std::fabs(m[r][k]) > best) {
          best = std::fabs(m[r][k]);
          p = r;
        }
      if (p != k) {
        for (int32_t c = 0; c < n; ++c)
          std::swap(m[p][c], m[k][c]);
        std::swap(v[p], v[k]);
      }
      if (m[k][k] == 0)
        RaiseInternalError();
      for (int32_t r = k + 1; r < n; ++r) {
        const double f = m[r][k] / m[k][k];
        for (int32_t c = k; c < n; ++c)
          m[r][c] -= f * m[k][c];
        v[r] -= f * v[k];
      }
    }
    for (int32_t i = n - 1; i >= 0; --i) {
      double s = v[i];
      for (int32_t j = i + 1; j < n; ++j)
        s -= m[i][j] * x[j];
      x[i] = s / m[i][i];
    }

    for (int32_t a = 0; a < n; ++a)
      if (!FPairs[a][a]->Fixed)
        SetChannel(FPairs[a][a]->Middle, channel, x[a]);
  }

  if (FColorSpace)
    for (int32_t a = 0; a < n; ++a) {
      TPxQuantizationCluster *base = FPairs[a][a];
      if (base->Fixed)
        continue;
      const int i = FColorSpace->FindNearest(base->Middle);
      base->Middle = FColorSpace->GetLinRGB(i);
      base->MiddleStdRGB = FColorSpace->GetStdRGB(i);
      base->MiddleValid = true;
    }
}

void TPxQuantization::BuildPairPalette(TPxPalette256 &AResult) {
  BuildPaletteCommon(AResult, true);
}
