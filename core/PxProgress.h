// Progress of one conversion: the (total, done) pair that the conversion and its jobs write and the
// window reads on a timer.  Every call is thread-safe; a reader always gets a pair written together.
#pragma once

#include <cstdint>
#include <mutex>

class TPxDestProgress {
public:
  void SetProgress(int32_t total, int32_t done);
  // Done + 1; not limited by Total (the reader decides how to show more steps than announced).
  void StepProgress();
  void GetProgress(int32_t &total, int32_t &done) const;

private:
  mutable std::mutex FLock; // held only for the copy or the increment
  int32_t FTotal = 0;
  int32_t FDone = 0;
};
