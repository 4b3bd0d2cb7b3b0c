#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/test_support.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/git/tests/test_spawner.h"

namespace vexa {
namespace {

using testing::TestSpawner;

GitRepository repositoryAt(const QString& folder) {
  const QString path = QDir(folder).canonicalPath();
  return {path, path + "/.git", path + "/.git"};
}

// Another process that holds the writer lock file until released.
class LockHolder {
 public:
  explicit LockHolder(const QString& file) {
    int ready[2];
    int hold[2];
    if (::pipe(ready) != 0 || ::pipe(hold) != 0) return;
    const QByteArray path = file.toLocal8Bit();
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and _exit.
      ::close(ready[0]);
      ::close(hold[1]);
      const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT, 0666);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      const char answer = (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0) ? 'y' : 'n';
      (void)!::write(ready[1], &answer, 1);
      char byte;
      (void)!::read(hold[0], &byte, 1);  // until the parent closes its end
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    char answer = 'n';
    locked_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~LockHolder() { release(); }
  bool locked() const { return locked_; }
  void release() {
    if (hold_ >= 0) ::close(hold_);
    hold_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  bool locked_ = false;
};

// testing::waitFor cannot drive a task without a value yet; give it one.
QCoro::Task<int> valued(QCoro::Task<void> task) {
  co_await std::move(task);
  co_return 0;
}

void finish(QCoro::Task<void> task) { testing::waitFor(valued(std::move(task))); }

struct Fixture {
  QTemporaryDir dir;
  GitRepository repository;
  FakeClock clock;
  std::shared_ptr<TestSpawner> spawner = std::make_shared<TestSpawner>();
  GitService service{spawner, clock};
  QStringList announced;

  Fixture() {
    testing::makeGitRepository(dir.path());
    repository = repositoryAt(dir.path());
    QObject::connect(&service, &GitService::changes, [this](const QString& c) { announced << c; });
  }
};

template <typename T>
struct Outcome {
  std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
  std::exception_ptr error;
  bool done = false;
};

// Starts a task without waiting for it; the outcome fills in when it ends.
template <typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
  auto outcome = std::make_shared<Outcome<T>>();
  [](QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
      } else {
        outcome->value.emplace(co_await std::move(task));
      }
    } catch (...) {
      outcome->error = std::current_exception();
    }
    outcome->done = true;
  }(std::move(task), outcome);
  return outcome;
}

QString messageOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const Failure& failure) {
    return failure.message();
  } catch (...) {
    return "?";
  }
}

class RecordingBackups : public RepositoryBackups {
 public:
  QStringList labels;
  QCoro::Task<void> beforeMutation(GitRepository repository, QString label) override {
    labels << label;
    co_return;
  }
};

TEST(GitWritesTest, ActionsOnOneRepositoryRunInOrderAndSurviveFailures) {
  Fixture f;
  QStringList log;
  OneShot<> gate;
  auto first = start(f.service.exclusive(f.repository, [&]() -> QCoro::Task<int> {
    log << "first begins";
    co_await gate;
    log << "first ends";
    throw GitFailure("first failed");
  }));
  auto second = start(f.service.exclusive(f.repository, [&]() -> QCoro::Task<QString> {
    log << "second";
    co_return QString("two");
  }));
  // Another spelling of the same folder is another key in this process.
  GitRepository spelled = f.repository;
  spelled.commonDir += "/";
  auto other = start(f.service.exclusive(spelled, [&]() -> QCoro::Task<void> {
    log << "other";
    co_return;
  }, false));
  EXPECT_TRUE(testing::waitUntil([&] { return other->done; }));
  EXPECT_EQ(log, QStringList({"first begins", "other"}));
  gate.complete();
  EXPECT_TRUE(testing::waitUntil([&] { return second->done; }));
  EXPECT_EQ(log, QStringList({"first begins", "other", "first ends", "second"}));
  EXPECT_EQ(messageOf(first->error), "first failed");
  EXPECT_EQ(second->value, "two");
  finish(f.service.dispose());
}

TEST(GitWritesTest, MutateAnnouncesEvenWhenGitFails) {
  Fixture f;
  auto backups = std::make_shared<RecordingBackups>();
  f.service.setBackups(backups);
  auto failing = start(f.service.mutate(f.repository, {"checkout", "no-such-branch"}));
  auto working = start(f.service.mutate(f.repository, {"-c", "core.hooksPath=/dev/null", "reset", "--hard"}));
  EXPECT_TRUE(testing::waitUntil([&] { return working->done; }));
  ASSERT_TRUE(failing->done);
  EXPECT_TRUE(messageOf(failing->error).contains("no-such-branch"));
  EXPECT_FALSE(working->error);
  EXPECT_EQ(f.announced, QStringList({f.repository.commonDir, f.repository.commonDir}));
  EXPECT_EQ(backups->labels, QStringList({"Before reset"}));
  EXPECT_TRUE(QFile::exists(f.repository.commonDir + "/vexa-writer"));

  finish(f.service.mutate(f.repository, {"fetch", "--all"}));
  EXPECT_EQ(backups->labels.size(), 1);
  EXPECT_EQ(f.spawner->calls.back().options.environment.value("GIT_NO_LAZY_FETCH"), "0");
  GitMutateOptions own;
  own.environment = {{"GIT_NO_LAZY_FETCH", "1"}};
  finish(f.service.mutate(f.repository, {"gc", "--auto"}, own));
  EXPECT_EQ(f.spawner->calls.back().options.environment.value("GIT_NO_LAZY_FETCH"), "1");

  // A refusing authorisation keeps git from running; the repository is still announced.
  const auto runs = f.spawner->calls.size();
  GitMutateOptions refuse;
  refuse.authorize = [] { throw GitFailure("The checkout changed while confirmation was open."); };
  EXPECT_THROW(finish(f.service.mutate(f.repository, {"reset", "--hard"}, refuse)), GitFailure);
  EXPECT_EQ(f.spawner->calls.size(), runs);
  EXPECT_EQ(f.announced.size(), 5);

  finish(f.service.dispose());
  finish(f.service.mutate(f.repository, {"status"}));
  EXPECT_EQ(f.announced.size(), 5);
}

TEST(GitWritesTest, WriterWaitsForAnotherProcessThenGivesUp) {
  Fixture f;
  LockHolder holder(f.repository.commonDir + "/vexa-writer");
  ASSERT_TRUE(holder.locked());

  // A reader takes no lock file, so another process's writer does not hold it up.
  bool ran = false;
  auto reader = start(f.service.exclusive(f.repository, [&]() -> QCoro::Task<void> {
    ran = true;
    co_return;
  }, false));
  EXPECT_TRUE(reader->done);
  EXPECT_TRUE(ran);

  auto writer = start(f.service.mutate(f.repository, {"status"}));
  EXPECT_FALSE(writer->done);
  f.clock.advance(std::chrono::milliseconds(59'950));
  EXPECT_FALSE(writer->done);
  f.clock.advance(std::chrono::milliseconds(50));
  ASSERT_TRUE(writer->done);
  EXPECT_EQ(messageOf(writer->error),
            "Another vexa process is changing this repository. Try again when it finishes.");
  EXPECT_TRUE(f.spawner->calls.empty());
  EXPECT_TRUE(f.announced.isEmpty());

  // Once the other process lets go, the next poll takes the lock.
  auto next = start(f.service.mutate(f.repository, {"status"}));
  f.clock.advance(std::chrono::milliseconds(200));
  EXPECT_FALSE(next->done);
  holder.release();
  f.clock.advance(std::chrono::milliseconds(50));
  EXPECT_TRUE(testing::waitUntil([&] { return next->done; }));
  EXPECT_FALSE(next->error);
  EXPECT_EQ(f.announced.size(), 1);
}

TEST(GitWritesTest, LockIsHeldForTheWholeActionAndReleasedAfterAFailure) {
  Fixture f;
  const QString file = f.repository.commonDir + "/vexa-writer";
  bool heldInside = false;
  EXPECT_THROW(finish(f.service.exclusive(f.repository, [&]() -> QCoro::Task<void> {
    LockHolder probe(file);
    heldInside = !probe.locked();
    throw GitFailure("inside");
    co_return;
  })), GitFailure);
  EXPECT_TRUE(heldInside);
  LockHolder after(file);
  EXPECT_TRUE(after.locked());
}

TEST(GitWritesTest, UnlockableFolderRunsWithoutTheLock) {
  Fixture f;
  GitRepository elsewhere = f.repository;
  elsewhere.commonDir = f.dir.path() + "/missing-folder";
  bool ran = false;
  finish(f.service.exclusive(elsewhere, [&]() -> QCoro::Task<void> {
    ran = true;
    co_return;
  }));
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace vexa
