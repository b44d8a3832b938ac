#include "RegionFormUnitOverlay.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "PxColor.h"
#include "PxSettings.h"
#include "PxThreadJob.h"
#include "SysUtils.h"
#include "TBitmap32.h"

namespace {

TRect Intersect(const TRect &A, const TRect &B) {
  TRect r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom)};
  if (r.IsEmpty())
    return {};
  return r;
}

int32_t RoundInt(double AValue) {
  return static_cast<int32_t>(Round(AValue));
}

TPxStdRGBColor StdRGBOf(TColor32 APixel) {
  return {static_cast<uint8_t>(APixel >> 16), static_cast<uint8_t>(APixel >> 8), static_cast<uint8_t>(APixel)};
}

TColor32 Opaque(const TPxStdRGBColor &AColor) {
  return 0xFF000000u | (uint32_t{AColor.R} << 16) | (uint32_t{AColor.G} << 8) | AColor.B;
}

// Pictures repeat their colours (drawings almost always, photos in flat areas), and the L*a*b* round
// trips are the cost of a pixel, so each job keeps the last answers in a small direct-mapped table keyed
// by the colour and the pictures asked for.
struct TDarkenedEntry {
  uint32_t Key = 0xFFFFFFFFu; // no colour has this key
  TColor32 Mono = 0, Dim = 0;
};
constexpr int32_t CDarkenedBits = 12;
constexpr uint32_t CWantMono = 1, CWantDim = 2;

// The grey and dim colours of one sRGB colour.  Both start from one conversion to L*a*b*: a copy of the
// colour made after it holds exactly what a fresh conversion would.
void Darken(uint32_t ARGB, uint32_t AWant, TDarkenedEntry &AEntry) {
  TPxColor c;
  c.InitStdRGB(StdRGBOf(ARGB));
  const TPxLabColor lab = c.GetLab();
  if (AWant & CWantMono) {
    TPxColor grey = c;
    grey.SetLab({std::max(lab.L - 25, 0.0), lab.A, lab.B});
    AEntry.Mono = 0xFF000000u | grey.GetGray() * 0x010101u;
  }
  if (AWant & CWantDim) {
    TPxColor dim = c;
    dim.SetLab({std::max(lab.L - 10, 0.0), lab.A, lab.B});
    AEntry.Dim = Opaque(dim.GetStdRGB());
  }
}

// One tile to make: its pixels in the picture and where its grey and dim pixels go (null: not asked for).
struct TTileWork {
  TRect Pixels;
  TColor32 *Mono, *Dim;
};

void MakeTiles(const TBitmap32 &APicture, const std::vector<TTileWork> &AWork, int32_t AFirst, int32_t ALast) {
  constexpr int32_t T = TPxRegionDarkenedPictures::CTileSize;
  std::vector<TDarkenedEntry> cache(size_t{1} << CDarkenedBits);
  for (int32_t i = AFirst; i <= ALast; ++i) {
    const TTileWork &w = AWork[i];
    const uint32_t want = (w.Mono ? CWantMono : 0) | (w.Dim ? CWantDim : 0);
    for (int32_t y = w.Pixels.Top; y < w.Pixels.Bottom; ++y) {
      const TColor32 *src = APicture.ScanLine(y) + w.Pixels.Left;
      const size_t row = static_cast<size_t>(y - w.Pixels.Top) * T;
      for (int32_t x = 0; x < w.Pixels.Width(); ++x) {
        const uint32_t rgb = src[x] & 0xFFFFFFu, key = rgb | want << 24;
        TDarkenedEntry &e = cache[(rgb * 2654435761u) >> (32 - CDarkenedBits)];
        if (e.Key != key) {
          Darken(rgb, want, e);
          e.Key = key;
        }
        if (w.Mono)
          w.Mono[row + x] = e.Mono;
        if (w.Dim)
          w.Dim[row + x] = e.Dim;
      }
    }
  }
}

// The overlay's geometry, computed once per composition and read by every row.
struct TOverlayPlan {
  const TBitmap32 *Picture;
  const TPxRegionDarkenedPictures *Darkened;
  TRect Clip;
  TRect Active;
  bool Cells = false;
  bool Stripes = false;
  // Cell columns and rows of the frame: cell i covers [Starts[i], Starts[i + 1]).  The edges are rounded
  // separately, so a column ends where the next begins.
  std::vector<int32_t> Columns;
  std::vector<int32_t> Rows;
};

// Edges of ACount cells of ACellSize native pixels laid over AFrameSize picture pixels from AStart.
std::vector<int32_t> CellEdges(int32_t AStart, int32_t AFrameSize, int32_t ACellSize, int32_t ANativeSize,
                               int32_t ACount) {
  std::vector<int32_t> edges(static_cast<size_t>(ACount) + 1);
  for (int32_t i = 0; i <= ACount; ++i)
    edges[i] = AStart + RoundInt(double(int64_t{i} * AFrameSize * ACellSize) / ANativeSize);
  return edges;
}

// Grey (AMono) or dim pixels AX1 .. AX2 - 1 of row AY into ADest, tile by tile.
void CopyDarkened(const TPxRegionDarkenedPictures &APictures, bool AMono, int32_t AY, int32_t AX1, int32_t AX2,
                  TColor32 *ADest) {
  constexpr int32_t T = TPxRegionDarkenedPictures::CTileSize;
  while (AX1 < AX2) {
    const int32_t end = std::min((AX1 / T + 1) * T, AX2);
    const TColor32 *src = AMono ? APictures.MonoRun(AX1, AY) : APictures.DimRun(AX1, AY);
    ADest = std::copy(src, src + (end - AX1), ADest);
    AX1 = end;
  }
}

// Row y (inside the clip) of the overlay into ARow.
void ComposeRow(const TOverlayPlan &APlan, int32_t AY, TColor32 *ARow) {
  const TRect &clip = APlan.Clip, &a = APlan.Active;
  const int32_t left = std::clamp(a.Left, clip.Left, clip.Right), right = std::clamp(a.Right, left, clip.Right);
  if (AY < a.Top || AY >= a.Bottom || left >= right) {
    CopyDarkened(*APlan.Darkened, true, AY, clip.Left, clip.Right, ARow);
    return;
  }
  CopyDarkened(*APlan.Darkened, true, AY, clip.Left, left, ARow);
  CopyDarkened(*APlan.Darkened, true, AY, right, clip.Right, ARow + (right - clip.Left));
  const TColor32 *picture = APlan.Picture->ScanLine(AY);
  std::copy(picture + left, picture + right, ARow + (left - clip.Left));
  if (!APlan.Cells)
    return;
  int32_t firstColumn = 1; // stripes: the odd columns
  if (!APlan.Stripes) {
    const auto it = std::upper_bound(APlan.Rows.begin(), APlan.Rows.end(), AY);
    if (it == APlan.Rows.begin() || it == APlan.Rows.end())
      return; // above the first cell row or below the last
    const int32_t row = static_cast<int32_t>(it - APlan.Rows.begin()) - 1;
    firstColumn = (row & 1) ? 0 : 1;
  }
  const int32_t columns = static_cast<int32_t>(APlan.Columns.size()) - 1;
  for (int32_t i = firstColumn; i < columns; i += 2) {
    const int32_t x1 = std::max(APlan.Columns[i], left), x2 = std::min(APlan.Columns[i + 1], right);
    if (x1 < x2)
      CopyDarkened(*APlan.Darkened, false, AY, x1, x2, ARow + (x1 - clip.Left));
  }
}

} // namespace

TRect PxRegionFrame(const TRect &ARegion, const TPxRegionOverlaySettings &ASettings) {
  const int32_t nw = PxSizeWidth(ASettings.NativeSize), nh = PxSizeHeight(ASettings.NativeSize);
  if (nw <= 0 || nh <= 0)
    return ARegion;
  int64_t a = PxSizeWidth(ASettings.AspectPair), b = PxSizeHeight(ASettings.AspectPair);
  if (a <= 0 || b <= 0)
    a = b = 1;
  const double m = static_cast<double>(std::min(a, b));
  const int32_t w = RoundInt(nw * static_cast<double>(b) / m), h = RoundInt(nh * static_cast<double>(a) / m);
  const int32_t rw = ARegion.Width(), rh = ARegion.Height();
  TPxFitSize fit;
  switch (ASettings.PositionMode) {
  case TPxPositionMode::Stretched: return ARegion;
  case TPxPositionMode::Centred:
    return Bounds((ARegion.Left + ARegion.Right) / 2 - w / 2, (ARegion.Top + ARegion.Bottom) / 2 - h / 2, w, h);
  case TPxPositionMode::FitResultInSource: fit = FitInside(w, h, rw, rh); break;
  default: fit = FitCover(w, h, rw, rh); break;
  }
  return Bounds(ARegion.Left + (rw - fit.Width) / 2, ARegion.Top + (rh - fit.Height) / 2, fit.Width, fit.Height);
}

TRect PxRegionActiveRect(const TRect &ARegion, const TPxRegionOverlaySettings &ASettings) {
  return Intersect(PxRegionFrame(ARegion, ASettings), ARegion);
}

// ---- Darkened pictures ----

struct TPxRegionDarkenedPictures::TTile {
  // CTileSize x CTileSize pixels each, rows CTileSize apart (tiles at the picture's edges use a part).
  std::unique_ptr<TColor32[]> Mono, Dim;
  bool MonoMade = false, DimMade = false;
};

TPxRegionDarkenedPictures::TPxRegionDarkenedPictures() = default;
TPxRegionDarkenedPictures::~TPxRegionDarkenedPictures() = default;

void TPxRegionDarkenedPictures::Reset(const TBitmap32 *APicture) {
  FTiles.clear();
  FTilesMade = 0;
  FPicture = APicture;
  FColumns = FPicture ? (FPicture->Width() + CTileSize - 1) / CTileSize : 0;
  FRows = FPicture ? (FPicture->Height() + CTileSize - 1) / CTileSize : 0;
  FTiles.resize(static_cast<size_t>(FColumns) * FRows);
}

void TPxRegionDarkenedPictures::Prepare(const TRect &ARect, bool AMono, bool ADim) {
  if (!FPicture || (!AMono && !ADim))
    return;
  const TRect r = Intersect(ARect, TRect{0, 0, FPicture->Width(), FPicture->Height()});
  if (r.IsEmpty())
    return;
  // Buffers are taken here, on the calling thread; a tile counts as made only once every job has ended
  // well.
  std::vector<TTileWork> work;
  std::vector<TTile *> tiles;
  for (int32_t ty = r.Top / CTileSize; ty <= (r.Bottom - 1) / CTileSize; ++ty)
    for (int32_t tx = r.Left / CTileSize; tx <= (r.Right - 1) / CTileSize; ++tx) {
      TTile &tile = FTiles[static_cast<size_t>(ty) * FColumns + tx];
      const bool mono = AMono && !tile.MonoMade, dim = ADim && !tile.DimMade;
      if (!mono && !dim)
        continue;
      constexpr size_t CPixels = size_t{CTileSize} * CTileSize;
      if (mono && !tile.Mono)
        tile.Mono = std::make_unique_for_overwrite<TColor32[]>(CPixels);
      if (dim && !tile.Dim)
        tile.Dim = std::make_unique_for_overwrite<TColor32[]>(CPixels);
      const TRect pixels{tx * CTileSize, ty * CTileSize, std::min((tx + 1) * CTileSize, FPicture->Width()),
                         std::min((ty + 1) * CTileSize, FPicture->Height())};
      work.push_back({pixels, mono ? tile.Mono.get() : nullptr, dim ? tile.Dim.get() : nullptr});
      tiles.push_back(&tile);
    }
  const int32_t count = static_cast<int32_t>(work.size());
  if (count == 0)
    return;
  if (ProcessorCount() < 2 || count == 1)
    MakeTiles(*FPicture, work, 0, count - 1);
  else
    PxRunRanges(PxSplitRanges(count),
                [&](int32_t, const TPxRange &ARange) { MakeTiles(*FPicture, work, ARange.First, ARange.Last); });
  for (int32_t i = 0; i < count; ++i) {
    tiles[i]->MonoMade |= work[i].Mono != nullptr;
    tiles[i]->DimMade |= work[i].Dim != nullptr;
    FTilesMade += (work[i].Mono != nullptr) + (work[i].Dim != nullptr);
  }
}

const TColor32 *TPxRegionDarkenedPictures::Run(int32_t AX, int32_t AY, bool AMono) const {
  if (!FPicture || AX < 0 || AY < 0 || AX >= FPicture->Width() || AY >= FPicture->Height())
    RaiseInternalError();
  const TTile &tile = FTiles[static_cast<size_t>(AY / CTileSize) * FColumns + AX / CTileSize];
  if (!(AMono ? tile.MonoMade : tile.DimMade))
    RaiseInternalError();
  return (AMono ? tile.Mono : tile.Dim).get() + static_cast<size_t>(AY % CTileSize) * CTileSize + AX % CTileSize;
}

const TColor32 *TPxRegionDarkenedPictures::MonoRun(int32_t AX, int32_t AY) const {
  return Run(AX, AY, true);
}

const TColor32 *TPxRegionDarkenedPictures::DimRun(int32_t AX, int32_t AY) const {
  return Run(AX, AY, false);
}

// ---- Overlay ----

void PxComposeRegionOverlay(TPxRegionDarkenedPictures &APictures, const TRect &ARegion,
                            const TPxRegionOverlaySettings &ASettings, const TRect &AClip, TBitmap32 &AOverlay) {
  const TBitmap32 *picture = APictures.Picture();
  const TRect bounds = picture ? TRect{0, 0, picture->Width(), picture->Height()} : TRect{};
  TOverlayPlan plan;
  plan.Picture = picture;
  plan.Darkened = &APictures;
  plan.Clip = Intersect(AClip, bounds);
  // Every pixel is written below, so an overlay of the right size is not cleared first.
  if (AOverlay.Width() != plan.Clip.Width() || AOverlay.Height() != plan.Clip.Height())
    AOverlay.SetSize(plan.Clip.Width(), plan.Clip.Height());
  if (plan.Clip.IsEmpty())
    return;
  plan.Active = Intersect(PxRegionActiveRect(ARegion, ASettings), Intersect(ARegion, bounds));
  const int32_t nw = PxSizeWidth(ASettings.NativeSize), nh = PxSizeHeight(ASettings.NativeSize);
  plan.Cells = nw > 0 && nh > 0 && ASettings.CellWidth > 2 && !plan.Active.IsEmpty();
  if (plan.Cells) {
    // The cells lie on the mode's frame; only the part inside the region is marked.
    const TRect frame = PxRegionFrame(ARegion, ASettings);
    plan.Columns = CellEdges(frame.Left, frame.Width(), ASettings.CellWidth, nw, nw / ASettings.CellWidth);
    plan.Stripes = ASettings.CellHeight < 3;
    if (!plan.Stripes)
      plan.Rows = CellEdges(frame.Top, frame.Height(), ASettings.CellHeight, nh, nh / ASettings.CellHeight);
  }
  // The darkened pixels the clip shows: grey around the used part, dim inside it where cells are marked.
  const TRect used = Intersect(plan.Active, plan.Clip), &clip = plan.Clip;
  if (used.IsEmpty())
    APictures.Prepare(clip, true, false);
  else {
    APictures.Prepare({clip.Left, clip.Top, clip.Right, used.Top}, true, false);
    APictures.Prepare({clip.Left, used.Bottom, clip.Right, clip.Bottom}, true, false);
    APictures.Prepare({clip.Left, used.Top, used.Left, used.Bottom}, true, false);
    APictures.Prepare({used.Right, used.Top, clip.Right, used.Bottom}, true, false);
    if (plan.Cells)
      APictures.Prepare(used, false, true);
  }
  if (ProcessorCount() < 2) {
    for (int32_t y = plan.Clip.Top; y < plan.Clip.Bottom; ++y)
      ComposeRow(plan, y, AOverlay.ScanLine(y - plan.Clip.Top));
    return;
  }
  PxRunRanges(PxSplitRanges(plan.Clip.Height(), plan.Clip.Top), [&](int32_t, const TPxRange &ARows) {
    for (int32_t y = ARows.First; y <= ARows.Last; ++y)
      ComposeRow(plan, y, AOverlay.ScanLine(y - plan.Clip.Top));
  });
}

void PxRegionHandlePoint(int32_t AX1, int32_t AY1, int32_t AX2, int32_t AY2, int32_t AIndex, int32_t &AX, int32_t &AY) {
  const int32_t column = (AIndex - 1) % 3, row = (AIndex - 1) / 3;
  AX = column == 0 ? AX1 : column == 1 ? (AX1 + AX2) / 2 : AX2;
  AY = row == 0 ? AY1 : row == 1 ? (AY1 + AY2) / 2 : AY2;
}

int32_t PxRegionHandleAt(int32_t AX1, int32_t AY1, int32_t AX2, int32_t AY2, int32_t AX, int32_t AY) {
  for (int32_t i = 1; i <= 9; ++i) {
    int32_t x, y;
    PxRegionHandlePoint(AX1, AY1, AX2, AY2, i, x, y);
    if (AX >= x - 4 && AX <= x + 4 && AY >= y - 4 && AY <= y + 4)
      return i;
  }
  return 0;
}

bool PxRegionDragStep(TRect &ARegion, TPxRegionDrag &ADrag, int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight) {
  const TRect old = ARegion;
  const int32_t x = std::clamp(AX, 0, std::max(AWidth, 0)), y = std::clamp(AY, 0, std::max(AHeight, 0));
  TRect r = ARegion;
  bool flipped = false;
  // An edge taken past the opposite one: the two swap roles and the handle becomes its mirror.  Each
  // flip leaves the point on the right side of the new opposite edge, so at most one flip per axis.
  for (;;) {
    const int32_t h = ADrag.Handle;
    const bool top = h >= 1 && h <= 3, bottom = h >= 7 && h <= 9;
    const bool left = h == 1 || h == 4 || h == 7, right = h == 3 || h == 6 || h == 9;
    if (top && y > r.Bottom) {
      r.Top = r.Bottom;
      r.Bottom = y;
      ADrag.Handle += 6;
    } else if (bottom && y < r.Top) {
      r.Bottom = r.Top;
      r.Top = y;
      ADrag.Handle -= 6;
    } else if (left && x > r.Right) {
      r.Left = r.Right;
      r.Right = x;
      ADrag.Handle += 2;
    } else if (right && x < r.Left) {
      r.Right = r.Left;
      r.Left = x;
      ADrag.Handle -= 2;
    } else
      break;
    flipped = true;
  }
  const int32_t h = ADrag.Handle;
  if (h == 5) {
    r = ADrag.StartRect;
    r.Offset(x - ADrag.OriginX, y - ADrag.OriginY);
    if (r.Left < 0)
      r.Offset(-r.Left, 0);
    if (r.Top < 0)
      r.Offset(0, -r.Top);
    if (r.Right > AWidth)
      r.Offset(AWidth - r.Right, 0);
    if (r.Bottom > AHeight)
      r.Offset(0, AHeight - r.Bottom);
  } else if (h >= 1 && h <= 9) {
    const bool top = h <= 3, bottom = h >= 7;
    const bool left = h == 1 || h == 4 || h == 7, right = h == 3 || h == 6 || h == 9;
    if (left)
      r.Left = x;
    if (right)
      r.Right = x;
    if (top)
      r.Top = y;
    if (bottom)
      r.Bottom = y;
    if (left && r.Width() < PxMinRegionSide)
      r.Left = r.Right - PxMinRegionSide;
    if (right && r.Width() < PxMinRegionSide)
      r.Right = r.Left + PxMinRegionSide;
    if (top && r.Height() < PxMinRegionSide)
      r.Top = r.Bottom - PxMinRegionSide;
    if (bottom && r.Height() < PxMinRegionSide)
      r.Bottom = r.Top + PxMinRegionSide;
  }
  const TRect unclamped = r;
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, AWidth);
  r.Bottom = std::min(r.Bottom, AHeight);
  // A flip next to the picture's edge can push the dragged edge out of the picture, where the clamp
  // would cut the side below the minimum: the other edge gives way instead.
  if (r.Width() < PxMinRegionSide) {
    if (unclamped.Left < 0)
      r.Right = std::min(PxMinRegionSide, AWidth);
    else if (unclamped.Right > AWidth)
      r.Left = std::max(AWidth - PxMinRegionSide, 0);
  }
  if (r.Height() < PxMinRegionSide) {
    if (unclamped.Top < 0)
      r.Bottom = std::min(PxMinRegionSide, AHeight);
    else if (unclamped.Bottom > AHeight)
      r.Top = std::max(AHeight - PxMinRegionSide, 0);
  }
  ARegion = r;
  return flipped || r != old;
}
