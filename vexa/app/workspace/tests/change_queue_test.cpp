#include <gtest/gtest.h>

#include <QCoroTask>

#include "testing/test_support.h"
#include "vexa/app/workspace/change_queue.h"
#include "vexa/core/git/git_failure.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {
namespace {

GitChange change(const QString& path, ChangeScope scope, const QString& status, std::optional<QString> old = {}) {
  GitChange made;
  made.path = path;
  made.scope = scope;
  made.status = status;
  made.oldPath = std::move(old);
  if (scope == ChangeScope::staged) {
    made.beforeRef = "HEAD";
    made.afterRef = ":";
  }
  return made;
}

// "scope status path" of each change.
QStringList describe(const QList<GitChange>& changes) {
  QStringList out;
  for (const GitChange& c : changes) out << toStored(c.scope) + ' ' + c.status + ' ' + c.path;
  return out;
}

// A queue whose steps wait until the test lets them end.
class ChangeQueueTest : public ::testing::Test {
 protected:
  ChangeQueueTest() {
    ChangeQueue::Callbacks callbacks;
    callbacks.runStep = [this](ChangeQueueAction action, QList<GitChange> changes) -> QCoro::Task<void> {
      ran << label(action) + ' ' + changes.first().path;
      OneShot<> step;
      steps << step;
      co_await step;
    };
    callbacks.readGeneration = [this] { return generation; };
    callbacks.changed = [this] { ++changes; };
    callbacks.refresh = [this] { ++refreshes; };
    queue = makeChangeQueue(std::move(callbacks), clock);
  }

  FakeClock clock;
  std::unique_ptr<ChangeQueue> queue;
  QStringList ran;
  QList<OneShot<>> steps;
  int generation = 1;
  int changes = 0;
  int refreshes = 0;
};

TEST_F(ChangeQueueTest, StepsRunInOrderOneAtATimeAndProjectUntilARead) {
  const GitChange edited = change("a.txt", ChangeScope::unstaged, "M");
  const GitChange fresh = change("n.txt", ChangeScope::untracked, "?");
  QCoro::Task<void> first = queue->add(ChangeQueueAction::stage, {edited});
  QCoro::Task<void> second = queue->add(ChangeQueueAction::stage, {fresh});
  EXPECT_EQ(ran, QStringList({"Stage a.txt"}));

  const ChangeProjection projected = queue->project({edited, fresh}, QString("abc"));
  EXPECT_EQ(describe(projected.changes), QStringList({"staged M a.txt", "staged A n.txt"}));
  EXPECT_EQ(projected.pending.size(), 2);

  steps[0].complete();
  vexa::testing::waitFor(std::move(first));
  EXPECT_EQ(ran, QStringList({"Stage a.txt", "Stage n.txt"}));
  EXPECT_EQ(refreshes, 1);
  steps[1].complete();
  vexa::testing::waitFor(std::move(second));
  EXPECT_TRUE(vexa::testing::waitFor(queue->drain()));
  // Applied steps are projected until a read that started after them settles them.
  EXPECT_FALSE(queue->settle(1));
  EXPECT_TRUE(queue->settle(2));
  EXPECT_EQ(queue->project({edited}, QString("abc")).changes, QList<GitChange>({edited}));
}

TEST_F(ChangeQueueTest, UnstagingProjectsTheWorkingSide) {
  const GitChange added = change("n.txt", ChangeScope::staged, "A");
  const GitChange renamed = change("new.txt", ChangeScope::staged, "R", QString("old.txt"));
  const GitChange deleted = change("gone.txt", ChangeScope::staged, "D");
  QCoro::Task<void> step = queue->add(ChangeQueueAction::unstage, {added, renamed, deleted});
  EXPECT_EQ(describe(queue->project({added, renamed, deleted}, QString("abc")).changes),
            QStringList({"untracked ? n.txt", "untracked ? new.txt", "unstaged D old.txt", "unstaged D gone.txt"}));
  steps[0].complete();
  vexa::testing::waitFor(std::move(step));
}

TEST(ChangeQueueRetryTest, AnIndexLockIsRetriedWithGrowingWaitsThenFails) {
  FakeClock clock;
  int runs = 0;
  ChangeQueue::Callbacks callbacks;
  callbacks.runStep = [&runs](ChangeQueueAction, QList<GitChange>) -> QCoro::Task<void> {
    ++runs;
    throw StateError("fatal: Unable to create '/r/.git/index.lock': File exists.");
    co_return;
  };
  callbacks.readGeneration = [] { return 0; };
  auto queue = makeChangeQueue(std::move(callbacks), clock);
  bool failed = false;
  auto watch = [&failed](QCoro::Task<void> step) -> QCoro::Task<void> {
    try {
      co_await std::move(step);
    } catch (const StateError&) {
      failed = true;
    }
  };
  QCoro::Task<void> watching = watch(queue->add(ChangeQueueAction::stage, {change("a", ChangeScope::unstaged, "M")}));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(queue->entries().first().status, ChangeQueueStatus::retrying);
  const int waits[] = {250, 500, 1000, 2000, 4000};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    clock.advance(std::chrono::milliseconds(waits[i] - 1));
    EXPECT_EQ(runs, i + 1);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(vexa::testing::waitUntil([&] { return runs == i + 2; }));
  }
  vexa::testing::waitFor(std::move(watching));
  EXPECT_TRUE(failed);
  EXPECT_EQ(queue->entries().first().status, ChangeQueueStatus::failed);
  EXPECT_EQ(queue->entries().first().attempts, 6);
}

}  // namespace
}  // namespace vexa
