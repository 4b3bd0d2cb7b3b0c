#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <fcntl.h>
#include <vector>

#include "vexa/core/platform/keep_awake.h"
#include "vexa_chat/src/base/failure.h"

using namespace vexa;

namespace {

// Records every call; fails the next hold or release when told to.
struct Calls {
  std::vector<QString> log;
  int nextHandle = 40;
  bool failHold = false;
  bool failRelease = false;
  bool absent = false;
};

class RecordingRequest : public IdleSleepRequest {
 public:
  explicit RecordingRequest(Calls& calls) : calls_(calls) {}
  std::optional<int> hold() override {
    calls_.log.push_back(QStringLiteral("hold"));
    if (calls_.failHold) throw StateError(QStringLiteral("Cannot change the idle sleep request."));
    if (calls_.absent) return std::nullopt;
    return calls_.nextHandle++;
  }
  void release(int handle) override {
    calls_.log.push_back(QStringLiteral("release %1").arg(handle));
    if (calls_.failRelease) throw StateError(QStringLiteral("Cannot change the idle sleep request."));
  }

 private:
  Calls& calls_;
};

bool logindRuns() {
  QDBusConnection bus = QDBusConnection::systemBus();
  return bus.isConnected() && bus.interface() &&
         bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1"));
}

}  // namespace

TEST(KeepAwake, HoldsOnceAndReleasesWhatItHeld) {
  Calls calls;
  KeepAwake awake(std::make_unique<RecordingRequest>(calls));
  awake.set(false);
  awake.set(true);
  awake.set(true);
  EXPECT_TRUE(awake.isHeld());
  awake.set(false);
  awake.set(false);
  EXPECT_FALSE(awake.isHeld());
  awake.set(true);
  EXPECT_EQ(calls.log, (std::vector<QString>{QStringLiteral("hold"), QStringLiteral("release 40"),
                                             QStringLiteral("hold")}));
}

TEST(KeepAwake, SwallowsFailuresAndTriesAgainLater) {
  Calls calls;
  KeepAwake awake(std::make_unique<RecordingRequest>(calls));
  calls.failHold = true;
  awake.set(true);  // swallowed, nothing stored
  EXPECT_FALSE(awake.isHeld());
  calls.failHold = false;
  awake.set(true);
  EXPECT_TRUE(awake.isHeld());
  calls.failRelease = true;
  awake.set(false);  // swallowed, still held
  EXPECT_TRUE(awake.isHeld());
  calls.failRelease = false;
  awake.set(false);
  EXPECT_FALSE(awake.isHeld());
  EXPECT_EQ(calls.log,
            (std::vector<QString>{QStringLiteral("hold"), QStringLiteral("hold"),
                                  QStringLiteral("release 40"), QStringLiteral("release 40")}));
}

TEST(KeepAwake, StaysInertWhereNothingCanBeAsked) {
  Calls calls;
  calls.absent = true;
  {
    KeepAwake awake(std::make_unique<RecordingRequest>(calls));
    awake.set(true);
    EXPECT_FALSE(awake.isHeld());
  }
  EXPECT_EQ(calls.log, std::vector<QString>{QStringLiteral("hold")});
}

TEST(KeepAwake, ReleasesOnDestruction) {
  Calls calls;
  {
    KeepAwake awake(std::make_unique<RecordingRequest>(calls));
    awake.set(true);
  }
  EXPECT_EQ(calls.log, (std::vector<QString>{QStringLiteral("hold"), QStringLiteral("release 40")}));
}

TEST(LogindIdleSleepRequest, AnswersAbsentWithoutLogindAndHoldsALockWithIt) {
  LogindIdleSleepRequest request;
  std::optional<int> handle;
  try {
    handle = request.hold();
  } catch (const StateError&) {
    ASSERT_TRUE(logindRuns()) << "failed instead of answering absent without logind";
    GTEST_SKIP() << "logind runs here but refused this session a lock";
  }
  if (!logindRuns()) {
    EXPECT_FALSE(handle.has_value());
    return;
  }
  // Where logind runs, the lock is a descriptor of our own that children never inherit.
  ASSERT_TRUE(handle.has_value());
  EXPECT_TRUE(::fcntl(*handle, F_GETFD) & FD_CLOEXEC);
  request.release(*handle);
  EXPECT_EQ(::fcntl(*handle, F_GETFD), -1);
}
