#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/test_support.h"
#include "vexa/core/keeper/agent_watch.h"

extern char** environ;

using namespace vexa;

namespace {

const QString kKeeper = QStringLiteral(VEXA_KEEPER_PROGRAM);

// Runs a shell script as the leader of a new process group; answers its pid.
pid_t startGroup(const QString& script) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  const QByteArray text = script.toUtf8();
  char* const arguments[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                             const_cast<char*>(text.constData()), nullptr};
  pid_t pid = 0;
  EXPECT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, &attributes, arguments, environ), 0);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

// The field after the command name in /proc/<pid>/stat: {state, ppid, pgrp, ...}.
QList<QByteArray> statFields(const QString& pid) {
  QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray stat = file.readAll();
  const qsizetype end = stat.lastIndexOf(')');
  return end < 0 ? QList<QByteArray>{} : stat.mid(end + 2).split(' ');
}

// The processes of the group that still run (neither gone nor zombie).
QStringList runningIn(pid_t group) {
  QStringList running;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    entry.toInt(&number);
    if (!number) continue;
    const QList<QByteArray> fields = statFields(entry);
    if (fields.size() > 2 && fields[2].toInt() == group && fields[0] != "Z") running << entry;
  }
  return running;
}

// The pid a script wrote into the file, or 0 while there is none.
pid_t readPid(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return file.readAll().trimmed().toInt();
}

bool running(qint64 pid) {
  const QList<QByteArray> fields = statFields(QString::number(pid));
  return !fields.isEmpty() && fields[0] != "Z";
}

// Ends whatever still runs in the group and reaps its leader.
void endGroup(pid_t group) {
  ::kill(-group, SIGKILL);
  ::waitpid(group, nullptr, 0);
}

}  // namespace

TEST(AgentWatch, KillsTheRegisteredGroupsWhenItsLineCloses) {
  auto watch = AgentWatch::start(kKeeper);
  ASSERT_TRUE(watch);
  const qint64 keeper = watch->keeperPid();
  // Started after the watch: a leaked copy of its line would keep the keeper waiting forever.
  const pid_t agent = startGroup(QStringLiteral("sleep 300 & exec sleep 300"));
  const pid_t ended = startGroup(QStringLiteral("sleep 300 & exec sleep 300"));
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return runningIn(agent).size() == 2; }));
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return runningIn(ended).size() == 2; }));

  watch->add(agent);
  watch->add(ended);
  watch->remove(ended);
  watch.reset();

  EXPECT_TRUE(vexa::testing::waitUntil([&] { return !running(keeper); }));
  EXPECT_TRUE(vexa::testing::waitUntil([&] { return runningIn(agent).isEmpty(); }))
      << runningIn(agent).join(u' ').toStdString();
  EXPECT_EQ(runningIn(ended).size(), 2);
  endGroup(agent);
  endGroup(ended);
}

TEST(AgentWatch, KeeperActsWhenTheApplicationIsKilled) {
  // A stand-in application writes the registration of a group that setsid made into the
  // keeper and is then killed outright, so the keeper only sees its line drop.
  QTemporaryDir folder;
  const QString victimFile = folder.filePath(QStringLiteral("victim"));
  const QString applicationFile = folder.filePath(QStringLiteral("application"));
  const pid_t pipeline = startGroup(
      QStringLiteral("{ setsid sleep 300 </dev/null >/dev/null 2>&1 & echo \"$!\" > '%1'; "
                     "echo \"+ $!\"; exec sh -c 'echo $$ > \"$0\"; exec sleep 300' '%2'; } "
                     "| exec '%3'")
          .arg(victimFile, applicationFile, kKeeper));
  pid_t victim = 0;
  pid_t application = 0;
  ASSERT_TRUE(vexa::testing::waitUntil([&] {
    victim = readPid(victimFile);
    application = readPid(applicationFile);
    return victim > 0 && application > 0 && runningIn(victim).size() == 1 && running(application);
  }));

  ::kill(application, SIGKILL);
  EXPECT_TRUE(vexa::testing::waitUntil([&] { return !running(victim); }));
  // The keeper ends after its work, and with it the pipeline.
  EXPECT_TRUE(vexa::testing::waitUntil([&] { return ::waitpid(pipeline, nullptr, WNOHANG) == pipeline; }));
  ::kill(victim, SIGKILL);
}

TEST(AgentWatch, IgnoresLinesOnceTheKeeperIsGone) {
  auto watch = AgentWatch::start(kKeeper);
  ASSERT_TRUE(watch);
  ::kill(static_cast<pid_t>(watch->keeperPid()), SIGKILL);
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return !running(watch->keeperPid()); }));
  // Neither fails nor raises SIGPIPE, which would end this test program.
  watch->add(4242);
  watch->remove(4242);
  watch->add(4243);
}

TEST(AgentWatch, StartingAMissingKeeperGivesNoWatch) {
  EXPECT_FALSE(AgentWatch::start(QStringLiteral("/nonexistent/vexa_keeper")));
}

TEST(AgentWatch, TheApplicationsWatchStartsOnceBesideTheProgram) {
  EXPECT_EQ(AgentWatch::program(),
            QCoreApplication::applicationDirPath() + QStringLiteral("/vexa_keeper"));
  AgentWatch::overrideProgram(kKeeper);
  AgentWatch* watch = AgentWatch::instance();
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(AgentWatch::instance(), watch);
  EXPECT_TRUE(running(watch->keeperPid()));
}
