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
