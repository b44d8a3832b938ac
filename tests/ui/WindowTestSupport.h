// Helpers of the main-window tests.
#pragma once

#include <QApplication>

#include <chrono>
#include <thread>

#include "MainFormUnit.h"
#include "PxDest.h"

// Runs the window's own timers until the driver has a result and is idle (false after a minute).
inline bool WaitForResult(TMainForm &AForm) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (AForm.Dest().ResultBitmap() && !AForm.Dest().ResizeTimerEnabled() && !AForm.Dest().WorkTimerEnabled())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}
