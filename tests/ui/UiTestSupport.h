// Helpers of the settings-panel tests: timers fired by hand, focus changes, collected errors, settling the
// driver.
#pragma once

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "PxControls.h"
#include "PxDest.h"
#include "PxPaletteControls.h"

// Every timer made while an instance lives is a manual one; FireAll runs the active ones.
class TManualTimers {
public:
  class TTimer : public TPxChangeTimer {
  public:
    TTimer(TManualTimers &AOwner, std::function<void()> ATick) : FOwner(AOwner), FTick(std::move(ATick)) {
      FOwner.FTimers.push_back(this);
    }
    ~TTimer() override { std::erase(FOwner.FTimers, this); }
    void Start() override {
      FActive = true;
      ++Starts;
    }
    void Stop() override { FActive = false; }
    bool Active() const override { return FActive; }
    void Fire() {
      if (FActive)
        FTick();
    }
    int Starts = 0;

  private:
    TManualTimers &FOwner;
    std::function<void()> FTick;
    bool FActive = false;
  };

  TManualTimers() {
    PxSetChangeTimerFactory(
        [this](int, std::function<void()> ATick) { return std::make_unique<TTimer>(*this, std::move(ATick)); });
  }
  ~TManualTimers() { PxSetChangeTimerFactory(nullptr); }
  // Runs the tick of every active timer (as if the delay had passed).
  void FireAll() {
    const std::vector<TTimer *> timers = FTimers;
    for (TTimer *t : timers)
      t->Fire();
  }

private:
  std::vector<TTimer *> FTimers;
};

// Errors shown while an instance lives, instead of message boxes.
class TCollectedErrors {
public:
  TCollectedErrors() {
    PxSetErrorDisplay([this](QWidget *, const std::exception &AError) { Messages.push_back(AError.what()); });
  }
  ~TCollectedErrors() { PxSetErrorDisplay(nullptr); }
  std::vector<std::string> Messages;
};

inline void SendFocusOut(QWidget &AWidget) {
  QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&AWidget, &event);
}

// Ticks the driver's timers until both threads are done.
inline void Settle(TPxDest &ADest) {
  for (int i = 0; i < 2000 && (ADest.Resizing() || ADest.Converting()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ADest.ResizeTick();
    ADest.WorkTick();
  }
  ASSERT_FALSE(ADest.Resizing() || ADest.Converting());
}
