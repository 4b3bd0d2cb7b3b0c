#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "testing/test_support.h"
#include "vexa/app/workspace/bool_notifier.h"
#include "vexa/app/workspace/repository_model.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/platform/change_stream.h"
#include "vexa/core/platform/direct_process_spawner.h"
#include "vexa/core/platform/file_watcher.h"
#include "vexa_chat/src/base/failure.h"

using namespace vexa;
using namespace std::chrono_literals;
using vexa::testing::makeGitRepository;
using vexa::testing::runOrFail;
using vexa::testing::waitUntil;

using vexa::testing::writeFile;

namespace {

// The shared waitFor cannot wait for a value-less awaitable yet; these two can.
void settle(const OneShot<>& read) {
  ASSERT_TRUE(waitUntil([&] { return read.isCompleted(); }));
}

QCoro::Task<int> valued(QCoro::Task<void> task) {
  co_await std::move(task);
  co_return 0;
}

void finish(QCoro::Task<void> task) { vexa::testing::waitFor(valued(std::move(task))); }

// Watches that the test drives by hand.
class ManualWatcher : public FileWatcher {
 public:
  struct Watch {
    QString path;
    WatchOptions options;
    ChangeStream* stream = nullptr;
    bool cancelled = false;
  };

  std::unique_ptr<ChangeStream> changes(const QString& path, WatchOptions options) override {
    auto watch = std::make_shared<Watch>();
    watch->path = path;
    watch->options = options;
    ChangeStream::Hooks hooks;
    hooks.onListen = [this, watch](ChangeStream& stream) {
      watch->stream = &stream;
      if (ready) stream.setReady();
    };
    hooks.onCancel = [watch] {
      watch->cancelled = true;
      watch->stream = nullptr;
    };
    watches.push_back(watch);
    return std::make_unique<ChangeStream>(hooks);
  }
  OneShot<> close() override {
    OneShot<> done;
    done.complete();
    return done;
  }

  QList<std::shared_ptr<Watch>> live() const {
    QList<std::shared_ptr<Watch>> out;
    for (const auto& watch : watches) {
      if (watch->stream && !watch->cancelled) out << watch;
    }
    return out;
  }

  QList<std::shared_ptr<Watch>> watches;
  // Whether its streams say every folder is watched (a blind watch: it never ticks by itself).
  bool ready = false;
};

struct Fixture {
  QTemporaryDir dir;
  QString repo = dir.path() + "/repo";
  FakeClock clock;
  ManualWatcher watcher;
  BoolNotifier hidden;
  GitService service{std::make_shared<DirectProcessSpawner>()};
  GitRepository repository;

  Fixture() {
    makeGitRepository(repo);
    repository = vexa::testing::waitFor(service.open(repo));
  }
  // As the workspace does at shutdown: reads still under way finish before the service goes.
  ~Fixture() { vexa::testing::waitFor(service.dispose()); }

  std::unique_ptr<RepositoryModel> model(RepositoryModel::Options options = {}) {
    options.clock = &clock;
    options.watcher = &watcher;
    if (!options.hidden) options.hidden = &hidden;
    return std::make_unique<RepositoryModel>(service, repository, std::move(options));
  }
};

// Counts the model's notifications.
struct Notes {
  int count = 0;
  QMetaObject::Connection connection;
  explicit Notes(RepositoryModel& model) {
    connection = QObject::connect(&model, &RepositoryModel::changed, [this] { ++count; });
  }
  ~Notes() { QObject::disconnect(connection); }
};

}  // namespace

TEST(RepositoryModel, FirstReadLoadsAndNotifiesEvenWhenItFails) {
  Fixture f;
  auto model = f.model();
  Notes notes(*model);
  EXPECT_FALSE(model->loading());
  OneShot<> read = model->refresh();
  EXPECT_TRUE(model->loading());
  EXPECT_EQ(notes.count, 1);
  settle(read);
  EXPECT_FALSE(model->loading());
  EXPECT_EQ(notes.count, 2);
  ASSERT_TRUE(model->snapshot());
  EXPECT_EQ(model->snapshot()->branch, "main");
  EXPECT_EQ(model->snapshotVersion(), 1);
  EXPECT_EQ(model->changes(), QList<GitChange>());

  // A repository that went away: the old snapshot stays, the error is set.
  QDir(f.repo).removeRecursively();
  const auto before = model->snapshot();
  settle(model->refresh());
  ASSERT_TRUE(model->error());
  EXPECT_TRUE(model->error()->contains("does not exist")) << model->error()->toStdString();
  EXPECT_EQ(model->snapshot(), before);
  EXPECT_EQ(notes.count, 3);
  settle(model->refresh());  // the same error again notifies nobody
  EXPECT_EQ(notes.count, 3);
}

TEST(RepositoryModel, RequestsDuringAReadFoldIntoOneMoreRead) {
  Fixture f;
  auto model = f.model();
  settle(model->refresh());
  const int reads = f.service.snapshotCount();

  // All polls: the one extra read is a poll, which keeps the unchanged snapshot.
  const auto kept = model->snapshot();
  OneShot<> first = model->refresh();
  OneShot<> a = model->refresh(true);
  OneShot<> b = model->refresh(true);
  OneShot<> c = model->refresh(true);
  EXPECT_TRUE(a.sameAs(b) && b.sameAs(c));
  EXPECT_FALSE(first.sameAs(a));
  settle(c);
  EXPECT_EQ(f.service.snapshotCount(), reads + 2);
  EXPECT_EQ(model->snapshotVersion(), 2);  // only the full read replaced it

  // One full request among polls makes the waiting read a full read.
  model->refresh();
  model->refresh(true);
  model->refresh(false);
  settle(model->refresh(true));
  EXPECT_EQ(f.service.snapshotCount(), reads + 4);
  EXPECT_EQ(model->snapshotVersion(), 4);
  Q_UNUSED(kept);
}

TEST(RepositoryModel, PollsKeepAnUnchangedSnapshotAndReplaceOneWithoutFingerprint) {
  Fixture f;
  auto model = f.model();
  settle(model->refresh());
  const auto first = model->snapshot();
  const QDateTime firstRead = *model->readAt();
  Notes notes(*model);

  // The poll runs on the slow interval of the injected clock.
  f.clock.advance(9s);
  EXPECT_EQ(f.service.snapshotCount(), 1);
  f.clock.advance(1s);
  ASSERT_TRUE(waitUntil([&] { return f.service.snapshotCount() == 2; }));
  settle(model->refresh(true));  // waits behind the timer's poll
  EXPECT_GT(*model->readAt(), firstRead);
  EXPECT_EQ(model->snapshot(), first);
  EXPECT_EQ(model->snapshotVersion(), 1);
  EXPECT_EQ(notes.count, 0);

  // A change on disk is a new fingerprint.
  writeFile(f.repo + "/new.txt", "x");
  settle(model->refresh(true));
  EXPECT_NE(model->snapshot(), first);
  EXPECT_EQ(model->snapshot()->changes.size(), 1);
  EXPECT_EQ(notes.count, 1);

  // During a merge nothing can be told from the fingerprint: every poll replaces.
  writeFile(f.repo + "/.git/MERGE_HEAD", "0000000000000000000000000000000000000000\n");
  settle(model->refresh(true));
  const auto merging = model->snapshot();
  EXPECT_EQ(merging->fingerprint, std::nullopt);
  settle(model->refresh(true));
  EXPECT_NE(model->snapshot(), merging);
  EXPECT_EQ(model->snapshotVersion(), 4);
}

TEST(RepositoryModel, PollingFollowsWatchHealthVisibilityAndActivation) {
  Fixture f;
  {
    RepositoryModel::Options options;
    options.watch = false;
    auto quiet = f.model(options);
    EXPECT_TRUE(quiet->active());
    EXPECT_EQ(f.clock.activeTimers(), 0);
    EXPECT_TRUE(f.watcher.watches.isEmpty());
  }

  auto model = f.model();
  settle(model->refresh());
  ASSERT_EQ(f.watcher.live().size(), 1);  // an ordinary repository watches only its folder
  EXPECT_EQ(f.watcher.live()[0]->path, f.repository.path);
  EXPECT_TRUE(f.watcher.live()[0]->options.recursive);
  EXPECT_EQ(f.clock.activeTimers(), 1);

  // A failed watch switches to the fast poll.
  f.watcher.live()[0]->stream->addError(std::make_exception_ptr(FileSystemError("gone", f.repo)));
  EXPECT_TRUE(model->watchFailed());
  int reads = f.service.snapshotCount();
  f.clock.advance(2s);
  ASSERT_TRUE(waitUntil([&] { return f.service.snapshotCount() == reads + 1; }));

  // Hidden: no poll at all; shown again: a read at once.
  f.hidden.setValue(true);
  EXPECT_EQ(f.clock.activeTimers(), 0);
  reads = f.service.snapshotCount();
  f.clock.advance(60s);
  f.hidden.setValue(false);
  ASSERT_TRUE(waitUntil([&] { return f.service.snapshotCount() == reads + 1; }));
  EXPECT_EQ(f.clock.activeTimers(), 1);

  // Inactive and active again: watches restart and the poll is slow again.
  const auto oldWatch = f.watcher.live()[0];
  model->setActive(false);
  EXPECT_TRUE(oldWatch->cancelled);
  EXPECT_EQ(f.clock.activeTimers(), 0);
  model->setActive(true, false);
  EXPECT_FALSE(model->watchFailed());
  reads = f.service.snapshotCount();
  f.clock.advance(2s);
  QCoreApplication::processEvents();
  EXPECT_EQ(f.service.snapshotCount(), reads);
  f.clock.advance(8s);
  ASSERT_TRUE(waitUntil([&] { return f.service.snapshotCount() == reads + 1; }));
}

TEST(RepositoryModel, ABurstOfWatchEventsIsOneReadAfterTheySettle) {
  Fixture f;
  auto model = f.model();
  settle(model->refresh());
  const auto watch = f.watcher.live()[0];
  const int reads = f.service.snapshotCount();
  for (int i = 0; i < 5; ++i) {
    watch->stream->add();
    f.clock.advance(100ms);
  }
  EXPECT_EQ(f.service.snapshotCount(), reads);
  f.clock.advance(250ms);
  ASSERT_TRUE(waitUntil([&] { return f.service.snapshotCount() == reads + 1; }));

  // A pending settle dies with the activation it belonged to.
  f.watcher.live()[0]->stream->add();
  model->setActive(false);
  model->setActive(true, false);
  EXPECT_TRUE(watch->cancelled);
  f.clock.advance(300ms);
  QCoreApplication::processEvents();
  EXPECT_EQ(f.service.snapshotCount(), reads + 1);
}

TEST(RepositoryModel, WatchedFoldersOfALinkedWorktreeAndNestedWorktreesExcluded) {
  Fixture f;
  runOrFail("git", {"-C", f.repo, "worktree", "add", "-q", "-b", "inner", f.repo + "/nested"});
  runOrFail("git", {"-C", f.repo, "worktree", "add", "-q", "-b", "outer", f.dir.path() + "/linked"});
  const GitRepository linked = vexa::testing::waitFor(f.service.open(f.dir.path() + "/linked"));
  EXPECT_EQ(RepositoryModel::watchedFolders(linked), QStringList({linked.path, linked.commonDir}));
  EXPECT_EQ(RepositoryModel::watchedFolders(f.repository), QStringList({f.repository.path}));

  auto model = f.model();
  settle(model->refresh());
  model->setActive(false);
  model->setActive(true, false);
  const auto watch = f.watcher.live().last();
  EXPECT_EQ(watch->options.exclude,
            QStringList({f.repository.path + "/.claude/worktrees", f.repository.path + "/nested"}));
}

TEST(RepositoryModel, ResolvedChangesFollowTheStopAndOperateAlwaysRefreshes) {
  Fixture f;
  writeFile(f.repo + "/a.txt", "base\n");
  writeFile(f.repo + "/b.txt", "base\n");
  runOrFail("git", {"-C", f.repo, "add", "."});
  runOrFail("git", {"-C", f.repo, "commit", "-q", "-m", "base"});
  runOrFail("git", {"-C", f.repo, "checkout", "-q", "-b", "other"});
  writeFile(f.repo + "/a.txt", "other\n");
  writeFile(f.repo + "/b.txt", "other\n");
  runOrFail("git", {"-C", f.repo, "commit", "-q", "-am", "other"});
  runOrFail("git", {"-C", f.repo, "checkout", "-q", "main"});
  writeFile(f.repo + "/a.txt", "main\n");
  writeFile(f.repo + "/b.txt", "main\n");
  runOrFail("git", {"-C", f.repo, "commit", "-q", "-am", "main"});
  QProcess merge;
  merge.start("git", {"-C", f.repo, "merge", "other"});
  merge.waitForFinished(30000);

  int stopReads = 0;
  RepositoryModel::Options options;
  auto stop = std::make_shared<const RebuiltStop>(RebuiltStop{"merge|x|y", {"a.txt", "b.txt"}, true});
  options.conflictStop = [&stopReads, stop](GitRepository, std::optional<QString>,
                                            std::shared_ptr<const RebuiltStop>)
      -> QCoro::Task<std::shared_ptr<const RebuiltStop>> {
    ++stopReads;
    co_return stop;
  };
  auto model = f.model(std::move(options));
  settle(model->refresh());
  EXPECT_EQ(model->stop(), stop);
  EXPECT_TRUE(model->resolvedChanges().isEmpty());  // both still conflicted

  writeFile(f.repo + "/a.txt", "resolved\n");
  auto stage = [&]() -> QCoro::Task<void> {
    runOrFail("git", {"-C", f.repo, "add", "a.txt"});
    co_return;
  };
  finish(model->operate(stage));
  const QList<GitChange> resolved = model->resolvedChanges();
  ASSERT_EQ(resolved.size(), 1);
  EXPECT_EQ(resolved[0].path, "a.txt");
  EXPECT_EQ(resolved[0].scope, ChangeScope::resolved);
  EXPECT_EQ(resolved[0].status, "M");
  EXPECT_EQ(resolved[0].beforeRef, "HEAD");
  EXPECT_EQ(resolved[0].afterRef, std::nullopt);

  // A failing action: not busy afterwards, refreshed, and its failure passes on.
  const int reads = f.service.snapshotCount();
  Notes notes(*model);
  auto failing = []() -> QCoro::Task<void> {
    throw StateError("Nope.");
    co_return;
  };
  EXPECT_THROW(finish(model->operate(failing)), StateError);
  EXPECT_FALSE(model->busy());
  EXPECT_EQ(f.service.snapshotCount(), reads + 1);
  EXPECT_GE(notes.count, 2);
}

TEST(RepositoryModel, DisposalDuringAReadSilencesIt) {
  Fixture f;
  auto model = f.model();
  Notes notes(*model);
  OneShot<> read = model->refresh();
  const int before = notes.count;
  model->dispose();
  settle(read);
  EXPECT_EQ(notes.count, before);
  EXPECT_FALSE(model->snapshot());
  EXPECT_TRUE(model->refresh().isCompleted());
  EXPECT_EQ(f.clock.activeTimers(), 0);
  EXPECT_TRUE(f.watcher.live().isEmpty());
}

TEST(RepositoryModel, AnnouncedChangesOfItsCommonFolderReadActiveModelsOnly) {
  Fixture f;
  auto model = f.model();
  RepositoryModel::Options quiet;
  quiet.active = false;
  auto inactive = f.model(quiet);
  settle(model->refresh());
  settle(inactive->refresh());
  const int reads = f.service.snapshotCount();

  f.service.announceChange(f.repository.commonDir + "/other");
  f.service.announceChange(f.repository.commonDir);
  ASSERT_TRUE(waitUntil([&] { return f.service.snapshotCount() == reads + 1; }));
  settle(model->refresh(true));
  EXPECT_EQ(f.service.snapshotCount(), reads + 2);  // the inactive model did not read
}

TEST(RepositoryModel, RealFolderEventsThroughTheServicesWatcherLeadToARead) {
  Fixture f;
  RepositoryModel::Options options;
  options.clock = &f.clock;
  options.hidden = &f.hidden;
  RepositoryModel model(f.service, f.repository, options);
  settle(model.refresh());
  const int reads = f.service.snapshotCount();
  EXPECT_EQ(f.clock.activeTimers(), 1);  // the poll

  writeFile(f.repo + "/new.txt", "x");
  ASSERT_TRUE(waitUntil([&] { return f.clock.activeTimers() == 2; }));  // the settle timer
  f.clock.advance(250ms);
  ASSERT_TRUE(waitUntil([&] { return model.snapshot()->changes.size() == 1; }));
  EXPECT_EQ(f.service.snapshotCount(), reads + 1);
}

TEST(RepositoryModel, AQuietPollKeepsTheLastReadAndAChangeMadeWhileIdleIsReadAtTheNextPoll) {
  // Real folder events through the service's watcher; the model's timers on the fake clock.
  const struct {
    const char* name;
    std::function<void(const QString&)> change;
    std::function<bool(const GitSnapshot&)> seen;
  } cases[] = {
      {"a working file", [](const QString& repo) { writeFile(repo + "/new.txt", "x"); },
       [](const GitSnapshot& snapshot) { return snapshot.changes.size() == 1; }},
      {"a branch git made", [](const QString& repo) { runOrFail("git", {"-C", repo, "branch", "side"}); },
       [](const GitSnapshot& snapshot) { return snapshot.branches.size() == 2; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    RepositoryModel::Options options;
    options.clock = &f.clock;
    options.hidden = &f.hidden;
    RepositoryModel model(f.service, f.repository, options);
    settle(model.refresh());
    const int reads = f.service.snapshotCount();
    f.clock.advance(10s);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.service.snapshotCount(), reads);  // nothing ticked: the poll kept the last read

    f.clock.advance(9900ms);
    c.change(f.repo);
    ASSERT_TRUE(waitUntil([&] { return f.clock.activeTimers() == 2; }));  // ticked: settling
    f.clock.advance(100ms);  // the poll comes before the settle
    ASSERT_TRUE(waitUntil([&] { return f.service.snapshotCount() == reads + 1; }));
    ASSERT_TRUE(waitUntil([&] { return c.seen(*model.snapshot()); }));
  }
}

TEST(RepositoryModel, AWatchThatSeesNothingIsBackedByGitsFileStampsAndAReadEveryFewPolls) {
  Fixture f;
  f.watcher.ready = true;  // in place, but it will never tick
  auto model = f.model();
  settle(model->refresh());
  const int reads = f.service.snapshotCount();
  f.clock.advance(10s);
  QCoreApplication::processEvents();
  EXPECT_EQ(f.service.snapshotCount(), reads);

  // Staging rewrites the index: its stamp changed, so the next poll reads.
  writeFile(f.repo + "/staged.txt", "s");
  runOrFail("git", {"-C", f.repo, "add", "staged.txt"});
  f.clock.advance(10s);
  ASSERT_TRUE(waitUntil([&] { return f.service.snapshotCount() == reads + 1; }));
  ASSERT_TRUE(waitUntil([&] { return model->snapshot()->changes.size() == 1; }));

  // A working file the watch missed: quiet polls keep the read, then one reads anyway.
  writeFile(f.repo + "/unseen.txt", "u");
  for (int poll = 0; poll < RepositoryModel::kMostQuietPolls; ++poll) {
    f.clock.advance(10s);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(f.service.snapshotCount(), reads + 1);
  f.clock.advance(10s);
  ASSERT_TRUE(waitUntil([&] { return model->snapshot()->changes.size() == 2; }));
  EXPECT_EQ(f.service.snapshotCount(), reads + 2);

  // A watch that failed never vouches for quiet.
  f.watcher.live()[0]->stream->addError(std::make_exception_ptr(FileSystemError("gone", f.repo)));
  f.clock.advance(2s);
  ASSERT_TRUE(waitUntil([&] { return f.service.snapshotCount() == reads + 3; }));
}
