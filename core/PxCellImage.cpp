#include "PxCellImage.h"

#include "PxBitmaps.h"
#include "PxCellPalette.h"
#include "PxCellSearch.h"
#include "PxCellSearchAhead.h"
#include "PxCellSearchSplit.h"
#include "PxData.h"
#include "PxDestEngineOptions.h"
#include "PxDitherKernels.h"
#include "PxPalette.h"
#include "PxProgress.h"
#include "PxThreadJob.h"
#include "ScopeExit.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace {

// The ordered 2 x 2 offset (v - 0.5) * 0.25, v = (0, 2, 3, 1)[2 * (x mod 2) + (y mod 2)].
double OrderedOffset(int32_t X, int32_t Y) {
  static constexpr int Levels[4] = {0, 2, 3, 1};
  return (Levels[2 * (X & 1) + (Y & 1)] - 0.5) * 0.25;
}

void AddToPixel(TPxColorValue &APixel, double AR, double AG, double AB) {
  TPxLinRGBColor c = APixel.GetLinRGB();
  APixel.SetLinRGB({c.R + AR, c.G + AG, c.B + AB});
}

void AddOrderedOffset(TPxColorValue &APixel, int32_t X, int32_t Y, bool AOrdered) {
  if (AOrdered) {
    double off = OrderedOffset(X, Y);
    AddToPixel(APixel, off, off, off);
  }
}

// The ordered offset when asked for, then the entry of APalette nearest to the pixel: by luminance in grey
// mode, else by linear RGB.  The trials and the cell writers choose colours this one way.
int OffsetAndFindNearest(TPxColorValue &APixel, int32_t X, int32_t Y, bool AOrdered, bool AGray,
                         TPxPalette256 &APalette) {
  AddOrderedOffset(APixel, X, Y, AOrdered);
  return AGray ? APalette.FindNearestByLuminance(APixel) : APalette.FindNearestColor(APixel);
}

// The entry of a cell palette nearest to a pixel, the one its Palette() finds (FindNearestByLuminance in
// grey mode, else FindNearestColor): up to four entries the palette's search is the straight scan below,
// "<" with the lower index winning ties, over the same records.  A compact cell palette so keeps from
// making its 53 KB palette, which both cell writers (V1's dithering and V2's mapping) would otherwise do
// for every distinct winner of every conversion, V2 under CellLock.
class TNearestEntry {
public:
  TNearestEntry(const TPxCellPalette &ACell, bool AGray) : FCell(ACell), FGray(AGray), FCount(ACell.EntryCount()) {
    for (int32_t i = 0; i < FCount && i < 4; ++i) {
      FLin[i] = ACell.Entry(i).GetLinRGB();
      FLum[i] = ACell.Entry(i).GetLuminance();
    }
  }

  int Find(TPxColorValue &APixel) const {
    if (FCount > 4)
      return FGray ? FCell.Palette().FindNearestByLuminance(APixel) : FCell.Palette().FindNearestColor(APixel);
    if (FGray) {
      if (FCount < 2)
        return 0;
      const double v = APixel.GetLuminance();
      int best = 0;
      double bestD = std::fabs(FLum[0] - v);
      for (int32_t i = 1; i < FCount; ++i) {
        const double d = std::fabs(FLum[i] - v);
        if (d < bestD) {
          bestD = d;
          best = i;
        }
      }
      return best;
    }
    if (FCount <= 0)
      return -1;
    return FindLinear(APixel.GetLinRGB());
  }

  // Colour mode with one to four entries (Direct): the entry nearest to the linear value AValue, as Find
  // answers for a pixel of that value.
  bool Direct() const { return !FGray && FCount >= 1 && FCount <= 4; }
  int FindLinear(const TPxLinRGBColor &AValue) const {
    const TPxLinRGBColor &q = AValue;
    int best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    for (int32_t i = 0; i < FCount; ++i) {
      const double r = q.R - FLin[i].R, g = q.G - FLin[i].G, b = q.B - FLin[i].B;
      const double d = r * r + g * g + b * b;
      if (d < bestD) {
        bestD = d;
        best = i;
      }
    }
    return best;
  }

  // Entry AIndex's linear RGB, as Palette().GetLinRGB(AIndex) gives it; an index outside the entries raises.
  TPxLinRGBColor LinRGB(int AIndex) const {
    return AIndex >= 0 && AIndex < FCount && AIndex < 4 ? FLin[AIndex] : FCell.Entry(AIndex).GetLinRGB();
  }

private:
  const TPxCellPalette &FCell;
  bool FGray;
  int32_t FCount;
  TPxLinRGBColor FLin[4];
  double FLum[4];
};

void CheckAbort(const std::atomic<uint8_t> *ACancel) {
  if (ACancel && ACancel->load(std::memory_order_relaxed) != 0)
    throw EAbort();
}

// Runs AFunction when the scope ends.  While another exception unwinds, a failure of AFunction is dropped
// so that the first one reaches the caller.
template <class F> class TFinally {
public:
  explicit TFinally(F AFunction) : FFunction(std::move(AFunction)), FUncaught(std::uncaught_exceptions()) {}
  ~TFinally() noexcept(false) {
    if (std::uncaught_exceptions() > FUncaught) {
      try {
        FFunction();
      } catch (...) {
      }
    } else {
      FFunction();
    }
  }
  TFinally(const TFinally &) = delete;
  TFinally &operator=(const TFinally &) = delete;

private:
  F FFunction;
  int FUncaught;
};

// A cell search hands its trials to the pool only when the candidates left after the start times the
// cell's pixels reach this (48 candidates of an 8 x 8 cell); less work costs less than waking the workers
// on any machine.  So the 8-pixel cells of 8 x 1 modes with their 72 candidates never go to the pool: a
// trial there takes well under a microsecond, a pool run tens of them.
constexpr int64_t MinParallelWork = 48 * 64;

// The V2 cell phase goes to the pool only when the candidates times the picture's pixels reach this: a
// candidate costs about a nanosecond per pixel there, so this is ~0.1 ms of work, several times what a
// pool run costs; smaller pictures are converted on the calling thread.
constexpr int64_t MinParallelCellPhase = 32 * MinParallelWork;

int32_t CheckedCellSize(int32_t ASize) {
  if (ASize < 1)
    RaiseInternalError();
  return ASize;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TPxCellHelper

TPxCellHelper::TPxCellHelper(TPxBaseCellImage &ACellImage)
    : TPxImage(ACellImage.CellWidth() + 2, ACellImage.CellHeight() + 2), FCellImage(ACellImage),
      FTrial(std::make_unique<pxcell::TTrial>(ACellImage.CellWidth(), ACellImage.CellHeight())),
      FBounds(std::make_unique<pxcell::TLowerBounds>()), FInput(std::make_unique<pxcell::TCellInput>()) {}

TPxCellHelper::~TPxCellHelper() = default;

void TPxCellHelper::LoadCell(const TRect &ARect) {
  TPxColorValue *scratch = PixelData();
  size_t n = PixelCount();
  for (size_t i = 0; i < n; ++i)
    scratch[i].SetLuminance(0);
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y)
    for (int32_t x = ARect.Left; x < ARect.Right; ++x)
      scratch[(y - ARect.Top) * Width() + (x - ARect.Left)].SetLinRGB(FCellImage.GetPixels(x, y)->GetLinRGB());
}

void TPxCellHelper::StoreCell(const TRect &ARect) {
  TPxColorValue *scratch = PixelData();
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y)
    for (int32_t x = ARect.Left; x < ARect.Right; ++x)
      FCellImage.GetPixels(x, y)->SetLinRGB(scratch[(y - ARect.Top) * Width() + (x - ARect.Left)].GetLinRGB());
}

void TPxCellHelper::TrialDither(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                TPxPalette256 *APalette, int32_t AWidth, int32_t AHeight) {
  SetSquaredError(0);
  RangeMin = {1, 1, 1};
  RangeMax = {0, 0, 0};
  TPxPalette256 &palette = APalette ? *APalette : AOptions.GetPalette();
  const bool gray = AOptions.UseAsGrayPalette();
  const TPxDitherMethod method = AOptions.DitherMethod();
  const bool serpentine = AOptions.SerpentineScanning();
  const double factor = AOptions.ErrorDiffusion() / 100.0;
  if (gray)
    MakeGray();
  if (AWidth == 0)
    AWidth = Width();
  if (AHeight == 0)
    AHeight = Height();
  SetMirror(false);
  for (int32_t y = 0; y < AHeight; ++y) {
    for (int32_t x = 0; x < AWidth; ++x) {
      CheckAbort(ACancel);
      TPxColorValue &q = *GetPixels(x, y);
      int k = OffsetAndFindNearest(q, x, y, method == TPxDitherMethod::Ordered2x2, gray, palette);
      TPxLinRGBColor e = q.GetLinRGB();
      TPxLinRGBColor c = palette.GetLinRGB(k);
      AddSquaredError(e, c);
      q.SetLinRGB(c);
      c.ExtendBounds(RangeMin, RangeMax);
      if (gray) {
        double g = palette.GetLinGray(k);
        c = {g, g, g};
      }
      DiffuseError(x, y, method, {(e.R - c.R) * factor, (e.G - c.G) * factor, (e.B - c.B) * factor});
    }
    if (serpentine)
      SetMirror(!Mirror());
  }
  ColorRange = {RangeMax.R - RangeMin.R, RangeMax.G - RangeMin.G, RangeMax.B - RangeMin.B};
}

double TPxCellHelper::CellError(const TRect &ARect) {
  TPxColorValue *scratch = PixelData();
  double sum = 0;
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y)
    for (int32_t x = ARect.Left; x < ARect.Right; ++x) {
      TPxLinRGBColor a = FCellImage.GetPixels(x, y)->GetLinRGB();
      TPxLinRGBColor b = scratch[(y - ARect.Top) * Width() + (x - ARect.Left)].GetLinRGB();
      double dr = a.R - b.R, dg = a.G - b.G, db = a.B - b.B;
      sum = sum + (dr * dr + dg * dg + db * db);
    }
  return sum;
}

double TPxCellHelper::BorderError(const TRect &ARect) {
  const int32_t w = ARect.Width(), h = ARect.Height();
  TPxColorValue *scratch = PixelData();
  double sum = 0;
  // Columns w and w + 1 of the cell's rows, then rows h and h + 1 of columns 0 to w + 1.
  for (int32_t y = 0; y < h + 2; ++y)
    for (int32_t x = y < h ? w : 0; x < w + 2; ++x) {
      TPxLinRGBColor v = scratch[y * Width() + x].GetLinRGB();
      sum = sum + (v.R * v.R + v.G * v.G + v.B * v.B);
    }
  return sum;
}

// ---------------------------------------------------------------------------------------------------------
// TPxCellDiffusion

static_assert(std::is_trivially_copyable_v<TPxLinRGBColor> && sizeof(TPxLinRGBColor) == 3 * sizeof(double));

// All bits zero is 0.0 in every channel.
TPxCellDiffusion::TPxCellDiffusion(const TPxBaseCellImage &ACellImage)
    : FWidth(ACellImage.Width()), FError(ACellImage.PixelCount()) {}

void TPxCellDiffusion::Clear() {
  if (!FClean)
    std::fill(FError.begin(), FError.end(), TPxLinRGBColor{0, 0, 0});
  FClean = true;
}

// ---------------------------------------------------------------------------------------------------------
// TPxBaseCellImage

TPxBaseCellImage::TPxBaseCellImage(int32_t ACellWidth, int32_t ACellHeight, const TBitmap32 &ABitmap)
    : TPxImage(ABitmap), FCellWidth(CheckedCellSize(ACellWidth)), FCellHeight(CheckedCellSize(ACellHeight)) {
  const int32_t w = Width(), h = Height();
  FCellColumns = (w + FCellWidth - 1) / FCellWidth;
  FColumnOfX.resize(static_cast<size_t>(std::max(w, 0)));
  for (int32_t x = 0; x < w; ++x)
    FColumnOfX[static_cast<size_t>(x)] = x / FCellWidth;
  FLastCellWidth = w % FCellWidth == 0 ? FCellWidth : w % FCellWidth;
  std::vector<int32_t> tops;
  for (int32_t y = 0; y < h; y += FCellHeight)
    tops.push_back(y);
  tops.push_back(h);
  SetCellRows(tops);
  Helper = std::make_unique<TPxCellHelper>(*this);
  CellDiffusion = std::make_unique<TPxCellDiffusion>(*this);
}

TPxBaseCellImage::~TPxBaseCellImage() {
  Helper.reset();
  CellDiffusion.reset();
  HelperPool.clear();
  OwnedObjects.clear();
}

void TPxBaseCellImage::SetCellRows(const std::vector<int32_t> &ATops) {
  const int32_t h = Height();
  // A picture without lines has no cell row: ATops is just {0}.
  if (ATops.empty() || ATops.front() != 0 || ATops.back() != h)
    RaiseInternalError();
  for (size_t i = 1; i < ATops.size(); ++i)
    if (ATops[i] <= ATops[i - 1] || ATops[i] - ATops[i - 1] > FCellHeight)
      RaiseInternalError();
  FRowTops = ATops;
  FCellRows = static_cast<int32_t>(FRowTops.size()) - 1;
  FLastCellHeight = FCellRows == 0 ? FCellHeight : FRowTops.back() - FRowTops[FRowTops.size() - 2];
  FRowOfLine.assign(static_cast<size_t>(h), 0);
  for (int32_t r = 0; r < FCellRows; ++r)
    for (int32_t y = FRowTops[static_cast<size_t>(r)]; y < FRowTops[static_cast<size_t>(r) + 1]; ++y)
      FRowOfLine[static_cast<size_t>(y)] = r;
}

TRect TPxBaseCellImage::ScanCellRect(int32_t ACellX, int32_t ACellY, bool AMirror) const {
  TRect r;
  r.Top = FRowTops[static_cast<size_t>(ACellY)];
  r.Bottom = FRowTops[static_cast<size_t>(ACellY) + 1];
  r.Left = ACellX * FCellWidth;
  if (AMirror) {
    // The narrow physical last column is scan column 0.
    if (ACellX == 0) {
      r.Right = r.Left + FLastCellWidth;
    } else {
      r.Left -= FCellWidth - FLastCellWidth;
      r.Right = r.Left + FCellWidth;
    }
  } else {
    r.Right = r.Left + (ACellX == FCellColumns - 1 ? FLastCellWidth : FCellWidth);
  }
  return r;
}

void TPxBaseCellImage::TakeSettings(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                    TPxDestProgress *AProgress) {
  Progress = AProgress;
  CancelFlag = ACancel;
  Palette = &AOptions.GetPalette();
  FixedPalette = &AOptions.GetFixedPalette();
  // Worker jobs only read the palettes from here on.
  Palette->PrepareCaches();
  FixedPalette->PrepareCaches();
  UseAsGrayPalette = AOptions.UseAsGrayPalette();
  DitherMethod = AOptions.DitherMethod();
  SerpentineScanning = AOptions.SerpentineScanning();
  LimitErrorInsideBlock = AOptions.LimitErrorInsideBlock();
  LimitErrorAtBlockBoundary = AOptions.LimitErrorAtBlockBoundary();
  ErrorDiffusionFactor = AOptions.ErrorDiffusion() / 100.0;
}

void TPxBaseCellImage::BeginCellRow(int32_t ARow, TPxData *APreview, TPxData *AScreen) {
  CellY = ARow;
  if (APreview)
    APreview->SetMirror(Mirror());
  if (AScreen)
    AScreen->SetMirror(Mirror());
  CellDiffusion->Mirror = Mirror();
}

double TPxBaseCellImage::ScoreCellPalette(const TRect &ARect, TPxDestEngineOptions &AOptions, TPxPalette256 &APalette,
                                          TPxCellHelper &AHelper) {
  AHelper.LoadCell(ARect);
  AHelper.TrialDither(CancelFlag, AOptions, &APalette, ARect.Width(), ARect.Height());
  return AHelper.CellError(ARect) + AHelper.BorderError(ARect);
}

void TPxBaseCellImage::ApplyCellDiffusion(const TRect &ARect, const TPxLinRGBColor &AFactor) {
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y)
    for (int32_t x = ARect.Left; x < ARect.Right; ++x) {
      const TPxLinRGBColor &e = *CellDiffusion->GetDiffusion(x, y);
      AddToPixel(*GetPixels(x, y), e.R * AFactor.R, e.G * AFactor.G, e.B * AFactor.B);
    }
}

std::unique_ptr<TPxCellHelper> TPxBaseCellImage::AcquireHelper() {
  if (HelperPool.empty())
    return std::make_unique<TPxCellHelper>(*this);
  std::unique_ptr<TPxCellHelper> h = std::move(HelperPool.back());
  HelperPool.pop_back();
  return h;
}

void TPxBaseCellImage::ReleaseHelper(std::unique_ptr<TPxCellHelper> AHelper) {
  if (AHelper)
    HelperPool.push_back(std::move(AHelper));
}

// ---------------------------------------------------------------------------------------------------------
// Jobs

namespace {

// The V2 cells a job has chosen and not yet written.  The default ChooseAndMapCell running in a job of
// the same image adds its cell here instead of taking CellLock; the job writes them under one lock.
struct TPendingCells {
  struct TCell {
    int32_t CellX, CellY, Index;
  };
  const TPxCellImage *Image = nullptr;
  std::vector<TCell> Cells;
};
thread_local TPendingCells *PendingCells = nullptr;

// A V2 job takes the cells in bands of about this many pixels (16 cells of 8 x 8, 128 of 8 x 1) from a
// counter shared by the jobs, so a thread that the machine holds back delays one band, not a fixed share
// of the picture.
constexpr int64_t BandPixels = 1024;

// The candidates times the cell's pixels that one search-ahead job keeps up with: a cell's search of this
// much work costs about what the chain spends loading, taking, diffusing and dithering a cell.  The ZX
// Spectrum's 72 candidates of 8 x 8 pixels take two jobs where the processors allow (one search costs
// about 1.7 times the chain's share of a cell: with one job the chain searched one cell in five itself);
// cells of 8 x 1 with their 72 candidates take one, the 1,475 of the two-frame modes every processor.
constexpr int64_t SearchAheadJobWork = 36 * 64;

} // namespace

class TPxCellImageFindOptimalColorsJobV2 : public TPxJob {
public:
  TPxCellImageFindOptimalColorsJobV2(TPxCellImage &AImage, int32_t AFirst, int32_t ALast, int32_t ABandCells,
                                     std::atomic<int32_t> &ANextBand)
      : FImage(AImage), FFirst(AFirst), FLast(ALast), FBandCells(ABandCells), FNextBand(ANextBand) {}
  void Execute() override {
    FPending.Image = &FImage;
    PendingCells = &FPending;
    TFinally forget([] { PendingCells = nullptr; });
    const int32_t columns = FImage.CellColumns();
    for (;;) {
      const int64_t first = FFirst + static_cast<int64_t>(FNextBand.fetch_add(1)) * FBandCells;
      if (first > FLast)
        break;
      const int64_t last = std::min<int64_t>(FLast, first + FBandCells - 1);
      for (int64_t i = first; i <= last; ++i)
        FImage.ChooseAndMapCell(static_cast<int32_t>(i % columns), static_cast<int32_t>(i / columns));
      WritePending(false);
    }
    WritePending(true);
  }

private:
  // The chosen cells through the hooks under one CellLock.  Unless AWait, a lock held by another job
  // leaves them for later: the job chooses its next band meanwhile instead of sleeping on the lock.
  void WritePending(bool AWait) {
    if (FPending.Cells.empty())
      return;
    std::unique_lock<std::mutex> lock(FImage.CellLock, std::defer_lock);
    if (AWait)
      lock.lock();
    else if (!lock.try_lock())
      return;
    for (const TPendingCells::TCell &cell : FPending.Cells)
      FImage.MapChosenCell(cell.CellX, cell.CellY, cell.Index);
    FPending.Cells.clear();
  }

  TPxCellImage &FImage;
  int32_t FFirst, FLast, FBandCells;
  std::atomic<int32_t> &FNextBand;
  TPendingCells FPending;
};

// ---------------------------------------------------------------------------------------------------------
// The default cell writer on scratch copies

// DitherCell's pixel loop (colour mode, a cell palette of one to four entries, the default share targets)
// on copies of the values it reads and writes: the cell's pixels and, around them, every pixel and carried
// entry the kernel can reach (two columns either side, two rows below).  Each copy receives the shares in
// the order the pixel records would, with the records' own rule for a pixel (a value equal to the one held
// keeps the held bits; a value set at all makes the record's linear value its source), so every record
// and entry ends as the per-pixel loop leaves it.  The cell's own records follow their copies pixel by
// pixel (the hooks may read them); the other records and the entries that changed are written back once
// the cell is done.  A share's target is classified as DiffuseCellErrorOf does it (later cell: carried,
// unscaled; else the pixel, scaled by the range when LimitErrorInsideBlock), once per cell instead of per
// share.
class TPxCellImage::TCellWriter {
public:
  // What a scratch position stands for; Changed is set once a share or a choice has altered it.
  enum : uint8_t { Drop = 0, Pixel = 1, Carried = 2, Changed = 4 };
  static constexpr int32_t Margin = 2;

  // Whether Dither may write ARect of AImage: inside the picture and not in a later cell.
  static bool Covers(const TPxCellImage &AImage, const TRect &ARect) {
    int32_t laterColumn, laterLine;
    AImage.LaterCellEdges(laterColumn, laterLine);
    return ARect.Left >= 0 && ARect.Top >= 0 && ARect.Left < ARect.Right && ARect.Top < ARect.Bottom &&
           ARect.Right <= laterColumn && ARect.Bottom <= laterLine && ARect.Right <= AImage.Width() &&
           ARect.Bottom <= AImage.Height();
  }

  template <int K, bool Ordered, bool Scale>
  void Dither(TPxCellImage &AImage, TPxBitmap *APreview, TPxData *AScreen, const TRect &ARect,
              TPxCellPalette *ACellPalette, const TNearestEntry &ANearest, const TPxLinRGBColor &ARange);

private:
  std::vector<TPxLinRGBColor> FValue;
  std::vector<uint8_t> FState;
  std::vector<int64_t> FIndex;
};

template <int K, bool Ordered, bool Scale>
void TPxCellImage::TCellWriter::Dither(TPxCellImage &AImage, TPxBitmap *APreview, TPxData *AScreen, const TRect &ARect,
                                       TPxCellPalette *ACellPalette, const TNearestEntry &ANearest,
                                       const TPxLinRGBColor &ARange) {
  constexpr TPxKernel kernel = PxKernels[K];
  // How far the kernel reaches left and right of a pixel, and below its line.
  constexpr int32_t reachLeft = [] {
    int32_t r = 0;
    for (int32_t i = 0; i < PxKernels[K].TapCount; ++i)
      r = std::max(r, -PxKernels[K].Taps[i].DX);
    return r;
  }();
  constexpr int32_t reachRight = [] {
    int32_t r = 0;
    for (int32_t i = 0; i < PxKernels[K].TapCount; ++i)
      r = std::max(r, PxKernels[K].Taps[i].DX);
    return r;
  }();
  constexpr int32_t reachDown = kernel.Rows - 1;
  static_assert(reachLeft <= Margin && reachRight <= Margin && reachDown <= Margin);
  const int32_t w = ARect.Width(), h = ARect.Height();
  const int32_t sw = w + 2 * Margin, sh = h + Margin;
  const size_t area = static_cast<size_t>(sw) * static_cast<size_t>(sh);
  if (FValue.size() < area) {
    FValue.resize(area);
    FState.resize(area);
    FIndex.resize(area);
  }
  TPxLinRGBColor *const value = FValue.data();
  uint8_t *const state = FState.data();
  int64_t *const index = FIndex.data();
  const int32_t width = AImage.Width(), height = AImage.Height();
  int32_t laterColumn, laterLine;
  AImage.LaterCellEdges(laterColumn, laterLine);
  TPxColorValue *const pixels = AImage.PixelData();
  TPxLinRGBColor *const carried = AImage.CellDiffusion->Entries();
  const bool mirror = AImage.Mirror(), carriedMirror = AImage.CellDiffusion->Mirror;

  // The copies: the cell's pixels, the columns right of its lines and left of all but its first, and the
  // rows below, as far as the kernel reaches and the picture goes.
  std::fill(state, state + area, uint8_t(Drop));
  for (int32_t sy = 0; sy < std::min(sh, h + reachDown); ++sy) {
    const int32_t ny = ARect.Top + sy;
    if (ny >= height)
      break;
    const int32_t first = sy == 0 ? Margin : Margin - reachLeft, last = Margin + w + reachRight;
    for (int32_t sx = first; sx < last; ++sx) {
      const int32_t nx = ARect.Left - Margin + sx;
      if (nx < 0 || nx >= width)
        continue;
      const size_t j = static_cast<size_t>(sy) * static_cast<size_t>(sw) + static_cast<size_t>(sx);
      const int64_t line = static_cast<int64_t>(ny) * width;
      if (nx >= laterColumn || ny >= laterLine) {
        index[j] = line + (carriedMirror ? width - 1 - nx : nx);
        value[j] = carried[index[j]];
        state[j] = Carried;
      } else {
        index[j] = line + (mirror ? width - 1 - nx : nx);
        value[j] = pixels[index[j]].GetLinRGB();
        state[j] = Pixel;
      }
    }
  }

  // A pixel record's SetLinRGB on its copy.
  auto set = [&](size_t j, const TPxLinRGBColor &AColor) __attribute__((always_inline)) {
    if (value[j] == AColor)
      return;
    value[j] = AColor;
    state[j] |= Changed;
  };
  const double factor = AImage.ErrorDiffusionFactor;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t Y = ARect.Top + y;
    for (int32_t x = 0; x < w; ++x) {
      CheckAbort(AImage.CancelFlag);
      const int32_t X = ARect.Left + x;
      const size_t j = static_cast<size_t>(y) * static_cast<size_t>(sw) + static_cast<size_t>(Margin + x);
      if constexpr (Ordered) {
        const double off = OrderedOffset(X, Y);
        set(j, {value[j].R + off, value[j].G + off, value[j].B + off});
      }
      // The cell's own pixel record follows its copy, so that the hooks find it as the per-pixel loop
      // leaves it: the value chosen from while they run, the chosen colour afterwards.
      TPxColorValue &record = pixels[index[j]];
      if (state[j] & Changed)
        record.InitLinRGB(value[j]);
      const TPxLinRGBColor e = value[j];
      const int k = ANearest.FindLinear(e);
      AImage.PutScreenPixel(AScreen, X, Y, ACellPalette, k);
      AImage.PutPreviewPixel(APreview, X, Y, ACellPalette, k);
      const TPxLinRGBColor c = ANearest.LinRGB(k);
      set(j, c);
      if (state[j] & Changed)
        record.InitLinRGB(value[j]);
      state[j] &= static_cast<uint8_t>(~Changed);
      if constexpr (kernel.TapCount > 0) {
        const double er = (e.R - c.R) * factor, eg = (e.G - c.G) * factor, eb = (e.B - c.B) * factor;
        [&]<size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
          auto tap = [&]<size_t T>() __attribute__((always_inline)) {
            constexpr TPxKernelTap t = kernel.Taps[T];
            constexpr double d = kernel.Divisor;
            const size_t target = j + static_cast<size_t>(t.DY * sw + t.DX);
            const uint8_t kind = state[target];
            if (kind == Drop)
              return;
            TPxLinRGBColor s{er * t.Weight / d, eg * t.Weight / d, eb * t.Weight / d};
            TPxLinRGBColor &v = value[target];
            if (kind & Pixel) {
              if constexpr (Scale)
                s = {s.R * ARange.R, s.G * ARange.G, s.B * ARange.B};
              set(target, {v.R + s.R, v.G + s.G, v.B + s.B});
            } else {
              v = {v.R + s.R, v.G + s.G, v.B + s.B};
              state[target] |= Changed;
            }
          };
          (tap.template operator()<I>(), ...);
        }
        (std::make_index_sequence<static_cast<size_t>(kernel.TapCount)>());
      }
    }
  }

  for (size_t j = 0; j < area; ++j) {
    if (!(state[j] & Changed))
      continue;
    if (state[j] & Pixel)
      pixels[index[j]].InitLinRGB(value[j]);
    else
      carried[index[j]] = value[j];
  }
}

// ---------------------------------------------------------------------------------------------------------
// TPxCellImage

TPxCellImage::TPxCellImage(int32_t ACellWidth, int32_t ACellHeight, const TBitmap32 &ABitmap)
    : TPxBaseCellImage(ACellWidth, ACellHeight, ABitmap) {}

TPxCellImage::~TPxCellImage() = default;

void TPxCellImage::SetPaletteList(TPxCellPaletteList *AList) {
  SetPaletteList(AList, nullptr);
}

void TPxCellImage::SetPaletteList(TPxCellPaletteList *AList, const pxcell::TCandidates *ACandidates) {
  FPaletteList = AList;
  FCandidates = ACandidates;
  FOwnCandidates.reset();
}

const pxcell::TCandidates &TPxCellImage::Candidates() {
  if (!FCandidates) {
    if (!FPaletteList)
      RaiseInternalError();
    FOwnCandidates = std::make_unique<pxcell::TCandidates>(*FPaletteList);
    FCandidates = FOwnCandidates.get();
  }
  return *FCandidates;
}

TPxCellImage::TConversionScope::~TConversionScope() {
  FImage.TrialOptions.reset();
}

TPxCellImage::TConversionScope TPxCellImage::StartConversion(const std::atomic<uint8_t> *ACancel,
                                                             TPxDestEngineOptions &AOptions, TPxDestProgress *AProgress,
                                                             const TStart &AStart) {
  TakeSettings(ACancel, AOptions, AProgress);
  CellMethod = AStart.CellMethod;
  CellDiffusion->Clear();
  ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  if (AStart.Fixes == TStartFixes::Cleared) {
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
  }
  if (AStart.BeforeConvert == TStartBeforeConvert::InColor)
    BeforeConvert();
  if (UseAsGrayPalette)
    MakeGray();
  if (AStart.BeforeConvert == TStartBeforeConvert::AfterGray)
    BeforeConvert();
  CacheLinearAndLuminance();
  TrialOptions = PxCreateOptions<TPxDestEngineOptions>();
  TrialOptions->Assign(AOptions);
  TrialOptions->SetSerpentineScanning(false);
  return TConversionScope(*this);
}

std::unique_ptr<TPxBitmap> TPxCellImage::Convert(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                                 TPxDestProgress *AProgress, TPxData *AScreen) {
  const TConversionScope conversion =
      StartConversion(ACancel, AOptions, AProgress, {.CellMethod = AOptions.CellMethod()});

  TPxCellPaletteList *list = CreatePaletteList();
  TFinally freeList([this, list] {
    SetPaletteList(nullptr);
    FHint = -1;
    FreePaletteList(list);
  });
  SetPaletteList(list);
  Screen = AScreen;
  // A list without candidates would leave cells without a palette; say so instead.
  if (!list || list->Count() == 0)
    throw Exception("The cell palette list is empty");
  if (CellMethod == TPxCellMethod::V1 && Candidates().FirstUsable() < 0)
    throw Exception("The cell palette list holds no usable cell palette");

  std::unique_ptr<TPxBitmap> preview = CreatePreviewBitmap();
  Preview = preview.get();
  TFinally forgetPreview([this] { Preview = nullptr; });
  switch (CellMethod) {
  case TPxCellMethod::V1: ConvertCellsV1(AScreen, preview.get()); break;
  case TPxCellMethod::V2: ConvertCellsV2(AOptions, AScreen, preview.get()); break;
  default: RaiseInternalError();
  }
  return preview;
}

void TPxCellImage::ConvertCellsV1(TPxData *AScreen, TPxBitmap *APreview) {
  CellTotal = CellColumns() * CellRows();
  CellDone = 0;
  if (Progress)
    ReportProgress(Progress, CellTotal, CellDone);
  SetMirror(false);
  const int32_t jobs = SearchAheadJobs();
  if (jobs == 0) {
    const int32_t partners = SplitSearchPartners();
    if (partners == 0) {
      ConvertCellRowsV1(AScreen, APreview);
      return;
    }
    TSplitSearch split(partners, Candidates());
    TPxJobList list;
    for (int32_t j = 0; j < partners; ++j)
      list.Add<TPxCellImageSplitSearchJob>(*this, split);
    FSplitSearch = &split;
    TFinally forget([this] { FSplitSearch = nullptr; });
    list.RunBeside(
        [&] {
          TFinally stop([&split] { split.Stop(); });
          ConvertCellRowsV1(AScreen, APreview);
        },
        CancelFlag);
    return;
  }
  const size_t cellPixels = static_cast<size_t>(CellWidth()) * static_cast<size_t>(CellHeight());
  const int32_t window = TSearchAhead::WindowFor(cellPixels, jobs, CellTotal);
  const int32_t refill =
      TSearchAhead::RefillFor(static_cast<int64_t>(Candidates().Count()) * static_cast<int64_t>(cellPixels), window);
  const pxcell::TTrialSettings settings = pxcell::TTrialSettings::From(*TrialOptions, CancelFlag);
  const pxcell::TCandidates &candidates = Candidates();
  const int32_t columns = CellColumns();
  TSearchAhead ahead(
      settings.Grey, CellTotal, window, refill, cellPixels,
      [&](int32_t ACell, TSearchAhead::TSlot &ASlot) {
        const int32_t row = ACell / columns;
        const bool mirror = SerpentineScanning && (row & 1) != 0;
        ASlot.Input[0].Load(PixelData(), Width(), mirror, ScanCellRect(ACell % columns, row, mirror), settings.Grey);
      },
      [&](TSearchAhead::TSlot &ASlot, TPxCellHelper &AHelper, int32_t &AHint) {
        ASlot.Result = pxcell::Search(settings, ASlot.Input[0], candidates, AHint, AHelper.Bounds(), AHelper.Trial());
        AHint = ASlot.Result.Index;
      });
  for (int32_t c = 0; c < ahead.Window; ++c)
    ahead.Load(c);
  TPxJobList list;
  for (int32_t j = 0; j < jobs; ++j)
    list.Add<TPxCellImageSearchAheadJob>(*this, ahead);
  FSearchAhead = &ahead;
  TFinally forget([this] { FSearchAhead = nullptr; });
  list.RunBeside(
      [&] {
        TFinally stop([&ahead] { ahead.Stop(); });
        ConvertCellRowsV1(AScreen, APreview);
      },
      CancelFlag);
}

void TPxCellImage::ConvertCellRowsV1(TPxData *AScreen, TPxBitmap *APreview) {
  for (int32_t r = 0; r < CellRows(); ++r) {
    BeginCellRow(r, APreview, AScreen);
    for (int32_t c = 0; c < CellColumns(); ++c) {
      CheckAbort(CancelFlag);
      CellX = c;
      TRect rect = ScanCellRect(c, r, Mirror());
      TPxCellPalette *cellPalette = nullptr;
      TPxLinRGBColor range{0, 0, 0};
      ChooseCellPalette(c, r, rect, cellPalette, range);
      DitherCell(APreview, AScreen, c, r, rect, cellPalette, range);
      ++CellDone;
      if (Progress)
        ReportProgress(Progress, CellTotal, CellDone);
    }
    if (SerpentineScanning)
      SetMirror(!Mirror());
  }
}

int32_t TPxCellImage::SearchAheadJobs() {
  const int32_t total = CellColumns() * CellRows();
  if (!LimitErrorAtBlockBoundary || ProcessorCount() < 2 || total < 2 || !TrialOptions)
    return 0;
  if (Candidates().FirstUsable() < 0)
    return 0;
  // A job searches a cell in about the time the chain takes to write one when the candidates times the
  // cell's pixels are SearchAheadJobWork: the chain would wait for fewer jobs, and more would only wait
  // for the chain (each costing a thread to make and wake).
  const int64_t work = static_cast<int64_t>(Candidates().Count()) * CellWidth() * CellHeight();
  return static_cast<int32_t>(
      std::clamp<int64_t>((work + SearchAheadJobWork - 1) / SearchAheadJobWork, 1, ProcessorCount() - 1));
}

int32_t TPxCellImage::SplitSearchPartners() {
  if (LimitErrorAtBlockBoundary || ProcessorCount() < 2 || !TrialOptions || Candidates().FirstUsable() < 0)
    return 0;
  // The shared search sums the bounds of candidates of one or two colours from a small table of distances.
  const int64_t tableRoom = static_cast<int64_t>(Candidates().ColorCount()) * ((CellWidth() * CellHeight() + 3) & ~3);
  if (!Candidates().AllPairs() || Candidates().ColorCount() == 0 || tableRoom > 16384)
    return 0;
  // A thread for every few ranges of candidates, within the processors: the 2,080 candidates of the
  // Spectra 64-colour 8 x 1 cells take up to four threads; lists of fewer than 1,024 candidates none.
  const int32_t threads = Candidates().Count() / (TSplitSearch::RangesPerThread * TSplitSearch::RangeSize);
  if (threads < 2)
    return 0;
  return std::min(threads, ProcessorCount()) - 1;
}

bool TPxCellImage::TakeSearchedAhead(int32_t ACellX, int32_t ACellY, const TRect &ARect, TPxCellPalette *&ACellPalette,
                                     TPxLinRGBColor &ARange) {
  if (!FSearchAhead)
    return false;
  TSearchAhead &a = *FSearchAhead;
  const TSearchAhead::TSlot *slot = a.Take(ACellY * CellColumns() + ACellX, *Helper);
  if (slot) {
    a.Now[0].Load(PixelData(), Width(), Mirror(), ARect, slot->Input[0].Grey);
    if (a.Now[0].SameAs(slot->Input[0]) && slot->Result.Index >= 0) {
      TakeResult(slot->Result, ACellPalette, ARange);
      return true;
    }
  }
  FindOptimalColorsSerial(ARect, *Helper, ACellPalette, ARange);
  return true;
}

void TPxCellImage::ChooseCellPalette(int32_t ACellX, int32_t ACellY, const TRect &ARect, TPxCellPalette *&ACellPalette,
                                     TPxLinRGBColor &ARange) {
  ACellPalette = nullptr;
  if (LimitErrorAtBlockBoundary) {
    if (!TakeSearchedAhead(ACellX, ACellY, ARect, ACellPalette, ARange))
      FindOptimalColors(ARect, ACellPalette, ARange);
  } else {
    ApplyCellDiffusion(ARect, {1, 1, 1});
    FindOptimalColors(ARect, ACellPalette, ARange);
  }
  if (!ACellPalette)
    throw Exception("The cell palette list holds no usable cell palette");
  if (LimitErrorAtBlockBoundary)
    ApplyCellDiffusion(ARect, ARange);
}

double TPxCellImage::TakeResult(const pxcell::TResult &AResult, TPxCellPalette *&ACellPalette, TPxLinRGBColor &ARange) {
  if (AResult.Index < 0)
    return 0;
  ACellPalette = &FPaletteList->GetPalette(AResult.Index);
  ARange = AResult.Range;
  FHint = AResult.Index;
  return AResult.Score;
}

pxcell::TTrialSettings TPxCellImage::PrepareSearch(const TRect &ARect, pxcell::TCellInput &AInput) {
  // The trial options exist only during a conversion.
  if (!TrialOptions)
    RaiseInternalError();
  const pxcell::TTrialSettings settings = pxcell::TTrialSettings::From(*TrialOptions, CancelFlag);
  AInput.Load(PixelData(), Width(), Mirror(), ARect, settings.Grey);
  return settings;
}

double TPxCellImage::FindOptimalColors(const TRect &ARect, TPxCellPalette *&ACellPalette, TPxLinRGBColor &ARange) {
  if (ProcessorCount() < 2)
    return FindOptimalColorsSerial(ARect, *Helper, ACellPalette, ARange);
  return FindOptimalColorsParallel(ARect, ACellPalette, ARange);
}

double TPxCellImage::FindOptimalColorsSerial(const TRect &ARect, TPxCellHelper &AHelper, TPxCellPalette *&ACellPalette,
                                             TPxLinRGBColor &ARange) {
  return TakeResult(SearchCell(ARect, Candidates(), false, AHelper), ACellPalette, ARange);
}

double TPxCellImage::FindOptimalColorsParallel(const TRect &ARect, TPxCellPalette *&ACellPalette,
                                               TPxLinRGBColor &ARange) {
  return TakeResult(SearchCell(ARect, Candidates(), true, *Helper), ACellPalette, ARange);
}

pxcell::TResult TPxCellImage::SearchCell(const TRect &ARect, const pxcell::TCandidates &ACandidates, bool AParallel,
                                         TPxCellHelper &AHelper) {
  if (FSplitSearch && AParallel && &ACandidates == &FSplitSearch->Candidates() && !FSplitSearch->SearchAlone())
    return SplitSearchCell(ARect, ACandidates, AHelper);
  pxcell::TCellInput &input = AHelper.Input();
  const pxcell::TTrialSettings settings = PrepareSearch(ARect, input);
  // The start's trials (first usable candidate, hint, least bound) bound every later trial.
  pxcell::TLowerBounds &bounds = AHelper.Bounds();
  const pxcell::TSearchStart start = pxcell::SearchStart(settings, input, ACandidates, FHint, bounds, AHelper.Trial());
  pxcell::TResult best = start.Best;
  if (!start.Done()) {
    // The trials left go to the pool when that is quicker, judged from the timings of earlier searches:
    // a pool run costs its share of the work plus an overhead that depends on how busy the machine is.
    // The answer is the same either way.
    const int64_t pixels = static_cast<int64_t>(input.Width) * input.Height;
    const bool mayPool = AParallel && ACandidates.Count() * pixels >= MinParallelWork;
    int32_t left = 0;
    for (int32_t i = 0; mayPool && i < ACandidates.Count(); ++i)
      if (ACandidates.Usable(i) && !bounds.Exceeds(i, best.Score))
        ++left;
    const double serialCost = FTrialCost * left, share = serialCost / ProcessorCount();
    // Now and then the pool is tried again, so that a busy spell does not keep it out for good.
    const bool pool = left * pixels >= MinParallelWork && (FRunOverhead + share < serialCost || ++FPoolSkips % 32 == 0);
    // Only a search that may go to the pool is timed (a clock read a cell cost the 4-pixel cells ~2 %).
    const auto started = mayPool ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    auto elapsed = [started] {
      return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count();
    };
    if (!pool) {
      pxcell::SearchRange(settings, input, ACandidates, bounds, ACandidates.FirstUsable(), ACandidates.Count() - 1,
                          start, nullptr, AHelper.Trial(), best);
      if (left * pixels >= MinParallelWork / 4)
        FTrialCost = 0.75 * FTrialCost + 0.25 * elapsed() / left;
    } else {
      std::atomic<double> shared{best.Score};
      // Each range scores with a scratch helper of its own and keeps its best; the first range wins ties.
      const std::vector<TPxRange> ranges = PxSplitRanges(ACandidates.Count());
      std::vector<std::unique_ptr<TPxCellHelper>> helpers;
      const TScopeExit release([&] {
        for (std::unique_ptr<TPxCellHelper> &helper : helpers)
          ReleaseHelper(std::move(helper));
      });
      for (size_t j = 0; j < ranges.size(); ++j)
        helpers.push_back(AcquireHelper());
      std::vector<pxcell::TResult> results(ranges.size(), start.Best);
      PxRunRanges(
          ranges,
          [&](int32_t AIndex, const TPxRange &ARange) {
            pxcell::SearchRange(settings, input, ACandidates, bounds, ARange.First, ARange.Last, start, &shared,
                                helpers[AIndex]->Trial(), results[AIndex]);
          },
          CancelFlag);
      for (const pxcell::TResult &r : results)
        if (r.Index >= 0 && pxcell::Improves(best, r.Index, r.Score))
          best = r;
      FRunOverhead = 0.75 * FRunOverhead + 0.25 * std::max(0.0, elapsed() - share);
    }
  }
  if (AParallel)
    CheckAbort(CancelFlag);
  if (best.Index >= 0)
    FHint = best.Index;
  return best;
}

pxcell::TResult TPxCellImage::SplitSearchCell(const TRect &ARect, const pxcell::TCandidates &ACandidates,
                                              TPxCellHelper &AHelper) {
  TSplitSearch::TSlot &slot = FSplitSearch->Begin();
  const pxcell::TTrialSettings settings = PrepareSearch(ARect, slot.Input);
  const pxcell::TSearchStart start =
      pxcell::SearchStartUnbounded(settings, slot.Input, ACandidates, FHint, AHelper.Trial());
  pxcell::TResult best = start.Best;
  if (!start.Done() && start.Tried[0] + 1 < ACandidates.Count())
    best = FSplitSearch->Run(slot, settings, start, start.Tried[0] + 1, ACandidates.Count() - 1, AHelper);
  CheckAbort(CancelFlag);
  if (best.Index >= 0)
    FHint = best.Index;
  return best;
}

bool TPxCellImage::InLaterCell(int32_t nx, int32_t ny) const {
  const int32_t tc = Mirror() ? CellColumns() - 1 - CellColumnOfX(Width() - 1 - nx) : CellColumnOfX(nx);
  const int32_t tr = CellRowOfLine(ny);
  return tc > CellX || tr > CellY;
}

TPxCellShareTarget TPxCellImage::ShareTarget(int32_t nx, int32_t ny) const {
  return InLaterCell(nx, ny) ? TPxCellShareTarget::LaterCell : TPxCellShareTarget::Pixel;
}

// Every share is the error times the tap's weight, divided by the kernel's divisor (product first), as
// TPxKernel says.  In grey mode the three channels carry the same error, and a direct share is scaled by
// AFactor.R.  Unless a subclass decides the targets (OwnShareTargets), a share goes to a later cell exactly
// when InLaterCell says so: when its column lies right of the current cell's last one in scan order, or its
// line below the current cell row; both edges are found once per pixel instead of once per share.
template <int K, bool Gray>
void TPxCellImage::DiffuseCellErrorOf(int32_t X, int32_t Y, double AR, double AG, double AB,
                                      const TPxLinRGBColor &AFactor) {
  const int32_t w = Width(), h = Height();
  auto share = [&](const TPxKernelTap &t) __attribute__((always_inline)) {
    const double d = PxKernels[K].Divisor;
    return TPxLinRGBColor{AR * t.Weight / d, AG * t.Weight / d, AB * t.Weight / d};
  };
  auto scaled = [&](TPxLinRGBColor s) __attribute__((always_inline)) {
    if (LimitErrorInsideBlock) {
      if constexpr (Gray)
        s.R = s.G = s.B = s.R * AFactor.R;
      else
        s = {s.R * AFactor.R, s.G * AFactor.G, s.B * AFactor.B};
    }
    return s;
  };
  if (OwnShareTargets) {
    auto tap = [&]<size_t I>() __attribute__((always_inline)) {
      constexpr TPxKernelTap t = PxKernels[K].Taps[I];
      const int32_t nx = X + t.DX, ny = Y + t.DY;
      if (nx < 0 || nx >= w || ny < 0 || ny >= h)
        return;
      const TPxCellShareTarget target = ShareTarget(nx, ny);
      if (target == TPxCellShareTarget::LaterCell) {
        const TPxLinRGBColor s = share(t);
        TPxLinRGBColor &e = *CellDiffusion->GetDiffusion(nx, ny);
        e = {e.R + s.R, e.G + s.G, e.B + s.B};
      } else if (target == TPxCellShareTarget::Pixel) {
        const TPxLinRGBColor s = scaled(share(t));
        AddToPixel(*GetPixels(nx, ny), s.R, s.G, s.B);
      }
    };
    [&]<size_t... I>(std::index_sequence<I...>) {
      (tap.template operator()<I>(), ...);
    }
    (std::make_index_sequence<static_cast<size_t>(PxKernels[K].TapCount)>());
    return;
  }
  int32_t laterColumn, laterLine;
  LaterCellEdges(laterColumn, laterLine);
  // Scan column nx of line ny is entry ny * w + first + step * nx, in the pixels and in the carried error.
  TPxColorValue *const pixels = PixelData();
  TPxLinRGBColor *const carried = CellDiffusion->Entries();
  const int64_t line = static_cast<int64_t>(Y) * w;
  const int64_t pixelFirst = line + (Mirror() ? w - 1 : 0), pixelStep = Mirror() ? -1 : 1;
  const int64_t carriedFirst = line + (CellDiffusion->Mirror ? w - 1 : 0), carriedStep = CellDiffusion->Mirror ? -1 : 1;
  // The shares of all taps first, so that taps of equal weight share one computation.
  constexpr size_t taps = static_cast<size_t>(PxKernels[K].TapCount);
  const std::array<TPxLinRGBColor, taps> shares = [&]<size_t... I>(std::index_sequence<I...>)
      __attribute__((always_inline)) {
    constexpr double d = PxKernels[K].Divisor;
    return std::array<TPxLinRGBColor, taps>{TPxLinRGBColor{AR * PxKernels[K].Taps[I].Weight / d,
                                                           AG * PxKernels[K].Taps[I].Weight / d,
                                                           AB * PxKernels[K].Taps[I].Weight / d}...};
  }
  (std::make_index_sequence<taps>());
  auto tap = [&]<size_t I>() __attribute__((always_inline)) {
    constexpr TPxKernelTap t = PxKernels[K].Taps[I];
    const int32_t nx = X + t.DX, ny = Y + t.DY;
    if (nx < 0 || nx >= w || ny < 0 || ny >= h)
      return;
    const TPxLinRGBColor &s = shares[I];
    if (nx >= laterColumn || ny >= laterLine) {
      TPxLinRGBColor &e = carried[carriedFirst + t.DY * static_cast<int64_t>(w) + carriedStep * nx];
      e = {e.R + s.R, e.G + s.G, e.B + s.B};
    } else {
      const TPxLinRGBColor v = scaled(s);
      AddToPixel(pixels[pixelFirst + t.DY * static_cast<int64_t>(w) + pixelStep * nx], v.R, v.G, v.B);
    }
  };
  [&]<size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
    (tap.template operator()<I>(), ...);
  }
  (std::make_index_sequence<taps>());
}

void TPxCellImage::LaterCellEdges(int32_t &AColumn, int32_t &ALine) const {
  const int32_t w = Width(), h = Height();
  const int64_t right = Mirror()
                            ? static_cast<int64_t>(w) - static_cast<int64_t>(CellColumns() - 1 - CellX) * CellWidth()
                            : (static_cast<int64_t>(CellX) + 1) * CellWidth();
  AColumn = static_cast<int32_t>(std::clamp<int64_t>(right, 0, w));
  ALine = CellY < 0 ? 0 : CellY >= CellRows() ? h : CellRowTop(CellY + 1);
}

// The kernel's instance of DiffuseCellErrorOf, by method.
#define PX_CELL_DIFFUSION_TABLE(GRAY)                                                                                  \
  []<size_t... K>(std::index_sequence<K...>) {                                                                         \
    using TFn = void (TPxCellImage::*)(int32_t, int32_t, double, double, double, const TPxLinRGBColor &);              \
    return std::array<TFn, sizeof...(K)>{&TPxCellImage::DiffuseCellErrorOf<static_cast<int>(K), GRAY>...};             \
  }                                                                                                                    \
  (std::make_index_sequence<PxKernelCount>())

void TPxCellImage::DiffuseCellError(int32_t X, int32_t Y, TPxDitherMethod AMethod, const TPxLinRGBColor &AError,
                                    const TPxLinRGBColor &AFactor) {
  static constexpr auto table = PX_CELL_DIFFUSION_TABLE(false);
  (this->*table[static_cast<size_t>(PxKernelIndex(AMethod))])(X, Y, AError.R, AError.G, AError.B, AFactor);
}

void TPxCellImage::DiffuseCellGrayError(int32_t X, int32_t Y, TPxDitherMethod AMethod, double AError,
                                        const TPxLinRGBColor &AFactor) {
  static constexpr auto table = PX_CELL_DIFFUSION_TABLE(true);
  (this->*table[static_cast<size_t>(PxKernelIndex(AMethod))])(X, Y, AError, AError, AError, AFactor);
}

#undef PX_CELL_DIFFUSION_TABLE

void TPxCellImage::FreePaletteList(TPxCellPaletteList *AList) {
  delete AList;
}

void TPxCellImage::DitherCell(TPxBitmap *APreview, TPxData *AScreen, int32_t ACellX, int32_t ACellY, const TRect &ARect,
                              TPxCellPalette *ACellPalette, const TPxLinRGBColor &ARange) {
  EncodeCellAttribute(AScreen, ACellX, ACellY, ACellPalette);
  const TNearestEntry nearest(*ACellPalette, UseAsGrayPalette);
  if (!OwnShareTargets && nearest.Direct() && TCellWriter::Covers(*this, ARect)) {
    // The writer's instance for the method: its kernel, the ordered offsets, the shares scaled or not.
    using TFn = void (TCellWriter::*)(TPxCellImage &, TPxBitmap *, TPxData *, const TRect &, TPxCellPalette *,
                                      const TNearestEntry &, const TPxLinRGBColor &);
    static constexpr auto plain = []<size_t... K>(std::index_sequence<K...>) {
      return std::array<TFn, sizeof...(K)>{&TCellWriter::Dither<static_cast<int>(K), false, false>...};
    }
    (std::make_index_sequence<PxKernelCount>());
    static constexpr auto scaled = []<size_t... K>(std::index_sequence<K...>) {
      return std::array<TFn, sizeof...(K)>{&TCellWriter::Dither<static_cast<int>(K), false, true>...};
    }
    (std::make_index_sequence<PxKernelCount>());
    const TFn fn = DitherMethod == TPxDitherMethod::Ordered2x2 ? &TCellWriter::Dither<0, true, false>
                   : LimitErrorInsideBlock ? scaled[static_cast<size_t>(PxKernelIndex(DitherMethod))]
                                           : plain[static_cast<size_t>(PxKernelIndex(DitherMethod))];
    if (!FCellWriter)
      FCellWriter = std::make_unique<TCellWriter>();
    ((*FCellWriter).*fn)(*this, APreview, AScreen, ARect, ACellPalette, nearest, ARange);
    return;
  }
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y)
    for (int32_t x = ARect.Left; x < ARect.Right; ++x) {
      CheckAbort(CancelFlag);
      TPxColorValue &q = *GetPixels(x, y);
      AddOrderedOffset(q, x, y, DitherMethod == TPxDitherMethod::Ordered2x2);
      int k = nearest.Find(q);
      PutScreenPixel(AScreen, x, y, ACellPalette, k);
      PutPreviewPixel(APreview, x, y, ACellPalette, k);
      TPxLinRGBColor e = q.GetLinRGB();
      TPxLinRGBColor c = nearest.LinRGB(k);
      q.SetLinRGB(c);
      TPxLinRGBColor error{(e.R - c.R) * ErrorDiffusionFactor, (e.G - c.G) * ErrorDiffusionFactor,
                           (e.B - c.B) * ErrorDiffusionFactor};
      if (UseAsGrayPalette)
        DiffuseCellGrayError(x, y, DitherMethod, error.R, ARange);
      else
        DiffuseCellError(x, y, DitherMethod, error, ARange);
    }
}

void TPxCellImage::ConvertCellsV2(TPxDestEngineOptions &AOptions, TPxData *AScreen, TPxBitmap *APreview) {
  (void)AScreen;
  (void)APreview;
  {
    TPxPalette256 all;
    // As AddPaletteUnique adds each candidate's palette, read from the entries so that compact cell
    // palettes stay so.
    for (int32_t i = 0; i < FPaletteList->Count(); ++i) {
      const TPxCellPalette &cell = FPaletteList->GetPalette(i);
      for (int32_t k = 0; k < cell.EntryCount(); ++k)
        all.AddUniqueLinRGB(cell.Entry(k).GetLinRGB());
    }
    DitherInPlace(CancelFlag, AOptions, &all, false);
  }
  CacheLinearAndLuminance();
  SetMirror(false);
  CellTotal = CellColumns() * CellRows();
  CellDone = 0;
  if (Progress)
    ReportProgress(Progress, CellTotal, CellDone);
  // The jobs read the flattened candidates; build them here.
  const int64_t work = static_cast<int64_t>(Candidates().Count()) * static_cast<int64_t>(PixelCount());
  if (ProcessorCount() < 2 || work < MinParallelCellPhase) {
    for (int32_t r = 0; r < CellRows(); ++r)
      for (int32_t c = 0; c < CellColumns(); ++c)
        ChooseAndMapCell(c, r);
    return;
  }
  const int32_t bandCells = static_cast<int32_t>(std::max<int64_t>(1, BandPixels / (CellWidth() * CellHeight())));
  const int32_t bands = (CellTotal + bandCells - 1) / bandCells;
  std::atomic<int32_t> nextBand{0};
  TPxJobList jobs;
  for (int32_t j = std::min(ProcessorCount(), bands); j > 0; --j)
    jobs.Add<TPxCellImageFindOptimalColorsJobV2>(*this, 0, CellTotal - 1, bandCells, nextBand);
  jobs.Run(CancelFlag);
  CheckAbort(CancelFlag);
}

void TPxCellImage::ChooseAndMapCell(int32_t ACellX, int32_t ACellY) {
  CheckAbort(CancelFlag);
  const TRect rect = ScanCellRect(ACellX, ACellY, false);
  const pxcell::TCandidates &candidates = Candidates();
  // The cell's pixels, read once for all candidates.
  thread_local pxcell::TCellInput input;
  thread_local std::vector<double> lum;
  thread_local pxcell::TLowerBounds bounds;
  // The thread's last choice, tried first (any index gives the same answer; only speed depends on it).
  thread_local int32_t hint = -1;
  input.Load(PixelData(), Width(), false, rect, false);
  lum.clear();
  if (UseAsGrayPalette)
    for (int32_t y = rect.Top; y < rect.Bottom; ++y)
      for (int32_t x = rect.Left; x < rect.Right; ++x)
        lum.push_back(GetPixels(x, y)->GetLuminance());
  const int32_t chosen = pxcell::MapChoice(candidates, input, lum.data(), UseAsGrayPalette, bounds, hint);
  hint = chosen;
  if (TPendingCells *pending = PendingCells; pending && pending->Image == this) {
    pending->Cells.push_back({ACellX, ACellY, chosen});
    return;
  }
  std::lock_guard<std::mutex> lock(CellLock);
  MapChosenCell(ACellX, ACellY, chosen);
}

void TPxCellImage::MapChosenCell(int32_t ACellX, int32_t ACellY, int32_t AIndex) {
  // A cell whose every score is NaN takes the first candidate.
  MapCell(Preview, Screen, ACellX, ACellY, ScanCellRect(ACellX, ACellY, false),
          &FPaletteList->GetPalette(std::max(AIndex, 0)));
  ++CellDone;
  if (Progress)
    ReportProgress(Progress, CellTotal, CellDone);
}

void TPxCellImage::MapCell(TPxBitmap *APreview, TPxData *AScreen, int32_t ACellX, int32_t ACellY, const TRect &ARect,
                           TPxCellPalette *ACellPalette) {
  EncodeCellAttribute(AScreen, ACellX, ACellY, ACellPalette);
  const TNearestEntry nearest(*ACellPalette, UseAsGrayPalette);
  for (int32_t y = ARect.Top; y < ARect.Bottom; ++y)
    for (int32_t x = ARect.Left; x < ARect.Right; ++x) {
      CheckAbort(CancelFlag);
      TPxColorValue &q = *GetPixels(x, y);
      int k = nearest.Find(q);
      PutScreenPixel(AScreen, x, y, ACellPalette, k);
      PutPreviewPixel(APreview, x, y, ACellPalette, k);
    }
}

void TPxCellImage::ReportProgress(TPxDestProgress *AProgress, int32_t ATotal, int32_t ADone) {
  AProgress->SetProgress(ATotal, ADone);
}
