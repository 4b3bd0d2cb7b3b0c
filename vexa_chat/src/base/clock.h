#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "vexa_chat/src/base/one_shot.h"

namespace vexa {

using Micros = std::chrono::microseconds;
using Millis = std::chrono::milliseconds;
// Wall-clock time with microsecond precision (QDateTime stops at milliseconds).
using WallTime = std::chrono::sys_time<Micros>;
using Ticks = std::chrono::steady_clock::time_point;

// A timer made by a clock. It fires on the thread that made it.
class ClockTimer {
 public:
  virtual ~ClockTimer() = default;
  // (Re)starts the countdown.
  virtual void start(Millis interval) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
};

// Every timer, delay and "now" of the application goes through a Clock, so tests own time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual WallTime now() const = 0;
  virtual Ticks monotonic() const = 0;
  // A repeating or single-shot timer that calls onFire each time it runs out.
  virtual std::unique_ptr<ClockTimer> makeTimer(bool repeating, std::function<void()> onFire) = 0;

  // Completes after the delay. The clock holds the timer until it fired, so a wait that never
  // ends (a fake clock that no longer moves) goes with its clock instead of keeping itself alive.
  OneShot<> after(Millis delay);

 private:
  std::mutex waitsMutex_;  // after() may run on any thread of the system clock
  std::vector<std::shared_ptr<std::shared_ptr<ClockTimer>>> waits_;
};

// The real clock; timers are QTimers of the calling thread's event loop.
Clock& systemClock();

// A clock that moves only when told. Timers fire in due order during advance().
class FakeClock : public Clock {
 public:
  explicit FakeClock(WallTime start = WallTime(std::chrono::seconds(1'700'000'000)));
  ~FakeClock() override;

  WallTime now() const override { return now_; }
  Ticks monotonic() const override { return Ticks(elapsed_); }
  std::unique_ptr<ClockTimer> makeTimer(bool repeating, std::function<void()> onFire) override;

  // Moves time forward, firing every timer that falls due on the way, in order.
  void advance(Micros by);
  void setNow(WallTime now) { now_ = now; }
  // How many timers are running.
  int activeTimers() const;

 private:
  class Timer;
  friend class Timer;
  WallTime now_;
  Micros elapsed_{0};
  std::vector<Timer*> timers_;
  long long nextOrder_ = 0;
};

}  // namespace vexa
