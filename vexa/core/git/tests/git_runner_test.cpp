#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/git/tests/test_spawner.h"
#include "vexa/core/platform/direct_process_spawner.h"

using vexa::testing::ScopedEnv;

namespace vexa {
namespace {

using testing::TestSpawner;

SpawnResult exited(int code, QByteArray out = {}, QByteArray err = {}) {
  SpawnResult result;
  result.exitCode = code;
  result.stdOut = std::move(out);
  result.stdErr = std::move(err);
  return result;
}

struct Fixture {
  std::shared_ptr<TestSpawner> spawner = std::make_shared<TestSpawner>();
  GitService service{spawner};
};

// Runs and answers the failure it raised; fails the test when it did not raise one.
template <typename E = GitFailure>
E failureOf(QCoro::Task<QByteArray> task) {
  try {
    testing::waitFor(std::move(task));
  } catch (const E& failure) {
    return failure;
  }
  ADD_FAILURE() << "no failure of the expected kind";
  throw std::runtime_error("no failure");
}

TEST(GitRunnerTest, CommandLinePrefixesTheFixedOptions) {
  Fixture f;
  f.spawner->canned = [](const TestSpawner::Call&) { return exited(0); };
  const std::vector<std::pair<QStringList, QStringList>> cases = {
      {{}, {"--no-pager", "--literal-pathspecs"}},
      {{"stash", "list"}, {"--no-pager", "stash", "list"}},
      {{"check-ignore", "a"}, {"--no-pager", "check-ignore", "a"}},
      {{"-c", "a=b", "stash", "list"}, {"--no-pager", "--literal-pathspecs", "-c", "a=b", "stash", "list"}},
      {{"status"}, {"--no-pager", "--literal-pathspecs", "status"}},
  };
  for (const auto& [arguments, expected] : cases) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    testing::waitFor(f.service.run(std::nullopt, arguments));
    EXPECT_EQ(f.spawner->calls.back().executable, "git");
    EXPECT_EQ(f.spawner->calls.back().arguments, expected);
  }
}

TEST(GitRunnerTest, EnvironmentIsFixedScrubbedAndCallerEntriesWin) {
  Fixture f;
  f.spawner->canned = [](const TestSpawner::Call&) { return exited(0); };
  ScopedEnv pairKey("GIT_CONFIG_KEY_3", "core.pager");
  testing::waitFor(f.service.run(std::nullopt, {"status"}));
  const SpawnOptions& plain = f.spawner->calls.back().options;
  EXPECT_EQ(plain.environment.value("GIT_TERMINAL_PROMPT"), "0");
  EXPECT_EQ(plain.environment.value("GCM_INTERACTIVE"), "Never");
  EXPECT_EQ(plain.environment.value("GIT_OPTIONAL_LOCKS"), "0");
  EXPECT_EQ(plain.environment.value("LC_ALL"), "C");
  EXPECT_EQ(plain.environment.value("GIT_NO_LAZY_FETCH"), "1");
  EXPECT_EQ(plain.environment.value("GIT_ASKPASS"), "/bin/false");
  EXPECT_EQ(plain.environment.value("SSH_ASKPASS"), "/bin/false");
  EXPECT_FALSE(plain.environment.contains("COLUMNS"));
  EXPECT_EQ(plain.timeout, std::chrono::seconds(120));
  EXPECT_EQ(plain.limit, 67'108'864);
  for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_COMMON_DIR",
                           "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_NAMESPACE",
                           "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT", "GIT_ASKPASS", "GIT_CONFIG_KEY_3"}) {
    EXPECT_TRUE(plain.removeEnvironment.contains(name)) << name;
  }

  GitRunOptions options;
  options.environment = {{"LC_ALL", "en_US.UTF-8"}, {"GIT_NO_LAZY_FETCH", "0"}, {"GIT_INDEX_FILE", "/x"}};
  GitRunContext context;
  context.output = [](const QString&, bool) {};
  testing::waitFor(f.service.run(std::nullopt, {"status"}, options, context));
  const SpawnOptions& custom = f.spawner->calls.back().options;
  EXPECT_EQ(custom.environment.value("LC_ALL"), "en_US.UTF-8");
  EXPECT_EQ(custom.environment.value("GIT_NO_LAZY_FETCH"), "0");
  EXPECT_EQ(custom.environment.value("GIT_INDEX_FILE"), "/x");  // a caller's own index still reaches git
  EXPECT_EQ(custom.environment.value("COLUMNS"), "400");
  EXPECT_TRUE(static_cast<bool>(custom.errorOutput));
}

TEST(GitRunnerTest, ExitCodesAreJudgedByTheRunsFlags) {
  Fixture f;
  int code = 0;
  f.spawner->canned = [&](const TestSpawner::Call&) { return exited(code, "out", "fatal: bad"); };
  GitRunOptions count;
  count.countExitCode = true;
  GitRunOptions diff;
  diff.diffExitCode = true;
  code = 3;
  EXPECT_EQ(testing::waitFor(f.service.run(std::nullopt, {"merge-file"}, count)), "out");
  code = 128;
  EXPECT_EQ(failureOf(f.service.run(std::nullopt, {"merge-file"}, count)).exitCode(), 128);
  code = 1;
  EXPECT_EQ(testing::waitFor(f.service.run(std::nullopt, {"diff"}, diff)), "out");
  code = 2;
  const auto failed = failureOf(f.service.run(std::nullopt, {"diff"}, diff));
  EXPECT_EQ(failed.message(), "fatal: bad");
  EXPECT_EQ(failed.exitCode(), 2);
  code = 1;
  EXPECT_EQ(failureOf(f.service.run(std::nullopt, {"diff"})).exitCode(), 1);

  GitRunOptions withErrors;
  withErrors.withErrors = true;
  code = 0;
  EXPECT_EQ(testing::waitFor(f.service.run(std::nullopt, {"x"}, withErrors)), "outfatal: bad");
}

TEST(GitRunnerTest, EmptyErrorTextNamesTheCommandAndExitCode) {
  Fixture f;
  f.spawner->canned = [](const TestSpawner::Call&) { return exited(128); };
  const auto failure = failureOf(f.service.run(std::nullopt, {"-c", "http.extraHeader=x", "fetch", "origin"}));
  EXPECT_EQ(failure.message(), "Git fetch failed (128).");
  EXPECT_EQ(failure.exitCode(), 128);
}

TEST(GitRunnerTest, StoppedTimedOutAndTooLargeRaiseEvenWhenOptional) {
  Fixture f;
  SpawnResult canned;
  f.spawner->canned = [&](const TestSpawner::Call&) { return canned; };
  GitRunOptions options;
  options.optional = true;

  canned = exited(0);
  canned.timedOut = true;
  EXPECT_EQ(failureOf(f.service.run(std::nullopt, {"fetch"}, options)).message(),
            "Git timed out. Check credentials, signing prompts, hooks, or the remote connection.");
  canned = exited(0);
  canned.stopped = true;
  EXPECT_EQ(failureOf<GitStopped>(f.service.run(std::nullopt, {"-c", "a=b", "push"}, options)).subcommand(),
            "push");
  canned = exited(0);
  canned.tooLarge = true;
  options.limit = 1'048'576;
  EXPECT_EQ(failureOf(f.service.run(std::nullopt, {"show"}, options)).message(),
            "Output exceeds the 1 MiB preview limit. Narrow the selection or use the terminal.");
  options.limit = 1'048'575;
  EXPECT_EQ(failureOf(f.service.run(std::nullopt, {"show"}, options)).message(),
            "Output exceeds the 0 MiB preview limit. Narrow the selection or use the terminal.");
}

TEST(GitRunnerTest, StopHandleAppliesOnlyInsideATransfer) {
  Fixture f;
  f.spawner->canned = [](const TestSpawner::Call&) { return exited(0); };
  int changes = 0;
  auto stop = std::make_shared<GitStop>([&] { ++changes; });
  GitRunContext transfer;
  transfer.stop = stop;
  transfer.transfer = true;

  testing::waitFor(f.service.run(std::nullopt, {"fetch"}, {}, transfer));
  EXPECT_FALSE(f.spawner->calls.back().options.timeout.has_value());
  EXPECT_TRUE(f.spawner->calls.back().options.stop.has_value());
  EXPECT_TRUE(stop->used());
  EXPECT_EQ(stop->runningCount(), 0);
  EXPECT_EQ(changes, 2);  // entered and left
  EXPECT_FALSE(stop->available());

  GitRunContext outside = transfer;
  outside.transfer = false;
  testing::waitFor(f.service.run(std::nullopt, {"status"}, {}, outside));
  EXPECT_TRUE(f.spawner->calls.back().options.timeout.has_value());
  EXPECT_FALSE(f.spawner->calls.back().options.stop.has_value());

  stop->stop();
  const auto before = f.spawner->calls.size();
  EXPECT_EQ(failureOf<GitStopped>(f.service.run(std::nullopt, {"fetch", "origin"}, {}, transfer)).message(),
            "Stopped. Git fetch ended before it finished; refresh to see where the branches are now.");
  EXPECT_EQ(f.spawner->calls.size(), before);  // nothing started
}

TEST(GitRunnerTest, StartFailuresBecomeMissingGitOrMissingFolder) {
  Fixture f;
  std::vector<std::optional<QString>> seen;
  f.service.onMissingChanged = [&](const std::optional<GitMissing>& missing) {
    seen.push_back(missing ? std::optional<QString>(missing->message()) : std::nullopt);
  };
  bool startable = false;
  int code = 0;
  f.spawner->canned = [&](const TestSpawner::Call&) -> SpawnResult {
    if (!startable) throw ProcessStartError("No such file or directory.", "git", ENOENT);
    return exited(code, {}, "fatal: nope");
  };
  QTemporaryDir dir;
  GitRunOptions optional;
  optional.optional = true;
  const auto missing = failureOf<GitMissing>(f.service.run(dir.path(), {"status"}, optional));
  EXPECT_EQ(missing.reason(), "No such file or directory");
  EXPECT_FALSE(missing.exitCode().has_value());
  EXPECT_TRUE(missing.message().startsWith("Git is not installed or not on PATH (No such file or directory). "));
  ASSERT_TRUE(f.service.missing().has_value());
  // The same message again does not call the hook again.
  failureOf<GitMissing>(f.service.run(std::nullopt, {"status"}));
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_FALSE(testing::waitFor(f.service.checkInstalled()));

  const QString gone = dir.path() + "/gone";
  EXPECT_EQ(failureOf(f.service.run(gone, {"status"})).message(),
            "Git cannot run in " + gone + ": the folder does not exist. It may have been moved or deleted.");

  // A failed run with optional gives empty output and clears the state.
  startable = true;
  code = 128;
  EXPECT_EQ(testing::waitFor(f.service.run(dir.path(), {"status"}, optional)), QByteArray());
  EXPECT_FALSE(f.service.missing().has_value());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen.back().has_value());

  // Standard error that shows git cannot run sets it again; optional hides it from the caller.
  f.spawner->canned = [](const TestSpawner::Call&) {
    return exited(1, {}, "xcrun: error: invalid active developer path (/Library/Developer)");
  };
  EXPECT_EQ(testing::waitFor(f.service.run(dir.path(), {"status"}, optional)), QByteArray());
  ASSERT_TRUE(f.service.missing().has_value());
  EXPECT_EQ(f.service.missing()->exitCode(), 1);
  EXPECT_EQ(f.service.missing()->hint(), GitInstallHint::commandLineTools());
}

TEST(GitRunnerTest, SpawnerLossAndTimeoutLeaveMissingStateAlone) {
  Fixture f;
  f.spawner->canned = [](const TestSpawner::Call&) -> SpawnResult {
    throw ProcessSpawnerLost("worker ended");
  };
  EXPECT_EQ(failureOf(f.service.run(std::nullopt, {"commit"})).message(),
            "vexa lost track of a Git command before it finished, so it may have run. Refresh before "
            "trying again.");
  f.spawner->canned = [](const TestSpawner::Call&) {
    SpawnResult result;
    result.timedOut = true;
    return result;
  };
  EXPECT_TRUE(testing::waitFor(f.service.checkInstalled()));
}

TEST(GitRunnerTest, FailedRunsAreClassified) {
  Fixture f;
  QByteArray err;
  f.spawner->canned = [&](const TestSpawner::Call&) { return exited(128, {}, err); };
  struct Case {
    QByteArray stdErr;
    QString kind;
    QString start;
  };
  const std::vector<Case> cases = {
      {"fatal: could not fetch abc from promisor remote\nlazy fetching disabled", "GitContentMissing",
       "This file version is not downloaded yet. The repository is a partial clone, which keeps earlier "
       "versions on its remote until they are opened.\nfatal: could not fetch"},
      {"git: 'lfs' is not a git command. See 'git --help'.", "GitLfsMissing",
       "This repository uses Git LFS, but Git cannot find git-lfs. Install Git LFS in a terminal: "},
      {"fatal: could not read Username for 'https://example.com/a.git': terminal prompts disabled",
       "GitFailure", "Git needs a sign-in for https://example.com/a.git and has none: "},
      {"error: unable to fetch from promisor remote", "GitFailure",
       "Git could not download file versions this partial clone keeps on its remote. Check the "
       "connection and try again.\nerror: unable"},
      {"hint: one\nerror: real\nhint: two", "GitFailure", "error: real\nhint: one\nhint: two"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    err = c.stdErr;
    try {
      testing::waitFor(f.service.run(std::nullopt, {"fetch"}));
      ADD_FAILURE() << "no failure";
    } catch (const GitFailure& failure) {
      EXPECT_EQ(failure.kind(), c.kind) << c.stdErr.toStdString();
      EXPECT_TRUE(failure.message().startsWith(c.start)) << failure.message().toStdString();
      EXPECT_EQ(failure.exitCode(), 128);
    }
  }
}

TEST(GitRunnerTest, ProgressLinesAreReportedAndDroppedFromErrors) {
  Fixture f;
  f.spawner->canned = [](const TestSpawner::Call& call) {
    const QByteArray err = "Counting objects:  50% (1/2)\rCounting objects: 100% (2/2), done.\r\nfatal: gone\n";
    call.options.errorOutput(err);
    // What the spawner keeps of it: text a lone carriage return overwrote is gone.
    return exited(128, {}, "Counting objects: 100% (2/2), done.\r\nfatal: gone\n");
  };
  std::vector<std::pair<QString, bool>> lines;
  std::vector<GitProgress> progress;
  GitRunContext context;
  context.output = [&](const QString& line, bool overwritten) { lines.emplace_back(line, overwritten); };
  context.progress = [&](const GitProgress& p) { progress.push_back(p); };
  EXPECT_EQ(failureOf(f.service.run(std::nullopt, {"fetch"}, {}, context)).message(), "fatal: gone");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[1].second);
  EXPECT_EQ(lines[2], std::make_pair(QString("fatal: gone"), false));
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress[1].phase, "Counting objects");
  EXPECT_EQ(progress[1].done, 2);
  EXPECT_EQ(progress[1].total, 2);
}

class RetryingPrompts : public GitPrompts {
 public:
  class Session : public GitPromptSession {
   public:
    std::optional<GitPromptRetry> retry;
    bool closed = false;
    QString id() const override { return "7"; }
    QCoro::Task<void> idle() override { co_return; }
    std::optional<GitPromptRetry> takeRetry() override { return std::exchange(retry, std::nullopt); }
    void close() override { closed = true; }
  };
  std::shared_ptr<Session> session = std::make_shared<Session>();
  std::optional<GitPromptOrigin> origin;
  std::shared_ptr<GitPromptSession> open(const GitPromptOrigin& o) override {
    origin = o;
    return session;
  }
};

TEST(GitRunnerTest, PromptSessionRetriesOnceWithTheDialogsTransport) {
  Fixture f;
  auto prompts = std::make_unique<RetryingPrompts>();
  auto* bridge = prompts.get();
  auto secret = std::make_shared<int>(1);
  const std::weak_ptr<int> watched = secret;
  bridge->session->retry = GitPromptRetry{{"-c", "credential.https://b.test.helper=!b"},
                                          {{"VEXA_TRANSPORT", "b"}}, std::move(secret)};
  f.service.setPrompts(std::move(prompts));
  bool secretKept = false;
  f.spawner->canned = [&](const TestSpawner::Call& call) {
    if (!call.arguments.contains("credential.https://b.test.helper=!b")) return exited(128, {}, "fatal: auth");
    secretKept = !watched.expired();
    return exited(0, "ok");
  };
  GitRunOptions options;
  options.environment = {{"VEXA_PROMPT_DIR", "/tmp/p"}, {"VEXA_PROMPT_ACTION", "Pull"},
                         {"GIT_SSH_COMMAND", "ssh -i first"}};
  // The first attempt's transport (an account of another host) and an option of the command's own.
  const QStringList arguments{"-c", "credential.helper=", "-c", "credential.https://a.test.helper=!a",
                              "-c", "core.askPass=", "fetch", "--", "origin"};
  EXPECT_EQ(testing::waitFor(f.service.run("/repo", arguments, options)), "ok");
  ASSERT_EQ(f.spawner->calls.size(), 2u);
  EXPECT_EQ(f.spawner->calls[0].options.environment.value("VEXA_PROMPT_SESSION"), "7");
  // The first transport's options are gone; the chosen one's come after the command's own, where
  // no empty credential.helper can clear them.
  EXPECT_EQ(f.spawner->calls[1].arguments,
            QStringList({"--no-pager", "--literal-pathspecs", "-c", "core.askPass=", "-c",
                         "credential.https://b.test.helper=!b", "fetch", "--", "origin"}));
  EXPECT_FALSE(f.spawner->calls[1].options.environment.contains("GIT_SSH_COMMAND"));
  EXPECT_EQ(f.spawner->calls[1].options.environment.value("VEXA_TRANSPORT"), "b");
  // The retry's token file lived until the retry ran, and no longer.
  EXPECT_TRUE(secretKept);
  EXPECT_TRUE(watched.expired());
  EXPECT_TRUE(bridge->session->closed);
  EXPECT_EQ(bridge->origin, (GitPromptOrigin{"Pull", "/repo", "origin"}));
}

// ---- against real git ----

TEST(GitRunnerTest, InheritedRedirectionsDoNotReachGit) {
  QTemporaryDir dir;
  const QString repo = dir.path() + "/repo";
  const QString other = dir.path() + "/other";
  testing::makeGitRepository(repo);
  testing::makeGitRepository(other);
  ScopedEnv gitDir("GIT_DIR", (other + "/.git").toUtf8());
  ScopedEnv workTree("GIT_WORK_TREE", other.toUtf8());
  ScopedEnv index("GIT_INDEX_FILE", (dir.path() + "/nowhere-index").toUtf8());
  ScopedEnv objects("GIT_OBJECT_DIRECTORY", (dir.path() + "/nowhere-objects").toUtf8());
  ScopedEnv parameters("GIT_CONFIG_PARAMETERS", "'user.name'='Intruder'");
  ScopedEnv count("GIT_CONFIG_COUNT", "1");
  ScopedEnv key("GIT_CONFIG_KEY_0", "user.email");
  ScopedEnv value("GIT_CONFIG_VALUE_0", "intruder@example.invalid");
  ScopedEnv askpass("GIT_ASKPASS", "/usr/bin/intruder-askpass");

  Fixture f;
  EXPECT_EQ(testing::waitFor(f.service.text(repo, {"rev-parse", "--show-toplevel"})), QDir(repo).canonicalPath());
  EXPECT_EQ(testing::waitFor(f.service.text(repo, {"config", "user.name"})), "Vexa Test");
  EXPECT_EQ(testing::waitFor(f.service.text(repo, {"config", "user.email"})), "test@vexa.invalid");
  EXPECT_EQ(testing::waitFor(f.service.text(repo, {"ls-files"})), "README.md");
  // Only the runner's own askpass, which refuses: no program of the user's asks behind our back.
  EXPECT_EQ(testing::waitFor(f.service.text(repo, {"-c", "alias.askpass=!printenv GIT_ASKPASS", "askpass"})),
            "/bin/false");
}

TEST(GitRunnerTest, RealGitFailuresAndTexts) {
  QTemporaryDir dir;
  testing::makeGitRepository(dir.path());
  Fixture f;
  EXPECT_TRUE(testing::waitFor(f.service.checkInstalled()));
  EXPECT_FALSE(f.service.missing().has_value());

  const auto failure = failureOf(f.service.run(dir.path(), {"rev-parse", "--verify", "no-such-ref"}));
  EXPECT_EQ(failure.message(), "fatal: Needed a single revision");
  EXPECT_EQ(failure.exitCode(), 128);

  // Literal pathspecs: a pattern is a file name, not a glob.
  QFile star(dir.path() + "/*.md");
  ASSERT_TRUE(star.open(QIODevice::WriteOnly));
  star.close();
  EXPECT_EQ(testing::waitFor(f.service.text(dir.path(), {"ls-files", "--others", "--", "*.md"})), "*.md");
  // Leading white space stays, trailing goes.
  EXPECT_EQ(testing::waitFor(f.service.text(dir.path(), {"log", "-1", "--format=  %s  "})), "  First commit");
  EXPECT_TRUE(testing::waitFor(f.service.textWithErrors(dir.path(), {"worktree", "prune", "-n"})).isEmpty());

  const QString gone = dir.path() + "/gone";
  EXPECT_EQ(failureOf(f.service.run(gone, {"status"})).message(),
            "Git cannot run in " + gone + ": the folder does not exist. It may have been moved or deleted.");
  EXPECT_FALSE(f.service.missing().has_value());

  GitRunOptions small;
  small.limit = 3;
  EXPECT_EQ(failureOf(f.service.run(dir.path(), {"cat-file", "blob", "HEAD:README.md"}, small)).message(),
            "Output exceeds the 0 MiB preview limit. Narrow the selection or use the terminal.");

  GitRunOptions input;
  input.input = QByteArray("hello\n");
  EXPECT_EQ(testing::waitFor(f.service.run(dir.path(), {"hash-object", "--stdin"}, input)).trimmed(),
            testing::waitFor(f.service.run(dir.path(), {"rev-parse", "HEAD:README.md"})).trimmed());
}

TEST(GitRunnerTest, RefusedSignInFromRealGit) {
  // A loopback server that asks every request for a sign-in.
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  QObject::connect(&server, &QTcpServer::newConnection, [&server] {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
        socket->readAll();
        socket->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"vexa\"\r\n"
                      "Content-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
      });
    }
  });
  QTemporaryDir home;
  Fixture f;
  GitRunOptions options;
  // No credential helper of the real user may answer.
  options.environment = {{"HOME", home.path()}, {"XDG_CONFIG_HOME", home.path()}, {"GIT_CONFIG_NOSYSTEM", "1"}};
  const QString remote = QString("http://127.0.0.1:%1/repo.git").arg(server.serverPort());
  const auto failure = failureOf(f.service.run(home.path(), {"ls-remote", remote}, options));
  EXPECT_TRUE(failure.message().startsWith("Git needs a sign-in for http://127.0.0.1:"))
      << failure.message().toStdString();
  EXPECT_TRUE(failure.message().contains("use the SSH URL.\n"));
  EXPECT_EQ(failure.exitCode(), 128);
}

TEST(GitRunnerTest, MissingLfsFromRealGit) {
  QTemporaryDir dir;
  testing::makeGitRepository(dir.path());
  Fixture f;
  try {
    testing::waitFor(f.service.run(dir.path(), {"lfs", "version"}));
    GTEST_SKIP() << "git-lfs is installed";
  } catch (const GitLfsMissing& missing) {
    EXPECT_TRUE(missing.message().startsWith(GitInstallHint::lfs().problem + ". "));
    EXPECT_TRUE(missing.message().contains("'lfs' is not a git command"));
    EXPECT_EQ(missing.exitCode(), 1);
  }
}

// Notes when a child's result came back, after the service that started it may be gone.
class WatchedSpawner : public DirectProcessSpawner {
 public:
  QCoro::Task<SpawnResult> run(QString executable, QStringList arguments, SpawnOptions options) override {
    SpawnResult result = co_await DirectProcessSpawner::run(std::move(executable), std::move(arguments),
                                                             std::move(options));
    ended = true;
    co_return result;
  }
  bool ended = false;
};

QCoro::Task<void> noteFailure(QCoro::Task<QByteArray> run, std::shared_ptr<std::optional<QString>> failure) {
  try {
    co_await std::move(run);
    failure->emplace();
  } catch (const GitFailure& error) {
    failure->emplace(error.message());
  }
}

TEST(GitRunnerTest, DestroyedServiceEndsItsRunsAndTheChildEndsIntoNothing) {
  auto spawner = std::make_shared<WatchedSpawner>();
  auto service = std::make_unique<GitService>(spawner);
  auto failure = std::make_shared<std::optional<QString>>();
  // The child is only reaped by the event loop, so it is still in flight when the service goes.
  auto pending = noteFailure(service->run(std::nullopt, {"version"}), failure);
  service.reset();
  const std::optional<QString> atDestruction = *failure;
  // Its result comes back later and must touch nothing of the destroyed service.
  EXPECT_TRUE(testing::waitUntil([&] { return spawner->ended; }));
  ASSERT_TRUE(atDestruction.has_value());
  EXPECT_TRUE(atDestruction->startsWith("Git did not finish: vexa closed the repository"))
      << atDestruction->toStdString();
}

}  // namespace
}  // namespace vexa
