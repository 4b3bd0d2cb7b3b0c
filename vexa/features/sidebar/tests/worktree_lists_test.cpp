#include <gtest/gtest.h>

#include <QDir>

#include "vexa/core/git/git_service.h"
#include "vexa/core/git/tests/test_spawner.h"
#include "vexa/features/sidebar/data/worktree_lists.h"
#include "vexa/features/sidebar/tests/sidebar_fixture.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/storage/secure_file.h"
#include "vexa_chat/src/storage/store_key.h"

namespace vexa {
namespace {

using testing::waitFor;

SidebarWorktree tree(QString path, QString branch = "main", std::optional<bool> available = true) {
  SidebarWorktree entry;
  entry.worktree.path = path;
  entry.worktree.branch = branch;
  entry.available = available;
  return entry;
}

// A reader whose answers the test hands out, counting how often it was asked.
struct FakeReader {
  int calls = 0;
  QHash<QString, OneShot<SidebarWorktrees>> waiting;
  WorktreeLists::Reader reader() {
    return [this](QString key) -> QCoro::Task<SidebarWorktrees> {
      ++calls;
      OneShot<SidebarWorktrees> answer;
      waiting.insert(key, answer);
      SidebarWorktrees list = co_await answer;
      co_return list;
    };
  }
  void answer(const QString& key, SidebarWorktrees list) { waiting.take(key).complete(std::move(list)); }
};

std::shared_ptr<StoreKey> key() { return StoreKey::fixed(QByteArray(32, 'k')); }

TEST(WorktreeLists, OneReadAtATimeFreshForTwentySecondsAndRecordsWin) {
  FakeClock clock;
  FakeReader git;
  WorktreeLists lists(git.reader(), clock);
  int notices = 0;
  QObject::connect(&lists, &WorktreeLists::changed, [&] { ++notices; });

  OneShot<SidebarWorktrees> first = lists.read("/p");
  OneShot<SidebarWorktrees> second = lists.read("/p", true);
  EXPECT_TRUE(first.sameAs(second));
  EXPECT_EQ(git.calls, 1);
  git.answer("/p", {tree("/p")});
  EXPECT_EQ(waitFor(first), SidebarWorktrees{tree("/p")});
  EXPECT_EQ(notices, 1);

  clock.advance(std::chrono::seconds(5));
  EXPECT_TRUE(lists.read("/p").isCompleted());
  EXPECT_EQ(git.calls, 1);
  lists.read("/p", true);
  EXPECT_EQ(git.calls, 2);
  git.answer("/p", {tree("/p")});  // the same list: no notice, but the time moves on
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(lists.readAt("/p"), clock.now());
  clock.advance(std::chrono::seconds(21));
  lists.read("/p");
  EXPECT_EQ(git.calls, 3);
  git.answer("/p", {tree("/p/b"), tree("/p")});
  EXPECT_EQ(notices, 2);

  // A list recorded while git runs stays held; the reader's caller still gets git's list.
  OneShot<SidebarWorktrees> racing = lists.read("/p", true);
  lists.record("/p", {tree("/p", "main", std::nullopt)});
  git.answer("/p", {tree("/p/z")});
  EXPECT_EQ(waitFor(racing), SidebarWorktrees{tree("/p/z")});
  EXPECT_EQ(lists["/p"], SidebarWorktrees{tree("/p", "main", std::nullopt)});

  // A failing read reaches its callers only and is tried again.
  OneShot<SidebarWorktrees> failing = lists.read("/q");
  git.waiting.take("/q").fail(std::make_exception_ptr(StateError("no git")));
  EXPECT_THROW(waitFor(failing), StateError);
  EXPECT_FALSE(lists["/q"].has_value());
  lists.read("/q");
  EXPECT_EQ(git.calls, 6);
}

TEST(WorktreeLists, StoreKeepsListsBetweenRunsAndNeverOverwritesWhatItCannotRead) {
  QTemporaryDir dir;
  const QString file = dir.path() + "/worktree-lists.secure";
  FakeClock clock;
  {
    FakeReader git;
    WorktreeLists lists(git.reader(), clock);
    auto store = std::make_shared<WorktreeListStore>(std::make_shared<SecureFile>(file, "worktree-lists", true, key()));
    waitFor(lists.keepIn(store));
    SidebarWorktree locked = tree("/p/l", "side", false);
    locked.worktree.locked = true;
    locked.worktree.ref = "refs/heads/side";
    for (int i = 0; i < 501; ++i) {
      clock.advance(std::chrono::milliseconds(10));
      lists.record("/p" + QString::number(i), {locked, tree("/p", "main", std::nullopt)});
    }
    EXPECT_FALSE(QFile::exists(file));
    clock.advance(std::chrono::seconds(2));
    ASSERT_TRUE(testing::waitUntil([&] { return QFile::exists(file); }));
  }
  SecureFile reader(file, "worktree-lists", false, key());
  const std::optional<Json> stored = waitFor(reader.readJson());
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ((*stored)["lists"].size(), 500u);
  EXPECT_FALSE((*stored)["lists"].contains("/p0"));
  EXPECT_EQ(dumpJsonText((*stored)["lists"]["/p7"]["trees"][0]),
            R"({"path":"/p/l","branch":"side","ref":"refs/heads/side","locked":true,"available":false})");

  // The next run shows the stored lists at once, but reads git for them on the first ask.
  FakeReader git;
  WorktreeLists next(git.reader(), clock);
  int notices = 0;
  QObject::connect(&next, &WorktreeLists::changed, [&] { ++notices; });
  next.record("/p7", {tree("/mine")});
  waitFor(next.keepIn(std::make_shared<WorktreeListStore>(std::make_shared<SecureFile>(file, "worktree-lists", true, key()))));
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(next["/p7"], SidebarWorktrees{tree("/mine")});
  EXPECT_EQ(next["/p8"]->size(), 2);
  next.read("/p8");
  EXPECT_EQ(git.calls, 1);

  struct Case {
    const char* name;
    Json document;
  };
  const QList<Case> unreadable{
      {"a later version", Json{{"version", 2}, {"lists", Json::object()}}},
      {"a ref that is a number",
       Json{{"version", 1}, {"lists", {{"/p", {{"read", 1}, {"trees", Json::array({{{"path", "/p"}, {"branch", "main"}, {"ref", 4}}})}}}}}}},
  };
  for (const Case& c : unreadable) {
    SCOPED_TRACE(c.name);
    const QString other = dir.path() + "/" + c.name + ".secure";
    SecureFile writer(other, "worktree-lists", false, key());
    waitFor(writer.writeJson(c.document));
    auto store = std::make_shared<WorktreeListStore>(std::make_shared<SecureFile>(other, "worktree-lists", true, key()));
    WorktreeLists lists(git.reader(), clock);
    waitFor(lists.keepIn(store));
    EXPECT_TRUE(store->readOnly());
    lists.record("/new", {tree("/new")});
    clock.advance(std::chrono::seconds(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(waitFor(writer.readJson()), c.document);
  }
  // A stored worktree without a branch is skipped alone.
  const QString partial = dir.path() + "/partial.secure";
  SecureFile writer(partial, "worktree-lists", false, key());
  waitFor(writer.writeJson(Json{{"version", 1},
                                {"lists", {{"/p", {{"read", 1}, {"trees", Json::array({{{"path", "/a"}}, {{"path", "/b"}, {"branch", "x"}}})}}}}}}));
  WorktreeListStore store(std::make_shared<SecureFile>(partial, "worktree-lists", true, key()));
  const WorktreeListStore::Records records = waitFor(store.load());
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].second.trees, SidebarWorktrees{tree("/b", "x", std::nullopt)});
}

TEST(WorktreeLists, ReadsGitsListAndMarksDeletedFolders) {
  testing::AgentsProject project;
  GitService service;
  std::unique_ptr<WorktreeLists> lists = WorktreeLists::git(service);
  const SidebarWorktrees read = waitFor(lists->read(project.commonDir));
  ASSERT_EQ(read.size(), 5);
  EXPECT_TRUE(read[0].worktree.main);
  // Git lists linked worktrees in the order of its administrative folders: find them by path.
  const auto at = [&](const QString& path) {
    for (const SidebarWorktree& entry : read) {
      if (entry.worktree.path == path) return entry;
    }
    ADD_FAILURE() << "no worktree at " << path.toStdString();
    return SidebarWorktree();
  };
  EXPECT_EQ(at(project.claude).worktree.branch, "claude/alpha");
  EXPECT_EQ(at(project.codex).worktree.branch, "codex/beta");
  EXPECT_TRUE(at(project.locked).worktree.locked);
  EXPECT_EQ(at(project.locked).available, true);
  EXPECT_TRUE(at(project.deleted).worktree.prunable);
  EXPECT_EQ(at(project.deleted).available, false);
}

TEST(WorktreeLists, GitRunsOncePerProjectWithinTwentySeconds) {
  testing::AgentsProject project;
  auto spawner = std::make_shared<testing::TestSpawner>();
  GitService service(spawner);
  FakeClock clock;
  std::unique_ptr<WorktreeLists> lists = WorktreeLists::git(service, clock);
  const auto runs = [&] { return static_cast<int>(spawner->calls.size()); };
  OneShot<SidebarWorktrees> first = lists->read(project.commonDir);
  OneShot<SidebarWorktrees> second = lists->read(project.commonDir);
  EXPECT_EQ(waitFor(first).size(), 5);
  EXPECT_EQ(waitFor(second).size(), 5);
  EXPECT_EQ(runs(), 1);
  clock.advance(std::chrono::seconds(19));
  EXPECT_EQ(waitFor(lists->read(project.commonDir)).size(), 5);
  EXPECT_EQ(runs(), 1);
  clock.advance(std::chrono::seconds(1));
  waitFor(lists->read(project.commonDir));
  EXPECT_EQ(runs(), 2);
  waitFor(lists->read(project.commonDir, true));
  EXPECT_EQ(runs(), 3);
}

}  // namespace
}  // namespace vexa
