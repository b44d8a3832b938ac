#include "PxPalette.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

// ---------------------------------------------------------------------------------------------------------
// TPxPalette

int TPxPalette::FindNearestStdRGB(const TPxStdRGBColor &C) {
  TPxColor c;
  c.Reset();
  c.InitStdRGB(C);
  return FindNearest(c.GetLinRGB());
}

// ---------------------------------------------------------------------------------------------------------
// TPxNearestTable

// Four interleaved scans (entries i, i+1, i+2, i+3 of every block of four), each keeping its first least
// distance; the merge takes the least distance and on equal distances the lower index.  That is the first
// index of the least distance of the whole list, as one straight scan with "<" finds it.  Padding entries
// are NaN, whose distance never compares less.
int TPxNearestTable::Find(double AR, double AG, double AB) const {
  if (Count <= 0)
    return -1;
  constexpr double inf = std::numeric_limits<double>::infinity();
  double best0 = inf, best1 = inf, best2 = inf, best3 = inf;
  int idx0 = 0, idx1 = 0, idx2 = 0, idx3 = 0;
  for (int i = 0; i < Count; i += 4) {
    double r0 = AR - R[i], g0 = AG - G[i], b0 = AB - B[i];
    double r1 = AR - R[i + 1], g1 = AG - G[i + 1], b1 = AB - B[i + 1];
    double r2 = AR - R[i + 2], g2 = AG - G[i + 2], b2 = AB - B[i + 2];
    double r3 = AR - R[i + 3], g3 = AG - G[i + 3], b3 = AB - B[i + 3];
    double d0 = r0 * r0 + g0 * g0 + b0 * b0;
    double d1 = r1 * r1 + g1 * g1 + b1 * b1;
    double d2 = r2 * r2 + g2 * g2 + b2 * b2;
    double d3 = r3 * r3 + g3 * g3 + b3 * b3;
    if (d0 < best0) {
      best0 = d0;
      idx0 = i;
    }
    if (d1 < best1) {
      best1 = d1;
      idx1 = i + 1;
    }
    if (d2 < best2) {
      best2 = d2;
      idx2 = i + 2;
    }
    if (d3 < best3) {
      best3 = d3;
      idx3 = i + 3;
    }
  }
  // Lanes that never found a finite distance keep index 0, which is also the straight scan's answer then.
  double best = best0;
  int idx = idx0;
  if (best1 < best || (best1 == best && idx1 < idx)) {
    best = best1;
    idx = idx1;
  }
  if (best2 < best || (best2 == best && idx2 < idx)) {
    best = best2;
    idx = idx2;
  }
  if (best3 < best || (best3 == best && idx3 < idx)) {
    best = best3;
    idx = idx3;
  }
  return idx;
}

// ---------------------------------------------------------------------------------------------------------
// TPxPalette256: construction, notification, copying

TPxPalette256::TPxPalette256() {
  std::memset(static_cast<void *>(FColors), 0, sizeof(FColors));
  FSearch.Count = 0;
}

std::unique_ptr<TPxPalette> TPxPalette256::Clone() const {
  auto p = std::make_unique<TPxPalette256>();
  p->Assign(this);
  return p;
}

void TPxPalette256::Changed() {
  if (FUpdateCount == 0 && OnChange)
    OnChange(this);
}

void TPxPalette256::EndUpdate() {
  --FUpdateCount;
  if (FUpdateCount == 0)
    Changed();
}

void TPxPalette256::Clear() {
  if (FCount > 0) {
    FCount = 0;
    FSearchStale = true;
    Changed();
  }
}

void TPxPalette256::Assign(const TPxPalette256 *APalette) {
  if (!APalette)
    FCount = 0;
  else if (APalette != this) {
    FCount = APalette->FCount;
    std::memcpy(static_cast<void *>(FColors), APalette->FColors, sizeof(FColors));
    FilePath = APalette->FilePath;
    FileName = APalette->FileName;
    Generated = APalette->Generated;
  }
  FSearchStale = true;
  Changed();
}

void TPxPalette256::AssignPalette(TPxPalette *APalette) {
  if (!APalette)
    FCount = 0;
  else if (APalette != this) {
    if (auto *p = dynamic_cast<TPxPalette256 *>(APalette)) {
      FCount = p->FCount;
      std::memcpy(static_cast<void *>(FColors), p->FColors, sizeof(FColors));
    } else {
      FCount = 0;
      int n = APalette->GetCount();
      for (int i = 0; i < n; ++i)
        AddLinRGB(APalette->GetLinRGB(i));
    }
    Generated = false;
  }
  FSearchStale = true;
  Changed();
}

bool TPxPalette256::SameColors(TPxPalette256 *APalette) {
  if (!APalette)
    return FCount == 0;
  if (APalette->FCount != FCount)
    return false;
  for (int i = 0; i < FCount; ++i)
    if (FColors[i].GetRGBQuad() != APalette->FColors[i].GetRGBQuad())
      return false;
  return true;
}

bool TPxPalette256::ContainsAll(TPxPalette256 *APalette) {
  if (!APalette || APalette->FCount == 0)
    return false;
  for (int i = 0; i < APalette->FCount; ++i)
    if (IndexOfStdRGB(APalette->FColors[i].GetStdRGB()) < 0)
      return false;
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Adding

// A new slot starts as a fresh record (no caches, not excluded, UseCount 0) rather than with whatever the
// slot held before a Clear or Delete, so that the same calls always build the same palette.
int TPxPalette256::AppendSlot() {
  if (FCount >= MaxColors)
    throw ETooManyColors();
  FColors[FCount].Reset();
  FSearchStale = true;
  return FCount++;
}

void TPxPalette256::AddStdRGB(const TPxStdRGBColor &C) {
  FColors[AppendSlot()].InitStdRGB(C);
  Changed();
}

int TPxPalette256::AddRGB(uint8_t R, uint8_t G, uint8_t B) {
  int i = AppendSlot();
  FColors[i].SetRGBQuad((uint32_t(R) << 16) | (uint32_t(G) << 8) | B);
  Changed();
  return i;
}

void TPxPalette256::AddLinRGB(const TPxLinRGBColor &C) {
  FColors[AppendSlot()].InitLinRGB(C);
  Changed();
}

void TPxPalette256::AddColor(const TPxColor &C) {
  FColors[AppendSlot()] = C;
  Changed();
}

void TPxPalette256::InsertRGB(int AIndex, uint8_t R, uint8_t G, uint8_t B) {
  if (AIndex < 0 || AIndex > FCount)
    RaiseInternalError();
  if (FCount >= MaxColors)
    throw ETooManyColors();
  std::memmove(static_cast<void *>(&FColors[AIndex + 1]), &FColors[AIndex], sizeof(TPxColor) * (FCount - AIndex));
  ++FCount;
  FSearchStale = true;
  FColors[AIndex].Reset();
  FColors[AIndex].InitRGB(R, G, B);
  FColors[AIndex].UseCount = 0;
  Changed();
}

void TPxPalette256::InsertStdRGB(int AIndex, const TPxStdRGBColor &C) {
  InsertRGB(AIndex, C.R, C.G, C.B);
}

int TPxPalette256::AddUniqueRGB(uint8_t R, uint8_t G, uint8_t B) {
  uint32_t quad = (uint32_t(R) << 16) | (uint32_t(G) << 8) | B;
  for (int i = 0; i < FCount; ++i)
    if (FColors[i].GetRGBQuad() == quad) {
      ++FColors[i].UseCount;
      return i;
    }
  int i = AppendSlot();
  FColors[i].SetRGBQuad(quad);
  FColors[i].UseCount = 0;
  Changed();
  return i;
}

int TPxPalette256::AddUniqueStdRGB(const TPxStdRGBColor &C) {
  return AddUniqueRGB(C.R, C.G, C.B);
}

int TPxPalette256::AddUniqueLinRGB(const TPxLinRGBColor &C) {
  TPxColor c;
  c.Reset();
  c.InitLinRGB(C);
  int i = AddUniqueStdRGB(c.GetStdRGB());
  FColors[i].SetLinRGB(C);
  FSearchStale = true;
  return i;
}

void TPxPalette256::AddUniqueColor(TPxColor &C) {
  AddUniqueLinRGB(C.GetLinRGB());
}

void TPxPalette256::AddPalette(TPxPalette *APalette) {
  int n = APalette->GetCount();
  for (int i = 0; i < n; ++i)
    AddLinRGB(APalette->GetLinRGB(i));
}

void TPxPalette256::AddPaletteUnique(TPxPalette *APalette) {
  int n = APalette->GetCount();
  for (int i = 0; i < n; ++i)
    AddUniqueLinRGB(APalette->GetLinRGB(i));
}

void TPxPalette256::AddColorSet(const TPxColorSet &ASet, TPxPalette *APalette) {
  for (int i = 0; i < static_cast<int>(ASet.size()); ++i)
    if (ASet[i] != 0) {
      // A flag beyond the palette is a caller's fault, not a colour to read from past its end.
      if (!APalette || i >= APalette->GetCount())
        RaiseInternalError();
      AddUniqueLinRGB(APalette->GetLinRGB(i));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Removing and reordering

void TPxPalette256::Delete(int AIndex) {
  if (AIndex < 0 || AIndex >= FCount)
    RaiseInternalError();
  std::memmove(static_cast<void *>(&FColors[AIndex]), &FColors[AIndex + 1], sizeof(TPxColor) * (FCount - AIndex - 1));
  --FCount;
  FSearchStale = true;
}

void TPxPalette256::SortByLuminance(int AFrom) {
  if (AFrom < 0)
    RaiseInternalError();
  int last = FCount - 2;
  bool swapped = true;
  while (swapped && last >= AFrom) {
    swapped = false;
    for (int j = AFrom; j <= last; ++j)
      if (FColors[j].GetLuminance() > FColors[j + 1].GetLuminance()) {
        TPxColor t = FColors[j];
        FColors[j] = FColors[j + 1];
        FColors[j + 1] = t;
        swapped = true;
      }
    --last;
  }
  FSearchStale = true;
  Changed();
}

// ---------------------------------------------------------------------------------------------------------
// Searching

int TPxPalette256::RebuildAndFind(const TPxLinRGBColor &C) {
  RebuildSearch();
  return FSearch.Find(C);
}

void TPxPalette256::RebuildSearch() {
  int i = 0;
  for (; i < FCount; ++i) {
    TPxLinRGBColor c = FColors[i].GetLinRGB();
    FSearch.R[i] = c.R;
    FSearch.G[i] = c.G;
    FSearch.B[i] = c.B;
  }
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  for (; i < TPxNearestTable::Capacity && (i & 3) != 0; ++i) {
    FSearch.R[i] = nan;
    FSearch.G[i] = nan;
    FSearch.B[i] = nan;
  }
  FSearch.Count = FCount;
  FSearchStale = false;
}

const TPxNearestTable &TPxPalette256::NearestTable() {
  if (FSearchStale || FSearch.Count != FCount)
    RebuildSearch();
  return FSearch;
}

int TPxPalette256::IndexOfStdRGB(const TPxStdRGBColor &C) {
  for (int i = 0; i < FCount; ++i)
    if (FColors[i].GetStdRGB() == C)
      return i;
  return -1;
}

int TPxPalette256::ExactIndexOfStdRGB(const TPxStdRGBColor &C) {
  int i = IndexOfStdRGB(C);
  if (i < 0)
    RaiseInternalError();
  return i;
}

int TPxPalette256::IndexOfNearestLuminance(double V) {
  if (FCount < 2)
    return 0;
  int best = 0;
  double bestD = std::fabs(FColors[0].GetLuminance() - V);
  for (int i = 1; i < FCount; ++i) {
    double d = std::fabs(FColors[i].GetLuminance() - V);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

void TPxPalette256::GetLuminanceRange(int &ADarkest, int &ALightest, double &ADifference) {
  ADarkest = -1;
  ALightest = -1;
  ADifference = 0;
  double lo = 0, hi = 0;
  for (int i = 0; i < FCount; ++i) {
    if (FColors[i].Excluded)
      continue;
    double y = FColors[i].GetLuminance();
    if (ADarkest < 0 || y < lo) {
      lo = y;
      ADarkest = i;
    }
    if (ALightest < 0 || y > hi) {
      hi = y;
      ALightest = i;
    }
  }
  if (ADarkest >= 0)
    ADifference = hi - lo;
}

// ---------------------------------------------------------------------------------------------------------
// Whole-palette changes

void TPxPalette256::MakeGray() {
  for (int i = 0; i < FCount; ++i)
    FColors[i].MakeGray();
  FSearchStale = true;
}

void TPxPalette256::PrepareCaches() {
  for (int i = 0; i < FCount; ++i) {
    FColors[i].GetStdRGB();
    FColors[i].GetLinRGB();
    FColors[i].GetLuminance();
  }
  RebuildSearch();
}

void TPxPalette256::ClearExcluded() {
  for (int i = 0; i < FCount; ++i)
    FColors[i].Excluded = false;
}

void TPxPalette256::NormalizeBrightest(int AFrom, int ATo) {
  if (ATo == 0)
    ATo = FCount - 1;
  if (AFrom > ATo)
    return;
  if (AFrom < 0 || ATo >= FCount)
    RaiseInternalError();
  double m = 0;
  for (int i = AFrom; i <= ATo; ++i) {
    TPxLinRGBColor c = FColors[i].GetLinRGB();
    if (c.R > m)
      m = c.R;
    if (c.G > m)
      m = c.G;
    if (c.B > m)
      m = c.B;
  }
  if (m == 0)
    return;
  double f = 1 / m;
  for (int i = AFrom; i <= ATo; ++i) {
    TPxLinRGBColor c = FColors[i].GetLinRGB();
    FColors[i].SetLinRGB({c.R * f, c.G * f, c.B * f});
  }
  FSearchStale = true;
}

void TPxPalette256::NormalizeDarkest(int AFrom, int ATo) {
  if (ATo == 0)
    ATo = FCount - 1;
  if (AFrom > ATo)
    return;
  if (AFrom < 0 || ATo >= FCount)
    RaiseInternalError();
  double m = 1.0;
  for (int i = AFrom; i <= ATo; ++i) {
    TPxLinRGBColor c = FColors[i].GetLinRGB();
    if (c.R < m)
      m = c.R;
    if (c.G < m)
      m = c.G;
    if (c.B < m)
      m = c.B;
  }
  if (m == 1.0)
    return;
  for (int i = AFrom; i <= ATo; ++i) {
    TPxLinRGBColor c = FColors[i].GetLinRGB();
    FColors[i].SetLinRGB({1 - (1 - c.R) / (1 - m), 1 - (1 - c.G) / (1 - m), 1 - (1 - c.B) / (1 - m)});
  }
  FSearchStale = true;
}

// ---------------------------------------------------------------------------------------------------------
// TPxPaletteUpdate

TPxPaletteUpdate::TPxPaletteUpdate(TPxPalette256 &APalette)
    : FPalette(APalette), FUncaught(std::uncaught_exceptions()) {
  FPalette.BeginUpdate();
}

TPxPaletteUpdate::~TPxPaletteUpdate() noexcept(false) {
  if (std::uncaught_exceptions() > FUncaught) {
    try {
      FPalette.EndUpdate();
    } catch (...) {
    }
  } else
    FPalette.EndUpdate();
}
