/*
 * Setting, stepping and reading all take the same mutex, so concurrent steps from several jobs
 * each count once.
 */
#include "PxProgress.h"

void TPxDestProgress::SetProgress(int32_t total, int32_t done) {
  std::lock_guard<std::mutex> lock(FLock);
  FTotal = total;
  FDone = done;
}

void TPxDestProgress::StepProgress() {
  std::lock_guard<std::mutex> lock(FLock);
  ++FDone;
}

void TPxDestProgress::GetProgress(int32_t &total, int32_t &done) const {
  std::lock_guard<std::mutex> lock(FLock);
  total = FTotal;
  done = FDone;
}
