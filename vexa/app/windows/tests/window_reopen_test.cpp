#include <gtest/gtest.h>

#include "vexa/app/windows/tests/coordinator_fixture.h"

namespace vexa {
namespace {

using testing::CoordinatorFixture;

class WindowReopenTest : public ::testing::Test, public CoordinatorFixture {};

// Two reopens of one saved window at once make one window: the second joins the first.
TEST_F(WindowReopenTest, TwoReopensAtOnceMakeOneWindow) {
  const QString repo = repository(QStringLiteral("one"));
  workspace.addProject(QStringLiteral("p1"), repo, QStringLiteral("w1"));
  start();
  WindowSession* window = openWindow(home());
  coordinator->navigate(window, page(repo));
  const QString id = window->id();
  ASSERT_TRUE(vexa::testing::waitFor(coordinator->flush()));

  start();
  auto first = coordinator->reopen(id);
  auto second = coordinator->reopen(id);
  WindowSession* restored = vexa::testing::waitFor(std::move(first));
  WindowSession* joined = vexa::testing::waitFor(std::move(second));
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(joined, restored);
  EXPECT_EQ(coordinator->windows().size(), 1);
  EXPECT_EQ(restored->id(), id);
}

}  // namespace
}  // namespace vexa
