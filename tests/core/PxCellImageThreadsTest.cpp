// Attribute-cell conversion on the job pool: the same files with any processor count, cancellation during
// the parallel searches, and failures of jobs reaching the caller.
#include "ExpectRaises.h"
#include "ProcessorCountGuard.h"
#include "PxCellFixtures.h"
#include "PxImageFixtures.h"
#include "PxProgress.h"
#include "PxTestErrors.h"
#include "PxThreadJob.h"
#include "TestNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

using namespace pxcelltest;

namespace {

struct SameFilesCase {
  const char *name;
  TPxCellMethod method;
  TPxDitherMethod dither;
  bool limitAtBoundary, limitInside, gray, serpentine;
  int32_t cellHeight = 8;
  friend void PrintTo(const SameFilesCase &c, std::ostream *os) { *os << c.name; }
};

class CellSameFilesTest : public ::testing::TestWithParam<SameFilesCase> {};

// A photo 70 x 43 (a narrow last column and row) in 8 x 8 cells, or 8 x 1.
TEST_P(CellSameFilesTest, OneTwoThreeAndEightProcessors) {
  const SameFilesCase &c = GetParam();
  TProcessorCountGuard guard;
  TBitmap32 picture = pxtest::PhotoPiece("baboon.jpg", 200, 150, 70, 43);
  auto options = CellOptions(c.method, c.dither, c.serpentine);
  options->SetLimitErrorAtBlockBoundary(c.limitAtBoundary);
  options->SetLimitErrorInsideBlock(c.limitInside);
  options->SetUseAsGrayPalette(c.gray);
  guard.Set(1);
  TCellResult serial = ConvertWith<TTestCellImage>(picture, *options, nullptr, 8, c.cellHeight);
  for (int processors : {2, 3, 8}) {
    guard.Set(processors);
    EXPECT_TRUE(ConvertWith<TTestCellImage>(picture, *options, nullptr, 8, c.cellHeight) == serial)
        << processors << " processors";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CellSameFilesTest,
    ::testing::Values(
        SameFilesCase{"V1LimitAtBoundary", TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg, true, true, false, true},
        SameFilesCase{"V1CarriedBeforeChoice", TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg, false, true, false,
                      true},
        SameFilesCase{"V1GreyJarvis", TPxCellMethod::V1, TPxDitherMethod::JarvisJudiceNinke, true, false, true, true},
        SameFilesCase{"V1Ordered", TPxCellMethod::V1, TPxDitherMethod::Ordered2x2, true, true, false, false},
        SameFilesCase{"V1AtkinsonNoLimits", TPxCellMethod::V1, TPxDitherMethod::Atkinson, false, false, false, false},
        // Batches of eight cells searched ahead, the last one short, in serpentine rows.
        SameFilesCase{"V1Cells8x1", TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg, true, true, false, true, 1},
        SameFilesCase{"V2", TPxCellMethod::V2, TPxDitherMethod::FloydSteinberg, true, true, false, true},
        SameFilesCase{"V2Grey", TPxCellMethod::V2, TPxDitherMethod::TwoRowSierra, true, true, true, false},
        SameFilesCase{"V2Cells8x1", TPxCellMethod::V2, TPxDitherMethod::FloydSteinberg, true, true, false, true, 1},
        SameFilesCase{"V2GreyCells8x1", TPxCellMethod::V2, TPxDitherMethod::TwoRowSierra, true, true, true, false, 1}),
    TNameField());

// With the error limited at the cell boundary, the cells are searched ahead on the pool; a platform that
// sends shares straight into the pixels of later cells changes them meanwhile, and those cells are searched
// again: the same files as on one processor.
TEST(CellThreads, CellsChangedAfterTheSearchAheadAreSearchedAgain) {
  class TSharesIntoPixels : public TTestCellImage {
  public:
    TSharesIntoPixels(int32_t ACellWidth, int32_t ACellHeight, const TBitmap32 &ABitmap)
        : TTestCellImage(ACellWidth, ACellHeight, ABitmap) {
      OwnShareTargets = true; // else the diffusion never asks
    }
    TPxCellShareTarget ShareTarget(int32_t, int32_t) const override { return TPxCellShareTarget::Pixel; }
  };
  TProcessorCountGuard guard;
  TBitmap32 picture = pxtest::PhotoPiece("baboon.jpg", 200, 150, 70, 43);
  for (bool serpentine : {false, true}) {
    auto options = CellOptions(TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg, serpentine);
    options->SetLimitErrorAtBlockBoundary(true);
    guard.Set(1);
    const TCellResult serial = ConvertWith<TSharesIntoPixels>(picture, *options);
    guard.Set(8);
    EXPECT_TRUE(ConvertWith<TSharesIntoPixels>(picture, *options) == serial) << serpentine;
  }
}

// A cell image whose chain is held back (HoldMicroseconds) at every HoldEvery-th cell, before it dithers it.
class TSlowChain : public TTestCellImage {
public:
  using TTestCellImage::TTestCellImage;
  int32_t HoldEvery = 0;
  int32_t HoldMicroseconds = 300;
  void DitherCell(TPxBitmap *APreview, TPxData *AScreen, int32_t ACellX, int32_t ACellY, const TRect &ARect,
                  TPxCellPalette *ACellPalette, const TPxLinRGBColor &ARange) override {
    if (HoldEvery > 0 && (ACellX + 3 * ACellY) % HoldEvery == 0)
      std::this_thread::sleep_for(std::chrono::microseconds(HoldMicroseconds));
    TTestCellImage::DitherCell(APreview, AScreen, ACellX, ACellY, ARect, ACellPalette, ARange);
  }
};

// The search ahead's scheduling: the chain takes the cells no job has reached, searches cells ahead for the
// jobs (or its own cell again) instead of waiting for a job, and skips loading a slot that a job still
// holds; jobs sleep until half a window of cells waits.  Which of these happens depends on timing, so the
// chain is held back now and then (the jobs run to the end of the window and sleep) and the candidates are
// made dear (the chain reaches cells that a job is searching): every case gives the files of one processor.
TEST(CellThreads, SearchAheadGivesTheSameFilesWhateverTheChainOrTheJobsWaitFor) {
  // Every pair of 40 colours: 820 candidates, a search several times the chain's own work per cell.
  auto dearList = [](TPxPalette256 &) {
    static const std::unique_ptr<TPxPalette256> many = [] {
      auto p = std::make_unique<TPxPalette256>();
      for (int i = 0; i < 40; ++i)
        p->AddRGB(static_cast<uint8_t>(i * 37 % 256), static_cast<uint8_t>(i * 91 % 256),
                  static_cast<uint8_t>(i * 53 % 256));
      p->PrepareCaches();
      return p;
    }();
    auto list = std::make_unique<TPxCellPaletteList>();
    for (int a = 0; a < 40; ++a)
      for (int b = a + 1; b < 40; ++b)
        list->Add(std::make_unique<TPxCellPaperIncPalette>(*many, a, b));
    return list.release();
  };
  struct TCase {
    const char *Name;
    int32_t HoldEvery, CellHeight;
    bool Dear;
  };
  TProcessorCountGuard guard;
  const TBitmap32 picture = pxtest::PhotoPiece("baboon.jpg", 40, 30, 128, 64);
  for (const TCase &c : {TCase{"chain held back", 5, 8, false}, TCase{"chain held back, 8 x 1", 37, 1, false},
                         TCase{"dear candidates", 0, 8, true}, TCase{"dear candidates, 8 x 1", 0, 1, true}}) {
    auto options = CellOptions(TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg);
    options->SetLimitErrorAtBlockBoundary(true);
    const auto setUp = [&](TSlowChain &image) {
      image.HoldEvery = c.HoldEvery;
      if (c.Dear)
        image.MakeList = dearList;
    };
    guard.Set(1);
    const TCellResult serial = ConvertWith<TSlowChain>(picture, *options, setUp, 8, c.CellHeight);
    for (int processors : {2, 8}) {
      guard.Set(processors);
      for (int round = 0; round < 3; ++round)
        EXPECT_TRUE(ConvertWith<TSlowChain>(picture, *options, setUp, 8, c.CellHeight) == serial)
            << c.Name << ", " << processors << " processors, round " << round;
    }
  }
}

// The error carried across cells with a list of 2,080 pairs (every pair of 64 colours, some unusable): each
// cell's search is shared with partner jobs beside the chain, in ranges.  The chain is held back now and
// then (the partners spin, then sleep, and are woken for the next cell); cells of 8 x 1 and of 8 x 2 (16
// pixels), serpentine or not, in colour and grey: every case gives the files of one processor.
TEST(CellThreads, SharedSearchesGiveTheSameFilesForAnyProcessorCount) {
  auto longList = [](TPxPalette256 &) {
    static const std::unique_ptr<TPxPalette256> many = [] {
      auto p = std::make_unique<TPxPalette256>();
      for (int i = 0; i < 64; ++i)
        p->AddRGB(static_cast<uint8_t>(i * 37 % 256), static_cast<uint8_t>(i * 91 % 256),
                  static_cast<uint8_t>(i * 53 % 256));
      p->PrepareCaches();
      return p;
    }();
    auto list = std::make_unique<TPxCellPaletteList>();
    for (int a = 0; a < 64; ++a)
      for (int b = a; b < 64; ++b) {
        list->Add(std::make_unique<TPxCellPaperIncPalette>(*many, a, b, a == b, 0));
        list->GetPalette(list->Count() - 1).Usable = (a * 64 + b) % 13 != 5;
      }
    return list.release();
  };
  struct TCase {
    const char *Name;
    int32_t HoldEvery, CellHeight;
    bool Serpentine, Grey;
  };
  TProcessorCountGuard guard;
  const TBitmap32 picture = pxtest::PhotoPiece("baboon.jpg", 40, 30, 64, 24);
  for (const TCase &c : {TCase{"8 x 1", 0, 1, true, false}, TCase{"8 x 2, chain held back", 7, 2, false, false},
                         TCase{"8 x 1 grey, chain held back", 11, 1, true, true}}) {
    auto options = CellOptions(TPxCellMethod::V1, TPxDitherMethod::JarvisJudiceNinke, c.Serpentine);
    options->SetLimitErrorAtBlockBoundary(false);
    options->SetLimitErrorInsideBlock(false);
    options->SetUseAsGrayPalette(c.Grey);
    const auto setUp = [&](TSlowChain &image) {
      image.HoldEvery = c.HoldEvery;
      image.HoldMicroseconds = 100;
      image.MakeList = longList;
    };
    guard.Set(1);
    const TCellResult serial = ConvertWith<TSlowChain>(picture, *options, setUp, 8, c.CellHeight);
    for (int processors : {2, 4, 8}) {
      guard.Set(processors);
      for (int round = 0; round < 2; ++round)
        EXPECT_TRUE(ConvertWith<TSlowChain>(picture, *options, setUp, 8, c.CellHeight) == serial)
            << c.Name << ", " << processors << " processors, round " << round;
    }
  }
}

// Double cells with three lists (bright pairs, dark pairs, all singles): the pairs' lists are chosen ahead of
// the chain on the pool and the cells searched, with the same files as on one processor, whichever way the
// error is limited and the rows are scanned, in 8 x 8 cells and in 4 x 1 cells (many pairs a row, a lone
// last cell), while the chain is held back now and then (the jobs run to the end of the window and sleep),
// and when a platform sends shares straight into later cells' pixels, so that a pair chosen ahead has
// changed when the chain reaches it and is chosen again.
TEST(CellThreads, DoubleCellsGiveTheSameFilesForAnyProcessorCount) {
  class TDoubleCells : public TTestDoubleCellImage {
  public:
    using TTestDoubleCellImage::TTestDoubleCellImage;
    bool SharesIntoPixels = false;
    int32_t HoldEvery = 0;
    void Route(bool AIntoPixels) {
      SharesIntoPixels = AIntoPixels;
      OwnShareTargets = AIntoPixels;
    }
    TPxCellShareTarget ShareTarget(int32_t nx, int32_t ny) const override {
      return SharesIntoPixels ? TPxCellShareTarget::Pixel : TTestDoubleCellImage::ShareTarget(nx, ny);
    }
    void DitherCell(TPxBitmap *APreview, TPxData *AScreen, int32_t ACellX, int32_t ACellY, const TRect &ARect,
                    TPxCellPalette *ACellPalette, const TPxLinRGBColor &ARange) override {
      if (HoldEvery > 0 && (ACellX + 3 * ACellY) % HoldEvery == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      TTestDoubleCellImage::DitherCell(APreview, AScreen, ACellX, ACellY, ARect, ACellPalette, ARange);
    }
  };
  struct TCase {
    const char *Name;
    bool LimitAtBoundary, Serpentine, IntoPixels;
    int32_t HoldEvery, CellWidth, CellHeight;
  };
  TProcessorCountGuard guard;
  const TBitmap32 picture = pxtest::PhotoPiece("baboon.jpg", 120, 80, 70, 43);
  for (const TCase &c : {TCase{"carried before the choice", false, true, false, 0, 8, 8},
                         TCase{"limited at the boundary", true, true, false, 0, 8, 8},
                         TCase{"4 x 1, carried before the choice", false, true, false, 0, 4, 1},
                         TCase{"4 x 1, limited at the boundary, no serpentine", true, false, false, 0, 4, 1},
                         TCase{"4 x 1, chain held back", false, true, false, 23, 4, 1},
                         TCase{"shares into later pixels", false, true, true, 0, 8, 8},
                         TCase{"4 x 1, shares into later pixels", false, false, true, 0, 4, 1}}) {
    auto options = CellOptions(TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg, c.Serpentine);
    options->SetLimitErrorAtBlockBoundary(c.LimitAtBoundary);
    auto setUp = [&c](TDoubleCells &image) {
      image.Route(c.IntoPixels);
      image.HoldEvery = c.HoldEvery;
      image.ListCount = 3;
      image.MakeList = [](TPxPalette256 &p, int32_t i) {
        auto list = std::make_unique<TPxCellPaletteList>();
        for (int a = 0; a < 16; ++a)
          for (int b = a + 1; b < 16; ++b)
            if (i < 2 && (a < 8) == (i == 0) && (b < 8) == (i == 0))
              list->Add(std::make_unique<TPxCellPaperIncPalette>(p, a, b));
        for (int a = 0; a < 16 && i == 2; ++a)
          list->Add(std::make_unique<TPxCellPaperIncPalette>(p, -1, a, true, 0));
        return list;
      };
    };
    guard.Set(1);
    const TCellResult serial = ConvertWith<TDoubleCells>(picture, *options, setUp, c.CellWidth, c.CellHeight);
    for (int processors : {2, 3, 8}) {
      guard.Set(processors);
      EXPECT_TRUE(ConvertWith<TDoubleCells>(picture, *options, setUp, c.CellWidth, c.CellHeight) == serial)
          << c.Name << ", " << processors << " processors";
    }
  }
}

// The cells are searched ahead on the pool beside the chain; a cancel set before the first cell is written
// (from the first progress report) ends the chain and the jobs, and the abort leaves Convert.
TEST(CellThreads, CancelDuringTheParallelSearchOfAllCells) {
  TProcessorCountGuard guard;
  guard.Set(8);
  std::atomic<uint8_t> cancel{0};
  TBitmap32 picture = pxtest::PhotoPiece("baboon.jpg", 0, 0, 64, 64);
  auto options = CellOptions(TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg);
  TTestCellImage image(8, 8, picture);
  TPxDestProgress progress;
  int encoded = 0;
  image.OnEncode = [&encoded](TPxData *, int32_t, int32_t, TPxCellPalette *) { ++encoded; };
  image.OnProgress = [&cancel](int32_t done) {
    if (done == 0)
      cancel = 1;
  };
  EXPECT_THROW(image.Convert(&cancel, *options, &progress, nullptr), EAbort);
  EXPECT_EQ(encoded, 0);
  // The search jobs ran: their scratch images are back in the image's pool.
  EXPECT_FALSE(image.HelperPool.empty());
  EXPECT_EQ(image.FreedLists, 1);
}

// The search of one cell's candidates over the pool raises the abort when the cancel byte is set.
TEST(CellThreads, CancelDuringTheParallelSearchOfOneCell) {
  TProcessorCountGuard guard;
  guard.Set(8);
  auto palette = Palette16();
  TTestCellImage image(8, 8, pxtest::PhotoPiece("baboon.jpg", 0, 0, 16, 16));
  image.CacheLinearAndLuminance();
  auto options = CellOptions(TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg);
  image.TrialOptions = PxCreateOptions<TPxDestEngineOptions>();
  image.TrialOptions->Assign(*options);
  TTestCellList list(*palette);
  image.SetPaletteList(&list);
  std::atomic<uint8_t> cancel{1};
  image.CancelFlag = &cancel;
  TPxCellPalette *chosen = nullptr;
  TPxLinRGBColor range{};
  EXPECT_THROW(image.FindOptimalColorsParallel({0, 0, 8, 8}, chosen, range), EAbort);
  EXPECT_EQ(chosen, nullptr);
  image.SetPaletteList(nullptr);
}

// A cancel from another thread while cells are converted: V1 with the carried error applied before the
// choice (per-cell searches) and the parallel cell phase of V2.  The progress hook of the second cell
// waits until the other thread has set the byte, so the cancel always lands before the conversion ends;
// in V2 the other jobs go on converting cells meanwhile.
TEST(CellThreads, CancelFromAnotherThreadWhileCellsConvert) {
  TProcessorCountGuard guard;
  guard.Set(8);
  TBitmap32 picture = pxtest::PhotoPiece("baboon.jpg", 0, 0, 256, 192);
  for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
    auto options = CellOptions(method, TPxDitherMethod::FloydSteinberg);
    options->SetLimitErrorAtBlockBoundary(false);
    TTestCellImage image(8, 8, picture);
    std::atomic<uint8_t> cancel{0};
    std::mutex m;
    std::condition_variable cv;
    bool started = false;
    image.OnProgress = [&](int32_t done) {
      if (done != 2)
        return;
      std::unique_lock<std::mutex> lock(m);
      started = true;
      cv.notify_all();
      cv.wait(lock, [&] { return cancel.load() != 0; });
    };
    std::thread canceller([&] {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return started; });
      cancel = 1;
      cv.notify_all();
    });
    TPxDestProgress progress;
    EXPECT_THROW(image.Convert(&cancel, *options, &progress, nullptr), EAbort) << "V" << int(method) + 1;
    canceller.join();
    int32_t total = 0, done = 0;
    progress.GetProgress(total, done);
    EXPECT_LT(done, total);
  }
}

// The V2 jobs choose cells in bands and write them later: still every cell is written once, one cell at a
// time (from its attribute to its progress count), and the count rises by one per cell.
TEST(CellThreads, V2JobsWriteEveryCellOnceAndOneAtATime) {
  TProcessorCountGuard guard;
  guard.Set(8);
  TBitmap32 picture = pxtest::PhotoPiece("baboon.jpg", 0, 0, 64, 48);
  auto options = CellOptions(TPxCellMethod::V2, TPxDitherMethod::FloydSteinberg);
  TTestCellImage image(8, 1, picture);
  std::vector<int> written(8 * 48, 0);
  std::vector<int32_t> seen;
  std::atomic<int> writing{0};
  int overlaps = 0;
  image.OnEncode = [&](TPxData *, int32_t cx, int32_t cy, TPxCellPalette *) {
    overlaps += writing.fetch_add(1) != 0;
    ++written[static_cast<size_t>(cy * 8 + cx)];
  };
  image.OnProgress = [&](int32_t done) {
    seen.push_back(done);
    if (done > 0)
      overlaps += writing.fetch_sub(1) != 1;
  };
  TPxDestProgress progress;
  image.Convert(nullptr, *options, &progress, nullptr);
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(std::count(written.begin(), written.end(), 1), 8 * 48);
  ASSERT_EQ(seen.size(), 8u * 48u + 1u);
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i], static_cast<int32_t>(i));
}

// A hook that fails in a V2 job fails the conversion, whatever the processor count.
TEST(CellThreads, FailingCellJobFailsTheConversion) {
  TProcessorCountGuard guard;
  TBitmap32 picture = pxtest::PhotoPiece("baboon.jpg", 0, 0, 64, 64);
  for (int processors : {1, 8}) {
    guard.Set(processors);
    auto options = CellOptions(TPxCellMethod::V2, TPxDitherMethod::FloydSteinberg);
    TTestCellImage image(8, 8, picture);
    image.OnMapCell = [](int32_t cx, int32_t cy) {
      if (cx == 5 && cy == 6)
        throw Exception("cell 5,6 failed");
    };
    ExpectRaises<Exception>([&] { image.Convert(nullptr, *options, nullptr, nullptr); }, "cell 5,6 failed",
                            std::to_string(processors) + " processors");
    EXPECT_EQ(image.FreedLists, 1);
  }
}

// A candidate without colours fails where it is tried: in a search job as well as on the caller's thread.
TEST(CellThreads, FailingSearchJobFailsTheConversion) {
  TProcessorCountGuard guard;
  TBitmap32 picture = pxtest::PhotoPiece("baboon.jpg", 0, 0, 32, 16);
  for (bool limitAtBoundary : {true, false})
    for (int processors : {1, 8}) {
      guard.Set(processors);
      auto options = CellOptions(TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg);
      options->SetLimitErrorAtBlockBoundary(limitAtBoundary);
      TTestCellImage image(8, 8, picture);
      image.MakeList = [](TPxPalette256 &p) {
        auto *list = new TTestCellList(p);
        list->Add(std::make_unique<TPxCellPalette>());
        return list;
      };
      ExpectInternalError([&] { image.Convert(nullptr, *options, nullptr, nullptr); },
                          std::to_string(processors) + " processors");
    }
}

} // namespace
