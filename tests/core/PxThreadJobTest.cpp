#include "PxThreadJob.h"

#include <barrier>
#include <chrono>
#include <gtest/gtest.h>
#include <numeric>
#include <sched.h>
#include <thread>
#include <utility>
#include <vector>

#include "ExpectRaises.h"
#include "ProcessorCountGuard.h"
#include "SysUtils.h"

namespace {

using TRange = TPxRange;

std::vector<TRange> Split(int32_t count, int32_t first, int32_t processors) {
  TProcessorCountGuard forced(processors);
  return PxSplitRanges(count, first);
}

} // namespace

TEST(WorkSplitter, RangesAreAdjacentAndRoundedTiesToEven) {
  struct {
    int32_t Count, First, Processors;
    std::vector<TRange> Ranges;
  } cases[] = {
      // 2.5 rounds to 2, 8/3 to 3, 2.5 to 2, the last range takes the rest
      {10, 0, 4, {{0, 1}, {2, 4}, {5, 6}, {7, 9}}},
      // sizes 17, 17, 16, 17, 16, 17
      {100, 0, 6, {{0, 16}, {17, 33}, {34, 49}, {50, 66}, {67, 82}, {83, 99}}},
      {3, 0, 8, {{0, 0}, {1, 1}, {2, 2}}},
      {5, 7, 1, {{7, 11}}},
      {7, 100, 2, {{100, 103}, {104, 106}}}, // 3.5 rounds to 4
      {0, 0, 8, {}},
      {-3, 0, 8, {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Split(c.Count, c.First, c.Processors), c.Ranges)
        << c.Count << " items from " << c.First << " on " << c.Processors << " processors";
}

TEST(WorkSplitter, CoversEveryItemOnceWithMinOfItemsAndProcessorsRanges) {
  for (int32_t processors : {1, 2, 3, 7, 8, 64})
    for (int32_t count : {1, 2, 5, 63, 64, 65, 1000, 12345}) {
      auto ranges = Split(count, 3, processors);
      ASSERT_EQ(static_cast<int32_t>(ranges.size()), std::min(count, processors));
      int32_t next = 3;
      for (const TRange &r : ranges) {
        ASSERT_EQ(r.First, next);
        ASSERT_GE(r.Last, r.First);
        next = r.Last + 1;
      }
      EXPECT_EQ(next, 3 + count);
    }
}

TEST(ProcessorCount, ForcedCountIsLimitedAndRestored) {
  int32_t machine = ProcessorCount();
  EXPECT_GE(machine, 1);
  EXPECT_LE(machine, 64);
  SetProcessorCount(8);
  EXPECT_EQ(ProcessorCount(), 8);
  SetProcessorCount(1000);
  EXPECT_EQ(ProcessorCount(), 64);
  SetProcessorCount(0);
  EXPECT_EQ(ProcessorCount(), machine);
}

// A process limited to some processors (taskset, a container's processor set) splits its work for those
// alone, not for every processor of the machine.
TEST(ProcessorCount, CountsTheProcessorsTheProcessMayRunOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: the count is taken there
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int first = 0;
  while (!CPU_ISSET(first, &allowed))
    ++first;
  EXPECT_EXIT(
      {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0)
          std::_Exit(3);
        std::_Exit(ProcessorCount() == 1 && PxSplitRanges(100).size() == 1 ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(PxAllowedProcessorCount(), CPU_COUNT(&allowed));
}

namespace {

// Waits at a barrier that only opens when every job of the run has arrived: proves they run at once.
class TMeetJob : public TPxJob {
public:
  TMeetJob(std::barrier<> &meeting, int32_t index) : FMeeting(meeting), FIndex(index) {}
  void Execute() override {
    FMeeting.arrive_and_wait();
    Result = FIndex * 10;
    ThreadId = std::this_thread::get_id();
  }
  int32_t Result = -1;
  std::thread::id ThreadId;

private:
  std::barrier<> &FMeeting;
  int32_t FIndex;
};

class TFailJob : public TPxJob {
public:
  TFailJob(std::string message, std::chrono::milliseconds delay) : FMessage(std::move(message)), FDelay(delay) {}
  void Execute() override {
    std::this_thread::sleep_for(FDelay);
    if (!FMessage.empty())
      throw Exception(FMessage);
    Finished = true;
  }
  bool Finished = false;

private:
  std::string FMessage;
  std::chrono::milliseconds FDelay;
};

// Loops until the caller's cancel byte is set, as long-running jobs do; the first job sets it.
class TCancelJob : public TPxJob {
public:
  TCancelJob(std::atomic<uint8_t> &cancel, bool setsCancel) : FCancel(cancel), FSetsCancel(setsCancel) {}
  void Execute() override {
    if (FSetsCancel) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      FCancel.store(1, std::memory_order_relaxed);
    }
    while (FCancel.load(std::memory_order_relaxed) == 0)
      std::this_thread::yield();
    Ended = true;
    throw EAbort();
  }
  bool Ended = false;

private:
  std::atomic<uint8_t> &FCancel;
  bool FSetsCancel;
};

} // namespace

TEST(JobList, RunsEveryJobAtOnceOnItsOwnThread) {
  for (int32_t count : {1, 2, 8, 20}) {
    std::barrier<> meeting(count);
    TPxJobList list;
    for (int32_t i = 0; i < count; ++i)
      list.Add<TMeetJob>(meeting, i);
    list.Run();
    std::vector<std::thread::id> threads;
    for (int32_t i = 0; i < count; ++i) {
      auto &job = static_cast<TMeetJob &>(list.GetJob(i));
      EXPECT_EQ(job.Result, i * 10);
      threads.push_back(job.ThreadId);
    }
    std::sort(threads.begin(), threads.end());
    EXPECT_EQ(std::unique(threads.begin(), threads.end()), threads.end()) << count << " jobs";
  }
}

TEST(JobList, EmptyListRunsAndStillHonoursTheCancelByte) {
  TPxJobList list;
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_NO_THROW(list.Run());
  std::atomic<uint8_t> cancel{0};
  EXPECT_NO_THROW(list.Run(&cancel));
  cancel = 1;
  EXPECT_THROW(list.Run(&cancel), EAbort);
  EXPECT_THROW(list.GetJob(0), EListError);
}

TEST(JobList, FirstFailingJobInListOrderReachesTheCallerAfterAllEnded) {
  TPxJobList list;
  // Job 3 fails first in time, job 1 later; the list order decides which error the caller sees.
  auto &slowOk = list.Add<TFailJob>("", std::chrono::milliseconds(30));
  list.Add<TFailJob>("late failure", std::chrono::milliseconds(20));
  auto &ok = list.Add<TFailJob>("", std::chrono::milliseconds(0));
  list.Add<TFailJob>("early failure", std::chrono::milliseconds(0));
  auto &lastOk = list.Add<TFailJob>("", std::chrono::milliseconds(10)); // the caller's own job
  ExpectRaises<Exception>([&] { list.Run(); }, "late failure");
  EXPECT_TRUE(slowOk.Finished);
  EXPECT_TRUE(ok.Finished);
  EXPECT_TRUE(lastOk.Finished);

  // The threads are fine afterwards, and a failure of the caller's own job is reported too.
  TPxJobList next;
  next.Add<TFailJob>("", std::chrono::milliseconds(0));
  next.Add<TFailJob>("own job", std::chrono::milliseconds(0));
  EXPECT_THROW(next.Run(), Exception);
}

TEST(JobList, CancelRaisesAbortOnlyAfterEveryJobHasEnded) {
  std::atomic<uint8_t> cancel{0};
  TPxJobList list;
  for (int32_t i = 0; i < 6; ++i)
    list.Add<TCancelJob>(cancel, i == 0);
  EXPECT_THROW(list.Run(&cancel), EAbort);
  for (int32_t i = 0; i < list.GetCount(); ++i)
    EXPECT_TRUE(static_cast<TCancelJob &>(list.GetJob(i)).Ended) << "job " << i;
}

TEST(JobList, CancelByteIsIgnoredWithoutPointer) {
  std::atomic<uint8_t> cancel{0};
  TPxJobList list;
  auto &job = list.Add<TCancelJob>(cancel, true);
  // The job raises EAbort itself: without a cancel pointer that is the job's own exception.
  EXPECT_THROW(list.Run(nullptr), EAbort);
  EXPECT_TRUE(job.Ended);
}

namespace {

// A typical parallel step: for each item its own result, and the index of the smallest value over the
// whole range (lowest index wins ties).
struct TStepResult {
  std::vector<uint32_t> Values;
  int32_t Best = -1;
  bool operator==(const TStepResult &) const = default;
};

uint32_t ItemValue(int32_t i) {
  return (static_cast<uint32_t>(i) * 2654435761u) >> 24;
}

// The item results and the best item of one range.
int32_t StepRange(std::vector<uint32_t> &AValues, const TPxRange &ARange) {
  int32_t best = -1;
  for (int32_t i = ARange.First; i <= ARange.Last; ++i) {
    AValues[static_cast<size_t>(i)] = ItemValue(i);
    if (best < 0 || ItemValue(i) < ItemValue(best))
      best = i;
  }
  return best;
}

TStepResult RunStep(int32_t count) {
  TStepResult result;
  result.Values.assign(static_cast<size_t>(count), 0);
  if (ProcessorCount() < 2) {
    result.Best = StepRange(result.Values, {0, count - 1});
    return result;
  }
  const std::vector<TPxRange> ranges = PxSplitRanges(count);
  std::vector<int32_t> best(ranges.size());
  PxRunRanges(ranges, [&](int32_t AIndex, const TPxRange &ARange) { best[AIndex] = StepRange(result.Values, ARange); });
  for (int32_t b : best)
    if (result.Best < 0 || ItemValue(b) < ItemValue(result.Best))
      result.Best = b;
  return result;
}

} // namespace

TEST(JobList, ResultsAreTheSameForOneToEightProcessors) {
  for (int32_t count : {1, 7, 1000, 4099}) {
    TStepResult serial;
    {
      TProcessorCountGuard forced(1);
      serial = RunStep(count);
    }
    for (int32_t processors : {2, 3, 8}) {
      TProcessorCountGuard forced(processors);
      EXPECT_EQ(RunStep(count), serial) << count << " items on " << processors << " processors";
    }
  }
}

// Every range runs once with its own index, all at once; a failure comes back as the first failed range's
// in range order, after every range has ended; a set cancel byte wins over the failures.
TEST(ParallelRanges, EachRangeOnceFirstFailureInRangeOrder) {
  TProcessorCountGuard forced(4);
  const std::vector<TPxRange> ranges = PxSplitRanges(10, 5);
  ASSERT_EQ(ranges.size(), 4u);
  std::barrier<> meeting(4);
  std::vector<TPxRange> seen(ranges.size());
  PxRunRanges(ranges, [&](int32_t AIndex, const TPxRange &ARange) {
    meeting.arrive_and_wait();
    seen[AIndex] = ARange;
  });
  EXPECT_EQ(seen, ranges);
  std::atomic<int32_t> ended{0};
  auto failing = [&](int32_t AIndex, const TPxRange &) {
    ++ended;
    if (AIndex >= 1)
      throw Exception("range " + std::to_string(AIndex));
  };
  ExpectRaises<Exception>([&] { PxRunRanges(ranges, failing); }, "range 1");
  EXPECT_EQ(ended.load(), 4);
  std::atomic<uint8_t> cancel{1};
  ExpectRaises<EAbort>([&] { PxRunRanges(ranges, failing, &cancel); });
  PxRunRanges({}, failing); // no range, nothing run
  EXPECT_EQ(ended.load(), 8);
}

TEST(JobList, TwoThreadsRunListsAtOnce) {
  TProcessorCountGuard forced(8);
  const TStepResult expected = RunStep(777);
  std::atomic<int32_t> mismatches{0};
  auto runner = [&] {
    for (int32_t n = 0; n < 200; ++n)
      if (!(RunStep(777) == expected))
        ++mismatches;
  };
  std::thread a(runner), b(runner);
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
}

namespace {

// Counts its runs and notes whether it ran on the calling thread.
class TCountJob : public TPxJob {
public:
  explicit TCountJob(std::thread::id caller) : FCaller(caller) {}
  void Execute() override {
    ++Runs;
    OnCaller = std::this_thread::get_id() == FCaller;
  }
  int32_t Runs = 0;
  bool OnCaller = false;

private:
  std::thread::id FCaller;
};

// Waits until the caller's work has reached AStep, then records that it saw it.
class TFollowJob : public TPxJob {
public:
  TFollowJob(TPxWaitPoint &point, std::atomic<int32_t> &step, int32_t until, bool sleep = false)
      : FPoint(point), FStep(step), FUntil(until), FSleep(sleep) {}
  void Execute() override {
    const auto reached = [this] { return FStep.load(std::memory_order_acquire) >= FUntil; };
    if (FSleep)
      FPoint.Sleep(reached);
    else
      FPoint.Wait(reached);
    Seen = FStep.load(std::memory_order_acquire);
  }
  int32_t Seen = -1;

private:
  TPxWaitPoint &FPoint;
  std::atomic<int32_t> &FStep;
  int32_t FUntil;
  bool FSleep;
};

} // namespace

// Back-to-back runs of short jobs: the caller takes back the jobs whose workers have not begun yet, so
// who runs a job varies, but every job runs exactly once, and the workers stay usable for the next run.
TEST(JobList, EveryJobRunsOnceWhetherItsWorkerOrTheCallerTakesIt) {
  TProcessorCountGuard forced(8);
  ShutDownThreadPool(); // the first runs also make their threads
  int32_t onCaller = 0, total = 0;
  for (int32_t n = 0; n < 500; ++n) {
    TPxJobList list;
    const int32_t count = 1 + n % 9;
    for (int32_t i = 0; i < count; ++i)
      list.Add<TCountJob>(std::this_thread::get_id());
    list.Run();
    for (int32_t i = 0; i < count; ++i) {
      const auto &job = static_cast<const TCountJob &>(list.GetJob(i));
      ASSERT_EQ(job.Runs, 1) << "run " << n << " job " << i;
      onCaller += job.OnCaller ? 1 : 0;
      ++total;
    }
  }
  EXPECT_GE(onCaller, 500); // at least the last job of each run
  EXPECT_LE(onCaller, total);
}

// RunBeside: the jobs run while the caller works, so jobs that wait for the caller's progress end; jobs
// that wait when the caller's work raises are let go by it (as the V1 chain does), and the jobs' errors
// come before the caller's.
TEST(JobList, RunBesideRunsTheJobsWhileTheCallerWorks) {
  for (int32_t processors : {1, 2, 8}) {
    TProcessorCountGuard forced(processors);
    TPxWaitPoint point;
    std::atomic<int32_t> step{0};
    TPxJobList list;
    // Jobs 4..7 sleep without spinning (as the jobs that search ahead of the V1 chain do).
    for (int32_t i = 0; i < 8; ++i)
      list.Add<TFollowJob>(point, step, 100 * (i % 4 + 1), i >= 4);
    list.RunBeside([&] {
      for (int32_t s = 1; s <= 400; ++s) {
        step.store(s, std::memory_order_release);
        point.Notify();
      }
    });
    for (int32_t i = 0; i < 8; ++i)
      EXPECT_GE(static_cast<const TFollowJob &>(list.GetJob(i)).Seen, 100 * (i % 4 + 1)) << processors;

    step.store(0);
    ExpectRaises<Exception>(
        [&] {
          list.RunBeside([&] {
            TPxWaitPoint *p = &point;
            std::atomic<int32_t> *s = &step;
            struct TLetGo {
              TPxWaitPoint *P;
              std::atomic<int32_t> *S;
              ~TLetGo() {
                S->store(1000, std::memory_order_release);
                P->Notify();
              }
            } letGo{p, s};
            throw Exception("caller");
          });
        },
        "caller");

    TPxJobList failing;
    failing.Add<TFailJob>("job", std::chrono::milliseconds(1));
    ExpectRaises<Exception>([&] { failing.RunBeside([] { throw Exception("caller"); }); }, "job");
  }
}

TEST(ThreadPool, KeepsItsThreadsBetweenRunsAndShutsIdleOnesDown) {
  TProcessorCountGuard forced(8);
  ShutDownThreadPool();
  EXPECT_EQ(ThreadPoolSize(), 0);
  // The caller runs the eighth job itself; the threads of one run are idle again when it returns.
  for (int32_t n = 0; n < 100; ++n)
    RunStep(100);
  EXPECT_EQ(ThreadPoolSize(), 7);
  ShutDownThreadPool();
  EXPECT_EQ(ThreadPoolSize(), 0);
  ShutDownThreadPool(); // nothing left to end
  EXPECT_EQ(RunStep(100), RunStep(100));
}

TEST(ThreadPool, StartedThreadsSleepUntilTheRunsThatTakeThem) {
  ShutDownThreadPool();
  {
    TProcessorCountGuard forced(1);
    PxStartThreadPool(4);
    EXPECT_EQ(ThreadPoolSize(), 0); // one processor: the steps stay on the caller
  }
  TProcessorCountGuard forced(8);
  for (const auto &[asked, held] : {std::pair{0, 0}, {3, 3}, {2, 3}, {20, 7}}) {
    PxStartThreadPool(asked);
    EXPECT_EQ(ThreadPoolSize(), held) << asked << " asked";
  }
  // The eight jobs meet at a barrier, so each runs on a thread of its own: the seven started ones and the
  // caller, none made anew.
  std::barrier<> meeting(8);
  TPxJobList list;
  for (int32_t i = 0; i < 8; ++i)
    list.Add<TMeetJob>(meeting, i);
  list.Run();
  std::vector<std::thread::id> threads;
  for (int32_t i = 0; i < 8; ++i)
    threads.push_back(static_cast<TMeetJob &>(list.GetJob(i)).ThreadId);
  std::sort(threads.begin(), threads.end());
  EXPECT_EQ(std::unique(threads.begin(), threads.end()), threads.end());
  EXPECT_EQ(ThreadPoolSize(), 7);
  ShutDownThreadPool();
  EXPECT_EQ(ThreadPoolSize(), 0);
}

namespace {

// Registered before the pool exists, so it runs after the pool has closed at exit.
void ExitUnlessPoolIsEmpty() {
  if (ThreadPoolSize() != 0)
    std::_Exit(3);
}

} // namespace

TEST(ThreadPool, ProgramExitJoinsEveryIdleThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: the pool is created in it
  // Threads that ran jobs, and threads started ahead that never had one.
  for (const bool started : {false, true})
    EXPECT_EXIT(
        {
          std::atexit(ExitUnlessPoolIsEmpty);
          TProcessorCountGuard forced(8);
          if (started)
            PxStartThreadPool(7);
          else
            RunStep(100);
          if (ThreadPoolSize() != 7)
            std::_Exit(2);
          std::exit(0);
        },
        testing::ExitedWithCode(0), "")
        << (started ? "started ahead" : "after a run");
}
