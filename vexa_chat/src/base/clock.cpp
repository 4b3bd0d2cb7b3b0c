#include "vexa_chat/src/base/clock.h"

#include <QTimer>
#include <algorithm>

namespace vexa {

namespace {

class QtClockTimer : public ClockTimer {
 public:
  QtClockTimer(bool repeating, std::function<void()> onFire) {
    timer_.setSingleShot(!repeating);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [f = std::move(onFire)] { f(); });
  }
  void start(Millis interval) override { timer_.start(interval); }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

class SystemClock : public Clock {
 public:
  WallTime now() const override {
    return std::chrono::time_point_cast<Micros>(std::chrono::system_clock::now());
  }
  Ticks monotonic() const override { return std::chrono::steady_clock::now(); }
  std::unique_ptr<ClockTimer> makeTimer(bool repeating, std::function<void()> onFire) override {
    return std::make_unique<QtClockTimer>(repeating, std::move(onFire));
  }
};

}  // namespace

OneShot<> Clock::after(Millis delay) {
  OneShot<> done;
  auto holder = std::make_shared<std::shared_ptr<ClockTimer>>();
  std::weak_ptr<std::shared_ptr<ClockTimer>> held = holder;
  *holder = makeTimer(false, [this, done, held]() mutable {
    std::shared_ptr<ClockTimer> timer;
    if (auto mine = held.lock()) {
      timer = std::move(*mine);
      const std::lock_guard lock(waitsMutex_);
      std::erase(waits_, mine);
    }
    done.complete();
    // Released after this call returns: the timer owns the lambda that is running.
    QTimer::singleShot(0, [timer = std::move(timer)] {});
  });
  {
    const std::lock_guard lock(waitsMutex_);
    waits_.push_back(holder);
  }
  (*holder)->start(delay);
  return done;
}

Clock& systemClock() {
  // Never destroyed: waits still pending at exit stay with it.
  static SystemClock* clock = new SystemClock;
  return *clock;
}

// --- FakeClock ---

class FakeClock::Timer : public ClockTimer {
 public:
  Timer(FakeClock* clock, bool repeating, std::function<void()> onFire)
      : clock_(clock), repeating_(repeating), onFire_(std::move(onFire)) {
    clock_->timers_.push_back(this);
  }
  ~Timer() override {
    if (clock_) std::erase(clock_->timers_, this);
  }
  void start(Millis interval) override {
    interval_ = interval;
    due_ = clock_->elapsed_ + interval;
    order_ = clock_->nextOrder_++;
    active_ = true;
  }
  void stop() override { active_ = false; }
  bool isActive() const override { return active_; }

  FakeClock* clock_;
  bool repeating_;
  std::function<void()> onFire_;
  Millis interval_{0};
  Micros due_{0};
  long long order_ = 0;
  bool active_ = false;
};

FakeClock::FakeClock(WallTime start) : now_(start) {}

FakeClock::~FakeClock() {
  for (Timer* timer : timers_) timer->clock_ = nullptr;
}

std::unique_ptr<ClockTimer> FakeClock::makeTimer(bool repeating, std::function<void()> onFire) {
  return std::make_unique<Timer>(this, repeating, std::move(onFire));
}

void FakeClock::advance(Micros by) {
  const Micros target = elapsed_ + by;
  for (;;) {
    Timer* next = nullptr;
    for (Timer* timer : timers_) {
      if (!timer->active_ || timer->due_ > target) continue;
      if (!next || timer->due_ < next->due_ ||
          (timer->due_ == next->due_ && timer->order_ < next->order_)) {
        next = timer;
      }
    }
    if (!next) break;
    now_ += next->due_ - elapsed_;
    elapsed_ = next->due_;
    if (next->repeating_ && next->interval_.count() > 0) {
      next->due_ += next->interval_;
      next->order_ = nextOrder_++;
    } else {
      next->active_ = false;
    }
    auto fire = next->onFire_;  // the timer may be deleted by its own callback
    fire();
  }
  now_ += target - elapsed_;
  elapsed_ = target;
}

int FakeClock::activeTimers() const {
  return static_cast<int>(std::count_if(timers_.begin(), timers_.end(),
                                        [](const Timer* t) { return t->active_; }));
}

}  // namespace vexa
