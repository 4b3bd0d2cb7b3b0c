#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUrl>
#include <algorithm>

#include "vexa/core/git/git_service.h"
#include "vexa/core/git/tests/git_work_fixture.h"
#include "vexa/core/git/tests/test_spawner.h"

namespace vexa {
namespace {

using namespace testing::gitwork;
using testing::git;
using testing::writeFile;

struct Commits {
  testing::IsolatedGit home;
  QTemporaryDir dir;
  QString path = dir.path() + "/repo";
  GitRepository repository;
  std::shared_ptr<testing::TestSpawner> spawner = std::make_shared<testing::TestSpawner>();
  GitService service{spawner};
  QStringList announced;

  Commits() {
    testing::makeGitRepository(path);
    repository = openedAt(path);
    QObject::connect(&service, &GitService::changes, [this](const QString& c) { announced << c; });
  }
  ~Commits() { finish(service.dispose()); }

  void stage(const QString& name, const QByteArray& bytes) {
    writeFile(path + "/" + name, bytes);
    git(path, {"add", "--", name});
  }
  QString show(const QString& format) { return git(path, {"log", "-1", "--format=" + format}); }
};

GitIdentity identity(QString signing = {}, QString key = {}) {
  return {"Work", "Ada Agent", "ada@vexa.invalid", std::move(signing), std::move(key)};
}

TEST(GitCommitsTest, CommitsTheMessageAsWrittenUnderTheIdentity) {
  Commits c;
  EXPECT_EQ(failureOf(c.service.commit(c.repository, " \n\n  ", std::nullopt)), "Enter a commit message.");
  EXPECT_TRUE(c.spawner->calls.empty());

  c.stage("a.txt", "a\n");
  finish(c.service.commit(c.repository, "Add a\n\nWhy it matters.\n\n\n", std::nullopt));
  const auto& plain = c.spawner->calls.back();
  EXPECT_EQ(plain.arguments.mid(2), QStringList({"commit", "--file=-"}));
  EXPECT_EQ(plain.options.input, QByteArray("Add a\n\nWhy it matters.\n\n\n"));
  EXPECT_FALSE(plain.options.environment.contains("GIT_AUTHOR_NAME"));
  EXPECT_FALSE(plain.options.environment.contains("GIT_COMMITTER_NAME"));
  EXPECT_EQ(c.show("%an|%cn|%B"), "Vexa Test|Vexa Test|Add a\n\nWhy it matters.");
  EXPECT_EQ(c.announced, QStringList{c.repository.commonDir});

  c.stage("b.txt", "b\n");
  finish(c.service.commit(c.repository, "Add b", identity("none")));
  EXPECT_EQ(c.spawner->calls.back().arguments.mid(2),
            QStringList({"-c", "commit.gpgsign=false", "commit", "--file=-"}));
  EXPECT_EQ(c.show("%an <%ae>|%cn <%ce>"), "Ada Agent <ada@vexa.invalid>|Ada Agent <ada@vexa.invalid>");

  // Amending keeps the author and changes only the committer.
  git(c.path, {"commit", "-q", "--amend", "--reset-author", "-m", "By the test"});
  finish(c.service.commit(c.repository, "Add b, amended", identity(), true));
  EXPECT_FALSE(c.spawner->calls.back().options.environment.contains("GIT_AUTHOR_NAME"));
  EXPECT_EQ(c.show("%an|%cn|%s"), "Vexa Test|Ada Agent|Add b, amended");

  // Git's own refusal still announces the repository.
  EXPECT_FALSE(failureOf(c.service.commit(c.repository, "Nothing staged", std::nullopt)).isEmpty());
  EXPECT_EQ(c.announced.size(), 4);
}

TEST(GitCommitsTest, SigningOptionsFollowTheIdentity) {
  testing::IsolatedGit home;
  const QString h = home.path();
  EXPECT_EQ(GitService::signingOptions(std::nullopt), QStringList());
  EXPECT_EQ(GitService::signingOptions(identity()), QStringList());
  EXPECT_EQ(GitService::signingOptions(identity("openpgp", "  ~/keys/ABC  ")),
            QStringList({"-c", "commit.gpgsign=true", "-c", "gpg.format=openpgp", "-c",
                         "user.signingkey=" + h + "/keys/ABC"}));
  EXPECT_EQ(GitService::signingOptions(identity("ssh", "key::ssh-ed25519 AAAAC3Nza")).last(),
            "user.signingkey=key::ssh-ed25519 AAAAC3Nza");
  EXPECT_EQ(GitService::signingOptions(identity("x509", "~user/cert")).last(), "user.signingkey=~user/cert");

  const auto refusal = [](const GitIdentity& who) {
    try {
      GitService::signingOptions(who);
    } catch (const GitFailure& failure) {
      return failure.message();
    }
    return QString();
  };
  EXPECT_EQ(refusal(identity("ssh", "~/.ssh/missing")), "SSH signing key not found: " + h + "/.ssh/missing");
  for (const QString& key : {QString(""), QString("   "), QString("-Ssomething"), QString("a\nb"),
                             QString("a\rb"), QString("a") + QChar(u'\0') + "b"}) {
    EXPECT_EQ(refusal(identity("x509", key)), "Enter the signing key for Work.");
  }
  EXPECT_EQ(refusal(identity("gpg", "ABC")), "Unsupported signing format: gpg");
  EXPECT_EQ(refusal(identity("SSH", "key::x")), "Unsupported signing format: SSH");
}

TEST(GitCommitsTest, SignsWithAnSshKeyMadeHere) {
  Commits c;
  const QString key = c.home.path() + "/signing";
  testing::runOrFail("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-C", "vexa-test", "-f", key});
  c.stage("signed.txt", "signed\n");
  finish(c.service.commit(c.repository, "Signed work", identity("ssh", "~/signing")));

  const QString object = git(c.path, {"cat-file", "commit", "HEAD"});
  EXPECT_TRUE(object.contains("-----BEGIN SSH SIGNATURE-----")) << object.toStdString();
  QFile publicKey(key + ".pub");
  ASSERT_TRUE(publicKey.open(QIODevice::ReadOnly));
  writeFile(c.home.path() + "/allowed", "ada@vexa.invalid " + publicKey.readAll());
  const QString verified = QString::fromUtf8(testing::runOrFail(
      "git", {"-C", c.path, "-c", "gpg.ssh.allowedSignersFile=" + c.home.path() + "/allowed", "log", "-1",
              "--format=%G?"}));
  EXPECT_EQ(verified.trimmed(), "G");
}

// A bare remote that serves a pull request head no branch of the clone has.
struct RequestHeads : Commits {
  QString bare = dir.path() + "/remote.git";
  QString requestHead;

  RequestHeads() {
    git(path, {"clone", "-q", "--bare", path, bare});
    git(path, {"remote", "add", "origin", QUrl::fromLocalFile(bare).toString()});
    const QString seed = dir.path() + "/seed";
    git(dir.path(), {"clone", "-q", bare, seed});
    requestHead = commitOne(seed, "pr.txt", "proposed\n", "Proposed change");
    git(seed, {"push", "-q", "origin", "HEAD:refs/pull/7/head"});
  }
};

TEST(GitCommitsTest, FetchesARequestHeadIntoTheObjectStoreOnly) {
  RequestHeads r;
  const QString zeros = QString(40, '0');
  for (const auto& [ref, oid] : std::vector<std::pair<QString, QString>>{
           {"refs/pull/7/head", r.requestHead.toUpper()},
           {"refs/pull/7/head", r.requestHead.left(39)},
           {"refs/pull/7/merge", r.requestHead},
           {"refs/pull/x/head", r.requestHead},
           {"refs/heads/main", r.requestHead},
           {"refs/merge-requests/7/head\n", r.requestHead}}) {
    EXPECT_EQ(failureOf(r.service.fetchRequestHead(r.repository, "origin", ref, oid)),
              "Choose a pull or merge request head.");
  }
  EXPECT_TRUE(r.spawner->calls.empty());

  bool asked = false;
  r.service.contentTransport = [&](GitRepository) -> QCoro::Task<std::optional<GitTransport>> {
    asked = true;
    co_return std::nullopt;
  };
  EXPECT_TRUE(testing::waitFor(r.service.fetchRequestHead(r.repository, "origin", "refs/pull/7/head", r.requestHead)));
  EXPECT_TRUE(asked);
  EXPECT_EQ(git(r.path, {"cat-file", "-t", r.requestHead}), "commit");
  EXPECT_FALSE(QFile::exists(r.repository.gitDir + "/FETCH_HEAD"));
  EXPECT_EQ(git(r.path, {"for-each-ref", "--format=%(refname)"}), "refs/heads/main");
  EXPECT_EQ(r.announced, QStringList{r.repository.commonDir});

  // Present already: nothing is fetched.
  const auto runs = r.spawner->calls.size();
  EXPECT_FALSE(testing::waitFor(r.service.fetchRequestHead(r.repository, "origin", "refs/pull/7/head", r.requestHead)));
  EXPECT_EQ(r.spawner->calls.size(), runs + 1);

  // The request moved on since it was read.
  EXPECT_EQ(failureOf(r.service.fetchRequestHead(r.repository, "origin", "refs/pull/7/head", QString(64, 'a'))),
            "The request has new commits since it was read. Open it again.");
}

TEST(GitCommitsTest, ClonesFromALocalBareRepositoryAndOpensIt) {
  RequestHeads r;
  const QString url = QUrl::fromLocalFile(r.bare).toString();
  const QString full = r.dir.path() + "/full";
  GitRepository cloned = testing::waitFor(r.service.clone(url, full, false, std::nullopt));
  EXPECT_EQ(cloned, openedAt(full));
  EXPECT_EQ(git(full, {"log", "-1", "--format=%s"}), "First commit");
  const auto call = *std::find_if(r.spawner->calls.begin(), r.spawner->calls.end(),
                                  [](const auto& run) { return run.arguments.contains("clone"); });
  EXPECT_EQ(call.arguments.mid(2), QStringList({"clone", "--", url, full}));
  EXPECT_FALSE(call.options.workingDirectory);
  EXPECT_EQ(call.options.timeout, std::chrono::milliseconds(600'000));
  EXPECT_EQ(call.options.environment.value("GIT_NO_LAZY_FETCH"), "0");

  const QString partial = r.dir.path() + "/partial";
  GitRunContext listening;
  listening.progress = [](const GitProgress&) {};
  testing::waitFor(r.service.clone(url, partial, true, std::nullopt, listening));
  EXPECT_EQ(git(partial, {"config", "remote.origin.partialclonefilter"}), "blob:none");

  // A URL that reads like an option is only ever a URL.
  EXPECT_FALSE(failureOf(r.service.clone("--upload-pack=touch " + r.dir.path() + "/pwned", r.dir.path() + "/x", false,
                                         std::nullopt))
                   .isEmpty());
  EXPECT_FALSE(QFile::exists(r.dir.path() + "/pwned"));
  EXPECT_TRUE(r.announced.isEmpty());
}

TEST(GitCommitsTest, PhonePatchesStayInsideTheWorktree) {
  Commits c;
  writeFile(c.path + "/notes.txt", "one\ntwo\n");
  const QString patch = QString::fromUtf8(testing::waitFor(c.service.untrackedPhonePatch(c.path, "notes.txt")));
  EXPECT_TRUE(patch.contains("new file mode 100644")) << patch.toStdString();
  EXPECT_TRUE(patch.contains("+one\n+two\n"));
  EXPECT_EQ(c.spawner->calls.back().options.environment.value("GIT_ALLOW_PROTOCOL", "unset"), "");

  QTemporaryDir outside;
  writeFile(outside.path() + "/secret.txt", "secret\n");
  QDir().mkpath(c.path + "/inner");
  writeFile(c.path + "/inner/kept.txt", "kept\n");
  ASSERT_TRUE(QFile::link(outside.path(), c.path + "/away"));
  ASSERT_TRUE(QFile::link(c.path + "/inner", c.path + "/alias"));
  const auto runs = c.spawner->calls.size();
  for (const QString& path : {outside.path() + "/secret.txt", QString("../secret.txt"), QString("inner/../../x"),
                              QString("away/secret.txt"), QString("alias/../away/secret.txt"), QString(""),
                              QString("no/such/folder.txt")}) {
    EXPECT_EQ(failureOf(c.service.untrackedPhonePatch(c.path, path)).isEmpty(), false) << path.toStdString();
  }
  EXPECT_EQ(failureOf(c.service.untrackedPhonePatch(c.path, "away/secret.txt")), "Choose a file inside this worktree.");
  EXPECT_EQ(c.spawner->calls.size(), runs);

  // A link whose folder stays inside is fine; a link itself shows as its target, never followed.
  EXPECT_TRUE(testing::waitFor(c.service.untrackedPhonePatch(c.path, "alias/kept.txt")).contains("+kept"));
  ASSERT_TRUE(QFile::link(outside.path() + "/secret.txt", c.path + "/pointer"));
  const QByteArray link = testing::waitFor(c.service.untrackedPhonePatch(c.path, "pointer"));
  EXPECT_TRUE(link.contains("new file mode 120000"));
  EXPECT_FALSE(link.contains("+secret"));
}

TEST(GitCommitsTest, BranchChangesReachTheHookAndItsFailuresStayThere) {
  Commits c;
  int calls = 0;
  QMap<QString, std::optional<QString>> seen;
  c.service.onBranchesChanged = [&](GitRepository, QMap<QString, std::optional<QString>> changed)
      -> QCoro::Task<void> {
    ++calls;
    seen = changed;
    throw GitFailure("links are read-only");
    co_return;
  };
  finish(c.service.tellBranchesChanged(c.repository, {}));
  EXPECT_EQ(calls, 0);
  const QMap<QString, std::optional<QString>> changes{{"refs/heads/old", QString("refs/heads/new")},
                                                      {"refs/heads/gone", std::nullopt}};
  finish(c.service.tellBranchesChanged(c.repository, changes));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, changes);

  c.service.onBranchesChanged = [&](GitRepository, QMap<QString, std::optional<QString>>) -> QCoro::Task<void> {
    throw StateError("thrown before any work");
  };
  finish(c.service.tellBranchesChanged(c.repository, changes));
}

}  // namespace
}  // namespace vexa
