// Internal to the cell conversions: one cell's search shared by the chain and partner jobs beside it.
//
// Where every cell's choice depends on the cell before (V1 with the error carried across cells), the cells
// cannot be searched ahead; the chain searches each one when it gets there.  A search of a long list of
// candidates of one or two colours can be shared, though: the chain tries the first candidate and its hint,
// makes the table of the colours' distances to the cell's pixels (TLowerBounds::PreparePairs) and publishes
// the candidates left as a task; then the chain and the partners (TPxJobList::RunBeside) claim ranges of
// RangeSize candidates until none is left, and for each sum its bounds, keep the candidates they do not
// rule out (pxcell::OrderRange) and try those (pxcell::SearchOrder) from the start's best against a shared
// minimum.  The chain takes the best of the ranges' results (pxcell::Improves): the answer of the serial
// search, whichever thread tried which range.
//
// The chain never waits long for a partner: a range that a partner has claimed but not finished a moment
// after the chain ran out of ranges (the partner may be held back by a busy machine) is searched by the
// chain itself, with bounds of its own, the same answer.  So a task lives in a slot of its own, which the chain reuses
// only once no partner holds it: a partner counts itself in the slot's Holders and then checks that the slot still
// holds its task, while the chain marks the slot as changing and then checks that nobody holds it (both
// sequentially consistent, so one of them sees the other).  With two more slots than partners there is
// always a free one.  Partners wait for a task at a wait point: a short spin, then sleep.  Where the
// partners take much less than their share of the ranges (a busy machine), the chain searches cells alone
// for a while, so that their waits do not take processor time from it.
#pragma once

#include "PxCellImage.h"
#include "PxCellSearch.h"
#include "PxThreadJob.h"
#include "SysUtils.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TPxCellImage::TSplitSearch {
public:
  // Candidates a claim takes: about a microsecond of bounds, order and trials in 8-pixel cells, so that
  // the threads end a task close together.
  static constexpr int32_t RangeSize = 128;
  // A thread for every RangesPerThread ranges of the list at most (fewer ranges each would leave the
  // threads waiting for the chain's start of the next cell).
  static constexpr int32_t RangesPerThread = 4;
  // The most ranges of a task (the claim word's fields).
  static constexpr int32_t MaxRanges = 0xFFFF;
  // How long the chain waits for a partner's range before searching it itself: about a range's work.
  static constexpr int32_t RangeWaitMicroseconds = 8;

  // One task: the cell's pixels and the start (written by the chain before it publishes the task) and the
  // ranges' results.
  struct TSlot {
    pxcell::TCellInput Input;
    pxcell::TTrialSettings Settings{};
    pxcell::TSearchStart Start;
    int32_t First = 0, Last = 0, Ranges = 0;
    std::vector<pxcell::TResult> Results;         // per range, valid where Done
    std::unique_ptr<std::atomic<uint8_t>[]> Done; // per range, 1 once its result is stored
    size_t DoneRoom = 0;
    alignas(64) std::atomic<uint32_t> Claim{0}; // next << 16 | count of ranges
    alignas(64) std::atomic<double> Shared{0};  // the least score found so far
    alignas(64) std::atomic<int64_t> Task{-1};  // the task it holds; -1 while the chain changes it
    std::atomic<int32_t> Holders{0};            // partners working on it
  };

  // Every CheckTasks tasks the chain compares the partners' share of the ranges with what they would take
  // with a processor each; below ShareNeeded of that (a busy machine holds them back, and their waits take
  // processor time from the chain) the chain searches the next PauseCells cells alone.
  static constexpr int32_t CheckTasks = 64;
  static constexpr double ShareNeeded = 0.6;
  static constexpr int32_t PauseCells = 512;

  TSplitSearch(int32_t APartners, const pxcell::TCandidates &ACandidates)
      : FCandidates(ACandidates), FSlots(static_cast<size_t>(APartners) + 2), FPartners(APartners) {}

  // The chain, for every cell: whether it searches this one alone (the partners sleep meanwhile).
  bool SearchAlone() {
    if (FPause == 0)
      return false;
    --FPause;
    return true;
  }

  // The list the searches take.
  const pxcell::TCandidates &Candidates() const { return FCandidates; }

  // The chain, before it searches a cell: a slot that no partner holds, for the cell's input.
  TSlot &Begin() {
    for (;;) {
      FSlot = (FSlot + 1) % FSlots.size();
      TSlot &slot = FSlots[FSlot];
      slot.Task.store(-1, std::memory_order_seq_cst);
      if (slot.Holders.load(std::memory_order_seq_cst) == 0)
        return slot;
    }
  }

  // The chain: searches candidates AFirst..ALast of the cell in ASlot (the slot of the last Begin, its
  // Input loaded) with the partners, from AStart, and returns the best of all.  AHelper: the chain's
  // scratch.
  pxcell::TResult Run(TSlot &ASlot, const pxcell::TTrialSettings &ASettings, const pxcell::TSearchStart &AStart,
                      int32_t AFirst, int32_t ALast, TPxCellHelper &AHelper) {
    const int32_t ranges = std::min((ALast - AFirst + RangeSize) / RangeSize, MaxRanges);
    const size_t count = static_cast<size_t>(ranges);
    ASlot.Settings = ASettings;
    ASlot.Start = AStart;
    ASlot.First = AFirst;
    ASlot.Last = ALast;
    ASlot.Ranges = ranges;
    ASlot.Results.resize(count);
    if (ASlot.DoneRoom < count) {
      ASlot.Done = std::make_unique<std::atomic<uint8_t>[]>(count);
      ASlot.DoneRoom = count;
    }
    for (size_t k = 0; k < count; ++k)
      ASlot.Done[k].store(0, std::memory_order_relaxed);
    ASlot.Shared.store(AStart.Best.Score, std::memory_order_relaxed);
    ASlot.Claim.store(static_cast<uint32_t>(ranges), std::memory_order_relaxed);
    const int64_t task = ++FTask;
    ASlot.Task.store(task, std::memory_order_seq_cst);
    Current.store(static_cast<uint64_t>(task) << 8 | FSlot, std::memory_order_release);
    Work.Notify();
    // Each thread sums bounds in a table of its own, made when it first claims a range of the task.
    pxcell::TLowerBounds &bounds = AHelper.Bounds();
    bool prepared = false;
    int32_t range;
    while (TakeRange(ASlot, range))
      SearchRange(ASlot, range, bounds, prepared, AHelper.Trial(), &ASlot.Results[static_cast<size_t>(range)]);
    // The ranges that partners hold: their results once done, else the chain's own.
    pxcell::TResult best = AStart.Best;
    for (size_t k = 0; k < count; ++k) {
      pxcell::TResult own;
      const pxcell::TResult *result = &own;
      if (ASlot.Done[k].load(std::memory_order_acquire) ||
          PxSpinFor([&] { return ASlot.Done[k].load(std::memory_order_acquire) != 0; }, RangeWaitMicroseconds)) {
        result = &ASlot.Results[k];
      } else {
        SearchRange(ASlot, static_cast<int32_t>(k), bounds, prepared, AHelper.Trial(), &own);
      }
      if (result->Index >= 0 && pxcell::Improves(best, result->Index, result->Score))
        best = *result;
    }
    if (Failed.load(std::memory_order_acquire))
      throw EAbort(); // a partner failed: the run raises the partner's own error
    FWindowRanges += ranges;
    if (++FWindowTasks == CheckTasks) {
      const int64_t byPartners = PartnerRanges.exchange(0, std::memory_order_relaxed);
      if (static_cast<double>(byPartners) <
          ShareNeeded * FPartners / (FPartners + 1.0) * static_cast<double>(FWindowRanges))
        FPause = PauseCells;
      FWindowTasks = 0;
      FWindowRanges = 0;
    }
    return best;
  }

  // A partner: takes ranges of every task until the chain stops.  After a failure it ends, raising it.
  void Partner(TPxCellHelper &AHelper) {
    uint64_t seen = 0;
    for (;;) {
      auto ready = [&] {
        return Stopped.load(std::memory_order_acquire) || Current.load(std::memory_order_acquire) != seen;
      };
      Work.Wait(ready);
      if (Stopped.load(std::memory_order_acquire))
        return;
      seen = Current.load(std::memory_order_acquire);
      TSlot &slot = FSlots[static_cast<size_t>(seen & 0xFF)];
      slot.Holders.fetch_add(1, std::memory_order_seq_cst);
      if (slot.Task.load(std::memory_order_seq_cst) == static_cast<int64_t>(seen >> 8)) {
        try {
          bool prepared = false;
          int32_t range;
          while (TakeRange(slot, range)) {
            SearchRange(slot, range, AHelper.Bounds(), prepared, AHelper.Trial(),
                        &slot.Results[static_cast<size_t>(range)]);
            PartnerRanges.fetch_add(1, std::memory_order_relaxed);
          }
        } catch (...) {
          Failed.store(true, std::memory_order_release);
          slot.Holders.fetch_sub(1, std::memory_order_release);
          throw;
        }
      }
      slot.Holders.fetch_sub(1, std::memory_order_release);
    }
  }

  // Ends the partners' waits (the chain has ended or failed).
  void Stop() {
    Stopped.store(true, std::memory_order_release);
    Work.Notify();
  }

private:
  // Claims the next range of ASlot's task: false when none is left.
  static bool TakeRange(TSlot &ASlot, int32_t &ARange) {
    uint32_t word = ASlot.Claim.load(std::memory_order_relaxed);
    for (;;) {
      const uint32_t next = word >> 16, count = word & 0xFFFF;
      if (next >= count)
        return false;
      if (ASlot.Claim.compare_exchange_weak(word, (next + 1) << 16 | count, std::memory_order_relaxed)) {
        ARange = static_cast<int32_t>(next);
        return true;
      }
    }
  }

  // Sums the bounds of range ARange into the calling thread's ABounds (its table made first unless
  // APrepared), orders and tries its candidates from the start's best, and stores the result in AResult;
  // the range is marked done when AResult is the slot's.
  void SearchRange(TSlot &ASlot, int32_t ARange, pxcell::TLowerBounds &ABounds, bool &APrepared, pxcell::TTrial &ATrial,
                   pxcell::TResult *AResult) {
    if (!APrepared && !ABounds.PreparePairs(ASlot.Input, FCandidates))
      RaiseInternalError(); // the conversion admits only lists that PreparePairs serves
    APrepared = true;
    const int32_t first = ASlot.First + ARange * RangeSize;
    const int32_t last = ARange + 1 == ASlot.Ranges ? ASlot.Last : first + RangeSize - 1;
    ABounds.SumPairRange(FCandidates, first, last);
    pxcell::TResult best = ASlot.Start.Best;
    const int32_t kept = pxcell::OrderRange(FCandidates, ABounds, first, last, ASlot.Start,
                                            std::min(best.Score, ASlot.Shared.load(std::memory_order_relaxed)), ATrial);
    pxcell::SearchOrder(ASlot.Settings, ASlot.Input, FCandidates, ABounds, ATrial.Order().data(), kept, &ASlot.Shared,
                        ATrial, best);
    *AResult = best;
    const size_t k = static_cast<size_t>(ARange);
    if (AResult == &ASlot.Results[k])
      ASlot.Done[k].store(1, std::memory_order_release);
  }

  const pxcell::TCandidates &FCandidates;
  std::vector<TSlot> FSlots;
  size_t FSlot = 0;
  int64_t FTask = 0;
  // The chain's count of the partners' share: tasks and ranges since the last check; cells left to search
  // alone.
  int32_t FPartners;
  int32_t FWindowTasks = 0;
  int64_t FWindowRanges = 0;
  int32_t FPause = 0;

  alignas(64) std::atomic<uint64_t> Current{0};      // task << 8 | slot of the last task published
  alignas(64) std::atomic<int64_t> PartnerRanges{0}; // ranges the partners searched since the last check
  std::atomic<bool> Stopped{false};
  std::atomic<bool> Failed{false};
  TPxWaitPoint Work; // partners wait here for a task
};

// A partner of the chain's searches until the chain stops.
class TPxCellImageSplitSearchJob : public TPxJob {
public:
  TPxCellImageSplitSearchJob(TPxCellImage &AImage, TPxCellImage::TSplitSearch &ASplit)
      : FImage(AImage), FSplit(ASplit), FHelper(AImage.AcquireHelper()) {}
  ~TPxCellImageSplitSearchJob() override { FImage.ReleaseHelper(std::move(FHelper)); }

  void Execute() override { FSplit.Partner(*FHelper); }

private:
  TPxCellImage &FImage;
  TPxCellImage::TSplitSearch &FSplit;
  std::unique_ptr<TPxCellHelper> FHelper;
};
