#include <gtest/gtest.h>

#include "vexa/core/git/git_service.h"
#include "vexa/core/git/tests/test_spawner.h"
#include "vexa/features/sidebar/data/worktree_health_index.h"
#include "vexa/features/sidebar/tests/sidebar_fixture.h"

namespace vexa {
namespace {

using testing::waitUntil;

// Health reads the test answers by hand, counting reads per path and how many ran at once.
struct FakeReads {
  QHash<QString, int> reads;
  int running = 0;
  int mostAtOnce = 0;
  QList<std::pair<QString, OneShot<WorktreeHealth>>> waiting;
  QHash<QString, QString> dirs;

  WorktreeHealthIndex::HealthReader reader() {
    return [this](QString path) -> QCoro::Task<WorktreeHealth> {
      ++reads[path];
      mostAtOnce = std::max(mostAtOnce, ++running);
      OneShot<WorktreeHealth> answer;
      waiting.append({path, answer});
      std::optional<WorktreeHealth> health;
      std::exception_ptr failure;
      try {
        health = co_await answer;
      } catch (...) {
        failure = std::current_exception();
      }
      --running;
      if (failure) std::rethrow_exception(failure);
      co_return *health;
    };
  }
  WorktreeHealthIndex::Locator locator() {
    return [this](QString path) -> QCoro::Task<std::optional<QString>> {
      std::optional<QString> dir;
      if (dirs.contains(path)) dir = dirs.value(path);
      co_return dir;
    };
  }
  // Answers the oldest waiting read with health holding the paths.
  QString answer(QStringList own = {}, bool fail = false) {
    auto [path, reply] = waiting.takeFirst();
    if (fail) {
      reply.fail(std::make_exception_ptr(StateError(QStringLiteral("gone"))));
    } else {
      WorktreeHealth health;
      health.path = path;
      health.branch = path.section('/', -1);
      health.ownPaths = own;
      health.ownFiles = static_cast<int>(own.size());
      reply.complete(health);
    }
    QCoreApplication::processEvents();
    return path;
  }
};

TEST(WorktreeHealthIndex, ReadsOneAtATimeNewFirstAndKeepsWhatViewsShow) {
  FakeClock clock;
  FakeReads git;
  git.dirs = {{"/a/1", "/a/.git"}, {"/a/2", "/a/.git"}, {"/b/1", "/b/.git"}};
  WorktreeHealthIndex index(git.reader(), git.locator(), clock);
  int notices = 0;
  QObject::connect(&index, &WorktreeHealthIndex::changed, [&] { ++notices; });
  int sidebar = 0;
  int panel = 0;

  index.track({"/a/1", "/a/2", "/b/1"}, &sidebar);
  clock.advance(Micros(0));
  EXPECT_TRUE(index.reading("/a/1"));
  EXPECT_EQ(git.answer({"x.txt"}), "/a/1");
  // A view that starts showing a worktree jumps the queue.
  index.track({"/n/1"}, &panel);
  clock.advance(Micros(0));
  EXPECT_EQ(git.answer({"x.txt", "y.txt"}), "/a/2");
  EXPECT_EQ(git.answer({"x.txt"}, true), "/n/1");
  EXPECT_TRUE(index.failed("/n/1"));
  EXPECT_FALSE(index.reading("/n/1"));
  EXPECT_EQ(git.answer({"x.txt"}), "/b/1");
  EXPECT_EQ(git.mostAtOnce, 1);
  // Overlaps only inside one repository.
  ASSERT_EQ(index.overlapsOf("/a/1").size(), 1);
  EXPECT_EQ(index.overlapsOf("/a/1")[0].describe(), "Overlaps with 2: x.txt");
  EXPECT_TRUE(index.overlapsOf("/b/1").isEmpty());

  // The same list again changes nothing; another order reads nothing at once.
  const QHash<QString, int> before = git.reads;
  index.track({"/a/1", "/a/2", "/b/1"}, &sidebar);
  index.track({"/b/1", "/a/2", "/a/1"}, &sidebar);
  clock.advance(Micros(0));
  EXPECT_TRUE(git.waiting.isEmpty());

  // A change to repository a reads a's worktrees, and the one whose folder is unknown.
  index.onRepositoryChanged("/a/.git");
  clock.advance(std::chrono::milliseconds(399));
  EXPECT_TRUE(git.waiting.isEmpty());
  clock.advance(std::chrono::milliseconds(1));
  QStringList reread;
  while (!git.waiting.isEmpty()) reread << git.answer({"x.txt"}, true);
  EXPECT_EQ(reread, (QStringList{"/a/2", "/a/1", "/n/1"}));
  // A failure after a good read keeps the old health.
  EXPECT_TRUE(index.of("/a/1").has_value());
  EXPECT_FALSE(index.failed("/a/1"));

  // Every 60 seconds all tracked worktrees are read again; a refresh that finds nothing new is silent.
  const int heard = notices;
  clock.advance(std::chrono::seconds(60));
  clock.advance(std::chrono::milliseconds(400));
  QStringList refreshed;
  while (!git.waiting.isEmpty()) {
    const QString path = git.waiting.first().first;
    refreshed << git.answer(path == "/a/2" ? QStringList{"x.txt", "y.txt"} : QStringList{"x.txt"}, path == "/n/1");
  }
  EXPECT_EQ(refreshed.size(), 4);
  EXPECT_EQ(notices, heard);

  // Two views share a worktree: untracking one keeps it; the last one drops everything at once.
  index.untrack(&panel);
  EXPECT_FALSE(index.failed("/n/1"));
  EXPECT_TRUE(index.of("/a/1").has_value());
  index.untrack(&sidebar);
  EXPECT_EQ(index.signature(), QString());
  EXPECT_FALSE(index.of("/a/1").has_value());
  EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(WorktreeHealthIndex, ReadsRealWorktreesAndTheirOverlaps) {
  testing::AgentsProject project;
  GitService service;
  WorktreeHealthIndex index(service);
  int view = 0;
  index.track({project.project, project.claude, project.codex, project.locked}, &view);
  ASSERT_TRUE(waitUntil([&] {
    return index.of(project.locked).has_value() && !index.overlapsOf(project.claude).isEmpty();
  }));
  EXPECT_EQ(index.of(project.claude)->ownPaths, QStringList{"shared.txt"});
  EXPECT_EQ(index.of(project.codex)->uncommittedPaths, QStringList{"shared.txt"});
  EXPECT_EQ(index.overlapsOf(project.claude)[0].describe(), "Overlaps with codex/beta: shared.txt");
  EXPECT_EQ(index.of(project.locked)->inDefault(), true);
  index.dispose();
}

TEST(WorktreeHealthIndex, AChangeToOneRepositoryReadsOnlyItsWorktrees) {
  testing::AgentsProject a;
  testing::AgentsProject b;
  auto spawner = std::make_shared<testing::TestSpawner>();
  GitService service(spawner);
  FakeClock clock;
  WorktreeHealthIndex index(service, clock);
  int view = 0;
  const QStringList shown{a.project, a.claude, b.project, b.locked};
  index.track(shown, &view);
  clock.advance(Micros(0));
  ASSERT_TRUE(waitUntil([&] {
    for (const QString& path : shown) {
      if (!index.of(path)) return false;
    }
    return true;
  }));
  // Every folder located, so a change names only its own repository's worktrees.
  ASSERT_TRUE(waitUntil([&] {
    for (const QString& path : shown) {
      if (!index.located(path)) return false;
    }
    return true;
  }));
  const auto statusReads = [&](const QString& folder) {
    int reads = 0;
    for (const testing::TestSpawner::Call& call : spawner->calls) {
      if (call.arguments.contains("status") && call.options.workingDirectory == folder) ++reads;
    }
    return reads;
  };
  spawner->calls.clear();
  service.announceChange(QDir(a.commonDir).canonicalPath());
  clock.advance(std::chrono::milliseconds(400));
  ASSERT_TRUE(waitUntil([&] { return statusReads(a.claude) == 1; }));
  ASSERT_TRUE(waitUntil([&] { return statusReads(a.project) == 1; }));
  EXPECT_EQ(statusReads(b.project), 0);
  EXPECT_EQ(statusReads(b.locked), 0);
  index.dispose();
}

}  // namespace
}  // namespace vexa
