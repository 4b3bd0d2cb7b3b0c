#include "git_workspace_test_support.h"
#include "vexa/app/workspace/default_branch_keeper.h"

using namespace vexa;
using vexa::testing::WorkspaceFixture;

using DefaultBranchKeeping = WorkspaceFixture;

TEST_F(DefaultBranchKeeping, RunsOnlyAllowedProjectsAfterAnIntervalOrAYes) {
  auto& workspace = loaded();
  const QString allowed = repository("allowed");
  const QString refused = repository("refused");
  const QString other = repository("other");
  vexa::testing::waitFor(workspace.importRepositories("default", {allowed, refused, other}));
  const QList<ProjectProfile> projects = workspace.settings().projects;
  FakeClock clock;
  DefaultBranchKeeper keeper(workspace, clock);
  int notified = 0;
  QObject::connect(&keeper, &DefaultBranchKeeper::changed, [&] { ++notified; });
  keeper.start();
  clock.advance(DefaultBranchKeeper::interval - std::chrono::milliseconds(1));
  EXPECT_TRUE(keeper.results().isEmpty());

  vexa::testing::waitFor(keeper.answer(projects[1], false));
  EXPECT_FALSE(keeper.on(projects[1].id));
  EXPECT_TRUE(keeper.results().isEmpty());  // a no runs nothing
  // A yes runs at once; a second run asked meanwhile joins it.
  auto first = keeper.answer(projects[0], true);
  OneShot<> joined = keeper.run();
  vexa::testing::waitFor(std::move(first));
  EXPECT_TRUE(joined.isCompleted());
  EXPECT_EQ(keeper.results().keys(), QStringList({projects[0].id}));
  EXPECT_FALSE(keeper.results()[projects[0].id].moved);  // no upstream: skipped, never an error
  EXPECT_EQ(notified, 1);

  // The timer runs again after the interval; disposed, nothing more is stored.
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(vexa::testing::waitUntil([&] { return notified == 2; }));
  keeper.dispose();
  clock.advance(DefaultBranchKeeper::interval);
  OneShot<> last = keeper.run();
  EXPECT_TRUE(vexa::testing::waitUntil([&] { return last.isCompleted(); }));
  EXPECT_EQ(notified, 2);
}
