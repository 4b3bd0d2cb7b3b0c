#include "vexa_chat/src/base/await_all.h"

#include <gtest/gtest.h>

#include <QString>

#include "testing/test_support.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/one_shot.h"

namespace vexa {
namespace {

QCoro::Task<int> valueOf(OneShot<int> gate) {
  const int value = co_await gate;
  co_return value;
}

QCoro::Task<QString> text() { co_return QStringLiteral("text"); }

QCoro::Task<void> failing(QString message) {
  throw StateError(message);
  co_return;
}

// Every step is awaited to its end before a failure passes on, and the first failure in the
// order given is the one passed; without one the values come in order.
TEST(AwaitAllTest, AwaitsEveryStepAndPassesTheFirstFailure) {
  OneShot<int> late;
  OneShot<> done;
  auto lateStep = valueOf(late);
  auto all = awaitAll(failing(QStringLiteral("first")), std::move(lateStep), failing(QStringLiteral("second")), done);
  bool ended = false;
  QString failure;
  auto watch = [](QCoro::Task<std::tuple<std::monostate, int, std::monostate, std::monostate>> task, bool* ended,
                  QString* failure) -> QCoro::Task<void> {
    try {
      co_await std::move(task);
    } catch (const Failure& error) {
      *failure = error.message();
    }
    *ended = true;
  };
  auto watching = watch(std::move(all), &ended, &failure);
  EXPECT_FALSE(ended);  // the late step still runs
  late.complete(7);
  EXPECT_FALSE(ended);  // and the one-shot still waits
  done.complete();
  testing::waitFor(std::move(watching));
  EXPECT_TRUE(ended);
  EXPECT_EQ(failure, QStringLiteral("first"));

  OneShot<int> value;
  value.complete(3);
  auto valueStep = valueOf(value);
  auto plain = text();
  const auto values = testing::waitFor(awaitAll(std::move(valueStep), std::move(plain)));
  EXPECT_EQ(std::get<0>(values), 3);
  EXPECT_EQ(std::get<1>(values), QStringLiteral("text"));

  std::vector<QCoro::Task<void>> steps;
  steps.push_back(failing(QStringLiteral("one")));
  steps.push_back(failing(QStringLiteral("two")));
  EXPECT_THROW(
      {
        try {
          testing::waitFor(awaitAll(std::move(steps)));
        } catch (const Failure& error) {
          EXPECT_EQ(error.message(), QStringLiteral("one"));
          throw;
        }
      },
      Failure);
}

}  // namespace
}  // namespace vexa
