// Attribute-cell conversion: a working image converted cell by cell into a screen whose cells may each use
// only a few colours, chosen per cell from a candidate list (PxCellPalette.h).
//
// A destination engine of such a screen mode subclasses TPxCellImage and overrides its hooks (which
// candidate list, which preview bitmap, how a chosen cell palette and colour index become attribute bytes,
// screen pixels and preview pixels), creates it from the resized picture with the mode's cell size and
// calls Convert on its work thread.
//
// Coordinates.  Every X, Y, ACellX and ACellY that the conversion passes around is in scan order: while the
// image's Mirror is set (a cell row scanned right to left), scan column x is physical column width - 1 - x
// and scan cell column c is physical column CellColumns - 1 - c.  The preview, the screen and the carried
// error keep their Mirror equal to the image's for the row being written and mirror coordinates
// themselves, so hooks pass coordinates on unchanged.  Cell rectangles are left, top, right, bottom with
// right and bottom exclusive; only the last cell column and row may be narrower (LastCellWidth,
// LastCellHeight), and in a mirrored row that narrow column is scan column 0.  A screen whose cell height
// changes down the picture gives its own cell rows (SetCellRows); cell rectangles, the later-cell test of
// the diffusion and the cell count then follow them.
//
// Threads.  Convert runs on the caller's thread; only the job pool adds threads (ProcessorCount() >= 2).
// Jobs read the image's pixels, the candidates and the trial options, which are all cached and not written
// while they run; in method V2 the writing of a cell through the hooks and the progress count happen one
// cell at a time under CellLock, so hooks need not be thread-safe.  A failing job fails the conversion.
#pragma once

#include "PxColor.h"
#include "PxImage.h"
#include "PxOptionTypes.h"
#include "PxThreadJob.h"
#include "Types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TBitmap32;
class TPxBaseCellImage;
class TPxBitmap;
class TPxCellPalette;
class TPxCellPaletteList;
class TPxData;
class TPxDestEngineOptions;
class TPxDestProgress;
class TPxPalette256;
namespace pxcell {
class TCandidates;
class TCellInput;
class TLowerBounds;
struct TTrialSettings;
class TTrial;
struct TResult;
} // namespace pxcell

// Where an error share of the cell-aware kernels goes (TPxCellImage::ShareTarget).
enum class TPxCellShareTarget : uint8_t { Pixel, LaterCell, Dropped };

// The scratch image of one cell plus a border: (CellWidth + 2) x (CellHeight + 2) pixels, the cell in the
// top-left corner, two columns at the right and two rows at the bottom that catch the error the cell
// pushes out.  Used by one thread at a time.
class TPxCellHelper : public TPxImage {
public:
  explicit TPxCellHelper(TPxBaseCellImage &ACellImage);
  ~TPxCellHelper() override;

  TPxBaseCellImage &CellImage() const { return FCellImage; }

  // Every scratch pixel black, then the linear values of the cell image's pixels of ARect (read through
  // its Mirror) into the top-left corner.  The scratch image is addressed in physical columns here and in
  // StoreCell, CellError and BorderError.
  void LoadCell(const TRect &ARect);
  // The reverse copy: the top-left corner into the cell image's pixels of ARect.
  void StoreCell(const TRect &ARect);
  // Dithers the top-left AWidth x AHeight pixels (0: the whole width or height) in place with APalette
  // (nullptr: the options' working palette) and the options' grey mode, method, strength and serpentine
  // setting; the kernels are confined to the scratch image.  Raises EAbort when the cancel byte is set.
  void TrialDither(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions, TPxPalette256 *APalette,
                   int32_t AWidth, int32_t AHeight);
  // Sum of squared linear-RGB differences between the cell image's pixels of ARect and the scratch.
  double CellError(const TRect &ARect);
  // Sum of squared linear values in the two columns right of the cell and the two rows below it.
  double BorderError(const TRect &ARect);

  // After a trial, per linear channel, the largest minus the smallest colour the trial chose.
  TPxLinRGBColor ColorRange{0, 0, 0};
  // The running bounds of the chosen colours during a trial; a trial starts them at (1,1,1) and (0,0,0).
  TPxLinRGBColor RangeMin{1, 1, 1};
  TPxLinRGBColor RangeMax{0, 0, 0};

  // The flat scratch of the candidate search, sized for the cell image's cells, and its lower bounds.
  pxcell::TTrial &Trial() { return *FTrial; }
  pxcell::TLowerBounds &Bounds() { return *FBounds; }
  // The searched cell's pixels (kept, so that a search allocates nothing).
  pxcell::TCellInput &Input() { return *FInput; }

private:
  TPxBaseCellImage &FCellImage;
  std::unique_ptr<pxcell::TTrial> FTrial;
  std::unique_ptr<pxcell::TLowerBounds> FBounds;
  std::unique_ptr<pxcell::TCellInput> FInput;
};

// The error parked for cells not yet converted: one linear colour per pixel of the cell image, zero at
// creation.  Entry (X, Y) goes through Mirror like an image pixel, so an entry and the pixel with the same
// scan coordinates are the same physical position.
class TPxCellDiffusion {
public:
  explicit TPxCellDiffusion(const TPxBaseCellImage &ACellImage);

  // Sets every entry to zero (nothing to do while no entry was handed out since the last time, or since
  // creation).
  void Clear();
  // The entry at (X, Y), X mirrored while Mirror is set.  No bounds check.
  PPxLinRGBColor GetDiffusion(int32_t X, int32_t Y) {
    FClean = false;
    return &FError[static_cast<size_t>(Y) * static_cast<size_t>(FWidth) +
                   static_cast<size_t>(Mirror ? FWidth - 1 - X : X)];
  }
  int32_t Width() const { return FWidth; }
  // Every entry in memory order (rows top-down, X not mirrored), for a writer that mirrors itself.
  PPxLinRGBColor Entries() {
    FClean = false;
    return FError.data();
  }

  bool Mirror = false;

private:
  int32_t FWidth;
  // A conversion block, zeroed when handed out: a live preview converting again finds it mapped
  // (PxKeepConversionMemory).
  TPxPlane<TPxLinRGBColor> FError;
  bool FClean = true;
};

// The cell grid, the settings of one conversion, the scratch images and the carried error.
class TPxBaseCellImage : public TPxImage {
public:
  // The grid of ACellWidth x ACellHeight cells over ABitmap's size, the picture's pixels, the main scratch
  // image and the carried error.  A cell size below 1 raises "Internal error".
  TPxBaseCellImage(int32_t ACellWidth, int32_t ACellHeight, const TBitmap32 &ABitmap);
  ~TPxBaseCellImage() override;
  TPxBaseCellImage(const TPxBaseCellImage &) = delete;

  int32_t CellWidth() const { return FCellWidth; }
  int32_t LastCellWidth() const { return FLastCellWidth; }
  int32_t CellHeight() const { return FCellHeight; }
  int32_t LastCellHeight() const { return FLastCellHeight; }
  int32_t CellColumns() const { return FCellColumns; }
  int32_t CellRows() const { return FCellRows; }
  // The first pixel line of cell row ARow (0 .. CellRows(); CellRows() gives the height).
  int32_t CellRowTop(int32_t ARow) const { return FRowTops[static_cast<size_t>(ARow)]; }
  // The cell row that covers pixel line AY (0 .. height - 1).
  int32_t CellRowOfLine(int32_t AY) const { return FRowOfLine[static_cast<size_t>(AY)]; }
  // The physical cell column that covers physical pixel column AX (0 .. width - 1).
  int32_t CellColumnOfX(int32_t AX) const { return FColumnOfX[static_cast<size_t>(AX)]; }

  // The score of APalette for the cell ARect (lower is better): AHelper loads the cell, dithers it with
  // APalette and AOptions and returns its cell error plus its border error.  Runs on any thread, one per
  // helper; reads the cell image's pixels.
  double ScoreCellPalette(const TRect &ARect, TPxDestEngineOptions &AOptions, TPxPalette256 &APalette,
                          TPxCellHelper &AHelper);
  // Adds the error parked for ARect's pixels to them, multiplied channel by channel by AFactor.
  void ApplyCellDiffusion(const TRect &ARect, const TPxLinRGBColor &AFactor);

  // A scratch image for a search job: the last one given back, or a new one.  Both run on the thread that
  // builds and frees the jobs, never in a job.
  std::unique_ptr<TPxCellHelper> AcquireHelper();
  void ReleaseHelper(std::unique_ptr<TPxCellHelper> AHelper);

protected:
  // The preview bitmap of the conversion, of the image's size; ownership passes to Convert's caller.
  virtual std::unique_ptr<TPxBitmap> CreatePreviewBitmap() = 0;

  // The first step of a conversion: the cancel byte, the progress, the options' palettes (caches filled)
  // and the settings every cell method reads.
  void TakeSettings(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions, TPxDestProgress *AProgress);
  // The start of cell row ARow: CellY, and the Mirror of the preview, the screen (either may be nullptr)
  // and the carried error set to the image's.
  void BeginCellRow(int32_t ARow, TPxData *APreview, TPxData *AScreen);
  // The cell rectangle of scan column ACellX in cell row ACellY, in a row scanned with AMirror.
  TRect ScanCellRect(int32_t ACellX, int32_t ACellY, bool AMirror) const;
  // Replaces the cell rows of the grid: row r covers lines ATops[r] .. ATops[r + 1] - 1.  ATops begins at
  // 0, rises and ends at the height, and no row is taller than CellHeight (the scratch images are made
  // for it); anything else raises "Internal error".  Before a conversion only.
  void SetCellRows(const std::vector<int32_t> &ATops);

  // The conversion's cancel byte (nullptr: never cancelled), progress (nullptr: none) and palettes.
  const std::atomic<uint8_t> *CancelFlag = nullptr;
  TPxDestProgress *Progress = nullptr;
  // The options' working and fixed palettes (the same objects, not copies).
  TPxPalette256 *Palette = nullptr;
  TPxPalette256 *FixedPalette = nullptr;
  bool UseAsGrayPalette = false;
  // The scratch image of the serial search.
  std::unique_ptr<TPxCellHelper> Helper;
  // Scan column and row of the cell being converted; read by the cell-aware diffusion.
  int32_t CellX = 0;
  int32_t CellY = 0;
  std::unique_ptr<TPxCellDiffusion> CellDiffusion;
  TPxDitherMethod DitherMethod = TPxDitherMethod::None;
  bool SerpentineScanning = false;
  // ErrorDiffusion / 100.
  double ErrorDiffusionFactor = 0;
  bool LimitErrorInsideBlock = false;
  bool LimitErrorAtBlockBoundary = false;
  // Idle scratch images of the search jobs.
  std::vector<std::unique_ptr<TPxCellHelper>> HelperPool;
  // Further objects the image owns, freed by its destructor.
  std::vector<std::shared_ptr<void>> OwnedObjects;
  // A copy of the conversion's options with serpentine scanning off; exists only during a conversion, and
  // every trial reads its settings from it.
  std::unique_ptr<TPxDestEngineOptions> TrialOptions;

private:
  int32_t FCellWidth;
  int32_t FLastCellWidth;
  int32_t FCellHeight;
  int32_t FLastCellHeight;
  int32_t FCellColumns;
  int32_t FCellRows;
  // The first line of every cell row and, past the last, the height; the cell row of every line.
  std::vector<int32_t> FRowTops;
  std::vector<int32_t> FRowOfLine;
  // The physical cell column of every physical pixel column.
  std::vector<int32_t> FColumnOfX;
};

// Attribute-cell conversion with cell methods V1 and V2.  See the top of this file.
class TPxCellImage : public TPxBaseCellImage {
public:
  TPxCellImage(int32_t ACellWidth, int32_t ACellHeight, const TBitmap32 &ABitmap);
  ~TPxCellImage() override;

  // Runs the whole conversion and returns the preview; AScreen (may be nullptr) is filled on the way.
  // AOptions' LightnessFix and SaturationFix are applied to the picture and then set to 0.  An empty
  // candidate list, or for V1 one without a usable candidate, raises an Exception saying so; a cell
  // method other than V1 and V2 raises "Internal error".  EAbort when the cancel byte is set.
  virtual std::unique_ptr<TPxBitmap> Convert(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                             TPxDestProgress *AProgress, TPxData *AScreen);

  // The candidate list in use: set from CreatePaletteList for a conversion (platform conversions that run
  // their own cell loop set it themselves).  Its cell palettes must not change while it is set.
  TPxCellPaletteList *PaletteList() const { return FPaletteList; }
  void SetPaletteList(TPxCellPaletteList *AList);

  // The two cell methods, called by Convert.
  void ConvertCellsV1(TPxData *AScreen, TPxBitmap *APreview);
  void ConvertCellsV2(TPxDestEngineOptions &AOptions, TPxData *AScreen, TPxBitmap *APreview);

  // V1 choice of one cell, including the carried error (before the choice, or after it scaled by the
  // winner's colour range with LimitErrorAtBlockBoundary).  Raises an Exception when the list has no
  // usable candidate.
  void ChooseCellPalette(int32_t ACellX, int32_t ACellY, const TRect &ARect, TPxCellPalette *&ACellPalette,
                         TPxLinRGBColor &ARange);
  // The usable candidate of PaletteList with the lowest ScoreCellPalette (the earlier on equal scores) and
  // the colour range of its trial; returns its score.  ACellPalette and ARange are written only when a
  // usable candidate exists (else 0 is returned).  Serially with ProcessorCount() < 2, else on the pool;
  // both give the same answer.
  double FindOptimalColors(const TRect &ARect, TPxCellPalette *&ACellPalette, TPxLinRGBColor &ARange);
  double FindOptimalColorsSerial(const TRect &ARect, TPxCellHelper &AHelper, TPxCellPalette *&ACellPalette,
                                 TPxLinRGBColor &ARange);
  double FindOptimalColorsParallel(const TRect &ARect, TPxCellPalette *&ACellPalette, TPxLinRGBColor &ARange);

  // Spreads the error of pixel (X, Y) with the kernel of AMethod (1..8; others spread nothing): shares
  // into cells not yet converted are parked in CellDiffusion, the others added to the pixels at once,
  // multiplied by AFactor when LimitErrorInsideBlock is on.
  void DiffuseCellError(int32_t X, int32_t Y, TPxDitherMethod AMethod, const TPxLinRGBColor &AError,
                        const TPxLinRGBColor &AFactor);
  // The same with a grey error, added to all three channels (AFactor.R scales direct shares).
  void DiffuseCellGrayError(int32_t X, int32_t Y, TPxDitherMethod AMethod, double AError,
                            const TPxLinRGBColor &AFactor);
  // Whether pixel (nx, ny) lies in a cell not yet converted (right of or below the current one).
  bool InLaterCell(int32_t nx, int32_t ny) const;
  // Where the cell-aware kernels put a share that reaches pixel (nx, ny) of the picture: parked for a later
  // cell, added to the pixel, or dropped.  The default parks it when InLaterCell, else adds it; a
  // platform whose cells are not converted row by row in one size (cells of two heights) overrides it.
  virtual TPxCellShareTarget ShareTarget(int32_t nx, int32_t ny) const;

  // ---- Hooks for platform subclasses ----

  // The candidate list of this conversion (may depend on the settings already copied into the image).  It
  // is handed to FreePaletteList when the conversion ends, whatever happens.
  virtual TPxCellPaletteList *CreatePaletteList() = 0;
  // Frees AList; a platform that keeps its list elsewhere overrides it.
  virtual void FreePaletteList(TPxCellPaletteList *AList);
  // V1 and double cells: writes the cell with its chosen palette (attribute, then each pixel dithered with
  // the cell-aware kernels; ARange damps the error inside the cell).  While the pixel hooks run, the cell's
  // own pixels hold what the dithering has left in them; the shares into other cells' pixels and into the
  // carried error may be written only once the cell is done.
  virtual void DitherCell(TPxBitmap *APreview, TPxData *AScreen, int32_t ACellX, int32_t ACellY, const TRect &ARect,
                          TPxCellPalette *ACellPalette, const TPxLinRGBColor &ARange);
  // V2, inside CellLock: writes the cell with its palette, each pixel its nearest entry, no diffusion.
  virtual void MapCell(TPxBitmap *APreview, TPxData *AScreen, int32_t ACellX, int32_t ACellY, const TRect &ARect,
                       TPxCellPalette *ACellPalette);
  // Stores the attribute that selects ACellPalette's colours for the cell; nothing when AScreen is nullptr.
  virtual void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) = 0;
  // Sets preview pixel (X, Y) to the preview colour of ACellPalette's entry AColorIndex.
  virtual void PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                               int32_t AColorIndex) = 0;
  // Sets the native pixel that shows entry AColorIndex; nothing when AScreen is nullptr.
  virtual void PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                              int32_t AColorIndex) = 0;
  // V2: chooses and writes one cell (coordinates physical: V2 scans without mirroring); runs serially or
  // in a job, and writes through MapCell under CellLock.  In a job the default only chooses: the job
  // writes the cells it has chosen, in the order chosen, a band or more at a time under one CellLock.
  virtual void ChooseAndMapCell(int32_t ACellX, int32_t ACellY);
  // Publishes progress (only called when Progress is set).
  virtual void ReportProgress(TPxDestProgress *AProgress, int32_t ATotal, int32_t ADone);

protected:
  // Holds the trial options of a conversion and drops them when it goes, however the conversion ends.
  class [[nodiscard]] TConversionScope {
  public:
    explicit TConversionScope(TPxCellImage &AImage) : FImage(AImage) {}
    ~TConversionScope();
    TConversionScope(const TConversionScope &) = delete;
    TConversionScope &operator=(const TConversionScope &) = delete;

  private:
    TPxCellImage &FImage;
  };

  // What the starts of the cell conversions do differently.
  enum class TStartFixes : uint8_t {
    Cleared, // AOptions' lightness and saturation fix set to 0 once applied (Convert)
    Kept,    // left in AOptions (the double-cell conversion, ".mg1")
  };
  enum class TStartBeforeConvert : uint8_t {
    InColor,   // BeforeConvert on the picture in colour, before it is made grey (Convert)
    AfterGray, // BeforeConvert after the picture was made grey (".mg1")
    Never,     // no BeforeConvert (the double-cell conversion)
  };
  struct TStart {
    TPxCellMethod CellMethod = TPxCellMethod::V1;
    TStartFixes Fixes = TStartFixes::Cleared;
    TStartBeforeConvert BeforeConvert = TStartBeforeConvert::InColor;
  };

  // The start every cell conversion shares, Convert's and those of platforms with their own cell walk, in
  // this order: TakeSettings; CellMethod := AStart.CellMethod; the carried error cleared; AOptions'
  // lightness and saturation fix applied to the picture, then cleared in or left to AOptions
  // (AStart.Fixes); BeforeConvert when AStart.BeforeConvert says, and the picture made grey when the
  // palette is used as grey; the linear and luminance caches of every pixel; the trial options (a copy of
  // AOptions as the fixes left it, with serpentine scanning off), which the returned scope drops again.
  TConversionScope StartConversion(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                   TPxDestProgress *AProgress, const TStart &AStart);

  // The flattened candidates of PaletteList, built on first use after SetPaletteList.  Build them on the
  // calling thread before jobs need them.
  const pxcell::TCandidates &Candidates();
  // Sets the list together with candidates built for it (the double-cell conversion keeps one per list).
  void SetPaletteList(TPxCellPaletteList *AList, const pxcell::TCandidates *ACandidates);
  // The V1 search of one cell over ACandidates, on the pool when AParallel and enough trials are left,
  // else with AHelper; the same answer either way.
  pxcell::TResult SearchCell(const TRect &ARect, const pxcell::TCandidates &ACandidates, bool AParallel,
                             TPxCellHelper &AHelper);

  // Searches of cells, or of pairs of cells, ahead of the chain that dithers them, on jobs beside it
  // (core/PxCellSearchAhead.h, internal).
  class TSearchAhead;
  // The search of one cell shared by the chain and partner jobs beside it, for chains whose cells depend
  // on the cell before (core/PxCellSearchSplit.h, internal).
  class TSplitSearch;

  TPxCellMethod CellMethod = TPxCellMethod::V1;
  // Set by a subclass that overrides ShareTarget (in its constructor): the diffusion then asks ShareTarget
  // for every share; else it applies the default rule itself, without a call per share.
  bool OwnShareTargets = false;
  // The conversion's screen (nullptr: preview only) and preview; neither owned.
  TPxData *Screen = nullptr;
  TPxBitmap *Preview = nullptr;
  // Guards the writing of one cell and the progress count in the V2 cell phase.
  std::mutex CellLock;
  int32_t CellTotal = 0;
  int32_t CellDone = 0;

private:
  friend class TPxCellImageFindOptimalColorsJobV2;
  friend class TPxCellImageSearchAheadJob;
  friend class TPxCellImageSplitSearchJob;
  class TCellWriter;

  // The first scan column of the cells right of the current one (CellX in the row scanned with Mirror) and
  // the first line below its cell row (CellY), each within 0 .. the picture's size: a share at or beyond
  // either goes to a later cell.
  void LaterCellEdges(int32_t &AColumn, int32_t &ALine) const;

  // DiffuseCellError and DiffuseCellGrayError with the taps of kernel K known at compile time.
  template <int K, bool Gray>
  void DiffuseCellErrorOf(int32_t X, int32_t Y, double AR, double AG, double AB, const TPxLinRGBColor &AFactor);

  // V2, inside CellLock: MapCell of the cell with candidate AIndex (the first one for -1), then the
  // progress count.
  void MapChosenCell(int32_t ACellX, int32_t ACellY, int32_t AIndex);
  // The trial settings, and the cell's pixels read into AInput.
  pxcell::TTrialSettings PrepareSearch(const TRect &ARect, pxcell::TCellInput &AInput);
  double TakeResult(const pxcell::TResult &AResult, TPxCellPalette *&ACellPalette, TPxLinRGBColor &ARange);
  // V1 with LimitErrorAtBlockBoundary: every cell is chosen on its pixels as they are, which no earlier
  // cell changes, so jobs beside the chain search the cells ahead of it (SearchAheadJobs of them, none
  // when that would not pay) on copies of their pixels that the chain loads.  A cell uses a result only
  // when its pixels are still bit for bit those the search read.
  int32_t SearchAheadJobs();
  // V1 with the error carried across cells, where each cell's search waits for the cell before: the
  // partner jobs that share each search's trials with the chain (SplitSearchPartners of them; none when
  // the list is too short to pay).
  int32_t SplitSearchPartners();
  // SearchCell while the partners run: the start and the order here, the trials shared.
  pxcell::TResult SplitSearchCell(const TRect &ARect, const pxcell::TCandidates &ACandidates, TPxCellHelper &AHelper);
  // The cells in scan order, each chosen (ChooseCellPalette) and dithered.
  void ConvertCellRowsV1(TPxData *AScreen, TPxBitmap *APreview);
  // The chain's choice of cell (ACellX, ACellY) when the cells are searched ahead (called for every cell,
  // in scan order): the result of the job that searched it, or the chain's own serial search; the chain
  // never waits for a job.  False when nothing is searched ahead.
  bool TakeSearchedAhead(int32_t ACellX, int32_t ACellY, const TRect &ARect, TPxCellPalette *&ACellPalette,
                         TPxLinRGBColor &ARange);

  TPxCellPaletteList *FPaletteList = nullptr;
  const pxcell::TCandidates *FCandidates = nullptr;
  std::unique_ptr<pxcell::TCandidates> FOwnCandidates;
  // The last winner, tried early in the next search to bound it (only speed depends on it).
  int32_t FHint = -1;
  // Timings of the per-cell searches, for the choice between the pool and the calling thread (only speed
  // depends on them): microseconds of serial work per candidate left after the start, and the extra wall
  // time of a pool run.
  double FTrialCost = 1.0;
  double FRunOverhead = 20.0;
  int32_t FPoolSkips = 0;
  // The search ahead of the V1 chain while it runs (nullptr otherwise).
  TSearchAhead *FSearchAhead = nullptr;
  // The shared searches of the V1 chain while it runs (nullptr otherwise).
  TSplitSearch *FSplitSearch = nullptr;
  // The scratch of the default DitherCell, made on first use.
  std::unique_ptr<TCellWriter> FCellWriter;
};

// Scores the candidates AFirst..ALast of the cell image's current list for one cell, in its own scratch
// image (taken from the image's pool when the job is made, given back when it is freed).
class TPxCellImageFindOptimalColorsJobV1;
// Converts V2 cells of AFirst..ALast (index = row * CellColumns + column) through ChooseAndMapCell, in
// bands of ABandCells cells taken from a counter that the jobs of one run share.
class TPxCellImageFindOptimalColorsJobV2;
