#include "PxThreadJob.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "SysUtils.h"

namespace {

// One run of a job list: the jobs handed to workers that have not ended yet.  Lives on the stack of
// TPxJobList::Run, which returns only after every worker has left JobDone.
struct TRunState {
  std::mutex Mutex;
  std::condition_variable AllDone;
  int32_t Pending = 0;

  void JobDone() {
    // Notified under the lock: the caller may destroy this object as soon as it can take the lock.
    std::lock_guard<std::mutex> lock(Mutex);
    if (--Pending == 0)
      AllDone.notify_one();
  }
};

void ExecuteJob(TPxJob &job, std::exception_ptr &error) noexcept {
  try {
    job.Execute();
  } catch (...) {
    error = std::current_exception();
  }
}

class TWorker;

// Persistent worker threads: an idle stack (the last one released is reused first) and every thread
// the pool owns.  Allocated once and never freed, so that workers and late callers can always reach it;
// its threads are joined at exit.
class TPool {
public:
  // An idle worker, or a new one; nullptr once the pool is closed or when no thread can be created.
  TWorker *Acquire() noexcept;
  void Release(TWorker *worker);
  void ShutDownIdle();
  // Joins every thread (busy ones after their job); later runs execute on their caller's thread.
  void Close();
  int32_t Size();

private:
  std::mutex FMutex;
  std::vector<std::unique_ptr<TWorker>> FAll;
  std::vector<TWorker *> FIdle;
  bool FClosed = false;
};

TPool &Pool();

class TWorker {
public:
  TWorker() : FThread([this] { Loop(); }) {}
  ~TWorker() { Stop(); }

  void Start(TPxJob *job, std::exception_ptr *error, TRunState *run) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FJob = job;
      FError = error;
      FRun = run;
    }
    FWake.notify_one();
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
    for (;;) {
      TPxJob *job;
      std::exception_ptr *error;
      TRunState *run;
      {
        std::unique_lock<std::mutex> lock(FMutex);
        FWake.wait(lock, [this] { return FJob != nullptr || FStop; });
        if (FJob == nullptr)
          return;
        job = std::exchange(FJob, nullptr);
        error = FError;
        run = FRun;
      }
      ExecuteJob(*job, *error);
      // Back on the idle stack before the caller wakes, so a following run finds this thread idle.
      Pool().Release(this);
      run->JobDone();
    }
  }

  std::mutex FMutex;
  std::condition_variable FWake;
  TPxJob *FJob = nullptr;
  std::exception_ptr *FError = nullptr;
  TRunState *FRun = nullptr;
  bool FStop = false;
  std::thread FThread; // last: starts after the fields above exist
};

TWorker *TPool::Acquire() noexcept {
  try {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      if (FClosed)
        return nullptr;
      if (!FIdle.empty()) {
        TWorker *worker = FIdle.back();
        FIdle.pop_back();
        return worker;
      }
    }
    auto worker = std::make_unique<TWorker>(); // outside the lock: other runs go on meanwhile
    std::lock_guard<std::mutex> lock(FMutex);
    if (FClosed)
      return nullptr;               // the new thread is joined by its destructor
    FIdle.reserve(FAll.size() + 1); // Release must not allocate
    FAll.push_back(std::move(worker));
    return FAll.back().get();
  } catch (...) {
    return nullptr; // no thread could be created: the caller runs the job itself
  }
}

void TPool::Release(TWorker *worker) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (!FClosed)
    FIdle.push_back(worker); // capacity reserved by Acquire
}

void TPool::ShutDownIdle() {
  std::vector<std::unique_ptr<TWorker>> ending;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    ending.reserve(FIdle.size());
    for (TWorker *idle : FIdle) {
      auto it = std::find_if(FAll.begin(), FAll.end(), [idle](const auto &w) { return w.get() == idle; });
      ending.push_back(std::move(*it));
      FAll.erase(it);
    }
    FIdle.clear();
  }
  while (!ending.empty())
    ending.pop_back(); // last first; each destructor stops and joins its thread
}

void TPool::Close() {
  std::vector<std::unique_ptr<TWorker>> ending;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FClosed = true;
    ending = std::move(FAll);
    FAll.clear();
    FIdle.clear();
  }
  while (!ending.empty())
    ending.pop_back();
}

int32_t TPool::Size() {
  std::lock_guard<std::mutex> lock(FMutex);
  return static_cast<int32_t>(FAll.size());
}

TPool &Pool() {
  static TPool *pool = [] {
    auto *p = new TPool;
    std::atexit([] { Pool().Close(); });
    return p;
  }();
  return *pool;
}

int32_t MachineProcessorCount() noexcept {
  static const int32_t count = std::clamp(static_cast<int32_t>(std::thread::hardware_concurrency()), 1, 64);
  return count;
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
  const size_t count = FJobs.size();
  for (auto &job : FJobs)
    job->FError = nullptr;
  if (count > 0) {
    TRunState run;
    // Jobs 0 .. count-2 go to workers; the last one, and any no worker could be had for, run here.
    size_t ownFrom = count - 1;
    for (size_t i = 0; i + 1 < count; ++i) {
      TWorker *worker = Pool().Acquire();
      if (worker == nullptr) {
        ownFrom = i;
        break;
      }
      {
        std::lock_guard<std::mutex> lock(run.Mutex);
        ++run.Pending;
      }
      worker->Start(FJobs[i].get(), &FJobs[i]->FError, &run);
    }
    for (size_t i = ownFrom; i < count; ++i)
      ExecuteJob(*FJobs[i], FJobs[i]->FError);
    std::unique_lock<std::mutex> lock(run.Mutex);
    run.AllDone.wait(lock, [&run] { return run.Pending == 0; });
  }
  if (cancel != nullptr && cancel->load(std::memory_order_relaxed) != 0)
    throw EAbort();
  for (auto &job : FJobs)
    if (job->FError)
      std::rethrow_exception(job->FError);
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
