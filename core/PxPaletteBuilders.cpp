// TPxPalette256: builders of the hardware's fixed palettes, two-frame mix palettes and fitting colours
// into a palette of limited size.
#include "PxPalette.h"

#include <cmath>
#include <memory>

namespace {

// Left squared because callers only compare distances with each other, and squaring keeps their
// order.
double SquaredDistance(const TPxLinRGBColor &A, const TPxLinRGBColor &B) {
  const double r = A.R - B.R, g = A.G - B.G, b = A.B - B.B;
  return r * r + g * g + b * b;
}

// The 3-bit sRGB levels as bytes.
constexpr uint8_t StdLevels3Bit[8] = {0, 36, 73, 109, 146, 182, 219, 255};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Fixed palettes

void TPxPalette256::WriteStdRGB(int AIndex, uint8_t R, uint8_t G, uint8_t B) {
  // Overwrites one entry in place and touches neither FCount nor FSearchStale, so a builder that
  // writes entries this way has to set both afterwards.
  TPxColor &c = FColors[AIndex];
  c.Reset();
  c.SetStdRGB({R, G, B});
  c.GetLinRGB();
}

void TPxPalette256::WriteLinRGB(int AIndex, const TPxLinRGBColor &C) {
  TPxColor &c = FColors[AIndex];
  c.Reset();
  c.SetLinRGB(C);
}

void TPxPalette256::FillGray4() {
  Clear();
  for (uint8_t v : StdLevels2Bit)
    AddStdRGB({v, v, v});
}

// Red is the outermost loop and blue the innermost, so levels r, g, b land at 16r + 4g + b: levels
// 1, 2, 3 give entry 27. FillCube64BGR runs the other way round.
void TPxPalette256::FillCube64RGB() {
  Clear();
  for (uint8_t r : StdLevels2Bit)
    for (uint8_t g : StdLevels2Bit)
      for (uint8_t b : StdLevels2Bit)
        AddStdRGB({r, g, b});
}

// Bit 2 of i switches green, bit 1 red and bit 0 blue; the first eight entries use ALevel, the
// next eight 255. Entry 6 is green plus red at ALevel, entry 14 the same at 255. Black comes up in
// both halves.
void TPxPalette256::FillPrimaries16GRB(uint8_t ALevel) {
  Clear();
  for (uint8_t on : {ALevel, uint8_t{255}})
    for (int i = 0; i < 8; ++i)
      AddRGB(i & 2 ? on : 0, i & 4 ? on : 0, i & 1 ? on : 0);
}

// The arguments are masks, not bit numbers. Entry 3 is therefore yellow with (1, 2, 4), cyan with
// (4, 2, 1) and magenta with (2, 4, 1).
void TPxPalette256::FillPrimaries8(int ARedBit, int AGreenBit, int ABlueBit) {
  for (int i = 0; i < 8; ++i)
    WriteStdRGB(i, i & ARedBit ? 255 : 0, i & AGreenBit ? 255 : 0, i & ABlueBit ? 255 : 0);
  FCount = 8;
  FSearchStale = true;
}

void TPxPalette256::FillPrimaries8BGR() {
  FillPrimaries8(1, 2, 4);
}

void TPxPalette256::FillPrimaries8RGB() {
  FillPrimaries8(4, 2, 1);
}

void TPxPalette256::FillPrimaries8GRB() {
  FillPrimaries8(2, 4, 1);
}

// The off level is a parameter too, so a channel that is switched off need not be 0. Entry 10 is 8
// + 2: red gets ABrightOn, green and blue get ABrightOff.
void TPxPalette256::FillPrimaries16GRBLevels(uint8_t ANormalOff, uint8_t ANormalOn, uint8_t ABrightOff,
                                             uint8_t ABrightOn) {
  for (int i = 0; i < 16; ++i) {
    const uint8_t off = i < 8 ? ANormalOff : ABrightOff, on = i < 8 ? ANormalOn : ABrightOn;
    WriteStdRGB(i, i & 2 ? on : off, i & 4 ? on : off, i & 1 ? on : off);
  }
  FCount = 16;
  FSearchStale = true;
}

// Without a palette the sixteen colours are stored as they are; an empty palette is an error
// because it has no nearest colour. Two entries may snap to the same colour and both stay, so the
// index still equals the colour code.
void TPxPalette256::FillPrimaries16GRBSnapped(TPxPalette *APalette) {
  if (APalette && APalette->GetCount() == 0)
    RaiseInternalError();
  for (int i = 0; i < 16; ++i) {
    const uint8_t on = i < 8 ? 0xBC : 0xFF;
    TPxStdRGBColor c{uint8_t(i & 2 ? on : 0), uint8_t(i & 4 ? on : 0), uint8_t(i & 1 ? on : 0)};
    if (APalette)
      c = APalette->GetStdRGB(APalette->FindNearestStdRGB(c));
    WriteStdRGB(i, c.R, c.G, c.B);
  }
  FCount = 16;
  FSearchStale = true;
}

// Unlike the GRB builder this one needs a palette, and it keeps each snapped colour once. Black
// occurs in both passes, so at most 15 entries result and an index is no longer a colour code.
// APalette must be another palette, since this one is emptied before the search.
void TPxPalette256::FillPrimaries16GBRSnapped(TPxPalette *APalette) {
  if (!APalette || APalette->GetCount() == 0)
    RaiseInternalError();
  FCount = 0;
  FSearchStale = true;
  for (double on : {0.5, 1.0})
    for (int i = 0; i < 16 / 2; ++i) {
      const TPxLinRGBColor c{i & 1 ? on : 0, i & 4 ? on : 0, i & 2 ? on : 0};
      AddUniqueLinRGB(APalette->GetLinRGB(APalette->FindNearest(c)));
    }
}

void TPxPalette256::FillCube64BGR() {
  int i = 0;
  for (int b = 0; b < 4; ++b)
    for (int g = 0; g < 4; ++g)
      for (int r = 0; r < 4; ++r)
        WriteLinRGB(i++, {SRGB2BitToLinear(r), SRGB2BitToLinear(g), SRGB2BitToLinear(b)});
  FCount = 64;
  FSearchStale = true;
}

// Entry index is (b * AGreenRedCount + g) * AGreenRedCount + r. With 4 blue and 8 green and red
// levels that fills 256 entries, and b 1, g 2, r 3 lands at 64 + 16 + 3 = 83. Nothing here checks
// the product of the counts against the size of FColors.
void TPxPalette256::WriteCubeBGR(const uint8_t *ABlue, int ABlueCount, const uint8_t *AGreenRed, int AGreenRedCount) {
  int i = 0;
  for (int b = 0; b < ABlueCount; ++b)
    for (int g = 0; g < AGreenRedCount; ++g)
      for (int r = 0; r < AGreenRedCount; ++r)
        WriteStdRGB(i++, AGreenRed[r], AGreenRed[g], ABlue[b]);
  FCount = i;
  FSearchStale = true;
}

void TPxPalette256::FillCube64Levels(const uint8_t (&ALevels)[4]) {
  WriteCubeBGR(ALevels, 4, ALevels, 4);
}

void TPxPalette256::FillCube256BGR() {
  WriteCubeBGR(StdLevels2Bit, 4, StdLevels3Bit, 8);
}

void TPxPalette256::SetBlackWhite() {
  WriteLinRGB(0, LinBlack);
  WriteLinRGB(1, LinWhite);
  FCount = 2;
  FSearchStale = true;
}

void TPxPalette256::SetWhiteBlack() {
  WriteLinRGB(0, LinWhite);
  WriteLinRGB(1, LinBlack);
  FCount = 2;
  FSearchStale = true;
}

// ---------------------------------------------------------------------------------------------------------
// Fitting

void TPxPalette256::AddFarthestColors(TPxPalette256 *ASource, int ACount) {
  if (!ASource)
    return;
  // Works on a list of its own, so ASource stays unchanged. ACount is the size this palette should
  // reach, not the number of colours to add.
  auto candidates = std::make_unique<TPxPalette256>();
  for (int i = 0; i < ASource->GetCount(); ++i)
    if (IndexOfStdRGB(ASource->GetStdRGB(i)) < 0)
      candidates->AddUniqueLinRGB(ASource->GetLinRGB(i));
  // Each candidate's Scratch holds its largest squared distance to the entries.  Entries are only ever
  // added, so the largest distance to the entries seen so far is kept and extended by each new entry;
  // max is exact, so this equals measuring against every entry again.
  int measured = 0;
  for (int c = 0; c < candidates->FCount; ++c)
    candidates->FColors[c].Scratch = 0;
  // Each pass deletes one candidate, so the loop ends even if the limit is never reached. With
  // black as the only entry, linear greys 0.2 and 0.9 score 0.12 and 2.43, so 0.9 goes in first;
  // measured against it, 0.2 then rises to 1.47.
  while (candidates->FCount > 0 && FCount < ACount) {
    for (; measured < FCount; ++measured) {
      const TPxLinRGBColor e = FColors[measured].GetLinRGB();
      for (int c = 0; c < candidates->FCount; ++c) {
        TPxColor &cand = candidates->FColors[c];
        const double d = SquaredDistance(cand.GetLinRGB(), e);
        if (d > cand.Scratch)
          cand.Scratch = d;
      }
    }
    // Ties go to the earliest candidate. For an empty palette all scores are still 0, so the first
    // candidate is taken.
    int best = 0;
    for (int c = 1; c < candidates->FCount; ++c)
      if (candidates->FColors[c].Scratch > candidates->FColors[best].Scratch)
        best = c;
    AddUniqueColor(candidates->FColors[best]);
    candidates->Delete(best);
  }
}

// Finds places for the two colours of APair in a palette meant to hold ALimit entries, and returns
// their indices. The branches go by the room left: empty, over the limit, full, one place for two
// new colours, and enough room.
void TPxPalette256::MergeColorPair(TPxPalette *APair, int ALimit, int &AIndex1, int &AIndex2) {
  if (!APair || APair->GetCount() != 2)
    RaiseInternalError();
  const TPxStdRGBColor c0 = APair->GetStdRGB(0), c1 = APair->GetStdRGB(1);
  if (FCount == 0) {
    AssignPalette(APair);
    AIndex1 = 0;
    AIndex2 = 1;
  } else if (FCount > ALimit) {
    // Both nearest colours must be read before Clear removes them. They are then added without a
    // test for equality, so indices 0 and 1 both exist even when the two are the same.
    const TPxStdRGBColor n0 = GetStdRGB(FindNearestStdRGB(c0)), n1 = GetStdRGB(FindNearestStdRGB(c1));
    Clear();
    AddStdRGB(n0);
    AddStdRGB(n1);
    AIndex1 = 0;
    AIndex2 = 1;
  } else if (FCount == ALimit) {
    // A full palette is left as it is; both colours may end up on the same entry.
    AIndex1 = FindNearestStdRGB(c0);
    AIndex2 = FindNearestStdRGB(c1);
  } else if (FCount == ALimit - 1 && IndexOfStdRGB(c0) < 0 && IndexOfStdRGB(c1) < 0) {
    // One free place for two new colours: it goes to the colour the palette serves worse.
    const TPxLinRGBColor l0 = APair->GetLinRGB(0), l1 = APair->GetLinRGB(1);
    const double d0 = SquaredDistance(l0, GetLinRGB(FindNearest(l0)));
    const double d1 = SquaredDistance(l1, GetLinRGB(FindNearest(l1)));
    // With d0 0.25 and d1 0.04 the place goes to c0; on a tie it goes to c1.
    if (d0 > d1) {
      AIndex1 = AddUniqueStdRGB(c0);
      AIndex2 = FindNearestStdRGB(c1);
    } else {
      AIndex1 = FindNearestStdRGB(c0);
      AIndex2 = AddUniqueStdRGB(c1);
    }
  } else {
    // Here both fit: either two places are free or one colour is already present. With 15 of 16
    // places used and c0 present, c0 returns its old index and c1 takes the last place.
    AIndex1 = AddUniqueStdRGB(c0);
    AIndex2 = AddUniqueStdRGB(c1);
  }
}

// ACell is both input and result. It comes back with the colours chosen for the cell, and the
// function returns true if there are more than two of them; otherwise ACell is cut down to the
// colours at ADark and ALight. Those two are indices into this palette, not into ACell.
bool TPxPalette256::MergeCellPalette(TPxPalette256 *ACell, int ALimit, int &ADark, int &ALight) {
  // A limit below one leaves no place even for black or white.
  if (!ACell || ALimit < 1)
    RaiseInternalError();
  const int entryCount = FCount;
  auto temp = std::make_unique<TPxPalette256>();
  TPxPalette256 &T = *temp;
  const int cellCount = ACell->FCount;
  // Which cell colours this palette already has, judged before anything is added.
  bool present[MaxColors];
  int presentCount = 0;
  for (int i = 0; i < cellCount; ++i) {
    present[i] = IndexOfStdRGB(ACell->GetStdRGB(i)) >= 0;
    // A colour repeated in ACell would be counted twice here and make places too large, so the
    // cell's colours should be distinct.
    presentCount += present[i];
  }

  // No room for new colours: the cell keeps those the palette already has, plus the entries
  // nearest to black and white so that it has a dark and a light end.
  if (FCount >= ALimit) {
    for (int i = 0; i < cellCount; ++i)
      if (present[i])
        T.AddUniqueStdRGB(ACell->GetStdRGB(i));
    T.AddUniqueStdRGB(GetStdRGB(FindNearest(LinBlack)));
    T.AddUniqueStdRGB(GetStdRGB(FindNearest(LinWhite)));
    T.SortByLuminance(0);
    ACell->Assign(&T);
    // Only a palette over the limit is replaced by the cell's colours; one exactly at the limit
    // stays unchanged.
    if (FCount > ALimit)
      Assign(ACell);
  } else {
    // Cell colours already present need no new place, so they add to the room. With a limit of 16,
    // 14 entries and 3 present colours, places is 16 - 14 + 3 = 5, of which 2 can be new.
    const int places = ALimit - FCount + presentCount;
    if (places < 1)
      RaiseInternalError();
    if (places == 1) {
      // One free place and no cell colour here yet: the darker or lighter end of the cell, whichever
      // the palette serves worse, goes first; the other follows only if a place is left.
      if (cellCount > 0) {
        // Sorting moves the cell's colours, so present no longer matches their indices; this
        // branch does not read it again.
        ACell->SortByLuminance(0);
        const TPxLinRGBColor p = ACell->GetLinRGB(0), q = ACell->GetLinRGB(cellCount - 1);
        const TPxStdRGBColor pb = ACell->GetStdRGB(0), qb = ACell->GetStdRGB(cellCount - 1);
        // An empty palette serves nothing: both ends count as distance 0 there.
        const double dp = FCount > 0 ? SquaredDistance(p, GetLinRGB(FindNearest(p))) : 0;
        const double dq = FCount > 0 ? SquaredDistance(q, GetLinRGB(FindNearest(q))) : 0;
        const TPxStdRGBColor first = dp > dq ? pb : qb, second = dp > dq ? qb : pb;
        AddUniqueStdRGB(first);
        if (FCount < ALimit)
          AddUniqueStdRGB(second);
      }
      // An emptied cell makes the result false, and the end of the function refills it from ADark
      // and ALight.
      ACell->Clear();
    } else {
      // places is at least 2 here, so the division by places - 1 is defined. Five places ask for
      // luminances 0, 0.25, 0.5, 0.75 and 1; several steps may pick the same colour, which leaves
      // gaps for step 4.
      if (cellCount > 0) {
        // (1) The cell colours nearest to an even ramp of places luminances.
        for (int j = 0; j < places; ++j)
          T.AddUniqueStdRGB(ACell->GetStdRGB(ACell->IndexOfNearestLuminance(j / static_cast<double>(places - 1))));
        // (2) Each colour the palette has already takes the place of the ramp colour nearest in luminance.
        for (int i = 0; i < cellCount; ++i)
          if (present[i]) {
            if (T.FCount == 0)
              RaiseInternalError();
            // One colour goes out for each present one and step 3 puts at most one back, so T
            // never exceeds places.
            T.Delete(T.IndexOfNearestLuminance(ACell->GetLinGray(i)));
          }
        // (3)
        for (int i = 0; i < cellCount; ++i)
          if (present[i])
            T.AddUniqueStdRGB(ACell->GetStdRGB(i));
        // (4) Remaining places go to the cell colours farthest from those chosen.
        while (T.FCount < places && T.FCount < cellCount) {
          // Stays -1 when every cell colour is already in T, which ends the loop.
          int best = -1;
          double bestDistance = 0;
          for (int i = 0; i < cellCount; ++i) {
            if (T.IndexOfStdRGB(ACell->GetStdRGB(i)) >= 0)
              continue;
            const TPxLinRGBColor c = ACell->GetLinRGB(i);
            // Scored by the distance to the closest chosen colour, while AddFarthestColors uses
            // the largest distance. T has at least one colour by now.
            double nearest = SquaredDistance(c, T.GetLinRGB(0));
            for (int t = 1; t < T.FCount; ++t) {
              const double d = SquaredDistance(c, T.GetLinRGB(t));
              if (d < nearest)
                nearest = d;
            }
            if (best < 0 || nearest > bestDistance) {
              best = i;
              bestDistance = nearest;
            }
          }
          if (best < 0)
            break;
          T.AddUniqueStdRGB(ACell->GetStdRGB(best));
        }
      }
      T.SortByLuminance(0);
      ACell->Assign(&T);
      for (int i = 0; i < ACell->FCount; ++i)
        AddUniqueStdRGB(ACell->GetStdRGB(i));
    }
    if (FCount > ALimit)
      RaiseInternalError();
  }

  // Taken before the cell is cut down below, which would change the count.
  const bool result = ACell->FCount > 2;
  // Sorting starts at the first added entry, and it has to come before the index lookups because
  // it moves entries.
  SortByLuminance(entryCount);
  ADark = IndexOfNearestLuminance(0.0);
  ALight = IndexOfNearestLuminance(1.0);
  if (!result) {
    ACell->Clear();
    if (FCount > 0) {
      ACell->AddUniqueStdRGB(GetStdRGB(ADark));
      ACell->AddUniqueStdRGB(GetStdRGB(ALight));
    }
  }
  return result;
}

void TPxPalette256::BuildMixPalette(TPxPalette *ASource, int AThreshold, int ACount) {
  // ASource must be another palette, since this one is emptied before the source is read. Pair (i,
  // j) gets entry i * n + j, so with n 16 pair (2, 5) is entry 37.
  Clear();
  const int sourceCount = ASource ? ASource->GetCount() : 0;
  const int n = ACount != 0 ? ACount : sourceCount;
  if (n > 0 && sourceCount == 0)
    RaiseInternalError(); // excluded pairs hold colour 0, which an empty source does not have
  // A percentage of luminance: at 20, greys of 0.3 and 0.45 may mix, 0.3 and 0.6 may not. At 100
  // the comparison is skipped altogether.
  const double threshold = AThreshold / 100.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      bool excluded = true;
      TPxLinRGBColor c;
      if (i < sourceCount && j < sourceCount &&
          (AThreshold == 100 || std::fabs(ASource->GetLinGray(i) - ASource->GetLinGray(j)) <= threshold)) {
        c = AverageLinRGB(ASource->GetLinRGB(i), ASource->GetLinRGB(j));
        excluded = false;
      } else
        c = ASource->GetLinRGB(0);
      AddLinRGB(c);
      // Pairs (i, j) and (j, i) average to the same colour, so only the one with j >= i stays in
      // use. The excluded ones still take up an entry, which keeps the index formula valid.
      FColors[FCount - 1].Excluded = excluded || j < i;
    }
}
