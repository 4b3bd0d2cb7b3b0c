#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <sys/stat.h>

#include "testing/test_support.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/git/tests/git_remote_fixture.h"

namespace vexa {
namespace {

using testing::IsolatedGit;
using testing::RemotePair;
using testing::repositoryAt;
using testing::runOrFail;

template <typename E = GitFailure, typename T>
E failureOf(QCoro::Task<T> task) {
  try {
    testing::waitFor(std::move(task));
  } catch (const E& failure) {
    return failure;
  }
  ADD_FAILURE() << "no failure of the expected kind";
  throw std::runtime_error("no failure");
}

// ---- progress ----

TEST(GitProgressTest, SummariesFractionsAndDigitGroups) {
  const auto receiving =
      GitProgress::parse("Receiving objects:  45% (9/20), 1.20 MiB | 3.00 MiB/s");
  ASSERT_TRUE(receiving);
  EXPECT_EQ(receiving->done, 9);
  EXPECT_EQ(receiving->total, 20);
  EXPECT_EQ(receiving->size, "1.20 MiB");
  EXPECT_EQ(receiving->rate, "3.00 MiB/s");
  EXPECT_EQ(receiving->summary(), "Receiving objects 45% · 9 of 20 · 1.20 MiB at 3.00 MiB/s");
  EXPECT_DOUBLE_EQ(*receiving->fraction(), 0.45);
  EXPECT_EQ(receiving->toString(), "GitProgress(Receiving objects 45% · 9 of 20 · 1.20 MiB at 3.00 MiB/s)");

  const auto counting = GitProgress::parse("remote: Counting objects: 12345, done.");
  ASSERT_TRUE(counting);
  EXPECT_TRUE(counting->remote);
  EXPECT_FALSE(counting->fraction());
  EXPECT_EQ(counting->summary(), "Remote: Counting objects · 12,345");

  GitProgress empty{"Resolving deltas", 0, 0};
  EXPECT_FALSE(empty.fraction());
  EXPECT_EQ(empty.summary(), "Resolving deltas 0% · 0 of 0");
  GitProgress over{"Writing objects", 30, 20};
  EXPECT_DOUBLE_EQ(*over.fraction(), 1.0);

  EXPECT_EQ(groupDigits(-1234567), "-1,234,567");
  EXPECT_EQ(groupDigits(999), "999");
  EXPECT_EQ(groupDigits(1000), "1,000");
  EXPECT_EQ(groupDigits(0), "0");
  EXPECT_EQ(groupDigits(std::numeric_limits<qint64>::min()), "-9,223,372,036,854,775,808");
}

TEST(GitProgressTest, ContextsAndTheProgressFlag) {
  GitRunContext plain;
  EXPECT_TRUE(progressFlag(plain).isEmpty());
  EXPECT_EQ(progressFlag(plain, "--progress=Checking objects", QString("-q")), QStringList{"-q"});
  auto stop = std::make_shared<GitStop>();
  const GitRunContext seen = reportGitProgress(
      plain, [](const GitProgress&) {}, [](GitRunContext c) { return c; }, {}, stop);
  EXPECT_EQ(progressFlag(seen), QStringList{"--progress"});
  EXPECT_EQ(seen.stop, stop);
  EXPECT_EQ(seen.transferStop(), nullptr);  // a stop handle applies only inside a transfer
  const GitRunContext transfer = stoppableTransfer(seen, [](GitRunContext c) { return c; });
  EXPECT_EQ(transfer.transferStop(), stop);
  EXPECT_TRUE(static_cast<bool>(transfer.progress));
}

// ---- transports ----

TEST(GitTransportTest, InvocationsOfEachTransport) {
  QTemporaryDir dir;
  FakeClock clock;
  GitService service(nullptr, clock);
  const QString key = dir.path() + "/it's key";
  QFile(key).open(QIODevice::WriteOnly);

  GitTransport ssh{"Work", key, std::nullopt, std::nullopt};
  EXPECT_EQ(ssh.description(), "SSH key " + key);
  auto batch = testing::waitFor(service.transportInvocation(ssh, true, true));
  EXPECT_EQ(batch.environment.value("GIT_SSH_COMMAND"),
            "ssh -o BatchMode=yes -i '" + dir.path() + "/it'\\''s key' -o IdentitiesOnly=yes");
  EXPECT_EQ(batch.environment.value("GIT_ASKPASS"), "/bin/false");
  EXPECT_EQ(batch.environment.value("SSH_ASKPASS"), "/bin/false");
  EXPECT_EQ(batch.environment.value("SSH_ASKPASS_REQUIRE"), "never");
  EXPECT_TRUE(batch.options.isEmpty());
  auto asking = testing::waitFor(service.transportInvocation(ssh, true, false));
  EXPECT_EQ(asking.environment.value("GIT_SSH_COMMAND"),
            "ssh -i '" + dir.path() + "/it'\\''s key' -o IdentitiesOnly=yes");
  // The bridge's variables: git's own askpass variable too, or core.askPass would win.
  const QString folder = asking.environment.value("VEXA_PROMPT_DIR");
  EXPECT_EQ(asking.environment.value("GIT_ASKPASS"), folder + "/askpass.sh");
  EXPECT_EQ(asking.environment.value("SSH_ASKPASS"), folder + "/askpass.sh");
  EXPECT_EQ(asking.environment.value("SSH_ASKPASS_REQUIRE"), "force");
  EXPECT_TRUE(testing::waitFor(service.transportInvocation(std::nullopt, false, false)).environment.isEmpty());

  for (const QString& missing : {QString(), dir.path() + "/none", dir.path(), QString("a") + QChar(0)}) {
    GitTransport bad{"Bad", missing, std::nullopt, std::nullopt};
    EXPECT_EQ(failureOf(service.transportInvocation(bad)).message(), "SSH key file not found: " + missing);
  }
  GitTransport noHost{"Token", std::nullopt, std::nullopt, QString("secret")};
  EXPECT_EQ(failureOf(service.transportInvocation(noHost)).message(),
            "The HTTPS token has no valid host to be used for.");
  GitTransport badHost{"Token", std::nullopt, QString("a.example/x y"), QString("secret")};
  failureOf(service.transportInvocation(badHost));
  testing::waitFor(service.dispose());
}

TEST(GitTransportTest, TokenReachesOnlyItsHostThroughAPrivateFile) {
  IsolatedGit isolated;
  // A helper of the user's own that would answer every address: the reset keeps it out.
  runOrFail("git", {"config", "--global", "credential.helper", "!f() { echo password=users-own; }; f"});
  QTemporaryDir dir;
  GitService service;
  GitTransport token{"Hub", std::nullopt, QString("git.example.test:8443"), QString("tok-123")};
  EXPECT_EQ(token.description(), "HTTPS token for git.example.test:8443");
  auto invocation = testing::waitFor(service.transportInvocation(token, false, true));
  const QString joined = invocation.options.join(' ');
  EXPECT_FALSE(joined.contains("tok-123"));  // never on a command line
  ASSERT_EQ(invocation.options.size(), 4);
  EXPECT_EQ(invocation.options.mid(0, 2), QStringList({"-c", "credential.helper="}));

  // The token file: 0600, in the 0700 prompt folder.
  const QString folder = *service.prompts().folder();
  const auto files = QDir(folder).entryInfoList({"token*"}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(files[0].filePath()).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  auto fill = [&](const QByteArray& request) {
    GitRunOptions options;
    options.environment = invocation.environment;
    options.input = request;
    options.optional = true;
    QStringList arguments = invocation.options;
    arguments << "credential" << "fill";
    return QString::fromUtf8(testing::waitFor(service.run(dir.path(), arguments, options)));
  };
  EXPECT_EQ(fill("protocol=https\nhost=git.example.test:8443\n\n"),
            "protocol=https\nhost=git.example.test:8443\nusername=x-access-token\npassword=tok-123\n");
  EXPECT_EQ(fill("protocol=https\nhost=git.example.test:8443\nusername=me\n\n"),
            "protocol=https\nhost=git.example.test:8443\nusername=me\npassword=tok-123\n");
  // Another host, or plain HTTP to the same host, gets nothing (and no prompt may answer).
  EXPECT_EQ(fill("protocol=https\nhost=other.example.test\n\n"), "");
  EXPECT_EQ(fill("protocol=http\nhost=git.example.test:8443\n\n"), "");

  // The file goes with the last copy of the invocation.
  invocation = {};
  EXPECT_TRUE(QDir(folder).entryInfoList({"token*"}, QDir::Files).isEmpty());
  testing::waitFor(service.dispose());
  EXPECT_FALSE(QFileInfo::exists(folder));
}

// ---- pull state and divergence ----

TEST(GitPullStateTest, UnfinishedOperationsRefuseBeforeAnyGitRuns) {
  IsolatedGit isolated;
  QTemporaryDir dir;
  testing::makeGitRepository(dir.path());
  GitService service;
  const auto repository = repositoryAt(dir.path());
  const auto clean = testing::waitFor(service.pullPreflight(repository));
  EXPECT_EQ(clean.branch, "main");
  EXPECT_TRUE(clean.changes.isEmpty());
  const QStringList markers = {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD", "rebase-merge", "rebase-apply",
                               "sequencer"};
  for (const QString& marker : markers) {
    const QString path = repository.gitDir + "/" + marker;
    if (marker.startsWith("rebase") || marker == "sequencer") {
      QDir().mkpath(path);
    } else {
      QFile(path).open(QIODevice::WriteOnly);
    }
    EXPECT_EQ(failureOf(service.pullState(repository)).message(),
              "Finish or abort the current Git operation before pulling.")
        << marker.toStdString();
    QDir(path).removeRecursively();
    QFile::remove(path);
  }
}

TEST(GitPullStateTest, DivergenceCountsBothSides) {
  IsolatedGit isolated;
  QTemporaryDir dir;
  testing::makeGitRepository(dir.path());
  const QString base = QString::fromUtf8(runOrFail("git", {"-C", dir.path(), "rev-parse", "HEAD"})).trimmed();
  runOrFail("git", {"-C", dir.path(), "checkout", "-q", "-b", "other"});
  for (int i = 0; i < 3; ++i) testing::commitFile(dir.path(), QString("o%1").arg(i), "o", "Other");
  const QString other = QString::fromUtf8(runOrFail("git", {"-C", dir.path(), "rev-parse", "HEAD"})).trimmed();
  runOrFail("git", {"-C", dir.path(), "checkout", "-q", "main"});
  testing::commitFile(dir.path(), "m", "m", "Main");
  const QString main = QString::fromUtf8(runOrFail("git", {"-C", dir.path(), "rev-parse", "HEAD"})).trimmed();
  GitService service;
  const auto repository = repositoryAt(dir.path());

  const auto diverged =
      testing::waitFor(service.pullDivergence(repository, "main", main, other, "refs/remotes/origin/main"));
  ASSERT_TRUE(diverged);
  EXPECT_EQ(diverged->upstream(), "origin/main");
  EXPECT_TRUE(diverged->remote());
  EXPECT_EQ(diverged->ahead(), 1);
  EXPECT_EQ(diverged->behind(), 3);
  EXPECT_EQ(diverged->upstreamCommit(), other);
  EXPECT_EQ(diverged->message(),
            "main and origin/main have diverged: 1 commit here, 3 commits on origin/main. Pull only "
            "fast-forwards; rebase or merge to combine them.");
  EXPECT_EQ(diverged->mergeMessage(), "Merge remote-tracking branch 'origin/main'");
  EXPECT_FALSE(diverged->exitCode());

  const auto local = testing::waitFor(service.pullDivergence(repository, "main", main, other, "refs/heads/develop"));
  ASSERT_TRUE(local);
  EXPECT_EQ(local->upstream(), "develop");
  EXPECT_FALSE(local->remote());
  EXPECT_EQ(local->mergeMessage(), "Merge branch 'develop'");

  for (const auto& [a, b] : std::vector<std::pair<QString, QString>>{{main, base}, {base, main}, {main, main}}) {
    EXPECT_FALSE(testing::waitFor(service.pullDivergence(repository, "main", a, b, "refs/remotes/origin/main")));
  }
  // Text that looks like an option is a revision, never an option.
  EXPECT_THROW(testing::waitFor(service.pullDivergence(repository, "main", "--all", main, "refs/heads/x")),
               GitFailure);
}

// ---- fetch, push and fast-forward pull over file:// ----

// The isolated home comes first: the fixture's own git commands must not see the machine's.
struct Remote : IsolatedGit, RemotePair {
  GitService service;
  std::vector<QString> announced;
  GitRepository repository;
  Remote() : repository(repositoryAt(local)) {
    QObject::connect(&service, &GitService::changes, [this](const QString& dir) { announced.push_back(dir); });
  }
  ~Remote() { testing::waitFor(service.dispose()); }
  GitRemoteOptions quiet() const {
    GitRemoteOptions options;
    options.nonInteractive = true;
    return options;
  }
};

TEST(GitRemoteTest, FetchPushAndFastForwardPull) {
  Remote r;
  r.advanceRemote("one");
  testing::waitFor(r.service.remote(r.repository, "fetch", r.quiet()));
  EXPECT_EQ(r.head(r.local, "origin/main"), r.head(r.seed));
  EXPECT_EQ(r.announced.size(), 1u);
  EXPECT_EQ(r.announced.back(), r.repository.commonDir);

  std::vector<GitProgress> progress;
  GitRunContext context;
  context.progress = [&](const GitProgress& p) { progress.push_back(p); };
  testing::waitFor(r.service.remote(r.repository, "pull", r.quiet(), context));
  EXPECT_EQ(r.head(r.local), r.head(r.seed));
  EXPECT_EQ(runOrFail("git", {"-C", r.local, "rev-list", "--merges", "--count", "HEAD"}).trimmed(), "0");
  EXPECT_EQ(r.announced.size(), 2u);

  testing::commitFile(r.local, "two", "2", "Add two");
  testing::waitFor(r.service.remote(r.repository, "push", r.quiet()));
  EXPECT_EQ(r.head(r.bare, "main"), r.head(r.local));

  // Nothing new: a pull is a quiet success.
  testing::waitFor(r.service.remote(r.repository, "pull", r.quiet()));
}

TEST(GitRemoteTest, PullRefusals) {
  Remote r;
  r.advanceRemote("one");
  const QString before = r.head(r.local);

  // Local changes.
  QFile dirty(r.local + "/README.md");
  dirty.open(QIODevice::Append);
  dirty.write("more\n");
  dirty.close();
  EXPECT_EQ(failureOf(r.service.remote(r.repository, "pull", r.quiet())).message(),
            "Local changes are present. Review or commit them first, or choose Fetch only. Pull has not started.");
  runOrFail("git", {"-C", r.local, "checkout", "--", "README.md"});

  // A confirmation that showed another branch or head.
  auto expected = r.quiet();
  expected.expectedBranch = "main";
  expected.expectedHead = QString(40, '0');
  EXPECT_EQ(failureOf(r.service.remote(r.repository, "pull", expected)).message(),
            "The checkout changed while preparing pull. Review the current branch and try again.");

  // Detached HEAD.
  runOrFail("git", {"-C", r.local, "checkout", "-q", "--detach"});
  EXPECT_EQ(failureOf(r.service.remote(r.repository, "pull", r.quiet())).message(),
            "No branch is checked out here: HEAD is detached at " + before.left(10) +
                ", so there is no upstream to pull from. Switch to a branch first. Pull has not started.");
  runOrFail("git", {"-C", r.local, "checkout", "-q", "main"});
  EXPECT_TRUE(r.announced.empty());  // nothing of that touched the repository
  EXPECT_EQ(r.head(r.local, "origin/main"), before);

  // Two upstream merge entries.
  runOrFail("git", {"-C", r.local, "config", "--add", "branch.main.merge", "refs/heads/other"});
  EXPECT_EQ(failureOf(r.service.remote(r.repository, "pull", r.quiet())).message(),
            "Set a single upstream branch before pulling.");
  runOrFail("git", {"-C", r.local, "config", "--unset-all", "branch.main.merge"});
  runOrFail("git", {"-C", r.local, "config", "branch.main.merge", "refs/heads/main"});

  // The upstream configuration moves while the fetch runs.
  auto moving = r.quiet();
  moving.beforeFetch = [&]() -> QCoro::Task<void> {
    runOrFail("git", {"-C", r.local, "config", "branch.main.remote", "."});
    co_return;
  };
  const auto announcedBefore = r.announced.size();
  EXPECT_TRUE(failureOf(r.service.remote(r.repository, "pull", moving))
                  .message()
                  .startsWith("Fetched updates, but the checkout or upstream changed."));
  EXPECT_EQ(r.announced.size(), announcedBefore + 1);
  runOrFail("git", {"-C", r.local, "config", "branch.main.remote", "origin"});

  // Diverged: a commit here and one there.
  testing::commitFile(r.local, "mine", "m", "Mine");
  const QString mine = r.head(r.local);
  const auto diverged = failureOf<PullDiverged>(r.service.remote(r.repository, "pull", r.quiet()));
  EXPECT_EQ(diverged.ahead(), 1);
  EXPECT_EQ(diverged.behind(), 1);
  EXPECT_EQ(diverged.upstream(), "origin/main");
  EXPECT_EQ(r.head(r.local), mine);  // no merge commit

  // An unfinished merge.
  QFile(r.repository.gitDir + "/MERGE_HEAD").open(QIODevice::WriteOnly);
  EXPECT_EQ(failureOf(r.service.remote(r.repository, "pull", r.quiet())).message(),
            "Finish or abort the current Git operation before pulling.");
  QFile::remove(r.repository.gitDir + "/MERGE_HEAD");

  // A push that git refuses (not a fast-forward) passes git's own sentence on.
  EXPECT_TRUE(failureOf(r.service.remote(r.repository, "push", r.quiet())).message().contains("rejected"));
}

TEST(GitRemoteTest, ProgrammingErrorsRefuseBeforeAnythingRuns) {
  Remote r;
  auto guarded = r.quiet();
  guarded.beforeFetch = []() -> QCoro::Task<void> { co_return; };
  EXPECT_THROW(testing::waitFor(r.service.remote(r.repository, "push", guarded)), std::invalid_argument);
  EXPECT_THROW(testing::waitFor(r.service.remote(r.repository, "merge", r.quiet())), std::invalid_argument);
  EXPECT_TRUE(r.announced.empty());
}

TEST(GitRemoteTest, ProgressOfARealClone) {
  Remote r;
  for (int i = 0; i < 5; ++i) r.advanceRemote(QString("file%1").arg(i));
  std::vector<GitProgress> progress;
  GitRunContext context;
  context.progress = [&](const GitProgress& p) { progress.push_back(p); };
  QStringList arguments{"clone"};
  arguments += progressFlag(context);
  arguments << "--" << QUrl::fromLocalFile(r.bare).toString() << r.dir.path() + "/copy";
  testing::waitFor(r.service.run(std::nullopt, arguments, {}, context));
  const auto receiving = std::find_if(progress.begin(), progress.end(),
                                      [](const GitProgress& p) { return p.phase == "Receiving objects"; });
  ASSERT_NE(receiving, progress.end());
  EXPECT_TRUE(receiving->total.has_value());
  EXPECT_EQ(progress.back().done, progress.back().total.value_or(progress.back().done));
}

TEST(GitRemoteTest, AStalledFetchStopsOnItsFirstProgressLine) {
  Remote r;
  r.advanceRemote("one");
  // The remote side reports progress and then never answers.
  const QString slow = r.dir.path() + "/slow-upload-pack";
  QFile script(slow);
  script.open(QIODevice::WriteOnly);
  script.write("#!/bin/sh\nprintf 'Counting objects: 1\\n' >&2\nexec sleep 600\n");
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  runOrFail("git", {"-C", r.local, "config", "remote.origin.uploadpack", slow});

  auto stop = std::make_shared<GitStop>();
  GitRunContext context;
  context.stop = stop;
  int lines = 0;
  context.progress = [&](const GitProgress&) {
    ++lines;
    EXPECT_TRUE(stop->available());
    stop->stop();
  };
  const auto stopped = failureOf<GitStopped>(r.service.remote(r.repository, "pull", r.quiet(), context));
  EXPECT_EQ(stopped.subcommand(), "fetch");
  EXPECT_GE(lines, 1);
  EXPECT_TRUE(stop->requested());
  EXPECT_FALSE(stop->available());
  EXPECT_EQ(r.head(r.local, "origin/main"), r.head(r.local));  // nothing merged
  // A handle stopped before a run ends every later transfer under it at once.
  EXPECT_THROW(testing::waitFor(r.service.remote(r.repository, "fetch", r.quiet(), context)), GitStopped);
}

}  // namespace
}  // namespace vexa
