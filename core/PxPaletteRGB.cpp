#include "PxPaletteRGB.h"

#include <cmath>

// ---------------------------------------------------------------------------------------------------------
// Level tables

namespace {

void SetLevel(TPxChannelLevels &ALevels, int AIndex, double ALinear) {
  ALevels.LinLevels[AIndex] = ALinear;
  ALevels.StdLevels[AIndex] = LinearToSRGBByte(ALinear);
}

// Levels v / 31 of a 0..31 sRGB scale.
void FillLevelsOf31(TPxChannelLevels &ALevels, const uint8_t *AValues, int ACount) {
  ALevels.Count = ACount;
  for (int i = 0; i < ACount; ++i)
    SetLevel(ALevels, i, SRGB5BitToLinear(AValues[i]));
}

constexpr uint8_t Scale31Levels8[8] = {0, 4, 9, 13, 18, 22, 27, 31};
constexpr uint8_t Scale31Levels4[4] = {0, 11, 21, 31};

} // namespace

void FillLevelsBits(int ABits, TPxChannelLevels &ALevels) {
  if (ABits < 1 || ABits > 8)
    RaiseInternalError();
  const int count = 1 << ABits;
  ALevels.Count = count;
  for (int i = 0; i < count; ++i)
    SetLevel(ALevels, i, SRGBLevelToLinear(i / static_cast<double>(count - 1)));
}

void FillLevelsScale31(TPxChannelLevels &ALevels) {
  FillLevelsOf31(ALevels, Scale31Levels8, 8);
}

void FindLevelBracket(double V, int ACount, const double *ALevels, int &ALow, int &AHigh) {
  if (ACount < 1)
    RaiseInternalError();
  if (V <= ALevels[0]) {
    ALow = AHigh = 0;
    return;
  }
  if (V >= ALevels[ACount - 1]) {
    ALow = AHigh = ACount - 1;
    return;
  }
  if (std::isnan(V))
    RaiseInternalError();
  // ALevels[0] < V < ALevels[ACount - 1]: the first j with ALevels[j] >= V gives the first bracket
  // (j - 1, j), also when V equals a level.
  int lo = 1, hi = ACount - 1;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (ALevels[mid] < V)
      lo = mid + 1;
    else
      hi = mid;
  }
  ALow = lo - 1;
  AHigh = lo;
}

// ---------------------------------------------------------------------------------------------------------
// TPxPaletteRGB: construction

TPxPaletteRGB::TPxPaletteRGB() = default;

TPxPaletteRGB::~TPxPaletteRGB() = default;

void TPxPaletteRGB::PrepareSearch(const TPxChannelLevels &ALevels, TChannelSearch &ASearch) {
  const int n = ALevels.Count;
  if (n < 2) {
    ASearch = {};
    return;
  }
  ASearch.First = ALevels.LinLevels[0];
  ASearch.Last = ALevels.LinLevels[n - 1];
  ASearch.Scale = HintBuckets / (ASearch.Last - ASearch.First);
  int j = 1;
  for (int b = 0; b < HintBuckets; ++b) {
    const double start = ASearch.First + b / ASearch.Scale;
    while (j < n - 1 && ALevels.LinLevels[j] < start)
      ++j;
    ASearch.Hint[b] = static_cast<uint8_t>(j);
  }
}

void TPxPaletteRGB::LevelsChanged() {
  PrepareSearch(FRed, FRedSearch);
  PrepareSearch(FGreen, FGreenSearch);
  PrepareSearch(FBlue, FBlueSearch);
}

void TPxPaletteRGB::BuildGrayFromBits(int ABits) {
  // The grey ramp's levels are exactly the levels of a channel of ABits bits.
  TPxChannelLevels ramp;
  FillLevelsBits(ABits, ramp);
  FGrayPalette = std::make_unique<TPxPalette256>();
  for (int i = 0; i < ramp.Count; ++i) {
    const double v = ramp.LinLevels[i];
    FGrayPalette->AddLinRGB(GetLinRGB(FindNearestLevels({v, v, v})));
  }
  FHasGrayPalette = true;
}

void TPxPaletteRGB::BuildGrayFromRedLevels() {
  FGrayPalette = std::make_unique<TPxPalette256>();
  for (int i = 0; i < FRed.Count; ++i) {
    const double v = FRed.LinLevels[i];
    FGrayPalette->AddLinRGB({v, v, v});
  }
  FHasGrayPalette = true;
}

std::unique_ptr<TPxPaletteRGB> TPxPaletteRGB::CreateBits(int ARedBits, int AGreenBits, int ABlueBits,
                                                         bool AGrayPalette) {
  auto p = std::make_unique<TPxPaletteRGB>();
  FillLevelsBits(ARedBits, p->FRed);
  FillLevelsBits(AGreenBits, p->FGreen);
  FillLevelsBits(ABlueBits, p->FBlue);
  p->LevelsChanged();
  if (AGrayPalette) {
    int bits = ARedBits;
    if (AGreenBits < bits)
      bits = AGreenBits;
    if (ABlueBits < bits)
      bits = ABlueBits;
    p->BuildGrayFromBits(bits);
  }
  return p;
}

std::unique_ptr<TPxPaletteRGB> TPxPaletteRGB::CreateRGB333Scale31(bool AGrayPalette) {
  auto p = std::make_unique<TPxPaletteRGB>();
  FillLevelsScale31(p->FRed);
  FillLevelsScale31(p->FGreen);
  FillLevelsScale31(p->FBlue);
  p->LevelsChanged();
  if (AGrayPalette)
    p->BuildGrayFromRedLevels();
  return p;
}

std::unique_ptr<TPxPaletteRGB> TPxPaletteRGB::CreateRGB332Scale31() {
  auto p = std::make_unique<TPxPaletteRGB>();
  FillLevelsScale31(p->FRed);
  FillLevelsScale31(p->FGreen);
  FillLevelsOf31(p->FBlue, Scale31Levels4, 4);
  p->LevelsChanged();
  return p;
}

std::unique_ptr<TPxPaletteRGB> TPxPaletteRGB::CreateEvoPWM(TPxPaletteType AType, bool AGrayPalette) {
  if (AType == ptVideoDAC)
    return CreateBits(5, 5, 5, AGrayPalette);
  int step;
  switch (AType) {
  case ptEvoEGA:
  case ptPentevo: step = 8; break;
  case ptEvoEGAPWM1:
  case ptPentevoPWM1: step = 4; break;
  case ptEvoEGAPWM2:
  case ptPentevoPWM2: step = 2; break;
  case ptEvoEGAPWM3:
  case ptPentEvoPWM3: step = 1; break;
  default: RaiseInternalError();
  }
  const bool ega = AType == ptEvoEGA || AType == ptEvoEGAPWM1 || AType == ptEvoEGAPWM2 || AType == ptEvoEGAPWM3;

  // 25 linear levels: the DAC's four base levels at 0, 8, 16 and 24, and between them the levels that
  // pulse-width modulation of neighbouring base levels shows, made by halving in linear light.
  double L[25] = {};
  constexpr uint8_t pentevoBase[4] = {0x00, 0x5D, 0xA2, 0xFF};
  for (int k = 0; k < 4; ++k)
    L[8 * k] = ega ? SRGB2BitToLinear(k) : SRGB8BitToLinear(pentevoBase[k]);
  struct TSplitter {
    double *L;
    void Split(int a, int b) {
      const int half = (b - a) / 2;
      const int m = a + half;
      L[m] = (L[a] + L[b]) / 2;
      if (half > 1) {
        Split(a, m);
        Split(m, b);
      }
    }
  } splitter{L};
  for (int k = 0; k < 3; ++k)
    splitter.Split(8 * k, 8 * k + 8);

  auto p = std::make_unique<TPxPaletteRGB>();
  p->FRed.Count = 0;
  for (int i = 0; i <= 24; i += step)
    SetLevel(p->FRed, p->FRed.Count++, L[i]);
  p->FGreen = p->FRed;
  p->FBlue = p->FRed;
  p->LevelsChanged();
  if (AGrayPalette)
    p->BuildGrayFromRedLevels();
  return p;
}

std::unique_ptr<TPxPaletteRGB> TPxPaletteRGB::CreateFromType(TPxPaletteType AType, bool AGrayPalette) {
  switch (AType) {
  case ptRGB888: return CreateBits(8, 8, 8, AGrayPalette);
  case ptRGB777: return CreateBits(7, 7, 7, AGrayPalette);
  case ptRGB666: return CreateBits(6, 6, 6, AGrayPalette);
  case ptRGB565: return CreateBits(5, 6, 5, AGrayPalette);
  case ptRGB555: return CreateBits(5, 5, 5, AGrayPalette);
  case ptRGB444: return CreateBits(4, 4, 4, AGrayPalette);
  case ptRGB333: return CreateBits(3, 3, 3, AGrayPalette);
  case ptRGB332: return CreateBits(3, 3, 2, AGrayPalette);
  case ptRGB222: return CreateBits(2, 2, 2, AGrayPalette);
  case ptRGB111: return CreateBits(1, 1, 1, AGrayPalette);
  case ptMSX9938: return CreateBits(3, 3, 3, AGrayPalette);
  case ptMSX9958: return CreateRGB333Scale31(AGrayPalette);
  case ptEvoEGA:
  case ptEvoEGAPWM1:
  case ptEvoEGAPWM2:
  case ptEvoEGAPWM3:
  case ptPentevo:
  case ptPentevoPWM1:
  case ptPentevoPWM2:
  case ptPentEvoPWM3: return CreateEvoPWM(AType, AGrayPalette);
  default: RaiseInternalError();
  }
}

// ---------------------------------------------------------------------------------------------------------
// TPxPaletteRGB: the palette interface

std::unique_ptr<TPxPalette> TPxPaletteRGB::Clone() const {
  auto p = std::make_unique<TPxPaletteRGB>();
  p->FRed = FRed;
  p->FGreen = FGreen;
  p->FBlue = FBlue;
  p->FRedSearch = FRedSearch;
  p->FGreenSearch = FGreenSearch;
  p->FBlueSearch = FBlueSearch;
  p->FHasGrayPalette = FHasGrayPalette;
  if (FGrayPalette) {
    p->FGrayPalette = std::make_unique<TPxPalette256>();
    p->FGrayPalette->Assign(FGrayPalette.get());
  }
  return p;
}

bool TPxPaletteRGB::ContainsAll(TPxPalette256 *APalette) {
  if (!APalette || APalette->GetCount() == 0)
    return false;
  bool red[256] = {}, green[256] = {}, blue[256] = {};
  for (int i = 0; i < FRed.Count; ++i)
    red[FRed.StdLevels[i]] = true;
  for (int i = 0; i < FGreen.Count; ++i)
    green[FGreen.StdLevels[i]] = true;
  for (int i = 0; i < FBlue.Count; ++i)
    blue[FBlue.StdLevels[i]] = true;
  for (int i = 0; i < APalette->GetCount(); ++i) {
    const TPxStdRGBColor c = APalette->GetStdRGB(i);
    if (!red[c.R] || !green[c.G] || !blue[c.B])
      return false;
  }
  return true;
}

void TPxPaletteRGB::SplitIndex(int AIndex, int &ARed, int &AGreen, int &ABlue) const {
  // An empty palette (levels not filled yet) has no colour 0 either; a negative index is beyond it too.
  if (AIndex < 0 || FRed.Count == 0 || FGreen.Count == 0 || FBlue.Count == 0)
    RaiseInternalError();
  const int q = AIndex / FBlue.Count;
  ARed = q / FGreen.Count;
  if (ARed >= FRed.Count)
    RaiseInternalError();
  AGreen = q % FGreen.Count;
  ABlue = AIndex % FBlue.Count;
}

TPxLinRGBColor TPxPaletteRGB::GetLinRGB(int AIndex) {
  int r, g, b;
  SplitIndex(AIndex, r, g, b);
  return {FRed.LinLevels[r], FGreen.LinLevels[g], FBlue.LinLevels[b]};
}

double TPxPaletteRGB::GetLinGray(int AIndex) {
  TPxColor c;
  c.Reset();
  c.InitLinRGB(GetLinRGB(AIndex));
  return c.GetLuminance();
}

TPxStdRGBColor TPxPaletteRGB::GetStdRGB(int AIndex) {
  int r, g, b;
  SplitIndex(AIndex, r, g, b);
  return {FRed.StdLevels[r], FGreen.StdLevels[g], FBlue.StdLevels[b]};
}

uint32_t TPxPaletteRGB::GetRGBQuad(int AIndex) {
  const TPxStdRGBColor c = GetStdRGB(AIndex);
  return (uint32_t{c.R} << 16) | (uint32_t{c.G} << 8) | c.B;
}

int TPxPaletteRGB::FindNearestByLuminance(TPxColorValue &C) {
  if (!FHasGrayPalette)
    RaiseInternalError();
  return FGrayPalette->FindNearestByLuminance(C);
}

void TPxPaletteRGB::StdRGBToLevels(const TPxStdRGBColor &C, uint8_t &ARed, uint8_t &AGreen, uint8_t &ABlue) const {
  auto levelOf = [](const TPxChannelLevels &ALevels, uint8_t AByte) {
    for (int i = 0; i < ALevels.Count; ++i)
      if (ALevels.StdLevels[i] == AByte)
        return static_cast<uint8_t>(i);
    RaiseInternalError();
  };
  ARed = levelOf(FRed, C.R);
  AGreen = levelOf(FGreen, C.G);
  ABlue = levelOf(FBlue, C.B);
}

// ---------------------------------------------------------------------------------------------------------
// TPxPaletteRGB: the search

// The bracket of FindLevelBracket for a value that is not a NaN, with few branches: the pixels of a
// conversion land in unpredictable places, and mispredicted branches would cost more than the search.
inline void TPxPaletteRGB::Bracket(double V, const TPxChannelLevels &ALevels, const TChannelSearch &ASearch, int &ALow,
                                   int &AHigh) {
  const double *L = ALevels.LinLevels;
  const int n = ALevels.Count;
  if (n == 1) {
    ALow = AHigh = 0;
    return;
  }
  // The slice of V, clamped to the table (values beyond the levels take the end slices).
  double x = (V - ASearch.First) * ASearch.Scale;
  x = x > 0 ? x : 0;
  x = x < HintBuckets - 1 ? x : HintBuckets - 1;
  int j = ASearch.Hint[static_cast<int>(x)];
  // Slices are narrower than the gap between levels, so one step forward usually reaches the first level
  // at or above V; the loops only finish the walk when rounding put V in a neighbouring slice.
  j += j < n - 1 && L[j] < V;
  while (j > 1 && L[j - 1] >= V)
    --j;
  while (j < n - 1 && L[j] < V)
    ++j;
  // j is now the first level at or above V, or the last level when V is above them all.
  ALow = V >= L[n - 1] ? n - 1 : j - 1;
  AHigh = V <= L[0] ? 0 : j;
}

int TPxPaletteRGB::FindNearestLevels(const TPxLinRGBColor &C) const {
  if (FRed.Count == 0 || FGreen.Count == 0 || FBlue.Count == 0)
    return -1;
  if (std::isnan(C.R) || std::isnan(C.G) || std::isnan(C.B))
    RaiseInternalError();
  int r[2], g[2], b[2];
  Bracket(C.R, FRed, FRedSearch, r[0], r[1]);
  Bracket(C.G, FGreen, FGreenSearch, g[0], g[1]);
  Bracket(C.B, FBlue, FBlueSearch, b[0], b[1]);
  double dr[2], dg[2], db[2];
  for (int k = 0; k < 2; ++k) {
    const double x = C.R - FRed.LinLevels[r[k]];
    const double y = C.G - FGreen.LinLevels[g[k]];
    const double z = C.B - FBlue.LinLevels[b[k]];
    dr[k] = x * x;
    dg[k] = y * y;
    db[k] = z * z;
  }
  // The eight corners in index order (red slowest); the distance is summed red, green, blue as every
  // nearest-colour search sums it, and a later corner must be strictly nearer.
  // Selected without branches: which corner wins depends on the pixel and would defeat prediction.
  int best = 0;
  double bestDistance = (dr[0] + dg[0]) + db[0];
  for (int k = 1; k < 8; ++k) {
    const double d = (dr[k >> 2] + dg[(k >> 1) & 1]) + db[k & 1];
    const bool nearer = d < bestDistance;
    best = nearer ? k : best;
    bestDistance = nearer ? d : bestDistance;
  }
  return (r[best >> 2] * FGreen.Count + g[(best >> 1) & 1]) * FBlue.Count + b[best & 1];
}
