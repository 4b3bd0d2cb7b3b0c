#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>

#include "testing/test_support.h"
#include "vexa/core/platform/file_watcher.h"
#include "vexa/core/platform/isolate_file_watcher.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/failure.h"

using namespace vexa;
using namespace std::chrono_literals;
using vexa::testing::waitUntil;

namespace {

// What one stream delivered.
struct Recorder {
  explicit Recorder(ChangeStream& stream) {
    QObject::connect(&stream, &ChangeStream::changed, [this] { ++ticks; });
    QObject::connect(&stream, &ChangeStream::failed, [this](std::exception_ptr e) { error = e; });
    QObject::connect(&stream, &ChangeStream::ended, [this] { ended = true; });
  }
  template <typename E>
  std::optional<E> errorAs() const {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const E& e) {
      return e;
    } catch (...) {
    }
    return std::nullopt;
  }
  int ticks = 0;
  std::exception_ptr error;
  bool ended = false;
};

WatchOptions options(bool recursive, QStringList exclude = {}, std::optional<QString> suffix = {},
                     Millis throttle = 100ms) {
  WatchOptions result;
  result.recursive = recursive;
  result.exclude = exclude;
  result.suffix = suffix;
  result.throttle = throttle;
  return result;
}

void writeFile(const QString& path, const QByteArray& bytes = "x") {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// The system's events, with every path they carried recorded before the watch sees it.
struct Tap {
  QStringList seen;
  FolderEvents events() {
    return [this](const QString& path, bool recursive, const QStringList& exclusions) {
      auto stream = folderEvents(path, recursive, exclusions);
      QObject::connect(stream.get(), &FolderEventStream::changed, [this](const QString& p) { seen.append(p); });
      return stream;
    };
  }
  bool waitFor(const QString& path) {
    return waitUntil([&] { return seen.contains(path); });
  }
};

class DirectWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    root = dir.path();
  }
  QString at(const QString& relative) const { return root + "/" + relative; }
  // Waits until the watch counted an event (its throttle is pending).
  bool waitPending() {
    return waitUntil([&] { return clock.activeTimers() > 0; });
  }

  QTemporaryDir dir;
  QString root;
  FakeClock clock;
  Tap tap;
  DirectFileWatcher watcher{tap.events(), clock};
};

}  // namespace

TEST(WatchRelay, FiltersBySuffixAndExclusions) {
  struct Case {
    std::optional<QString> suffix;
    QStringList exclude;
    QString path;
    bool counts;
  };
  const Case cases[] = {
      {std::nullopt, {"/r/wt"}, "/r/wt", false},
      {std::nullopt, {"/r/wt"}, "/r/wt/file", false},
      {std::nullopt, {"/r/wt/"}, "/r/wt/file", false},
      {std::nullopt, {"/r/wt"}, "/r/wt2/file", true},
      {std::nullopt, {"/r/wt"}, "/r/WT/file", true},  // exact case
      {std::nullopt, {"/r/wt"}, "/r/w", true},
      {std::nullopt, {"/r\\wt"}, "/r/wt/file", true},  // "\" is a name character here
      {QString(".json"), {}, "/r/a.json", true},
      {QString(".json"), {}, "/r/a.JSON", false},
      {QString(".json"), {}, "/r/a.json.tmp", false},
      {QString(".json"), {"/r/wt"}, "/r/wt/a.json", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    FakeClock clock;
    int ticks = 0;
    WatchRelay relay(clock, c.suffix, c.exclude, 100ms, [&] { ++ticks; });
    relay.event(c.path);
    clock.advance(100ms);
    EXPECT_EQ(ticks, c.counts ? 1 : 0);
  }
}

TEST(WatchRelay, ThrottleFoldsBurstsAndStopDropsPendingTick) {
  FakeClock clock;
  int ticks = 0;
  WatchRelay relay(clock, std::nullopt, {}, 100ms, [&] { ++ticks; });
  for (int i = 0; i < 10; ++i) {
    relay.event(QString("/r/f%1").arg(i));
    clock.advance(9ms);
  }
  EXPECT_EQ(ticks, 0);
  clock.advance(10ms);  // 100 ms after the first event
  EXPECT_EQ(ticks, 1);
  clock.advance(1s);
  EXPECT_EQ(ticks, 1);  // the rest of the burst was dropped, not queued

  relay.overflow();
  clock.advance(100ms);
  EXPECT_EQ(ticks, 2);

  relay.event("/r/again");
  relay.stop();
  clock.advance(1s);
  EXPECT_EQ(ticks, 2);
  relay.event("/r/after");
  EXPECT_EQ(clock.activeTimers(), 0);

  WatchRelay immediate(clock, std::nullopt, {}, 0ms, [&] { ++ticks; });
  immediate.event("/r/a");
  immediate.event("/r/b");
  clock.advance(0ms);
  EXPECT_EQ(ticks, 3);
}

TEST_F(DirectWatch, ChangesDeepInTheTreeTickAfterTheThrottle) {
  ASSERT_TRUE(QDir().mkpath(at("a/b/c")));
  auto stream = watcher.changes(root, options(true));
  Recorder record(*stream);
  EXPECT_FALSE(stream->isReady());
  stream->listen();
  EXPECT_TRUE(stream->isReady());  // every folder is watched once listen returns

  writeFile(at("a/b/c/deep.txt"));
  ASSERT_TRUE(waitPending());
  clock.advance(99ms);
  EXPECT_EQ(record.ticks, 0);
  clock.advance(1ms);
  EXPECT_EQ(record.ticks, 1);

  // A tree made at once is watched whole, and what was written into it before its watch counts.
  ASSERT_TRUE(QDir().mkpath(at("n/x/y")));
  writeFile(at("n/x/y/early.txt"));
  ASSERT_TRUE(tap.waitFor(at("n/x/y/early.txt")));
  clock.advance(100ms);
  EXPECT_EQ(record.ticks, 2);
  writeFile(at("n/x/y/late.txt"));
  ASSERT_TRUE(waitPending());
  clock.advance(100ms);
  EXPECT_EQ(record.ticks, 3);
  EXPECT_FALSE(record.ended);
}

TEST_F(DirectWatch, ExcludedSubtreesReadsAndOtherSuffixesDoNotTick) {
  ASSERT_TRUE(QDir().mkpath(at("wt/inner")));
  ASSERT_TRUE(QDir().mkpath(at("wt2")));
  writeFile(at("state.json"), "{}");
  auto stream = watcher.changes(root, options(true, {at("wt")}, QString(".json")));
  Recorder record(*stream);
  stream->listen();

  // Reading is no event at all.
  {
    QFile file(at("state.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    file.readAll();
  }
  writeFile(at("wt/inner/excluded.json"));  // not even watched
  writeFile(at("WT.JSON"));
  writeFile(at("notes.txt"));
  ASSERT_TRUE(tap.waitFor(at("notes.txt")));
  ASSERT_TRUE(QFile::setPermissions(at("wt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  ASSERT_TRUE(tap.waitFor(at("wt")));
  EXPECT_FALSE(tap.seen.contains(at("state.json")));
  EXPECT_FALSE(tap.seen.contains(at("wt/inner/excluded.json")));
  EXPECT_EQ(clock.activeTimers(), 0);

  // A folder made inside the excluded one later is not watched either.
  ASSERT_TRUE(QDir().mkpath(at("wt/later")));
  writeFile(at("wt/later/x.json"));
  writeFile(at("wt2/counted.json"));
  ASSERT_TRUE(tap.waitFor(at("wt2/counted.json")));
  EXPECT_FALSE(tap.seen.contains(at("wt/later/x.json")));
  clock.advance(100ms);
  EXPECT_EQ(record.ticks, 1);
}

TEST_F(DirectWatch, AnOverflowIsATickAndNewFoldersAreStillWatched) {
  QFile limitFile("/proc/sys/fs/inotify/max_queued_events");
  ASSERT_TRUE(limitFile.open(QIODevice::ReadOnly));
  const int limit = limitFile.readAll().trimmed().toInt();
  if (limit <= 0 || limit > 200'000) GTEST_SKIP() << "event queue limit " << limit;
  auto stream = watcher.changes(root, options(true, {}, QString(".json")));
  Recorder record(*stream);
  stream->listen();

  // Nothing is read while these are written: the system's queue overflows. None would count.
  for (int i = 0; i < limit; ++i) writeFile(at(QString("f%1.txt").arg(i)));
  ASSERT_TRUE(QDir().mkpath(at("made/while/lost")));
  ASSERT_TRUE(waitPending());
  clock.advance(100ms);
  EXPECT_EQ(record.ticks, 1);

  writeFile(at("made/while/lost/state.json"));
  ASSERT_TRUE(waitPending());
  clock.advance(100ms);
  EXPECT_EQ(record.ticks, 2);
}

TEST_F(DirectWatch, NotRecursiveIgnoresSubfolders) {
  ASSERT_TRUE(QDir().mkpath(at("sub")));
  auto stream = watcher.changes(root);
  Recorder record(*stream);
  stream->listen();
  writeFile(at("sub/inside.txt"));
  writeFile(at("top.txt"));
  ASSERT_TRUE(tap.waitFor(at("top.txt")));
  EXPECT_FALSE(tap.seen.contains(at("sub/inside.txt")));
  clock.advance(100ms);
  EXPECT_EQ(record.ticks, 1);
}

TEST_F(DirectWatch, CancellingWhileATickIsPendingGivesNoTick) {
  auto stream = watcher.changes(root);
  Recorder record(*stream);
  stream->listen();
  writeFile(at("f.txt"));
  ASSERT_TRUE(waitPending());
  stream->cancel();
  clock.advance(1s);
  EXPECT_EQ(record.ticks, 0);
  EXPECT_FALSE(record.ended);
}

TEST_F(DirectWatch, WatchesOfOneFolderAreIndependent) {
  ASSERT_TRUE(QDir().mkpath(at("sub")));
  auto whole = watcher.changes(root, options(true));
  auto part = watcher.changes(at("sub"));
  Recorder wholeRecord(*whole);
  Recorder partRecord(*part);
  whole->listen();
  part->listen();
  whole.reset();  // ends its watches of root and sub; the other watch of sub stays

  writeFile(at("sub/f.txt"));
  ASSERT_TRUE(tap.waitFor(at("sub/f.txt")));
  clock.advance(100ms);
  EXPECT_EQ(wholeRecord.ticks, 0);
  EXPECT_EQ(partRecord.ticks, 1);
}

TEST_F(DirectWatch, MissingFolderFailsAndRemovedFolderEnds) {
  auto missing = watcher.changes(at("gone"));
  Recorder failed(*missing);
  missing->listen();
  ASSERT_TRUE(failed.ended);
  EXPECT_FALSE(missing->isReady());
  const auto error = failed.errorAs<FileSystemError>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "The folder to watch does not exist");
  EXPECT_EQ(error->path(), at("gone"));
  EXPECT_THROW(missing->listen(), StateError);

  ASSERT_TRUE(QDir().mkpath(at("w/sub")));
  auto stream = watcher.changes(at("w"), options(true));
  Recorder record(*stream);
  stream->listen();
  ASSERT_TRUE(QDir(at("w")).removeRecursively());
  ASSERT_TRUE(waitUntil([&] { return record.ended; }));
  EXPECT_FALSE(record.error);
  EXPECT_FALSE(stream->isReady());
  clock.advance(1s);
  EXPECT_EQ(record.ticks, 0);
  EXPECT_THROW(watcher.changes(root, options(false, {}, std::nullopt, -1ms)), ArgumentError);
}

TEST(IsolateFileWatcher, WatchesOnItsWorker) {
  QTemporaryDir dir;
  const QString root = dir.path();
  ASSERT_TRUE(QDir().mkpath(root + "/a/b"));
  IsolateFileWatcher watcher;
  auto stream = watcher.changes(root, options(true, {}, std::nullopt, 0ms));
  EXPECT_EQ(watcher.findChild<QThread*>(), nullptr);  // nothing until listened to
  Recorder record(*stream);
  stream->listen();
  auto* worker = watcher.findChild<QThread*>();
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(worker->objectName(), "vexa file watches");
  // The worker says when every folder is watched; from then on nothing goes untold.
  ASSERT_TRUE(waitUntil([&] { return stream->isReady(); }));
  writeFile(root + "/a/b/after.txt");
  ASSERT_TRUE(waitUntil([&] { return record.ticks > 0; }));

  auto missing = watcher.changes(root + "/gone");
  Recorder failed(*missing);
  missing->listen();
  ASSERT_TRUE(waitUntil([&] { return failed.ended; }));
  EXPECT_FALSE(missing->isReady());
  const auto error = failed.errorAs<FileSystemError>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "The folder to watch does not exist");
  EXPECT_EQ(error->path(), root + "/gone");

  auto done = watcher.close();
  EXPECT_TRUE(record.ended);
  EXPECT_FALSE(record.error);
  ASSERT_TRUE(waitUntil([&] { return done.isCompleted(); }));
  EXPECT_TRUE(watcher.close().isCompleted());

  auto late = watcher.changes(root);
  Recorder refused(*late);
  late->listen();
  EXPECT_TRUE(refused.ended);
  const auto closed = refused.errorAs<StateError>();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->message(), "The file watcher is closed.");
}

TEST(IsolateFileWatcher, ALostWorkerFailsItsWatchesAndTheNextWatchStartsAnother) {
  QTemporaryDir dir;
  IsolateFileWatcher watcher;
  auto first = watcher.changes(dir.path());
  Recorder lost(*first);
  first->listen();
  watcher.findChild<QThread*>()->quit();
  ASSERT_TRUE(waitUntil([&] { return lost.ended; }));
  const auto error = lost.errorAs<FileSystemError>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "The file watch worker stopped.");
  EXPECT_EQ(error->path(), "");

  auto second = watcher.changes(dir.path(), options(false, {}, std::nullopt, 0ms));
  Recorder record(*second);
  second->listen();
  int written = 0;
  ASSERT_TRUE(waitUntil([&] {
    writeFile(dir.filePath(QString("f%1").arg(written++)));
    return record.ticks > 0;
  }));
  EXPECT_FALSE(record.ended);
}

TEST(IsolateFileWatcher, RunningOutOfWatchesReachesTheConsumerWithItsCause) {
  QTemporaryDir dir;
  FolderEvents exhausted = [](const QString& path, bool, const QStringList&) -> std::unique_ptr<FolderEventStream> {
    throw FileSystemError(QString::fromLatin1(kOutOfFolderWatches), path, ENOSPC);
  };
  IsolateFileWatcher watcher(systemClock(), exhausted);
  auto stream = watcher.changes(dir.path());
  Recorder record(*stream);
  stream->listen();
  ASSERT_TRUE(waitUntil([&] { return record.ended; }));
  const auto error = record.errorAs<FileSystemError>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->osError(), ENOSPC);
  EXPECT_EQ(error->path(), dir.path());
}

TEST(IsolateFileWatcher, CloseIsBoundedWhenTheWorkerDoesNotEnd) {
  QTemporaryDir dir;
  FakeClock clock;
  // A source that blocks its worker until released, so the close cannot be answered in time.
  auto release = std::make_shared<std::atomic<bool>>(false);
  FolderEvents slow = [release](const QString& path, bool recursive, const QStringList& exclusions) {
    while (!release->load()) QThread::msleep(5);
    return folderEvents(path, recursive, exclusions);
  };
  IsolateFileWatcher watcher(clock, slow);
  auto stream = watcher.changes(dir.path());
  stream->listen();
  auto done = watcher.close();
  EXPECT_FALSE(done.isCompleted());
  clock.advance(4999ms);
  EXPECT_FALSE(done.isCompleted());
  clock.advance(1ms);
  EXPECT_TRUE(done.isCompleted());
  release->store(true);
}
