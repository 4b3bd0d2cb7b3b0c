#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include "testing/test_support.h"
#include "vexa/core/platform/direct_process_spawner.h"
#include "vexa/core/platform/isolate_process_spawner.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;
// Qualified: QCoro's own waitFor, found by argument lookup, never returns when a task throws.
using testing::waitUntil;

// --- /proc, to see the processes a test started ---

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  char state = '?';
  pid_t session = 0;
};

std::optional<ProcessEntry> readProcess(pid_t pid) {
  QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray stat = file.readAll();
  // "pid (name) state parent ..."; the name may hold anything, so read from its last ')'.
  const qsizetype close = stat.lastIndexOf(')');
  if (close < 0) return std::nullopt;
  const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
  if (fields.size() < 4 || fields[0].isEmpty()) return std::nullopt;
  return ProcessEntry{pid, static_cast<pid_t>(fields[1].toInt()), fields[0][0],
                      static_cast<pid_t>(fields[3].toInt())};
}

std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const pid_t pid = name.toInt(&number);
    if (!number) continue;
    auto entry = readProcess(pid);
    if (entry && entry->parent == parent && entry->state != 'Z') children.push_back(pid);
  }
  return children;
}

// Orphans are reaped late on this machine, so a zombie counts as gone.
bool gone(pid_t pid) {
  auto entry = readProcess(pid);
  return !entry || entry->state == 'Z' || entry->state == 'X';
}

// Kills what a test left running on purpose (children that get no stop).
void killChildren() {
  for (pid_t child : childrenOf(::getpid())) ::kill(-child, SIGKILL), ::kill(child, SIGKILL);
}

SpawnOptions options(const std::function<void(SpawnOptions&)>& set) {
  SpawnOptions options;
  set(options);
  return options;
}

SpawnResult expected(int exitCode, QByteArray out = {}, QByteArray err = {}, bool tooLarge = false,
                     bool timedOut = false, bool stopped = false) {
  SpawnResult result;
  result.exitCode = exitCode;
  result.stdOut = std::move(out);
  result.stdErr = std::move(err);
  result.tooLarge = tooLarge;
  result.timedOut = timedOut;
  result.stopped = stopped;
  return result;
}

// (The shared waitFor cannot wait for a completion without a value.)
bool closed(ProcessSpawner& spawner) {
  auto closing = spawner.close();
  return waitUntil([&] { return closing.isCompleted(); });
}

// --- both spawners ---

enum class Kind { direct, isolate };

void PrintTo(Kind kind, std::ostream* out) {
  *out << (kind == Kind::direct ? "direct" : "isolate");
}

std::unique_ptr<ProcessSpawner> makeSpawner(Kind kind) {
  if (kind == Kind::direct) return std::make_unique<DirectProcessSpawner>();
  return std::make_unique<IsolateProcessSpawner>();
}

class SpawnerTest : public ::testing::TestWithParam<Kind> {
 protected:
  void TearDown() override {
    EXPECT_TRUE(closed(*spawner_));
    killChildren();
  }
  SpawnResult run(QStringList arguments, SpawnOptions options = {}) {
    return testing::waitFor(spawner_->run(
        QStringLiteral("sh"), {QStringLiteral("-c"), arguments.join(' ')}, std::move(options)));
  }
  std::unique_ptr<ProcessSpawner> spawner_ = makeSpawner(GetParam());
};

INSTANTIATE_TEST_SUITE_P(Both, SpawnerTest, ::testing::Values(Kind::direct, Kind::isolate),
                         [](const auto& info) {
                           return info.param == Kind::direct ? "Direct" : "Isolate";
                         });

struct OutputCase {
  const char* name;
  QString script;
  qint64 limit;
  int exitCode;
  qsizetype outSize;
  qsizetype errSize;
  bool tooLarge;
};

TEST_P(SpawnerTest, KeepsOutputWithinItsLimits) {
  const OutputCase cases[] = {
      {"nothing printed", "true", 100, 0, 0, 0, false},
      {"exit code", "exit 3", 100, 3, 0, 0, false},
      {"exactly the limit", "head -c 100000 /dev/zero", 100'000, 0, 100'000, 0, false},
      {"standard error cut at 64 KiB", "head -c 100000 /dev/zero >&2", 100, 0, 0, 65'536, false},
      // The child keeps running after its output: only the kill ends it.
      {"one byte over the limit", "head -c 100001 /dev/zero; exec sleep 300", 100'000, -SIGKILL, -1,
       0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SpawnResult result =
        run({c.script}, options([&](SpawnOptions& o) { o.limit = c.limit; }));
    EXPECT_EQ(result.exitCode, c.exitCode);
    if (c.outSize >= 0) {
      EXPECT_EQ(result.stdOut.size(), c.outSize);
    } else {
      // Only the chunks before the one that crossed the limit are kept.
      EXPECT_LT(result.stdOut.size(), c.limit + 1);
    }
    EXPECT_EQ(result.stdOut, QByteArray(result.stdOut.size(), '\0'));
    EXPECT_EQ(result.stdErr.size(), c.errSize);
    EXPECT_EQ(result.tooLarge, c.tooLarge);
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(result.stopped);
  }
}

TEST_P(SpawnerTest, KeepsStandardErrorByLinesOnlyWithACallback) {
  const QString script =
      QStringLiteral(R"(printf '10%%\r20%%\r30%%\r\nerror: bad\nredrawn\r' >&2; printf out)");
  const QByteArray printed = "10%\r20%\r30%\r\nerror: bad\nredrawn\r";

  EXPECT_EQ(run({script}), expected(0, "out", printed));

  QByteArray streamed;
  QThread* callingThread = nullptr;
  const SpawnResult byLines = run({script}, options([&](SpawnOptions& o) {
                                    o.errorOutput = [&](const QByteArray& chunk) {
                                      streamed += chunk;
                                      callingThread = QThread::currentThread();
                                    };
                                  }));
  EXPECT_EQ(byLines, expected(0, "out", "30%\r\nerror: bad\n"));
  EXPECT_EQ(streamed, printed);
  EXPECT_EQ(callingThread, QThread::currentThread());
}

TEST_P(SpawnerTest, PassesInputEnvironmentAndFolder) {
  const QByteArray big(1'000'000, 'x');  // more than a pipe holds: written as the child reads
  EXPECT_EQ(
      testing::waitFor(spawner_->run("cat", {}, options([&](SpawnOptions& o) { o.input = big; })))
          .stdOut,
      big);
  EXPECT_EQ(testing::waitFor(spawner_->run("cat", {})), expected(0));  // no input: the end at once

  qputenv("VEXA_SPAWN_KEPT", "kept");
  qputenv("VEXA_SPAWN_GONE", "inherited");
  qputenv("VEXA_SPAWN_OVERRIDDEN", "inherited");
  const SpawnResult environment = run(
      {R"(echo "$VEXA_SPAWN_KEPT ${VEXA_SPAWN_GONE-unset} $VEXA_SPAWN_OVERRIDDEN $VEXA_ADDED")"},
      options([](SpawnOptions& o) {
        o.environment = {{"VEXA_SPAWN_OVERRIDDEN", "given"}, {"VEXA_ADDED", "ä"}};
        o.removeEnvironment = {"VEXA_SPAWN_GONE"};
      }));
  EXPECT_EQ(environment.stdOut, QStringLiteral("kept unset given ä\n").toUtf8());

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  EXPECT_EQ(testing::waitFor(spawner_->run("pwd", {}, options([&](SpawnOptions& o) {
                                             o.workingDirectory = folder.path();
                                           })))
                .stdOut,
            QFile::encodeName(QDir(folder.path()).canonicalPath()) + '\n');
}

TEST_P(SpawnerTest, ChildGetsNoOtherDescriptor) {
  const int leaky = ::open("/dev/null", O_RDONLY);  // made without close-on-exec
  ASSERT_GE(leaky, 0);
  // The standard three, and the folder that ls itself opens to list them.
  EXPECT_EQ(testing::waitFor(spawner_->run("ls", {"/proc/self/fd"})).stdOut, "0\n1\n2\n3\n");
  ::close(leaky);
}

TEST_P(SpawnerTest, RunsChildrenSideBySide) {
  // The reader blocks until the writer, started after it, opens the pipe: one at a time would hang.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString fifo = folder.filePath("fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  auto reader = spawner_->run("cat", {fifo});
  auto writer = spawner_->run("sh", {"-c", "echo hi > \"$0\"", fifo});
  EXPECT_EQ(testing::waitFor(std::move(reader)).stdOut, "hi\n");
  EXPECT_EQ(testing::waitFor(std::move(writer)).exitCode, 0);
}

TEST_P(SpawnerTest, TimesOut) {
  const SpawnResult result =
      run({"exec sleep 300"}, options([](SpawnOptions& o) { o.timeout = 100ms; }));
  EXPECT_EQ(result, expected(-SIGKILL, {}, {}, false, true));
}

TEST_P(SpawnerTest, StopEndsTheWholeTree) {
  // The tree by parentage: a descendant that started its own session left the child's group.
  const struct {
    const char* name;
    const char* script;
    bool ownSession;
  } cases[] = {
      {"in the child's group", "sleep 300 & sleep 300; wait", false},
      {"one in a session of its own", "setsid sleep 300 & sleep 300; wait", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StopSignal stop;
    auto task = spawner_->run("sh", {"-c", c.script}, options([&](SpawnOptions& o) { o.stop = stop; }));
    std::vector<pid_t> tree;
    ASSERT_TRUE(waitUntil([&] {
      tree = childrenOf(::getpid());
      if (tree.size() != 1) return false;
      const auto grandchildren = childrenOf(tree[0]);
      if (grandchildren.size() != 2) return false;
      // Wait until the one that leaves has left the child's session.
      const bool left = std::any_of(grandchildren.begin(), grandchildren.end(), [](pid_t pid) {
        const auto entry = readProcess(pid);
        return entry && entry->session == pid;
      });
      if (left != c.ownSession) return false;
      tree.insert(tree.end(), grandchildren.begin(), grandchildren.end());
      return true;
    }));
    stop.complete();
    EXPECT_EQ(testing::waitFor(std::move(task)), expected(-SIGKILL, {}, {}, false, false, true));
    EXPECT_TRUE(waitUntil([&] { return std::all_of(tree.begin(), tree.end(), gone); }, 60s));
    for (pid_t pid : tree) {
      if (!gone(pid)) ::kill(pid, SIGKILL);  // what a failed stop left behind
    }
  }
}

TEST_P(SpawnerTest, StopBeforeTheStartEndsTheChildAndStopAfterTheExitChangesNothing) {
  StopSignal early;
  early.complete();
  EXPECT_TRUE(run({"exec sleep 300"}, options([&](SpawnOptions& o) { o.stop = early; })).stopped);

  StopSignal late;
  EXPECT_EQ(run({"echo done"}, options([&](SpawnOptions& o) { o.stop = late; })),
            expected(0, "done\n"));
  late.complete();
  QCoreApplication::processEvents();
}

TEST_P(SpawnerTest, BoundsTheWaitForPipesAGrandchildHolds) {
  // The shell ends at once; its background child keeps both output pipes open for 300 s.
  const SpawnResult result = run({"sleep 300 & echo $!"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_FALSE(result.timedOut || result.stopped || result.tooLarge);
  const pid_t grandchild = result.stdOut.trimmed().toInt();
  ASSERT_GT(grandchild, 0);
  ::kill(grandchild, SIGKILL);
}

// The peak resident memory of this process since the last reset, in bytes; -1 where the system
// cannot reset or tell it.
qint64 peakResidentSinceReset(bool reset) {
  if (reset) {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) return -1;
    return 0;
  }
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
  }
  return -1;
}

qint64 residentNow() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
  }
  return -1;
}

TEST_P(SpawnerTest, CollectsLargeOutputWithoutCopiesOfIt) {
  // 64 MiB, the runner's limit: held once, not as a growing array's old and new blocks side by
  // side, nor as chunks and their joined copy.
  constexpr qint64 kSize = 67'108'864;
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed blocks in quarantine, so the peak counts them too";
#endif
  if (peakResidentSinceReset(true) < 0) GTEST_SKIP() << "the peak resident size cannot be reset here";
  const qint64 before = residentNow();
  qint64 peak = 0;
  {
    const SpawnResult result = run({"head -c 67108864 /dev/zero"});
    ASSERT_EQ(result.stdOut.size(), kSize);
    peak = peakResidentSinceReset(false);
  }
  ASSERT_GT(peak, 0);
  EXPECT_LT(peak - before, kSize * 3 / 2) << "peak " << peak << " before " << before;
}

TEST(ProcessSpawnerTest, MissingProgramOrFolderFailsTheSameOnBothSpawners) {
  struct Case {
    const char* name;
    QString executable;
    std::optional<QString> folder;
  };
  const Case cases[] = {
      {"bare name not on the search path", "vexa-no-such-program", std::nullopt},
      {"path that does not exist", "/nonexistent/vexa", std::nullopt},
      {"folder that does not exist", "true", "/nonexistent/folder"},
  };
  DirectProcessSpawner direct;
  IsolateProcessSpawner isolate;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ProcessStartError> errors;
    for (ProcessSpawner* spawner :
         {static_cast<ProcessSpawner*>(&direct), static_cast<ProcessSpawner*>(&isolate)}) {
      try {
        testing::waitFor(spawner->run(
            c.executable, {"x"}, options([&](SpawnOptions& o) { o.workingDirectory = c.folder; })));
        ADD_FAILURE() << "the run did not fail";
      } catch (const ProcessStartError& error) {
        errors.push_back(error);
      }
    }
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].osError(), ENOENT);
    EXPECT_EQ(errors[0].message(), osErrorText(ENOENT));
    EXPECT_EQ(errors[0].executable(), c.executable);
    EXPECT_EQ(errors[1].toString(), errors[0].toString());
    EXPECT_EQ(errors[1].osError(), errors[0].osError());
    EXPECT_EQ(errors[1].executable(), errors[0].executable());
  }
  EXPECT_TRUE(closed(isolate));
}

TEST(ProcessSpawnerTest, DirectStreamBoundAndTimeOutFollowTheClock) {
  FakeClock clock;
  DirectProcessSpawner spawner(clock);
  auto held = spawner.run("sh", {"-c", "sleep 300 & echo $!"});
  // The only timer is the bound on the streams, started when the shell's exit was seen.
  ASSERT_TRUE(waitUntil([&] { return clock.activeTimers() == 1; }));
  QCoreApplication::processEvents();
  clock.advance(1999ms);
  QCoreApplication::processEvents();
  EXPECT_FALSE(held.isReady());
  clock.advance(1ms);
  const SpawnResult result = testing::waitFor(std::move(held));
  EXPECT_EQ(result.exitCode, 0);
  ::kill(result.stdOut.trimmed().toInt(), SIGKILL);

  auto timed = spawner.run("sleep", {"300"}, options([](SpawnOptions& o) { o.timeout = 5s; }));
  clock.advance(5s);
  EXPECT_EQ(testing::waitFor(std::move(timed)), expected(-SIGKILL, {}, {}, false, true));
}

TEST(ProcessSpawnerTest, IsolateCloseWaitsForOpenRunsThenFailsThem) {
  FakeClock clock;
  IsolateProcessSpawner spawner(clock, 10s);
  // A run that ends by itself is waited for.
  StopSignal stop;
  auto finishing = spawner.run("sleep", {"300"}, options([&](SpawnOptions& o) { o.stop = stop; }));
  auto closing = spawner.close();
  EXPECT_TRUE(closing.sameAs(spawner.close()));
  EXPECT_THROW(
      {
        try {
          testing::waitFor(spawner.run("true", {}));
        } catch (const StateError& error) {
          EXPECT_EQ(error.message(), "The process spawner is closed.");
          throw;
        }
      },
      StateError);
  stop.complete();  // a stop still reaches the open run while closing
  EXPECT_TRUE(testing::waitFor(std::move(finishing)).stopped);
  EXPECT_TRUE(waitUntil([&] { return closing.isCompleted(); }));

  // A run still open when the bound passes fails; its child is left running.
  IsolateProcessSpawner other(clock, 10s);
  auto open = other.run("sleep", {"300"});
  ASSERT_TRUE(waitUntil([] { return childrenOf(::getpid()).size() == 1; }));
  auto closingOther = other.close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(closingOther.isCompleted());
  clock.advance(10s);
  try {
    testing::waitFor(std::move(open));
    ADD_FAILURE() << "the run did not fail";
  } catch (const ProcessSpawnerLost& error) {
    EXPECT_EQ(error.toString(),
              "ProcessSpawnerLost: The process worker was closed before the command finished.");
  }
  EXPECT_TRUE(waitUntil([&] { return closingOther.isCompleted(); }));
  EXPECT_EQ(childrenOf(::getpid()).size(), 1u);
  killChildren();
}

TEST(ProcessSpawnerTest, IsolateFailsOpenRunsWhenItsWorkerEndsAndStartsANewOne) {
  IsolateProcessSpawner spawner;
  auto open = spawner.run("sleep", {"300"});
  QThread* worker = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    worker = spawner.findChild<QThread*>(QStringLiteral("vexa processes"));
    return worker && childrenOf(::getpid()).size() == 1;
  }));
  worker->quit();
  try {
    testing::waitFor(std::move(open));
    ADD_FAILURE() << "the run did not fail";
  } catch (const ProcessSpawnerLost& error) {
    EXPECT_EQ(error.message(), "The process worker stopped before the command finished.");
  }
  EXPECT_EQ(testing::waitFor(spawner.run("echo", {"again"})).stdOut, "again\n");
  killChildren();
  EXPECT_TRUE(closed(spawner));
}

TEST(ProcessSpawnerTest, IsolateDestroyedWithARunOpenFailsIt) {
  auto spawner = std::make_unique<IsolateProcessSpawner>();
  auto open = spawner->run("sleep", {"300"});
  ASSERT_TRUE(waitUntil([] { return childrenOf(::getpid()).size() == 1; }));
  spawner.reset();
  EXPECT_THROW(testing::waitFor(std::move(open)), ProcessSpawnerLost);
  killChildren();
}

}  // namespace
}  // namespace vexa
