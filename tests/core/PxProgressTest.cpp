/*
 * Checks that a progress counter hands out its total and done values as one matching pair and
 * loses no steps when several threads advance it.
 */
#include "PxProgress.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(DestProgress, StartsAtZeroAndCountsPastTheTotal) {
  TPxDestProgress progress;
  // Starting from -1 shows that the zeros come from GetProgress.
  int32_t total = -1, done = -1;
  progress.GetProgress(total, done);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(done, 0);
  progress.SetProgress(2, 1);
  progress.StepProgress();
  progress.StepProgress();
  progress.GetProgress(total, done);
  EXPECT_EQ(total, 2);
  EXPECT_EQ(done, 3); // more steps than announced stay counted
}

TEST(DestProgress, StepsFromSeveralThreadsAreAllCounted) {
  TPxDestProgress progress;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&progress] {
      for (int i = 0; i < 10000; ++i)
        progress.StepProgress();
    });
  // Every thread must finish before the count is read: 8 threads of 10000 steps make 80000.
  for (auto &t : threads)
    t.join();
  int32_t total, done;
  progress.GetProgress(total, done);
  EXPECT_EQ(done, 80000);
}

TEST(DestProgress, ReaderNeverSeesAPairFromTwoPhases) {
  TPxDestProgress progress;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int32_t n = 1; n <= 100000; ++n)
      progress.SetProgress(n, -n); // each pair belongs together
    stop = true;
  });
  int32_t mixed = 0;
  while (!stop) {
    int32_t total, done;
    progress.GetProgress(total, done);
    // The starting pair 0 and 0 passes too, so reads before the first SetProgress are not counted
    // as mixed.
    if (total != -done)
      ++mixed;
  }
  writer.join();
  EXPECT_EQ(mixed, 0);
}
