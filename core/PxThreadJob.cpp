#include "PxThreadJob.h"
#include "PxLargeBuffer.h"
#include "PxSanitizer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <mutex>
#include <thread>

#include "SysUtils.h"

#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// How long a thread polls before it sleeps: a run hands jobs over and collects them in a few
// microseconds when both sides are awake, while waking a sleeping thread costs tens of microseconds.
// Callers such as the cell search start runs back to back, so the workers stay awake between them.
constexpr auto SpinTime = std::chrono::microseconds(50);

inline void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// The processors this process may run on, counted once: a process started under taskset or in a container
// limited to some processors splits its work for those, not for the whole machine.
int32_t MachineProcessorCount() noexcept {
  static const int32_t count = std::clamp(PxAllowedProcessorCount(), 1, 64);
  return count;
}

// Threads polling at this moment: no more poll than there are processors, the others sleep at once.
std::atomic<int32_t> Pollers{0};

// Polls ready() for up to SpinTime; true when it became true.  Between polls it yields the processor,
// so that polling threads never keep a thread that has work from running when processors are scarce.
template <class TReady> bool SpinFor(TReady ready) noexcept {
  for (int i = 0; i < 256; ++i) {
    if (ready())
      return true;
    CpuRelax();
  }
  if (Pollers.fetch_add(1, std::memory_order_relaxed) >= MachineProcessorCount()) {
    Pollers.fetch_sub(1, std::memory_order_relaxed);
    return false;
  }
  bool result = false;
  auto deadline = std::chrono::steady_clock::now() + SpinTime;
  while (!(result = ready()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  Pollers.fetch_sub(1, std::memory_order_relaxed);
  return result;
}

} // namespace

bool PxSpinFor(const std::function<bool()> &AReady, int32_t AMicroseconds) noexcept {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(AMicroseconds);
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (AReady())
        return true;
      CpuRelax();
    }
    if (std::chrono::steady_clock::now() >= deadline)
      return AReady();
  }
}

namespace {

void ExecuteJob(TPxJob &job, std::exception_ptr &error) noexcept {
  try {
    job.Execute();
  } catch (...) {
    error = std::current_exception();
  }
}

// A persistent thread that runs one job at a time.  A run holds the worker from Start until it has
// seen WaitDone return and released it to the pool, so the object outlives every use of it by a run.
// ASleepFirst: the thread sleeps at once until its first job instead of polling for it first.
class TWorker {
public:
  explicit TWorker(bool ASleepFirst = false) : FSleepFirst(ASleepFirst), FThread([this] { Loop(); }) {}
  ~TWorker() { Stop(); }
  TWorker(const TWorker &) = delete;
  TWorker &operator=(const TWorker &) = delete;

  void Start(TPxJob *job, std::exception_ptr *error) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FError = error;
      FDone.store(false, std::memory_order_relaxed);
      FJob.store(job, std::memory_order_release);
    }
    FWake.notify_one();
  }

  // Takes back the job given to Start when the thread has not begun it yet (true: it never will, and
  // the worker may be released at once).
  bool Revoke(TPxJob *job) noexcept {
    return FJob.compare_exchange_strong(job, nullptr, std::memory_order_acq_rel, std::memory_order_relaxed);
  }

  // Returns when the job given to Start has ended; its writes are visible to the caller then.
  void WaitDone() {
    if (SpinFor([this] { return FDone.load(std::memory_order_acquire); }))
      return;
    std::unique_lock<std::mutex> lock(FMutex);
    FDoneWake.wait(lock, [this] { return FDone.load(std::memory_order_acquire); });
  }

  // Lets the thread end after any job it holds, and waits for it.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FStop = true;
    }
    FWake.notify_one();
    if (FThread.joinable())
      FThread.join();
  }

private:
  void Loop() {
    for (bool first = true;; first = false) {
      if (!first || !FSleepFirst)
        SpinFor([this] { return FJob.load(std::memory_order_relaxed) != nullptr; });
      TPxJob *job;
      std::exception_ptr *error;
      {
        std::unique_lock<std::mutex> lock(FMutex);
        FWake.wait(lock, [this] { return FJob.load(std::memory_order_relaxed) != nullptr || FStop; });
        job = FJob.exchange(nullptr, std::memory_order_acquire);
        if (job == nullptr) {
          if (FStop)
            return;
          continue; // the run took its job back
        }
        error = FError;
      }
      ExecuteJob(*job, *error);
      {
        std::lock_guard<std::mutex> lock(FMutex);
        FDone.store(true, std::memory_order_release);
      }
      FDoneWake.notify_one();
    }
  }

  std::mutex FMutex;
  std::condition_variable FWake;       // the worker waits here for a job or the stop
  std::condition_variable FDoneWake;   // the run waits here for the end of the job
  std::atomic<TPxJob *> FJob{nullptr}; // set under FMutex; polled without it
  std::atomic<bool> FDone{false};      // set under FMutex; polled without it
  std::exception_ptr *FError = nullptr;
  bool FStop = false;
  const bool FSleepFirst;
  std::thread FThread; // last: starts after the fields above exist
};

// Persistent worker threads: an idle stack (the last one released is reused first) and every thread
// the pool owns.  Allocated once and never freed, so that late callers can always reach it; its idle
// threads are joined at exit.
class TPool {
public:
  // Fills workers with up to count idle or new workers; returns how many it got (fewer once the pool
  // is closed or when no thread can be created: the caller then runs the rest of the jobs itself).
  // AStart(i, worker) is called for each one as soon as it is had, so that the first workers begin
  // while later threads are still being made.
  template <class TStart> size_t Acquire(TWorker **workers, size_t count, TStart AStart) noexcept;
  void Release(TWorker *const *workers, size_t count) noexcept;
  void ShutDownIdle();
  void Close();
  int32_t Size();
  // Makes idle workers, sleeping until their first job, until the pool holds ACount threads.
  void GrowTo(size_t ACount) noexcept;

private:
  std::vector<std::unique_ptr<TWorker>> TakeIdle(); // under FMutex
  // Takes a worker made outside the lock into the pool, at the bottom of the idle stack when AIdle, and
  // returns it; nullptr once the pool is closed (AWorker keeps it, and its thread is joined when AWorker goes).
  TWorker *Adopt(std::unique_ptr<TWorker> &AWorker, bool AIdle);

  std::mutex FMutex;
  std::vector<std::unique_ptr<TWorker>> FAll;
  std::vector<TWorker *> FIdle; // capacity kept at FAll's size, so that Release never allocates
  bool FClosed = false;
};

template <class TStart> size_t TPool::Acquire(TWorker **workers, size_t count, TStart AStart) noexcept {
  size_t got = 0;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FClosed)
      return 0;
    while (got < count && !FIdle.empty()) {
      workers[got++] = FIdle.back();
      FIdle.pop_back();
    }
  }
  for (size_t i = 0; i < got; ++i)
    AStart(i, *workers[i]);
  try {
    while (got < count) {
      auto worker = std::make_unique<TWorker>(); // outside the lock: other runs go on meanwhile
      workers[got] = Adopt(worker, false);
      if (!workers[got])
        break;
      AStart(got, *workers[got]);
      ++got;
    }
  } catch (...) {
    // no thread could be created: the caller runs the remaining jobs itself
  }
  return got;
}

void TPool::Release(TWorker *const *workers, size_t count) noexcept {
  std::vector<std::unique_ptr<TWorker>> ending;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    for (size_t i = count; i-- > 0;) // the first worker ends on top: it is the first to be reused
      FIdle.push_back(workers[i]);
    if (FClosed)
      ending = TakeIdle();
  }
}

std::vector<std::unique_ptr<TWorker>> TPool::TakeIdle() {
  std::vector<std::unique_ptr<TWorker>> ending;
  ending.reserve(FIdle.size());
  for (TWorker *idle : FIdle) {
    auto it = std::find_if(FAll.begin(), FAll.end(), [idle](const auto &w) { return w.get() == idle; });
    ending.push_back(std::move(*it));
    FAll.erase(it);
  }
  FIdle.clear();
  return ending;
}

void TPool::ShutDownIdle() {
  std::vector<std::unique_ptr<TWorker>> ending;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    ending = TakeIdle();
  }
  while (!ending.empty())
    ending.pop_back(); // last first; each destructor stops and joins its thread
}

void TPool::Close() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FClosed = true;
  }
  ShutDownIdle();
}

int32_t TPool::Size() {
  std::lock_guard<std::mutex> lock(FMutex);
  return static_cast<int32_t>(FAll.size());
}

TWorker *TPool::Adopt(std::unique_ptr<TWorker> &AWorker, bool AIdle) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (FClosed)
    return nullptr;
  FIdle.reserve(FAll.size() + 1); // Release never allocates
  FAll.push_back(std::move(AWorker));
  if (AIdle)
    FIdle.insert(FIdle.begin(), FAll.back().get()); // below the idle workers that have run: reused last
  return FAll.back().get();
}

void TPool::GrowTo(size_t ACount) noexcept {
  try {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(FMutex);
        if (FClosed || FAll.size() >= ACount)
          return;
      }
      auto worker = std::make_unique<TWorker>(true); // outside the lock, as in Acquire
      if (!Adopt(worker, true))
        return;
    }
  } catch (...) {
    // no thread could be made: the runs make their own or stay on the caller
  }
}

TPool &Pool() {
  static TPool *pool = [] {
    auto *p = new TPool;
    std::atexit([] { Pool().Close(); });
    return p;
  }();
  return *pool;
}

std::atomic<int32_t> ProcessorCountOverride{0};

} // namespace

TPxJobList::~TPxJobList() {
  while (!FJobs.empty())
    FJobs.pop_back();
}

TPxJob &TPxJobList::AddJob(std::unique_ptr<TPxJob> job) {
  FJobs.push_back(std::move(job));
  return *FJobs.back();
}

TPxJob &TPxJobList::GetJob(int32_t index) const {
  if (index < 0 || index >= GetCount())
    RaiseListIndexError(index);
  return *FJobs[static_cast<size_t>(index)];
}

void TPxJobList::Run(const std::atomic<uint8_t> *cancel) {
  RunJobs(nullptr, cancel);
}

void TPxJobList::RunBeside(const std::function<void()> &ACallerWork, const std::atomic<uint8_t> *cancel) {
  RunJobs(&ACallerWork, cancel);
}

void TPxJobList::RunJobs(const std::function<void()> *ACallerWork, const std::atomic<uint8_t> *cancel) {
  const size_t count = FJobs.size();
  for (auto &job : FJobs)
    job->FError = nullptr;
  std::exception_ptr callerError;
  // Jobs 0 .. given-1 go to workers; the caller runs its own work (or the last job), then every job that
  // no worker could be had for or whose worker had not begun it yet, and waits for the others.  So a
  // thread that is slow to wake (a busy machine, a thread still being made) never holds the run up
  // longer than doing its job here would.
  const size_t given = ACallerWork ? count : count > 0 ? count - 1 : 0;
  constexpr size_t LocalWorkers = 64; // room for the largest machine without touching the heap
  TWorker *local[LocalWorkers];
  std::vector<TWorker *> more;
  TWorker **workers = local;
  if (given > LocalWorkers) {
    more.resize(given);
    workers = more.data();
  }
  const size_t started =
      given > 0 ? Pool().Acquire(workers, given,
                                 [&](size_t i, TWorker &worker) { worker.Start(FJobs[i].get(), &FJobs[i]->FError); })
                : 0;
  if (ACallerWork) {
    try {
      (*ACallerWork)();
    } catch (...) {
      callerError = std::current_exception();
    }
  }
  for (size_t i = started; i < count; ++i)
    ExecuteJob(*FJobs[i], FJobs[i]->FError);
  bool localTaken[LocalWorkers];
  std::unique_ptr<bool[]> moreTaken(started > LocalWorkers ? new bool[started] : nullptr);
  bool *taken = moreTaken ? moreTaken.get() : localTaken;
  for (size_t i = 0; i < started; ++i) {
    taken[i] = workers[i]->Revoke(FJobs[i].get());
    if (taken[i])
      ExecuteJob(*FJobs[i], FJobs[i]->FError);
  }
  for (size_t i = 0; i < started; ++i)
    if (!taken[i])
      workers[i]->WaitDone();
  Pool().Release(workers, started);
  if (cancel != nullptr && cancel->load(std::memory_order_relaxed) != 0)
    throw EAbort();
  for (auto &job : FJobs)
    if (job->FError)
      std::rethrow_exception(job->FError);
  if (callerError)
    std::rethrow_exception(callerError);
}

int32_t PxAllowedProcessorCount() noexcept {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0)
      return count;
  }
  // A mask wider than cpu_set_t (machines of more than 1024 processors): ask with a set of that size.
  for (int width = 2048; width <= 65536; width *= 2) {
    cpu_set_t *wide = CPU_ALLOC(width);
    if (!wide)
      break;
    const size_t size = CPU_ALLOC_SIZE(width);
    CPU_ZERO_S(size, wide);
    const bool known = sched_getaffinity(0, size, wide) == 0;
    const int count = known ? CPU_COUNT_S(size, wide) : 0;
    CPU_FREE(wide);
    if (count > 0)
      return count;
  }
#endif
  return std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
}

namespace {
std::atomic<bool> KeepConversionMemory{false};
} // namespace

bool PxKeepsConversionMemory() noexcept {
  return KeepConversionMemory.load(std::memory_order_relaxed);
}

namespace {

// Blocks below this size are left to the allocator (its heaps keep them once PxKeepConversionMemory ran).
constexpr size_t MinKeptBlock = size_t(1) << 20;
// At most this many blocks and bytes are kept; beyond that the oldest are freed.
constexpr size_t MaxKeptBlocks = 8;
constexpr size_t MaxKeptBytes = size_t(1) << 30;
// Unless the program keeps conversion memory, only blocks mapped on their own of at most MaxUnaskedBlock (a
// small picture's planes: the ZX picture's working image and carried error take a huge page each) are kept,
// at most MaxUnaskedBytes of them: a conversion run again in the same process (a batch, a benchmark) would
// otherwise map, clear and unmap them every time, about a tenth of a small conversion on this kind of
// virtual machine.  Before such blocks were mapped on their own the allocator's heap kept them likewise.
constexpr size_t MaxUnaskedBlock = size_t(4) << 20;
constexpr size_t MaxUnaskedBytes = size_t(8) << 20;

struct TKeptBlock {
  void *Block;
  size_t Size;
};

struct TKeptBlocks {
  std::mutex Lock;
  std::vector<TKeptBlock> Blocks; // oldest first
  size_t Bytes = 0;
};

TKeptBlocks &Kept() {
  static TKeptBlocks *kept = new TKeptBlocks; // never destroyed: planes may still be freed at exit
  return *kept;
}

size_t UsableSize(void *ABlock) noexcept {
#if defined(__GLIBC__)
  return malloc_usable_size(ABlock);
#else
  (void)ABlock;
  return 0; // unknown: never kept
#endif
}

// Fresh blocks from MinMappedBlock on are mapped on their own, aligned to a huge page and rounded up to whole
// ones: the system gives them zeroed, and every page of theirs can be a huge one (a block from calloc begins
// and ends inside huge pages, which then fault in 4 KiB at a time).  The mapped blocks in use or kept are
// noted with their sizes, so that freeing knows them.  From half a huge page on: a small picture's working
// image (1.5 MiB at 256 x 192) on one huge page is written in a fraction of the time its 384 small pages
// take to fault in, even when they are mapped at once (on this kind of virtual machine the first write of a
// fresh small page costs tens of microseconds whether the kernel mapped it before or not).
// Under AddressSanitizer they stay on its heap, which checks the bounds around them.
#if defined(__linux__) && defined(MADV_HUGEPAGE) && !defined(PX_ASAN)
constexpr size_t MinMappedBlock = PxHugePageBytes / 2;
#else
constexpr size_t MinMappedBlock = SIZE_MAX;
#endif

struct TMappedBlocks {
  std::mutex Lock;
  std::vector<TKeptBlock> Blocks;
};

TMappedBlocks &Mapped() {
  static TMappedBlocks *mapped = new TMappedBlocks; // never destroyed, as Kept
  return *mapped;
}

// A fresh zeroed block of at least ABytes (MinMappedBlock or more) mapped on its own, advised for huge
// pages; nullptr when the system gives none.
void *MapBlock(size_t ABytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (ABytes > SIZE_MAX / 2)
    return nullptr;
  const size_t size = (ABytes + PxHugePageBytes - 1) & ~(PxHugePageBytes - 1);
  void *block = PxMapHugePageBlock(size, PxHugePagesFor(ABytes));
  if (!block)
    return nullptr;
  try {
    TMappedBlocks &mapped = Mapped();
    std::lock_guard<std::mutex> lock(mapped.Lock);
    mapped.Blocks.push_back({block, size});
  } catch (...) {
    munmap(block, size);
    return nullptr;
  }
  return block;
#else
  (void)ABytes;
  return nullptr;
#endif
}

// The size of a mapped block; 0 for one from the allocator.
size_t MappedSize(void *ABlock) noexcept {
  TMappedBlocks &mapped = Mapped();
  std::lock_guard<std::mutex> lock(mapped.Lock);
  for (const TKeptBlock &block : mapped.Blocks)
    if (block.Block == ABlock)
      return block.Size;
  return 0;
}

// Gives a block back to the system (mapped) or the allocator; nullptr does nothing.
void ReleaseBlock(void *ABlock) noexcept {
  if (!ABlock)
    return;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  {
    TMappedBlocks &mapped = Mapped();
    std::lock_guard<std::mutex> lock(mapped.Lock);
    for (size_t i = 0; i < mapped.Blocks.size(); ++i)
      if (mapped.Blocks[i].Block == ABlock) {
        munmap(ABlock, mapped.Blocks[i].Size);
        mapped.Blocks.erase(mapped.Blocks.begin() + static_cast<ptrdiff_t>(i));
        return;
      }
  }
#endif
  std::free(ABlock);
}

// The kept block that fits ABytes most closely (at least ABytes, at most twice), or nullptr.
void *TakeKeptBlock(size_t ABytes) {
  TKeptBlocks &kept = Kept();
  std::lock_guard<std::mutex> lock(kept.Lock);
  size_t best = kept.Blocks.size();
  for (size_t i = 0; i < kept.Blocks.size(); ++i) {
    const size_t size = kept.Blocks[i].Size;
    if (size >= ABytes && size / 2 <= ABytes && (best == kept.Blocks.size() || size < kept.Blocks[best].Size))
      best = i;
  }
  if (best == kept.Blocks.size())
    return nullptr;
  void *block = kept.Blocks[best].Block;
  kept.Bytes -= kept.Blocks[best].Size;
  kept.Blocks.erase(kept.Blocks.begin() + static_cast<ptrdiff_t>(best));
  return block;
}

} // namespace

void *PxAllocateConversionBlock(size_t ABytes, bool AZeroed) {
  if (ABytes == 0)
    return nullptr;
  void *block = ABytes >= MinKeptBlock ? TakeKeptBlock(ABytes) : nullptr;
  if (block) {
    if (AZeroed)
      std::memset(block, 0, ABytes);
    return block;
  }
  // Large blocks come zeroed from the system untouched.
  block = ABytes >= MinMappedBlock ? MapBlock(ABytes) : nullptr;
  if (block) {
    PxPopulateBlock(block, ABytes, true);
    return block;
  }
  block = std::calloc(ABytes, 1);
  if (!block)
    throw std::bad_alloc();
  PxAdviseHugePages(block, ABytes);
  PxPopulateBlock(block, ABytes, false);
  return block;
}

void PxFreeConversionBlock(void *ABlock) noexcept {
  if (!ABlock)
    return;
  const bool asked = PxKeepsConversionMemory();
  size_t size = MappedSize(ABlock);
  if (asked && size == 0)
    size = UsableSize(ABlock);
  const size_t maxBytes = asked ? MaxKeptBytes : MaxUnaskedBytes;
  if (size < MinKeptBlock || size > (asked ? MaxKeptBytes : MaxUnaskedBlock)) {
    ReleaseBlock(ABlock);
    return;
  }
  std::vector<void *> older;
  {
    TKeptBlocks &kept = Kept();
    std::lock_guard<std::mutex> lock(kept.Lock);
    while (!kept.Blocks.empty() && (kept.Blocks.size() >= MaxKeptBlocks || kept.Bytes + size > maxBytes)) {
      older.push_back(kept.Blocks.front().Block);
      kept.Bytes -= kept.Blocks.front().Size;
      kept.Blocks.erase(kept.Blocks.begin());
    }
    try {
      kept.Blocks.push_back({ABlock, size});
      kept.Bytes += size;
      ABlock = nullptr;
    } catch (...) { // no room to note it: freed below
    }
  }
  ReleaseBlock(ABlock);
  for (void *block : older)
    ReleaseBlock(block);
}

namespace {
struct TKeptBuffersReleases {
  std::mutex Lock;
  std::vector<void (*)() noexcept> Functions;
};
TKeptBuffersReleases &KeptBuffersReleases() {
  static TKeptBuffersReleases releases;
  return releases;
}
} // namespace

void PxAddKeptBuffersRelease(void (*ARelease)() noexcept) {
  TKeptBuffersReleases &releases = KeptBuffersReleases();
  std::lock_guard<std::mutex> lock(releases.Lock);
  releases.Functions.push_back(ARelease);
}

void PxReleaseConversionMemory() {
  {
    TKeptBuffersReleases &releases = KeptBuffersReleases();
    std::lock_guard<std::mutex> lock(releases.Lock);
    for (void (*release)() noexcept : releases.Functions)
      release();
  }
  std::vector<TKeptBlock> blocks;
  {
    TKeptBlocks &kept = Kept();
    std::lock_guard<std::mutex> lock(kept.Lock);
    blocks.swap(kept.Blocks);
    kept.Bytes = 0;
  }
  for (const TKeptBlock &block : blocks)
    ReleaseBlock(block.Block);
  ShutDownThreadPool();
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void PxKeepConversionMemory() noexcept {
  KeepConversionMemory.store(true, std::memory_order_relaxed);
#if defined(__GLIBC__)
  // 32 MiB is the largest block glibc serves from its heaps; a fixed threshold also stops it from moving.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

int32_t ProcessorCount() noexcept {
  int32_t forced = ProcessorCountOverride.load(std::memory_order_relaxed);
  return forced != 0 ? forced : MachineProcessorCount();
}

void SetProcessorCount(int32_t count) noexcept {
  ProcessorCountOverride.store(count <= 0 ? 0 : std::min(count, 64), std::memory_order_relaxed);
}

void ShutDownThreadPool() {
  Pool().ShutDownIdle();
}

void PxStartThreadPool(int32_t AThreads) noexcept {
  const int32_t threads = std::min(AThreads, ProcessorCount() - 1);
  if (threads > 0)
    Pool().GrowTo(static_cast<size_t>(threads));
}

int32_t ThreadPoolSize() {
  return Pool().Size();
}

void TPxWorkSplitter::Init(int32_t count, int32_t first) {
  Remaining = std::max(count, 0);
  NextFirst = first;
  Ranges = std::min(Remaining, ProcessorCount());
}

bool TPxWorkSplitter::Next(int32_t &first, int32_t &last) {
  if (Remaining <= 0)
    return false;
  int32_t size = Remaining;
  if (Ranges > 1) {
    size = static_cast<int32_t>(Round(static_cast<double>(Remaining) / Ranges));
    size = std::clamp(size, 1, Remaining);
  }
  first = NextFirst;
  last = NextFirst + size - 1;
  Remaining -= size;
  NextFirst += size;
  --Ranges;
  return true;
}

std::vector<TPxRange> PxSplitRanges(int32_t ACount, int32_t AFirst) {
  std::vector<TPxRange> ranges;
  TPxWorkSplitter splitter;
  splitter.Init(ACount, AFirst);
  TPxRange range;
  while (splitter.Next(range.First, range.Last))
    ranges.push_back(range);
  return ranges;
}

namespace {

class TPxRangeJob final : public TPxJob {
public:
  TPxRangeJob(const std::function<void(int32_t, const TPxRange &)> &ABody, int32_t AIndex, const TPxRange &ARange)
      : FBody(ABody), FIndex(AIndex), FRange(ARange) {}
  void Execute() override { FBody(FIndex, FRange); }

private:
  const std::function<void(int32_t, const TPxRange &)> &FBody;
  const int32_t FIndex;
  const TPxRange FRange;
};

} // namespace

void PxRunRanges(const std::vector<TPxRange> &ARanges, const std::function<void(int32_t, const TPxRange &)> &ABody,
                 const std::atomic<uint8_t> *ACancel) {
  TPxJobList jobs;
  for (size_t i = 0; i < ARanges.size(); ++i)
    jobs.Add<TPxRangeJob>(ABody, static_cast<int32_t>(i), ARanges[i]);
  jobs.Run(ACancel);
}
