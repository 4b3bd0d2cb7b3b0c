#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/agents/chat/agent_process.h"
#include "vexa/core/agents/chat/process_family.h"
#include "vexa/core/keeper/agent_watch.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {
namespace {

using testing::waitFor;
using testing::waitUntil;

// Alive and not a zombie waiting for its parent.
bool runs(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close > 0 && text.size() > close + 2 && text[close + 2] != 'Z';
}

std::unique_ptr<AgentProcess> shell(const QString& script, AgentProcess::Options options = {}) {
  if (options.workingDirectory.isEmpty()) options.workingDirectory = QStringLiteral("/tmp");
  return AgentProcess::start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, std::move(options));
}

TEST(AgentProcessTest, LinesInOutputOutAndTheErrorTail) {
  QByteArray seen;
  bool ended = false;
  QString errors;
  AgentProcess::Options options;
  options.environment = {{QStringLiteral("GREETING"), QStringLiteral("hi")}};
  options.onErrors = [&](const QString& chunk) { errors += chunk; };
  auto process = shell(QStringLiteral("read line; echo \"$GREETING $line\"; printf 'a\\n\\nb\\nc\\n%s\\n' \"$(head -c 400 /dev/zero | tr '\\0' x)\" >&2; exit 4"),
                       options);
  QObject::connect(process.get(), &AgentProcess::output, [&](const QByteArray& chunk) { seen += chunk; });
  QObject::connect(process.get(), &AgentProcess::outputEnded, [&] { ended = true; });
  EXPECT_TRUE(process->writeln(QStringLiteral("there ü")));
  ASSERT_TRUE(waitUntil([&] { return ended && process->hasExited(); }));
  EXPECT_EQ(seen, QByteArray("hi there ü\n"));
  EXPECT_EQ(waitFor(process->exitCodeWithin(Millis(10))), 4);
  ASSERT_TRUE(waitUntil([&] { return errors.size() > 400; }));
  EXPECT_EQ(process->lastErrors(), (QStringList{"b", "c", QString(300, QLatin1Char('x')) + QStringLiteral("…")}));
  // A closed input ignores what is written.
  process->closeInput();
  EXPECT_TRUE(process->writeln(QStringLiteral("late")));
}

TEST(AgentProcessTest, StartsAloneInItsGroupAndSession) {
  auto process = shell(QStringLiteral("sleep 30"));
  EXPECT_EQ(::getpgid(static_cast<pid_t>(process->pid())), process->pid());
  EXPECT_EQ(::getsid(static_cast<pid_t>(process->pid())), process->pid());
  EXPECT_NE(AgentWatch::instance(), nullptr);
  // Still running after the wait: absent, and the process is left alone.
  EXPECT_EQ(waitFor(process->exitCodeWithin(Millis(200))), std::nullopt);
  EXPECT_TRUE(runs(process->pid()));
  waitFor(process->end());
  EXPECT_EQ(process->exitCode().result(), -SIGKILL);
}

TEST(AgentProcessTest, AProgramThatEndsWithItsInputIsNotKilled) {
  auto process = shell(QStringLiteral("cat >/dev/null; exit 0"));
  waitFor(process->end());
  EXPECT_EQ(process->exitCode().result(), 0);
}

TEST(AgentProcessTest, MissingProgramOrFolderFailsToStart) {
  EXPECT_THROW(AgentProcess::start(QStringLiteral("/no/such/program"), {}, {.workingDirectory = QStringLiteral("/tmp")}),
               ProcessStartError);
  EXPECT_THROW(AgentProcess::start(QStringLiteral("/bin/sh"), {}, {.workingDirectory = QStringLiteral("/no/such/folder")}),
               ProcessStartError);
}

TEST(AgentProcessTest, TheHostSessionStaysOutside) {
  const QList<std::pair<QString, QString>> environment{{"PATH", "/bin"}, {"CLAUDECODE", "1"}, {"claudecode", "1"},
                                                       {"CLAUDE_CODE_MESSAGING_TOKEN", "t"}};
  const QList<std::pair<QString, QString>> kept{{"PATH", "/bin"}, {"claudecode", "1"}};
  EXPECT_EQ(withoutHostSession(environment), kept);
}

TEST(ProcessFamilyTest, EndsOnlyMembersWithTheirStartTime) {
  auto process = shell(QStringLiteral("sleep 60 & sleep 60 & wait"));
  ProcessFamily::Family family;
  ASSERT_TRUE(waitUntil([&] { family = ProcessFamily::of(process->pid()); return family.size() == 2; }));
  ProcessFamily::Family changed = family;
  const qint64 kept = family.firstKey();
  changed[kept] = QStringLiteral("1");  // the id now stands for another process
  waitFor(ProcessFamily::endLeft(changed));
  EXPECT_TRUE(runs(kept));
  EXPECT_TRUE(waitUntil([&] { return !ProcessFamily::of(process->pid()).contains(family.lastKey()); }));
  waitFor(process->end());
  EXPECT_TRUE(waitUntil([&] { return !runs(kept); }));
}

// Run by AnAgentDiesWithAKilledApplication in a process of its own, which is then killed.
TEST(AgentProcessHelper, HoldsAnAgent) {
  const QByteArray file = qgetenv("VEXA_AGENT_HELPER_FILE");
  if (file.isEmpty()) GTEST_SKIP() << "only run by another test";
  auto process = shell(QStringLiteral("sleep 600"));
  testing::writeFile(QString::fromLocal8Bit(file), QByteArray::number(process->pid()));
  waitUntil([] { return false; }, std::chrono::seconds(120));
}

TEST(AgentProcessTest, AnAgentDiesWithAKilledApplication) {
  QTemporaryDir dir;
  const QString file = dir.path() + QStringLiteral("/pid");
  QProcess application;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("VEXA_AGENT_HELPER_FILE"), file);
  application.setProcessEnvironment(environment);
  application.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=AgentProcessHelper.HoldsAnAgent")});
  ASSERT_TRUE(waitUntil([&] { return QFile(file).size() > 0; }));
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const qint64 agent = written.readAll().toLongLong();
  ASSERT_TRUE(runs(agent));
  ::kill(static_cast<pid_t>(application.processId()), SIGKILL);
  application.waitForFinished();
  // The keeper saw the line close and ended the agent's group.
  EXPECT_TRUE(waitUntil([&] { return !runs(agent); }, std::chrono::seconds(20)));
}

}  // namespace
}  // namespace vexa
