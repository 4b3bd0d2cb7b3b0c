#include "launcher/quit_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "testing/test_support.h"

namespace vexa {
namespace {

TEST(QuitSignalsTest, TerminationSignalsGoToTheQuitRequest) {
  int requests = 0;
  QuitSignals quitSignals([&requests] { ++requests; });
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const int before = requests;
    ASSERT_EQ(::raise(signal), 0);
    ASSERT_TRUE(vexa::testing::waitUntil([&] { return requests == before + 1; }));
  }
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

TEST(QuitSignalsTest, TerminationEndsAtOnceAndASecondInterruptToo) {
  int asked = 0;
  int ended = 0;
  QuitSignals quitSignals([&asked] { ++asked; }, [&ended] { ++ended; });
  struct Step {
    int signal;
    int asked;
    int ended;
  };
  // The first SIGINT asks; every later one, and every SIGTERM, ends.
  const Step steps[] = {{SIGINT, 1, 0}, {SIGINT, 1, 1}, {SIGTERM, 1, 2}, {SIGINT, 1, 3}};
  int row = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(row++);
    ASSERT_EQ(::raise(step.signal), 0);
    ASSERT_TRUE(vexa::testing::waitUntil([&] { return asked + ended == step.asked + step.ended; }));
    EXPECT_EQ(asked, step.asked);
    EXPECT_EQ(ended, step.ended);
  }
}

}  // namespace
}  // namespace vexa
