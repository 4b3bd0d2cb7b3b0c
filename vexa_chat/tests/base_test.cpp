#include <gtest/gtest.h>

#include <QCoroTask>

#include "testing/test_support.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "vexa_chat/src/base/atomic_file.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/base/one_shot.h"
#include "vexa_chat/src/base/tokens.h"
#include "vexa_chat/src/base/worker.h"

using namespace vexa;

namespace {

QCoro::Task<int> awaitValue(OneShot<int> shot) { co_return (co_await shot) + 1; }

}  // namespace

TEST(OneShot, CompletesOnceAndWakesAwaiters) {
  OneShot<int> shot;
  auto task = awaitValue(shot);
  int thenCalls = 0;
  shot.then([&] { ++thenCalls; });
  EXPECT_TRUE(shot.complete(41));
  EXPECT_FALSE(shot.complete(99));
  EXPECT_EQ(vexa::testing::waitFor(task), 42);
  EXPECT_EQ(thenCalls, 1);
  shot.then([&] { ++thenCalls; });  // already done: at once
  EXPECT_EQ(thenCalls, 2);
}

TEST(OneShot, FailureReachesTheAwaiter) {
  OneShot<int> shot;
  auto task = awaitValue(shot);
  shot.fail(StateError("The process spawner is closed."));
  try {
    vexa::testing::waitFor(task);
    FAIL() << "no failure";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "The process spawner is closed.");
  }
}

TEST(FakeClock, FiresTimersInDueOrderAndRepeats) {
  FakeClock clock;
  QStringList fired;
  auto repeating = clock.makeTimer(true, [&] { fired << "tick"; });
  auto once = clock.makeTimer(false, [&] { fired << "once"; });
  repeating->start(Millis(100));
  once->start(Millis(150));
  const WallTime start = clock.now();
  clock.advance(Millis(320));
  EXPECT_EQ(fired, (QStringList{"tick", "once", "tick", "tick"}));
  EXPECT_EQ(clock.now() - start, Millis(320));
  EXPECT_FALSE(once->isActive());
  repeating->stop();
  clock.advance(Millis(1000));
  EXPECT_EQ(fired.size(), 4);
}

TEST(FakeClock, AfterCompletesOnlyWhenTimeMoves) {
  FakeClock clock;
  auto done = clock.after(Millis(500));
  clock.advance(Millis(499));
  EXPECT_FALSE(done.isCompleted());
  clock.advance(Millis(1));
  EXPECT_TRUE(done.isCompleted());
}

TEST(Tokens, AreHexOfThirtyTwoBytesAndCompareExactly) {
  const QString a = newToken();
  const QString b = newToken();
  EXPECT_TRUE(isToken(a));
  EXPECT_NE(a, b);
  EXPECT_TRUE(tokensEqual(a, QString(a)));
  EXPECT_FALSE(tokensEqual(a, b));
  EXPECT_FALSE(tokensEqual(a, a.left(63)));
  EXPECT_FALSE(isToken(a.toUpper()));
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Json, KeepsMemberOrderAndReportsSyntaxErrors) {
  Json value = parseJson(QByteArray(R"({"b":1,"a":"x","c":[1.5,2]})"));
  EXPECT_EQ(dumpJson(value), QByteArray(R"({"b":1,"a":"x","c":[1.5,2]})"));
  value["d"] = QStringLiteral("ü");
  EXPECT_EQ(value["d"].get<QString>(), QStringLiteral("ü"));
  EXPECT_EQ(jsonString(value, "a"), QStringLiteral("x"));
  EXPECT_EQ(jsonString(value, "b"), std::nullopt);
  EXPECT_EQ(jsonInt(value, "b"), 1);
  EXPECT_THROW(parseJson(QByteArray("{\"a\":")), FormatError);
}

TEST(AtomicFile, ReplacesWholeAndLeavesNoTemporaryFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("nested/deeper/store.secure");
  replaceFileAtomically(path, "first");
  replaceFileAtomically(path, "second");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("second"));
  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(QDir(dir.filePath("nested/deeper")).entryList(QDir::Files), QStringList{"store.secure"});
}

TEST(AtomicFile, FailedWriteKeepsTheTargetAndRemovesTheTemporaryFile) {
  QTemporaryDir dir;
  const QString target = dir.filePath("store");
  replaceFileAtomically(target, "old");
  // A folder in the target's place makes the rename fail after the temporary file was written.
  const QString blocked = dir.filePath("blocked");
  QDir().mkpath(blocked + "/child");
  EXPECT_THROW(replaceFileAtomically(blocked, "new"), FileSystemError);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"store"});
}

TEST(Worker, CarriesValuesAndFailuresBack) {
  EXPECT_EQ(vexa::testing::waitFor(onWorker([] { return 6 * 7; })), 42);
  EXPECT_THROW(vexa::testing::waitFor(onWorker([]() -> int { throw FormatError("Invalid thing"); })),
               FormatError);
}

TEST(TestSupport, WaitForCarriesFailuresOfVoidTasks) {
  OneShot<> shot;
  auto task = [](OneShot<> s) -> QCoro::Task<> { co_await s; }(shot);
  shot.fail(StateError("stopped"));
  EXPECT_THROW(vexa::testing::waitFor(task), StateError);
}
