// The job pool: parallel steps of the conversions run on persistent worker threads.
//
// A parallel step is built one way:
//   1. below 2 processors (ProcessorCount() < 2) the caller does the work itself, in index order;
//   2. otherwise PxRunRanges runs one job per range of PxSplitRanges (work that is not a split of items
//      builds a TPxJobList of its own jobs) and returns when all have ended;
//   3. the caller reads the ranges' results in range order (the first slice wins ties);
//   4. whatever the ranges hold is freed (also when the run raised).
// Jobs read shared input that nobody changes during the run (caches filled first) and write only their
// own fields or disjoint parts of a shared result.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// One unit of parallel work.  Subclasses add their inputs and results as fields; the caller reads the
// results after TPxJobList::Run has returned (Run's return orders every write of the job before it).
class TPxJob {
public:
  TPxJob() = default;
  virtual ~TPxJob() = default;
  TPxJob(const TPxJob &) = delete;
  TPxJob &operator=(const TPxJob &) = delete;

  // The job's work; runs on a pool thread or on the caller's thread.  May raise: the list catches it.
  virtual void Execute() {}

private:
  friend class TPxJobList;
  std::exception_ptr FError;
};

// Owns its jobs (order of adding) and runs them.  Used by the thread that created it.
class TPxJobList {
public:
  TPxJobList() = default;
  ~TPxJobList();
  TPxJobList(const TPxJobList &) = delete;
  TPxJobList &operator=(const TPxJobList &) = delete;

  // Takes the job over; returns it for the caller to fill.
  TPxJob &AddJob(std::unique_ptr<TPxJob> job);
  template <class TJob, class... TArgs> TJob &Add(TArgs &&...args) {
    return static_cast<TJob &>(AddJob(std::make_unique<TJob>(std::forward<TArgs>(args)...)));
  }

  int32_t GetCount() const { return static_cast<int32_t>(FJobs.size()); }
  // Raises EListError for an index outside the list.
  TPxJob &GetJob(int32_t index) const;

  // Runs every job concurrently, each on a thread of its own (the calling thread takes the last one),
  // and returns when all have ended.  Afterwards raises EAbort when cancel is given and non-zero, else rethrows the
  // exception of the first job (in list order) that failed.  Several lists may run at once from different threads.
  // A job that no worker thread has begun when the caller is done with its own share is taken back and
  // run on the calling thread, so a slow wake-up costs no more than the job itself.
  void Run(const std::atomic<uint8_t> *cancel = nullptr);
  // Runs every job on a thread of its own while the calling thread does ACallerWork, then as Run (the
  // jobs not begun by then run on the calling thread).  Jobs that wait for ACallerWork must stop waiting
  // when it ends, also when it raises.  Raises as Run; a failure of ACallerWork comes after the jobs'.
  void RunBeside(const std::function<void()> &ACallerWork, const std::atomic<uint8_t> *cancel = nullptr);

private:
  void RunJobs(const std::function<void()> *ACallerWork, const std::atomic<uint8_t> *cancel);

  std::vector<std::unique_ptr<TPxJob>> FJobs;
};

// Spins on AReady for up to about AMicroseconds without giving the processor up (no yield: on a busy
// machine a yield can cost a whole time slice); true once it returned true.
bool PxSpinFor(const std::function<bool()> &AReady, int32_t AMicroseconds) noexcept;

// Where the threads of one parallel step wait for each other's progress: Wait spins a few microseconds,
// then sleeps until a Notify that follows a change.  Notify costs a load when nobody sleeps.
class TPxWaitPoint {
public:
  // Returns once AReady() is true; AReady reads state that others change before they call Notify.
  template <class TReady> void Wait(TReady AReady) {
    if (AReady() || PxSpinFor(AReady, SpinMicroseconds))
      return;
    Sleep(AReady);
  }
  // The same without the spin: for a thread that has nothing to do until others have made much progress.
  template <class TReady> void Sleep(TReady AReady) {
    if (AReady())
      return;
    std::unique_lock<std::mutex> lock(FLock);
    FSleepers.fetch_add(1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    FWake.wait(lock, AReady);
    FSleepers.fetch_sub(1, std::memory_order_relaxed);
  }
  // Wakes the sleepers; call after the change that they wait for.
  void Notify() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (FSleepers.load(std::memory_order_relaxed) == 0)
      return;
    std::lock_guard<std::mutex> lock(FLock);
    FWake.notify_all();
  }

private:
  // About a cell's search: a wait longer than that sleeps.
  static constexpr int32_t SpinMicroseconds = 20;
  std::mutex FLock;
  std::condition_variable FWake;
  std::atomic<int32_t> FSleepers{0};
};

// Number of processors that parallel steps split their work for: those the process may run on (its
// affinity mask, counted at the first call), limited to 1..64.  Thread-safe.
int32_t ProcessorCount() noexcept;
// The processors the calling thread may run on now (its affinity mask; the machine's hardware threads
// where the system does not tell), at least 1.
int32_t PxAllowedProcessorCount() noexcept;
// Replaces the count (limited to 1..64); 0 restores the machine's.  For tests that compare results of
// serial and parallel runs; set it while no parallel step runs.
void SetProcessorCount(int32_t count) noexcept;

// Keeps the memory that conversions free for the next one, for a program that converts again and again
// (the window's live preview): blocks up to 32 MiB stay with the allocator (in the heap of the thread that
// freed them; glibc only) instead of going back to the system, and the working image keeps its block for
// the next image (PxImage.cpp), so that a conversion run again, and the jobs of the next run on the pool,
// reuse pages that are mapped already instead of faulting fresh ones in.  Call once at start.  A program
// that converts once (pxtool) leaves it: the kept blocks would only raise its peak memory.
void PxKeepConversionMemory() noexcept;
// True once PxKeepConversionMemory was called.
bool PxKeepsConversionMemory() noexcept;

// The blocks of a conversion's large planes (the working image, the cell images' carried error, the copy the
// prefetching jobs read).  Once the program keeps conversion memory, a freed block of 1 MiB or more is kept (a
// few, the oldest freed first beyond that) and the next plane that needs half of it to all of it takes it: a
// conversion run again uses mapped pages.  Otherwise only a few blocks of 1 to 4 MiB that were mapped on
// their own are kept (8 MiB at most: a small picture's planes, for a conversion run again), the others go
// back when freed.  Fresh ones come zeroed: from 1 MiB on mapped on their own on whole advised huge pages
// (PxLargeBuffer.h), smaller ones from calloc.
// A block of at least ABytes (none for 0), zeroed when AZeroed.  Raises std::bad_alloc.
void *PxAllocateConversionBlock(size_t ABytes, bool AZeroed = true);
// Keeps ABlock for the next plane or frees it; nullptr does nothing.
void PxFreeConversionBlock(void *ABlock) noexcept;
// Memory as a fresh process has it, for benchmarks that measure a cold conversion: frees the kept
// blocks and the calling thread's kept buffers (PxAddKeptBuffersRelease), ends the pool's idle threads
// and hands the allocator's free memory back to the system.
void PxReleaseConversionMemory();
// Adds a function that frees the buffers a module keeps for the calling thread between conversions
// (PxReleaseConversionMemory calls each on its own thread; the pool's threads free theirs as they end).
// Safe during static initialisation.
void PxAddKeptBuffersRelease(void (*ARelease)() noexcept);

// A plane of ACount values of a trivially copyable type in a conversion block (zeroed).
template <class T> class TPxPlane {
  static_assert(std::is_trivially_copyable_v<T>, "planes are zeroed and kept as raw blocks");

public:
  TPxPlane() = default;
  explicit TPxPlane(size_t ACount) { Reset(ACount); }
  // ACount zeroed values (the old block is given back first).
  void Reset(size_t ACount) {
    FData.reset();
    FCount = 0;
    if (ACount > SIZE_MAX / sizeof(T))
      throw std::bad_alloc();
    FData.reset(static_cast<T *>(PxAllocateConversionBlock(ACount * sizeof(T))));
    FCount = ACount;
  }
  T *data() { return FData.get(); }
  const T *data() const { return FData.get(); }
  size_t size() const { return FCount; }
  T &operator[](size_t AIndex) { return FData[AIndex]; }
  const T &operator[](size_t AIndex) const { return FData[AIndex]; }
  T *begin() { return FData.get(); }
  T *end() { return FData.get() + FCount; }

private:
  struct TDeleter {
    void operator()(T *p) const noexcept { PxFreeConversionBlock(p); }
  };
  std::unique_ptr<T[], TDeleter> FData;
  size_t FCount = 0;
};

// Ends the idle worker threads and frees them (the pool grows again on the next run).  Threads that
// run a job at that moment are left alone.  At program exit the pool closes: its idle threads are ended
// and joined, a thread still busy then ends when its run finishes, and later runs stay on the caller.
void ShutDownThreadPool();
// Makes the pool hold at least min(AThreads, ProcessorCount() - 1) worker threads and returns without
// waiting for them to begin; the new ones sleep until their first job.  For a program that converts once
// (pxtool), before it reads its picture: a thread made at a conversion's first parallel step begins late on
// a busy or virtual machine (a millisecond and more, often on the processor of the thread that made it,
// where it waits for that thread's time slice), while the wake-up of a sleeping thread puts it on a free
// processor.  Where no thread can be made, the runs go on as without it.
void PxStartThreadPool(int32_t AThreads) noexcept;
// Number of worker threads the pool holds, idle or busy.
int32_t ThreadPoolSize();

// Splits the items AFirst .. AFirst + ACount - 1 into min(ACount, ProcessorCount()) adjacent,
// non-empty ranges of about equal size, in ascending order.
struct TPxWorkSplitter {
  int32_t Remaining = 0;
  int32_t NextFirst = 0;
  int32_t Ranges = 0;

  void Init(int32_t count, int32_t first);
  // The next range (first and last index, inclusive); false when every item has been handed out.
  bool Next(int32_t &first, int32_t &last);
};

// A range of item indexes, First to Last inclusive.
struct TPxRange {
  int32_t First = 0;
  int32_t Last = -1;
  bool operator==(const TPxRange &) const = default;
};

// The ranges TPxWorkSplitter makes of the items AFirst .. AFirst + ACount - 1, in ascending order (none
// for ACount <= 0).
std::vector<TPxRange> PxSplitRanges(int32_t ACount, int32_t AFirst = 0);

// One parallel step: ABody(AIndex, ARanges[AIndex]) for every range at once, one job each on the pool
// (the calling thread takes the last), and returns when all have ended.  Raises as TPxJobList::Run:
// EAbort when ACancel is given and set, else the error of the first range (in range order) that failed.
// ABody reads shared input and writes only what belongs to its range; AIndex numbers the ranges from 0,
// so results kept per range can be merged in range order afterwards.
void PxRunRanges(const std::vector<TPxRange> &ARanges, const std::function<void(int32_t, const TPxRange &)> &ABody,
                 const std::atomic<uint8_t> *ACancel = nullptr);
