// Flicker maps and the two-frame conversions of TPxImage.
#include "PxImageFlicker.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxImage.h"
#include "PxImageScan.h"
#include "PxPalette.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

// ---- TPxFlickMap ----

namespace {

constexpr int32_t FlickRadius = 20;
// Size of the half square before the disc test: 20 rows of 41 columns plus 20 cells to the left,
// 820 + 20 = 840. BuildOffsets stores entries without a bounds check, so a larger radius means
// working this out again.
constexpr int32_t FlickCapacity = 840;

struct TOffsetTable {
  int32_t Count = 0;
  TPxFlickOffset Entries[FlickCapacity];
  // The entries of equal distance to entry i are RingStart[i] .. RingEnd[i] - 1 (they are adjacent).
  int32_t RingStart[FlickCapacity];
  int32_t RingEnd[FlickCapacity];
};

// Collects the half disc in scan order, sorts it by distance and then marks the runs of equal
// distance. The first ring is (0,-1) and (-1,0), entries 0 and 1, so both get RingStart 0 and
// RingEnd 2; the diagonals at distance 2 follow as entries 2 and 3.
TOffsetTable BuildOffsets() {
  TOffsetTable t;
  constexpr int32_t r2 = FlickRadius * FlickRadius;
  for (int32_t dy = -FlickRadius; dy <= -1; ++dy)
    for (int32_t dx = FlickRadius; dx >= -FlickRadius; --dx)
      if (dx * dx + dy * dy <= r2)
        t.Entries[t.Count++] = {dx, dy, dx * dx + dy * dy};
  // No disc test is needed on the current row, since dx * dx cannot exceed 400 here.
  for (int32_t dx = -1; dx >= -FlickRadius; --dx)
    t.Entries[t.Count++] = {dx, 0, dx * dx};
  // The sort must be stable: ties keep the order in which they were collected, and ChooseFrame
  // adds doubles in that order, so another order could change the rounding of a sum.
  std::stable_sort(t.Entries, t.Entries + t.Count,
                   [](const TPxFlickOffset &a, const TPxFlickOffset &b) { return a.Distance < b.Distance; });
  for (int32_t i = 0; i < t.Count;) {
    int32_t j = i;
    while (j < t.Count && t.Entries[j].Distance == t.Entries[i].Distance)
      ++j;
    for (int32_t k = i; k < j; ++k) {
      t.RingStart[k] = i;
      t.RingEnd[k] = j;
    }
    i = j;
  }
  return t;
}

// The table is built on the first call. C++ makes the initialisation of a local static
// thread-safe, so conversions on several threads can share it.
const TOffsetTable &OffsetTable() {
  static const TOffsetTable table = BuildOffsets();
  return table;
}

} // namespace

TPxFlickMap::TPxFlickMap(int32_t AWidth, int32_t AHeight) : FWidth(AWidth), FHeight(AHeight) {
  // Must come before the multiplication and the allocation, which rely on sizes within the limits.
  CheckPictureSize(AWidth, AHeight);
  size_t count = static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight);
  if (count > 0) {
    // Zeroed bytes read as 0.0, so a pixel not yet converted adds nothing to a sum and does not
    // count as flickering. The memory comes from calloc because TFreeDeleter releases it with
    // free. An empty map keeps a null pointer, which GetCell never reaches because its bounds test
    // fails for every coordinate.
    FCells.reset(static_cast<TPxFlickPair *>(std::calloc(count, sizeof(TPxFlickPair))));
    if (!FCells)
      throw std::bad_alloc();
  }
}

const TPxFlickOffset *TPxFlickMap::Offsets() {
  return OffsetTable().Entries;
}

int32_t TPxFlickMap::OffsetCount() {
  return OffsetTable().Count;
}

uint8_t TPxFlickMap::CheckerFrame(int32_t X, int32_t Y) const {
  // Going back to the stored column keeps the checkerboard fixed when serpentine rows change
  // direction. With width 4, X = 0 on mirrored row 1 is column 3; both are odd, so the result is
  // 1.
  if (FMirror)
    X = FWidth - 1 - X;
  return (X & 1) == (Y & 1) ? 1 : 0;
}

// Coordinates are in scan order and GetCell mirrors them all with the current row's flag, so X - 1
// is the pixel converted just before this one in either direction. The result only names a frame;
// the caller orders the colours and must store them with SetCell before the next pixel asks.
uint8_t TPxFlickMap::ChooseFrame(int32_t X, int32_t Y) {
  double s1 = 0, s2 = 0;
  auto add = [&](int32_t cx, int32_t cy) {
    if (const TPxFlickPair *p = GetCell(cx, cy)) {
      s1 = s1 + p->First;
      s2 = s2 + p->Second;
    }
  };
  add(X - 1, Y);
  add(X - 1, Y - 1);
  add(X, Y - 1);
  if (s1 > s2)
    return 0;
  if (s1 < s2)
    return 1;
  // A tie: the nearest ring that holds a flickering pixel decides, as a whole.
  const TOffsetTable &t = OffsetTable();
  for (int32_t i = 0; i < t.Count; ++i) {
    const TPxFlickPair *p = GetCell(X + t.Entries[i].DX, Y + t.Entries[i].DY);
    if (!p || !(p->First != p->Second))
      continue;
    s1 = 0;
    s2 = 0;
    for (int32_t j = t.RingStart[i]; j < t.RingEnd[i]; ++j)
      add(X + t.Entries[j].DX, Y + t.Entries[j].DY);
    if (s1 > s2)
      return 0;
    if (s1 < s2)
      return 1;
    // Only one ring is consulted. If the left cell holds (0, 1) and the upper one (1, 0), the ring
    // sums are 1 and 1, and the checkerboard decides even if farther rings are unbalanced.
    break;
  }
  return CheckerFrame(X, Y);
}

// ---- Two-frame conversions ----

namespace {

// Black, grey 0.5 and white (linear): the three levels of the mono and two-colour conversions.
void FillThreeLevels(TPxPalette256 &APalette) {
  // The order matters: TLevelOp::Pixel takes index 0 as dark, 2 as light and 1 as the level that
  // flickers.
  APalette.AddLinRGB(LinBlack);
  APalette.AddLinRGB(LinGray);
  APalette.AddLinRGB(LinWhite);
}

void AddBlackWhite(TPxPalette256 &APalette) {
  APalette.AddLinRGB(LinBlack);
  APalette.AddLinRGB(LinWhite);
}

// n of an n x n mix palette; "Internal error" when the count is not a square (or 0, which has no colour
// to choose).
int32_t MixSide(TPxPalette256 &AMixPalette) {
  // Rounding the root and squaring it again detects other counts: 16 gives 4 and passes, while 15
  // also gives 4 but 16 differs from 15. Zero would pass the square test, hence the separate
  // check.
  int32_t count = AMixPalette.GetCount();
  int32_t n = static_cast<int32_t>(Round(std::sqrt(static_cast<double>(count))));
  if (count < 1 || n * n != count)
    RaiseInternalError();
  return n;
}

// The preview's two frames, written at physical columns (they keep no mirror flag).
struct TFrames {
  TPxBitmap *First;
  TPxBitmap *Second;
  void Set(int32_t APhys, int32_t Y, int32_t A, int32_t B) {
    First->SetPixel(APhys, Y, A);
    Second->SetPixel(APhys, Y, B);
  }
};

// Mono and two colours share the level choice and its error.
struct TLevelOp {
  TPxFlickMap &Map;
  TPxData *Preview;
  TPxData *Screen;
  TFrames Frames;
  TPxPalette256 &Levels;
  TPxLinRGBColor LevelLin[3];
  double LevelGray[3];
  // Two colours: the pure colour indexes and n; mono: Dark 0, Light 1 and Mono set.
  bool Mono;
  int32_t Dark, Light, N;

  // Pixel hands scan coordinates to these planes, so their flags must match the image's before the
  // row's first pixel.
  void BeginRow(int32_t, bool AMirror) {
    Preview->SetMirror(AMirror);
    if (Screen)
      Screen->SetMirror(AMirror);
    Map.SetMirror(AMirror);
  }
  // Reduces the pixel to one of three levels and splits the middle one into a dark and a light
  // frame. With N = 4, Dark = 0 and Light = 3, the mixed index is 12 when the first frame is light
  // and 3 when the second is.
  TPxLinRGBColor Pixel(int32_t X, int32_t Y, int32_t APhys, TPxColorValue &APixel, const TPxLinRGBColor &) {
    int v = Levels.IndexOfNearestLuminance(APixel.GetLuminance());
    int32_t a, b;
    if (v == 0) {
      a = Dark;
      b = Dark;
    } else if (v == 2) {
      a = Light;
      b = Light;
    } else if (Map.ChooseFrame(X, Y) == 1) {
      a = Light;
      b = Dark;
    } else {
      a = Dark;
      b = Light;
    }
    if (Mono) {
      // The mono preview keeps just the level, so both orders of grey are 1 there; the screen
      // tells them apart as 1 (dark, light) and 2 (light, dark).
      Preview->SetPixel(X, Y, v);
      Map.SetCell(X, Y, a, b);
      if (Screen)
        Screen->SetPixel(X, Y, 2 * a + b);
    } else {
      Preview->SetPixel(X, Y, a * N + b);
      // Lit flags are stored instead of colour indexes, because ChooseFrame compares amounts of
      // light and an index says nothing about brightness.
      Map.SetCell(X, Y, a == Light ? 1 : 0, b == Light ? 1 : 0);
      if (Screen)
        Screen->SetPixel(X, Y, a * N + b);
    }
    Frames.Set(APhys, Y, a, b);
    APixel.SetLinRGB(LevelLin[v]);
    double g = LevelGray[v];
    return {g, g, g};
  }
};

struct TMixPaletteOp {
  TPxFlickMap &Map;
  TPxData *Preview;
  TPxData *Screen;
  TFrames Frames;
  TPxPalette256 &Mix;
  pxscan::TPaletteReader &Reader;
  const std::vector<int32_t> &Canonical;
  const std::vector<double> &PureY;
  TPxPalette256 *FramePalette;
  std::vector<int32_t> &FrameIndex; // per pure colour, -1 until looked up
  int32_t N;
  bool Gray;

  // Entry APure * (N + 1) is the pair of a colour with itself: for N = 4, colour 2 is entry 10 = 2
  // * 4 + 2. Call it only when FramePalette is set.
  int32_t FrameIndexOf(int32_t APure) {
    int32_t &i = FrameIndex[APure];
    if (i < 0)
      i = FramePalette->ExactIndexOfStdRGB(Mix.GetStdRGB(APure * (N + 1)));
    return i;
  }

  void BeginRow(int32_t, bool AMirror) {
    Preview->SetMirror(AMirror);
    if (Screen)
      Screen->SetMirror(AMirror);
    Map.SetMirror(AMirror);
  }
  // Picks a mix entry, replaces it by its canonical twin, splits it into two pure colours and
  // orders them by ChooseFrame. The preview gets the index before ordering, the screen the one
  // after it.
  TPxLinRGBColor Pixel(int32_t X, int32_t Y, int32_t APhys, TPxColorValue &APixel, const TPxLinRGBColor &AOrig) {
    int32_t m = Gray ? Reader.NearestByLuminance(APixel) : Reader.Nearest(AOrig);
    m = Canonical[m];
    Preview->SetPixel(X, Y, m);
    int32_t a = m / N, b = m % N;
    double ya = PureY[a], yb = PureY[b];
    // Halves of equal luminance keep their order, as swapping them would not change the balance of
    // light between the frames.
    if (ya != yb) {
      uint8_t f = Map.ChooseFrame(X, Y);
      // Swaps when the brighter half is in the wrong frame. With N = 4, entry 6 is the pair (1,
      // 2); if colour 2 is brighter and f is 1, it becomes (2, 1), entry 9.
      if ((f == 1 && yb > ya) || (f == 0 && yb < ya)) {
        m = b * N + a;
        std::swap(a, b);
        std::swap(ya, yb);
      }
    }
    Map.SetCell(X, Y, ya, yb);
    // Read after the swap and before m is renumbered below, because m must still be an index into
    // the mix palette here.
    TPxLinRGBColor chosen = Reader.LinRGB(m);
    APixel.SetLinRGB(chosen);
    if (Gray) {
      double g = Reader.LinGray(m);
      chosen = {g, g, g};
    }
    if (FramePalette) {
      a = FrameIndexOf(a);
      b = FrameIndexOf(b);
      // From here on the indexes refer to the frame palette, so the factor is its own count and
      // not N.
      m = a * FramePalette->GetCount() + b;
    }
    if (Screen)
      Screen->SetPixel(X, Y, m);
    Frames.Set(APhys, Y, a, b);
    return chosen;
  }
};

} // namespace

namespace {

// The n pure colours of an n x n mix palette (entry A * (n + 1) is pure colour A).
void FillPureColors(TPxPalette256 &APure, const TPxPalette256 &AMixPalette, int32_t AN) {
  for (int32_t i = 0; i < AN; ++i)
    APure.AddColor(*AMixPalette.GetPColor(i * (AN + 1)));
}

// The mono conversion (AMixPalette nullptr: levels 0 and 1, black/white frames) and the two-colour one.
std::unique_ptr<TPxBitmap> ConvertLevels(TPxImage &AImage, const std::atomic<uint8_t> *AAbort,
                                         const TPxDestEngineOptions &AOptions, TPxData *AScreen,
                                         TPxPalette256 *AMixPalette, int32_t ADark, int32_t ALight) {
  // A count that is not a square raises here, before the image has been changed.
  const int32_t n = AMixPalette ? MixSide(*AMixPalette) : 2;
  TPxPalette256 levels;
  FillThreeLevels(levels);
  TPxPalette256 framePalette;
  if (AMixPalette)
    FillPureColors(framePalette, *AMixPalette, n);
  else
    AddBlackWhite(framePalette);
  pxscan::TScreenMirrorReset screenReset(AScreen);
  // The saturation fix has to come before MakeGray, which leaves no saturation to adjust.
  AImage.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  AImage.MakeGray();
  TPxFlickMap map(AImage.Width(), AImage.Height());
  std::unique_ptr<TPxBitmap> preview =
      TPxImage::CreateIndexedBitmap(AImage.Width(), AImage.Height(), AMixPalette ? AMixPalette : &levels, false);
  // Braced initialisers are evaluated left to right, so the first frame added becomes First.
  TFrames frames{&preview->AddFrame(&framePalette), &preview->AddFrame(&framePalette)};
  AImage.SetMirror(false);
  TLevelOp op{map, preview.get(), AScreen, frames, levels, {}, {}, !AMixPalette, ADark, ALight, n};
  for (int i = 0; i < 3; ++i) {
    op.LevelLin[i] = levels.GetLinRGB(i);
    op.LevelGray[i] = levels.GetLinGray(i);
  }
  // Pixels are reduced in place, so an EAbort from the scan leaves the image partly converted,
  // while the preview is freed by its unique_ptr.
  pxscan::ScanRGB(AImage, pxscan::Settings(AAbort, AOptions), op);
  preview->SetMirror(false);
  return preview;
}

} // namespace

std::unique_ptr<TPxBitmap> TPxImage::ConvertToFlickerMono(const std::atomic<uint8_t> *AAbort,
                                                          const TPxDestEngineOptions &AOptions, TPxData *AScreen) {
  return ConvertLevels(*this, AAbort, AOptions, AScreen, nullptr, 0, 1);
}

std::unique_ptr<TPxBitmap> TPxImage::ConvertToFlickerTwoColors(const std::atomic<uint8_t> *AAbort,
                                                               const TPxDestEngineOptions &AOptions, TPxData *AScreen,
                                                               TPxPalette256 &AMixPalette, int32_t ADark,
                                                               int32_t ALight) {
  return ConvertLevels(*this, AAbort, AOptions, AScreen, &AMixPalette, ADark, ALight);
}

std::unique_ptr<TPxBitmap> TPxImage::ConvertToFlickerPalette(const std::atomic<uint8_t> *AAbort,
                                                             const TPxDestEngineOptions &AOptions, TPxData *AScreen,
                                                             TPxPalette256 &AMixPalette, TPxPalette256 *AFramePalette) {
  const int32_t n = MixSide(AMixPalette);
  const int32_t count = n * n;
  TPxPalette256 pure;
  FillPureColors(pure, AMixPalette, n);
  std::vector<double> pureY(n);
  // Diagonal entries are the pure colours, so this gives the luminance of each half that Pixel
  // compares.
  for (int32_t i = 0; i < n; ++i)
    pureY[i] = AMixPalette.GetLinGray(i * (n + 1));
  // Canonical pairs: among the entries that look the same (equal sRGB bytes), the one whose two halves
  // differ least in luminance, so that a pixel flickers as little as its colour allows.  The halves'
  // luminances are those of mix entries m div n and m mod n, as the mode's tables were made with.
  std::vector<TPxStdRGBColor> bytes(count);
  std::vector<double> spread(count);
  for (int32_t m = 0; m < count; ++m) {
    bytes[m] = AMixPalette.GetStdRGB(m);
    spread[m] = std::fabs(AMixPalette.GetLinGray(m / n) - AMixPalette.GetLinGray(m % n));
  }
  std::vector<int32_t> canonical(count);
  // If entries 3 and 9 look the same with spreads 0.8 and 0.1, both map to 9. The strict
  // comparison keeps an entry whose twin is no better, such as a pair and its reverse, which have
  // equal spread.
  for (int32_t m = 0; m < count; ++m) {
    canonical[m] = m;
    double best = spread[m];
    for (int32_t k = 0; k < count; ++k)
      if (k != m && bytes[k] == bytes[m] && spread[k] < best) {
        canonical[m] = k;
        best = spread[k];
      }
  }
  std::vector<int32_t> frameIndex(n, -1);

  pxscan::TScreenMirrorReset screenReset(AScreen);
  ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  const bool gray = AOptions.UseAsGrayPalette();
  if (gray)
    MakeGray();
  TPxFlickMap map(FWidth, FHeight);
  std::unique_ptr<TPxBitmap> preview = CreateIndexedBitmap(FWidth, FHeight, &AMixPalette, false);
  // The operation below still gets AFramePalette itself: nullptr tells it that the indexes into
  // the pure colours already fit the frames.
  TPxPalette256 *framesPalette = AFramePalette ? AFramePalette : &pure;
  TFrames frames{&preview->AddFrame(framesPalette), &preview->AddFrame(framesPalette)};
  FMirror = false;
  pxscan::TPaletteReader reader(AMixPalette);
  TMixPaletteOp op{map,       preview.get(), AScreen,       frames,     AMixPalette, reader,
                   canonical, pureY,         AFramePalette, frameIndex, n,           gray};
  pxscan::ScanRGB(*this, pxscan::Settings(AAbort, AOptions), op);
  // A serpentine scan leaves the flag as the last row set it; clearing it makes the preview read
  // in plain column order.
  preview->SetMirror(false);
  return preview;
}
