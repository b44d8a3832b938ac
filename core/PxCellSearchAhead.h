// Internal to the cell conversions: searches ahead of a chain that dithers cells one after another.
//
// The chain (the calling thread) walks units in order: a unit is one cell (V1 with the error limited at the
// cell boundary) or the two cells of a pair (the double-cell conversion's choice of the pair's candidate
// list).  A unit's search reads only its pixels as they are before the chain reaches it, which no earlier
// unit changes, so jobs beside the chain (TPxJobList::RunBeside) search the units the chain has not
// reached.  Unit i's input and result live in slot i mod Window.  Only the chain reads the image's pixels:
// it loads the first Window units before the jobs start and unit i + Window - 1 when it begins unit i (the
// slot's unit before was finished by then), and publishes each slot with a release store.  A unit is taken
// once, by a compare-exchange on its slot's state word (unit number and state together, so that a job can
// never take a slot that meanwhile holds a later unit): a job takes the loaded units in order (Next) and
// searches them on the slot's copies, never on a pixel that the chain's diffusion may be writing; the chain
// takes its unit itself when no job has, and while a job searches its unit it searches the next free unit
// for the jobs instead of waiting, or, with none left, its own unit again (the same answer).  Jobs that
// find no loaded unit sleep, without spinning, until Refill units wait.  The chain uses a result only when
// the unit's pixels are still bit for bit those it loaded.
#pragma once

#include "PxCellImage.h"
#include "PxCellSearch.h"
#include "PxThreadJob.h"
#include "SysUtils.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TPxCellImage::TSearchAhead {
public:
  // The state of a slot's unit, in the low bits of its word (the unit number above them).
  static constexpr int64_t Free = 0, Taken = 1, Searched = 2, Chain = 3;
  static constexpr int64_t Word(int64_t AUnit, int64_t AState) { return AUnit * 4 + AState; }
  struct TSlot {
    std::atomic<int64_t> State{-1}; // Word(unit, state) once the chain has loaded the unit (release)
    // The unit's cells as the chain loaded them: one, or a pair (the second empty past the row's end).
    pxcell::TCellInput Input[2];
    pxcell::TResult Result;
  };
  // Reads unit AUnit's pixels into the slot's inputs; called on the chain's thread only.
  using TLoadFn = std::function<void(int32_t AUnit, TSlot &ASlot)>;
  // Searches a slot's inputs into its result, on any thread, with AHelper's scratch; AHint carries the last
  // winner of the caller's searches (only speed depends on it).
  using TSearchFn = std::function<void(TSlot &ASlot, TPxCellHelper &AHelper, int32_t &AHint)>;

  // AUnitPixels: the most pixels a unit's inputs hold (their room is reserved once).
  TSearchAhead(bool AGrey, int32_t ATotal, int32_t AWindow, int32_t ARefill, size_t AUnitPixels, TLoadFn ALoad,
               TSearchFn ASearch)
      : Total(ATotal), Window(std::clamp(AWindow, 1, ATotal)), Refill(std::clamp(ARefill, 1, std::max(1, Window / 2))),
        Slots(static_cast<size_t>(Window)), FLoad(std::move(ALoad)), FSearch(std::move(ASearch)) {
    for (TSlot &slot : Slots)
      for (pxcell::TCellInput &input : slot.Input) {
        input.Orig.reserve(AUnitPixels);
        if (AGrey)
          input.Gray.reserve(AUnitPixels);
      }
    for (pxcell::TCellInput &input : Now) {
      input.Orig.reserve(AUnitPixels);
      if (AGrey)
        input.Gray.reserve(AUnitPixels);
    }
  }

  // Units loaded ahead of the chain: about WindowPixels pixels of them (32 cells of 8 x 8, 256 of 8 x 1),
  // so that a job woken late still finds units before the chain reaches them, and at least four per
  // thread, so that every job finds work beside the chain; at most ATotal.
  static constexpr int64_t WindowPixels = 2048;
  static int32_t WindowFor(size_t AUnitPixels, int32_t AJobs, int32_t ATotal) {
    return static_cast<int32_t>(std::min<int64_t>(
        std::max<int64_t>(WindowPixels / static_cast<int64_t>(std::max<size_t>(AUnitPixels, 1)), 4 * (AJobs + 1)),
        ATotal));
  }
  // A sleeping job is woken once the units waiting for it are worth WakeWork candidates times pixels (16
  // cells of the ZX Spectrum's 72 candidates, a wake-up per 16 cells instead of per cell; one cell of the
  // two-frame modes' 1,475, whose search costs far more than a wake-up), at most half a window.  AUnitWork:
  // the candidates times pixels that one unit's search tries.
  static constexpr int64_t WakeWork = 16 * 72 * 64;
  static int32_t RefillFor(int64_t AUnitWork, int32_t AWindow) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(WakeWork / std::max<int64_t>(AUnitWork, 1), 1, std::max(1, AWindow / 2)));
  }

  TSlot &SlotOf(int32_t AUnit) { return Slots[static_cast<size_t>(AUnit % Window)]; }

  // The chain: loads unit AUnit (the next one not loaded) into its slot and hands it to the jobs.  A slot
  // that a job still holds (the chain searched that unit itself meanwhile) is left alone: its unit is
  // searched by the chain, which never waits for a job.  Nothing beyond the last unit.
  void Load(int32_t AUnit) {
    if (AUnit >= Total)
      return;
    TSlot &slot = SlotOf(AUnit);
    if ((slot.State.load(std::memory_order_acquire) & 3) != Taken) {
      FLoad(AUnit, slot);
      slot.State.store(Word(AUnit, Free), std::memory_order_release);
    }
    Loaded.store(AUnit + 1, std::memory_order_release);
    if (AUnit + 1 == Total || AUnit + 1 - Next.load(std::memory_order_relaxed) >= Refill)
      Room.Notify();
  }

  // The chain begins unit AUnit (every unit in order): the unit a window later takes the slot of the one
  // before.  Returns the slot when a job has searched AUnit (the caller compares its pixels with the
  // slot's inputs), nullptr when the chain is to search it itself.  Never waits for a job.
  TSlot *Take(int32_t AUnit, TPxCellHelper &AHelper) {
    if (AUnit > 0)
      Load(AUnit - 1 + Window);
    TSlot &slot = SlotOf(AUnit);
    for (;;) {
      int64_t state = slot.State.load(std::memory_order_acquire);
      if (state == Word(AUnit, Free)) {
        if (!slot.State.compare_exchange_strong(state, Word(AUnit, Chain), std::memory_order_relaxed))
          continue; // a job took it meanwhile
        // No job has reached it: the chain searches it, and the jobs go on after it.
        int32_t next = Next.load(std::memory_order_relaxed);
        while (next <= AUnit && !Next.compare_exchange_weak(next, AUnit + 1, std::memory_order_relaxed)) {
        }
        return nullptr;
      }
      if (state == Word(AUnit, Searched))
        return &slot;
      if (state != Word(AUnit, Taken))
        return nullptr; // not loaded: a job held the slot when the chain came to load it
      if (Failed.load(std::memory_order_acquire))
        throw EAbort(); // a job failed: the run raises the job's own error
      // A job searches this unit: rather than wait, the chain searches a unit ahead for the jobs, or, with
      // none left (the job's thread may be held back), this one itself.
      if (!SearchNext(AHelper, ChainHint))
        return nullptr;
    }
  }

  // Takes the next loaded unit that nobody has taken and searches it on its slot's copies (a job's work,
  // or the chain's while a job searches the chain's unit); false when every loaded unit is taken.
  bool SearchNext(TPxCellHelper &AHelper, int32_t &AHint) {
    for (;;) {
      int32_t c = Next.load(std::memory_order_relaxed);
      if (c >= Loaded.load(std::memory_order_acquire))
        return false;
      if (!Next.compare_exchange_weak(c, c + 1, std::memory_order_relaxed))
        continue;
      TSlot &slot = SlotOf(c);
      int64_t expected = Word(c, Free);
      if (!slot.State.compare_exchange_strong(expected, Word(c, Taken), std::memory_order_acq_rel,
                                              std::memory_order_relaxed))
        continue; // the chain took it
      FSearch(slot, AHelper, AHint);
      slot.State.store(Word(c, Searched), std::memory_order_release);
      return true;
    }
  }

  // A job: sleeps (no spin) while no loaded unit is free, until Refill units wait or every unit is loaded.
  // False when nothing is left to search.
  bool WaitForUnits() {
    Room.Sleep([&] {
      if (Stopped.load(std::memory_order_acquire))
        return true;
      const int32_t next = Next.load(std::memory_order_relaxed), loaded = Loaded.load(std::memory_order_acquire);
      return next >= Total || (next < loaded && (loaded == Total || loaded - next >= Refill));
    });
    return !Stopped.load(std::memory_order_acquire) && Next.load(std::memory_order_relaxed) < Total;
  }

  // Ends the jobs' waits (the chain has ended or failed).
  void Stop() {
    Stopped.store(true, std::memory_order_release);
    Room.Notify();
  }

  const int32_t Total, Window, Refill;
  std::vector<TSlot> Slots;
  alignas(64) std::atomic<int32_t> Next{0};   // the first unit that no job has looked at
  alignas(64) std::atomic<int32_t> Loaded{0}; // units 0 .. Loaded - 1 have been loaded
  std::atomic<bool> Stopped{false};
  std::atomic<bool> Failed{false}; // a job raised: the chain stops too
  TPxWaitPoint Room;               // jobs sleep here until loaded units wait for them
  // The chain's scratch inputs, for comparing a unit's pixels with its slot's, and the hint of the
  // searches it makes for the jobs.
  pxcell::TCellInput Now[2];
  int32_t ChainHint = -1;

private:
  TLoadFn FLoad;
  TSearchFn FSearch;
};

// Searches units ahead of the chain until none is left or the chain has stopped.
class TPxCellImageSearchAheadJob : public TPxJob {
public:
  TPxCellImageSearchAheadJob(TPxCellImage &AImage, TPxCellImage::TSearchAhead &AAhead)
      : FImage(AImage), FAhead(AAhead), FHelper(AImage.AcquireHelper()) {}
  ~TPxCellImageSearchAheadJob() override { FImage.ReleaseHelper(std::move(FHelper)); }

  void Execute() override {
    try {
      int32_t hint = -1;
      do {
        while (FAhead.SearchNext(*FHelper, hint))
          if (FAhead.Stopped.load(std::memory_order_acquire))
            return;
      } while (FAhead.WaitForUnits());
    } catch (...) {
      FAhead.Failed.store(true, std::memory_order_release);
      throw;
    }
  }

private:
  TPxCellImage &FImage;
  TPxCellImage::TSearchAhead &FAhead;
  std::unique_ptr<TPxCellHelper> FHelper;
};
