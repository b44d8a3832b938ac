#include "PxSavePlatformZxSpectrumGiga.h"

#include "PxBitmaps.h"
#include "PxCellPalette.h"
#include "PxCellSearch.h"
#include "PxColor.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformZxSpectrum.h"
#include "PxProgress.h"
#include "PxSavePlatformZxSpectrumCommonEngines.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "SysUtils.h"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------------------
// Options

void TPxZxSpectrumBWGigascreenEngineOptions::Create() {
  TPxZxSpectrumEngineOptions::Create();
  SetPaletteType(ptColoredLinear);
  SetPaletteMode(TPxPaletteMode::Color);
  SetMixCalculation(TPxMixCalculation::Linear);
  SetErrorDiffusion(90);
}

void TPxZxSpectrumGigascreenEngineOptions::Create() {
  TPxZxSpectrumEngineOptions::Create();
  SetPaletteType(ptColoredLinear);
  SetPaletteMode(TPxPaletteMode::Color);
  SetMixCalculation(TPxMixCalculation::Linear);
  SetMaxFlickering(100);
  SetErrorDiffusion(90);
}

void TPxZxSpectrumGigascreenEngineOptions::DoUpdatePalette() {
  BuildZxGigaMixPalette(true);
}

int32_t TPxZxSpectrumMultiGigascreen4EngineOptions::GetCellHeight() const {
  return 4;
}

int32_t TPxZxSpectrumMultiGigascreen2EngineOptions::GetCellHeight() const {
  return 2;
}

int32_t TPxZxSpectrumMultiGigascreen1EngineOptions::GetCellHeight() const {
  return 1;
}

void TPxZxSpectrumMultiGigascreen1EngineOptions::Create() {
  TPxZxSpectrumGigascreenEngineOptions::Create();
  SetDitherMethod(static_cast<TPxDitherMethod>(2));
}

// ---------------------------------------------------------------------------------------------------------
// Screens

TPxZxSpectrumBWGigascreenScreen::TPxZxSpectrumBWGigascreenScreen(uint8_t *AMemory) : TPxScreen2(256, 192, AMemory) {}

int32_t TPxZxSpectrumBWGigascreenScreen::GetPixel(int32_t, int32_t) const {
  return 0;
}

void TPxZxSpectrumBWGigascreenScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  const int32_t at = ZxLineAddress(y) + (x >> 3);
  const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
  // A lit pixel is a clear bit (paper).
  for (int32_t plane = 0; plane < 2; ++plane) {
    uint8_t &byte = FBits[plane * ZxBitmapSize + at];
    if (color & (1 << plane))
      byte &= static_cast<uint8_t>(~mask);
    else
      byte |= mask;
  }
}

namespace {

// The frame-1 attributes follow the 192 / h rows of frame 0.
int32_t FrameAttributes1(int32_t ACellHeight) {
  return ZxMghAttributes + (192 / ACellHeight) * 32;
}

int32_t CheckedMghCellHeight(int32_t ACellHeight) {
  if (ACellHeight != 8 && ACellHeight != 4 && ACellHeight != 2 && ACellHeight != 1)
    RaiseInternalError();
  return ACellHeight;
}

} // namespace

TPxZxSpectrumMultiGigascreenScreen::TPxZxSpectrumMultiGigascreenScreen(uint8_t *AMemory, int32_t ACellHeight,
                                                                       TPxPalette256 &APairPalette,
                                                                       uint32_t ABorderColor)
    : TPxZxSpectrumGigascreenScreen(AMemory, ZxMghBitmap0, ZxMghAttributes, ZxMghBitmap1,
                                    FrameAttributes1(CheckedMghCellHeight(ACellHeight))),
      FCellHeight(ACellHeight) {
  if (APairPalette.GetCount() != 256)
    RaiseInternalError();
  // The border can show only the eight dark colours.
  TPxPalette256 dark;
  for (int32_t i = 0; i < 8; ++i)
    dark.AddStdRGB(APairPalette.GetStdRGB(i * 17));
  const TPxStdRGBColor border{static_cast<uint8_t>(ABorderColor >> 16), static_cast<uint8_t>(ABorderColor >> 8),
                              static_cast<uint8_t>(ABorderColor)};
  uint8_t(&header)[ZxMghHeaderSize] = *reinterpret_cast<uint8_t(*)[ZxMghHeaderSize]>(AMemory);
  InitMghHeader(header, static_cast<uint8_t>(ACellHeight), static_cast<uint8_t>(dark.FindNearestStdRGB(border)));
}

void TPxZxSpectrumMultiGigascreenScreen::CopyFrom(TPxZxSpectrumGigascreenScreen &ASource) {
  ASource.SetMirror(false);
  SetMirror(false);
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      SetPixel(x, y, ASource.GetPixel(x, y));
      SetPixel2(x, y, ASource.GetPixel2(x, y));
    }
  for (int32_t row = 0; row < 24; ++row)
    for (int32_t column = 0; column < 32; ++column) {
      SetAttr(column, row, ASource.GetAttr(column, row));
      SetAttr2(column, row, ASource.GetAttr2(column, row));
    }
}

TPxZxSpectrumMultiGigascreen1Screen::TPxZxSpectrumMultiGigascreen1Screen(uint8_t *AMemory, TPxPalette256 &APairPalette,
                                                                         uint32_t ABorderColor)
    : TPxZxSpectrumMultiGigascreenScreen(AMemory, 1, APairPalette, ABorderColor) {}

uint8_t &TPxZxSpectrumMultiGigascreen1Screen::Mg1Attribute(int32_t AFrame, int32_t cellX, int32_t cellY) const {
  if (FMirror)
    cellX = 31 - cellX;
  if (cellX >= 8 && cellX < 24)
    return FBits[(AFrame ? ZxMg1LineAttributes1 : ZxMg1LineAttributes0) + cellY * 16 + cellX - 8];
  return FBits[(AFrame ? ZxMg1SideAttributes1 : ZxMg1SideAttributes0) + cellY * 16 + (cellX < 8 ? cellX : cellX - 16)];
}

int32_t TPxZxSpectrumMultiGigascreen1Screen::GetAttr(int32_t cellX, int32_t cellY) const {
  return Mg1Attribute(0, cellX, cellY);
}

void TPxZxSpectrumMultiGigascreen1Screen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  Mg1Attribute(0, cellX, cellY) = static_cast<uint8_t>(attr);
}

int32_t TPxZxSpectrumMultiGigascreen1Screen::GetAttr2(int32_t cellX, int32_t cellY) const {
  return Mg1Attribute(1, cellX, cellY);
}

void TPxZxSpectrumMultiGigascreen1Screen::SetAttr2(int32_t cellX, int32_t cellY, int32_t attr) {
  Mg1Attribute(1, cellX, cellY) = static_cast<uint8_t>(attr);
}

// ---------------------------------------------------------------------------------------------------------
// The mixed-cell image

namespace {

// The ".mg1" walk of one cell row: 8 side cells, 8 lines of 16 middle cells, 8 side cells.
constexpr int32_t Mg1Rows = 24;
constexpr int32_t Mg1CellsPerRow = 8 + 8 * 16 + 8;

void CheckAbort(const std::atomic<uint8_t> *ACancel) {
  if (ACancel && ACancel->load(std::memory_order_relaxed) != 0)
    throw EAbort();
}

} // namespace

namespace {

// The place in the walk of a cell row of the cell at scan column AColumn holding line ALine.
int32_t Mg1WalkIndex(int32_t AColumn, int32_t ALine) {
  if (AColumn < 8)
    return AColumn;
  if (AColumn < 24)
    return 8 + (ALine % 8) * 16 + AColumn - 8;
  return 8 + 8 * 16 + AColumn - 24;
}

} // namespace

TPxCellShareTarget TPxZxSpectrumMultiGigascreen1Image::ShareTarget(int32_t nx, int32_t ny) const {
  const int32_t line = CurrentCellHeight == 1 ? CellY : CellY * 8;
  const int32_t row = line / 8, targetRow = ny / 8;
  if (targetRow != row)
    return targetRow > row ? TPxCellShareTarget::LaterCell : TPxCellShareTarget::Dropped;
  const int32_t column = Mirror() ? CellColumns() - 1 - (Width() - 1 - nx) / CellWidth() : nx / CellWidth();
  const int32_t current = Mg1WalkIndex(CellX, line), target = Mg1WalkIndex(column, ny);
  if (target > current)
    return TPxCellShareTarget::LaterCell;
  return target == current ? TPxCellShareTarget::Pixel : TPxCellShareTarget::Dropped;
}

// ---------------------------------------------------------------------------------------------------------
// The side cells' searches beside the walk
//
// A side cell is chosen on its own pixels as they are: both error limits are on there, so what earlier
// cells push into it waits in the carried error until after its choice, and no earlier cell of the walk
// writes its pixels.  Its search can therefore run on another thread while the calling thread walks the
// cells before it.  The searchers take the side cells in walk order from a copy of the pixels made before
// the walk; the walk uses a result only when the cell's pixels are still bit for bit those the search
// read, and searches a cell itself when no result is ready, so it never waits for a searcher.  The search
// gives the same answer on any thread and with any hint, so the files do not depend on who searched.

namespace {

// The side cells of a cell row in walk order: columns 0..7, then 24..31.
constexpr int32_t Mg1SideCellsPerRow = 16;

int32_t SideColumn(int32_t ASide) {
  return ASide < 8 ? ASide : ASide + 16;
}

} // namespace

class TPxZxSpectrumMultiGigascreen1Image::TSideSearch {
public:
  struct TCell {
    // 0: free, 1: taken by a searcher or by the walk, 2: searched (Input and Result written).
    std::atomic<int32_t> State{0};
    TRect Rect;
    bool Mirror = false;
    pxcell::TCellInput Input;
    pxcell::TResult Result;
  };

  TSideSearch(const pxcell::TTrialSettings &ASettings, const pxcell::TCandidates &ACandidates, TPxColorValue *APixels,
              size_t APixelCount, int32_t AWidth)
      : Settings(ASettings), Candidates(ACandidates), Cells(static_cast<size_t>(Mg1Rows * Mg1SideCellsPerRow)),
        Pixels(APixelCount), Width(AWidth) {
    for (size_t i = 0; i < APixelCount; ++i)
      Pixels[i] = APixels[i].GetLinRGB();
  }

  // Searches the free cells in walk order until every cell is taken or the walk has ended.
  void Run(TPxCellHelper &AHelper) {
    int32_t hint = -1;
    for (TCell &cell : Cells) {
      if (Stop.load(std::memory_order_relaxed))
        break;
      int32_t free = 0;
      if (!cell.State.compare_exchange_strong(free, 1, std::memory_order_relaxed))
        continue;
      cell.Input.Load(Pixels.data(), Width, cell.Mirror, cell.Rect, Settings.Grey);
      cell.Result = pxcell::Search(Settings, cell.Input, Candidates, hint, AHelper.Bounds(), AHelper.Trial());
      hint = cell.Result.Index;
      cell.State.store(2, std::memory_order_release);
    }
  }

  // The searched result of side cell AIndex when a searcher has finished it; otherwise the walk takes the
  // cell (no searcher starts it any more) and nullptr is returned.
  const TCell *Take(int32_t AIndex) {
    TCell &cell = Cells[static_cast<size_t>(AIndex)];
    int32_t free = 0;
    if (cell.State.compare_exchange_strong(free, 1, std::memory_order_relaxed))
      return nullptr;
    return cell.State.load(std::memory_order_acquire) == 2 ? &cell : nullptr;
  }

  const pxcell::TTrialSettings Settings;
  const pxcell::TCandidates &Candidates;
  std::vector<TCell> Cells;
  std::vector<TPxLinRGBColor> Pixels;
  const int32_t Width;
  std::atomic<bool> Stop{false};
};

namespace {

// A job that runs a function: a searcher of the side cells, or the walk.
class TMg1SideJob final : public TPxJob {
public:
  explicit TMg1SideJob(std::function<void()> ABody) : FBody(std::move(ABody)) {}
  void Execute() override { FBody(); }

private:
  std::function<void()> FBody;
};

} // namespace

void TPxZxSpectrumMultiGigascreen1Image::ConvertCell(int32_t AColumn, int32_t ARow, const TRect &ARect) {
  CheckAbort(CancelFlag);
  CellX = AColumn;
  CellY = ARow;
  TPxCellPalette *cellPalette = nullptr;
  TPxLinRGBColor range{0, 0, 0};
  if (!FSideSearch) {
    ChooseCellPalette(AColumn, ARow, ARect, cellPalette, range);
  } else {
    // Beside the searchers the walk searches on its own thread; the choice is the one ChooseCellPalette
    // makes.
    const bool side = CurrentCellHeight == 8;
    const TSideSearch::TCell *searched =
        side ? FSideSearch->Take(ARow * Mg1SideCellsPerRow + (AColumn < 8 ? AColumn : AColumn - 16)) : nullptr;
    if (searched && searched->Result.Index >= 0) {
      pxcell::TCellInput now;
      now.Load(PixelData(), Width(), Mirror(), ARect, searched->Input.Grey);
      if (now.SameAs(searched->Input)) {
        cellPalette = &PaletteList()->GetPalette(searched->Result.Index);
        range = searched->Result.Range;
      }
    }
    if (!side)
      ApplyCellDiffusion(ARect, {1, 1, 1});
    if (!cellPalette)
      FindOptimalColorsSerial(ARect, *Helper, cellPalette, range);
    if (!cellPalette)
      throw Exception("The cell palette list holds no usable cell palette");
    if (side)
      ApplyCellDiffusion(ARect, range);
  }
  DitherCell(Preview, Screen, AColumn, ARow, ARect, cellPalette, range);
  ++CellDone;
  if (Progress)
    ReportProgress(Progress, CellTotal, CellDone);
}

std::unique_ptr<TPxBitmap> TPxZxSpectrumMultiGigascreen1Image::Convert(const std::atomic<uint8_t> *ACancel,
                                                                       TPxDestEngineOptions &AOptions,
                                                                       TPxDestProgress *AProgress, TPxData *AScreen) {
  TPxCellGigaScreen &screen = GigaScreen(AScreen, Width(), Height());
  if (Width() != 256 || Height() != 192 || CellWidth() != 8 || CellHeight() != 8)
    RaiseInternalError();
  TakeGigaSettings(AOptions);
  // Unlike Convert's start, the options keep their fixes and BeforeConvert sees the picture already grey.
  const TConversionScope conversion = StartConversion(
      ACancel, AOptions, AProgress, {.Fixes = TStartFixes::Kept, .BeforeConvert = TStartBeforeConvert::AfterGray});
  CellTotal = Mg1Rows * Mg1CellsPerRow;
  CellDone = 0;
  if (Progress)
    ReportProgress(Progress, CellTotal, CellDone);

  // What the conversion sets up is taken down again whatever happens.
  struct TScope {
    TPxZxSpectrumMultiGigascreen1Image &Image;
    TPxCellPaletteList *List = nullptr;
    ~TScope() {
      Image.Preview = nullptr;
      Image.Screen = nullptr;
      Image.SetPaletteList(nullptr);
      if (List)
        Image.FreePaletteList(List);
    }
  } scope{*this};
  scope.List = CreatePaletteList();
  SetPaletteList(scope.List);
  Screen = &screen;
  if (!scope.List || scope.List->Count() == 0)
    throw Exception("The cell palette list is empty");
  bool usable = false;
  for (int32_t i = 0; i < scope.List->Count() && !usable; ++i)
    usable = scope.List->GetPalette(i).Usable;
  if (!usable)
    throw Exception("The cell palette list holds no usable cell palette");
  std::unique_ptr<TPxBitmap> preview = CreatePreviewBitmap();
  Preview = preview.get();

  SetMirror(false);
  if (ProcessorCount() < 2) {
    WalkCells(*preview, screen);
  } else {
    // The side cells are searched on the other processors while this thread walks the cells.
    const pxcell::TTrialSettings settings = pxcell::TTrialSettings::From(*TrialOptions, CancelFlag);
    TSideSearch search(settings, Candidates(), PixelData(), PixelCount(), Width());
    for (int32_t i = 0; i < static_cast<int32_t>(search.Cells.size()); ++i) {
      TSideSearch::TCell &cell = search.Cells[static_cast<size_t>(i)];
      const int32_t row = i / Mg1SideCellsPerRow;
      cell.Mirror = SerpentineScanning && (row & 1) != 0;
      cell.Rect = ScanCellRect(SideColumn(i % Mg1SideCellsPerRow), row, cell.Mirror);
    }
    std::vector<std::unique_ptr<TPxCellHelper>> helpers;
    struct TRelease {
      TPxZxSpectrumMultiGigascreen1Image &Image;
      std::vector<std::unique_ptr<TPxCellHelper>> &Helpers;
      ~TRelease() {
        Image.FSideSearch = nullptr;
        for (std::unique_ptr<TPxCellHelper> &helper : Helpers)
          Image.ReleaseHelper(std::move(helper));
      }
    } release{*this, helpers};
    TPxJobList jobs;
    for (int32_t j = 1; j < ProcessorCount(); ++j) {
      helpers.push_back(AcquireHelper());
      TPxCellHelper &helper = *helpers.back();
      jobs.Add<TMg1SideJob>([&search, &helper] { search.Run(helper); });
    }
    FSideSearch = &search;
    // The walk is the last job: the calling thread runs it.
    jobs.Add<TMg1SideJob>([&] {
      struct TStop {
        std::atomic<bool> &Stop;
        ~TStop() { Stop.store(true, std::memory_order_relaxed); }
      } stop{search.Stop};
      WalkCells(*preview, screen);
    });
    jobs.Run(CancelFlag);
  }
  preview->SetMirror(false);
  screen.SetMirror(false);
  return preview;
}

void TPxZxSpectrumMultiGigascreen1Image::WalkCells(TPxBitmap &APreview, TPxCellGigaScreen &AScreen) {
  for (int32_t r = 0; r < Mg1Rows; ++r) {
    BeginCellRow(r, &APreview, &AScreen);
    // The side columns: 8 x 8 cells with both error limits.
    const auto sideCells = [&](int32_t AFirst) {
      CurrentCellHeight = 8;
      LimitErrorInsideBlock = LimitErrorAtBlockBoundary = true;
      for (int32_t c = AFirst; c < AFirst + 8; ++c)
        ConvertCell(c, r, ScanCellRect(c, r, Mirror()));
    };
    sideCells(0);
    CurrentCellHeight = 1;
    LimitErrorInsideBlock = LimitErrorAtBlockBoundary = false;
    for (int32_t l = 0; l < 8; ++l) {
      const int32_t line = 8 * r + l;
      for (int32_t c = 8; c < 24; ++c) {
        TRect rect = ScanCellRect(c, r, Mirror());
        rect.Top = line;
        rect.Bottom = line + 1;
        ConvertCell(c, line, rect);
      }
    }
    sideCells(24);
    if (SerpentineScanning)
      SetMirror(!Mirror());
  }
}

// ---------------------------------------------------------------------------------------------------------
// Engines

namespace {

// ".lcm": two bitmaps.
constexpr int64_t ZxBWGigascreenSize = 2 * ZxBitmapSize;
// ".img": two standard screens.
constexpr int64_t ZxGigascreenSize = 2 * ZxScreenSize;

// The pair palette the conversion works in, with mirrored pairs, and grey in palette mode "Gray".
void PrepareGigaPalette(TPxDestEngineOptions &AOptions) {
  AOptions.BuildZxGigaMixPalette(false);
  AOptions.SetUseAsGrayPalette(AOptions.PaletteMode() == TPxPaletteMode::Gray);
}

class TPxZxSpectrumBWGigascreenEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return ZxSpectrumPlatformName; }
  std::string_view ModeName() const override { return "256x192x4 B/W Giga"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxZxSpectrumBWGigascreenEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddDitheringControls(false, false);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    TPxImage image(ASource);
    AStreams = std::make_unique<TPxStreamList>();
    TPxZxSpectrumBWGigascreenScreen screen(AStreams->Add("lcm", ZxBWGigascreenSize).Memory());
    // The screen does no bounds checks.
    if (image.Width() != screen.Width() || image.Height() != screen.Height())
      RaiseInternalError();
    return image.ConvertToFlickerMono(ACancel, AOptions, &screen);
  }
};

// The colour two-frame modes share options, panel and the palette steps around the conversion.
class TPxZxSpectrumGigaEngineBase : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return ZxSpectrumPlatformName; }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    DeclareZxSpectrumGigascreenUI(ABuilder, AOptions);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    PrepareGigaPalette(AOptions);
    AStreams = std::make_unique<TPxStreamList>();
    std::unique_ptr<TPxBitmap> preview = ConvertScreens(ACancel, ASource, AOptions, AProgress, *AStreams);
    // The result palette lists each mix once.
    AOptions.BuildZxGigaMixPalette(true);
    return preview;
  }

protected:
  // Converts into the mode's streams, the working palette being the pair palette.
  virtual std::unique_ptr<TPxBitmap> ConvertScreens(TPxCancel ACancel, const TBitmap32 &ASource,
                                                    TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                                    TPxStreamList &AStreams) const = 0;
};

class TPxZxSpectrumGigascreenEngine final : public TPxZxSpectrumGigaEngineBase {
public:
  std::string_view ModeName() const override { return "256x192x4 Giga"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxZxSpectrumGigascreenEngineOptions>();
  }

protected:
  std::unique_ptr<TPxBitmap> ConvertScreens(TPxCancel ACancel, const TBitmap32 &ASource, TPxDestEngineOptions &AOptions,
                                            TPxDestProgress &AProgress, TPxStreamList &AStreams) const override {
    TPxZxSpectrumGigascreenImage image(8, 8, ASource);
    TPxZxSpectrumGigascreenScreen screen(AStreams.Add("img", ZxGigascreenSize).Memory());
    std::unique_ptr<TPxBitmap> preview = image.Convert(ACancel, AOptions, &AProgress, &screen);
    TPxZxSpectrumMultiGigascreenScreen mg8(AStreams.Add("mg8", ZxMghFileSize(8)).Memory(), 8, AOptions.GetPalette(),
                                           AOptions.BorderColor());
    mg8.CopyFrom(screen);
    return preview;
  }
};

// "256x192x4 MultiGiga 8x4" and "8x2".
template <class TOptions, int32_t ACellHeight>
class TPxZxSpectrumMultiGigascreenEngine final : public TPxZxSpectrumGigaEngineBase {
public:
  explicit TPxZxSpectrumMultiGigascreenEngine(std::string_view AModeName, std::string_view AExtension)
      : FModeName(AModeName), FExtension(AExtension) {}
  std::string_view ModeName() const override { return FModeName; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override { return PxCreateOptions<TOptions>(); }

protected:
  std::unique_ptr<TPxBitmap> ConvertScreens(TPxCancel ACancel, const TBitmap32 &ASource, TPxDestEngineOptions &AOptions,
                                            TPxDestProgress &AProgress, TPxStreamList &AStreams) const override {
    TPxZxSpectrumGigascreenImage image(8, ACellHeight, ASource);
    TPxZxSpectrumMultiGigascreenScreen screen(
        AStreams.Add(std::string(FExtension), ZxMghFileSize(ACellHeight)).Memory(), ACellHeight, AOptions.GetPalette(),
        AOptions.BorderColor());
    return image.Convert(ACancel, AOptions, &AProgress, &screen);
  }

private:
  std::string_view FModeName;
  std::string_view FExtension;
};

class TPxZxSpectrumMultiGigascreen1Engine final : public TPxZxSpectrumGigaEngineBase {
public:
  std::string_view ModeName() const override { return "256x192x4 MultiGiga 8x1"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxZxSpectrumMultiGigascreen1EngineOptions>();
  }

protected:
  std::unique_ptr<TPxBitmap> ConvertScreens(TPxCancel ACancel, const TBitmap32 &ASource, TPxDestEngineOptions &AOptions,
                                            TPxDestProgress &AProgress, TPxStreamList &AStreams) const override {
    TPxZxSpectrumMultiGigascreen1Image image(8, 8, ASource);
    TPxZxSpectrumMultiGigascreen1Screen screen(AStreams.Add("mg1", ZxMghFileSize(1)).Memory(), AOptions.GetPalette(),
                                               AOptions.BorderColor());
    return image.Convert(ACancel, AOptions, &AProgress, &screen);
  }
};

} // namespace

void DeclareZxSpectrumGigascreenUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) {
  ABuilder.AddPositionControls(0);
  ABuilder.AddPaletteSeparator();
  ABuilder.AddCustomPaletteCombo({ptPulsar, ptColoredLinear, ptAlone}, AOptions.PaletteType());
  ABuilder.AddPaletteModeControls(PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color));
  ABuilder.AddResultPalette(16, 16, true);
  ABuilder.AddMixCalculationControls();
  ABuilder.AddColorUsageControls(false);
  ABuilder.AddMaxFlickeringControls();
  ABuilder.AddSafeModeCheckBox();
  ABuilder.AddDitheringControls(false, false);
}

const TPxDestEngineClass &ZxSpectrumBWGigascreenEngine() {
  static const TPxZxSpectrumBWGigascreenEngine engine;
  return engine;
}

const TPxDestEngineClass &ZxSpectrumGigascreenEngine() {
  static const TPxZxSpectrumGigascreenEngine engine;
  return engine;
}

const TPxDestEngineClass &ZxSpectrumMultiGigascreen4Engine() {
  static const TPxZxSpectrumMultiGigascreenEngine<TPxZxSpectrumMultiGigascreen4EngineOptions, 4> engine(
      "256x192x4 MultiGiga 8x4", "mg4");
  return engine;
}

const TPxDestEngineClass &ZxSpectrumMultiGigascreen2Engine() {
  static const TPxZxSpectrumMultiGigascreenEngine<TPxZxSpectrumMultiGigascreen2EngineOptions, 2> engine(
      "256x192x4 MultiGiga 8x2", "mg2");
  return engine;
}

const TPxDestEngineClass &ZxSpectrumMultiGigascreen1Engine() {
  static const TPxZxSpectrumMultiGigascreen1Engine engine;
  return engine;
}
