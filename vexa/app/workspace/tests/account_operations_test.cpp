#include <QFile>

#include "git_workspace_test_support.h"
#include "vexa_providers/src/ci_credentials.h"

using namespace vexa;
using vexa::testing::TestWorkspace;
using vexa::testing::WorkspaceFixture;

namespace {

AccountProfile profile(const QString& id, AccountProvider provider) {
  AccountProfile made;
  made.id = id;
  made.label = id + " label";
  made.provider = provider;
  if (provider == AccountProvider::git) {
    made.authorName = "Ada";
    made.authorEmail = "ada@example.test";
  }
  return made;
}

WorkspaceProject member(const QString& id, std::optional<QString> identity, std::optional<QString> ci,
                        std::optional<QString> transport) {
  WorkspaceProject made;
  made.projectId = id;
  made.path = "/code/" + id;
  made.identityId = std::move(identity);
  made.ciAccountId = std::move(ci);
  made.transportId = std::move(transport);
  return made;
}

template <typename T>
QString failureMessage(QCoro::Task<T> task) {
  try {
    vexa::testing::waitFor(std::move(task));
  } catch (const Failure& failure) {
    return failure.message();
  }
  return {};
}

const AccountProfile* stored(const GitWorkspace& workspace, const QString& id) {
  for (const AccountProfile& account : workspace.settings().accounts) {
    if (account.id == id) return &account;
  }
  return nullptr;
}

}  // namespace

// Workspaces "a" and "b" both use the author "me" as their default and the GitHub account "gh";
// project p1 of "a" has "gh" as its CI account and transport.
class AccountOperations : public WorkspaceFixture {
 protected:
  void SetUp() override {
    WorkspaceFixture::SetUp();
    PreferencesDocument document;
    for (const QString& id : {QString("p1"), QString("p2")}) {
      document.projects.append({id, id, "/code/" + id, "/code/" + id + "/.git"});
    }
    AccountProfile gh = profile("gh", AccountProvider::github);
    gh.sshKeyPath = "~/.ssh/id_gh";
    gh.verifiedUserId = "7";
    gh.host = "https://github.com";
    gh.lastUsedAt = WallTime(std::chrono::seconds(1'600'000'000));
    document.accounts = {profile("me", AccountProvider::git), gh, profile("codex", AccountProvider::codex)};
    WorkspaceProfile::Values a;
    a.accountIds = {"me", "gh"};
    a.identityId = "me";
    a.transportId = "gh";
    a.projects = {member("p1", "me", "gh", "gh"), member("p2", std::nullopt, std::nullopt, std::nullopt)};
    WorkspaceProfile::Values b;
    b.accountIds = {"me", "gh"};
    b.identityId = "me";
    document.workspaces = {WorkspaceProfile("a", "A", a), WorkspaceProfile("b", "B", b)};
    document.lastWorkspaceId = "a";
    writeDocument(document.toJson());
  }
  const WorkspaceProfile& workspaceOf(const GitWorkspace& workspace, const QString& id) {
    for (const WorkspaceProfile& profile : workspace.settings().workspaces) {
      if (profile.id == id) return profile;
    }
    throw StateError("missing");
  }
  QString tokens() const { return QFileInfo(settings).absolutePath() + "/ci-tokens"; }
};

TEST_F(AccountOperations, PutAccountChecksItsInputBeforeAnythingIsQueued) {
  TestWorkspace& workspace = loaded();
  ASSERT_FALSE(workspace.notice()) << workspace.notice()->toStdString();
  const QString author = "Enter a label and a valid author name and email.";
  struct Case {
    QString name;
    std::function<void(AccountProfile&)> change;
    QString sentence;  // empty: accepted
  };
  const QList<Case> cases = {
      {"blank label", [](AccountProfile& a) { a.label = "  "; }, author},
      {"leading blank in email", [](AccountProfile& a) { a.authorEmail = " ada@example.test"; }, author},
      {"two at signs", [](AccountProfile& a) { a.authorEmail = "ada@@example.test"; }, author},
      {"angle in name", [](AccountProfile& a) { a.authorName = "Ada <x>"; }, author},
      {"blank name", [](AccountProfile& a) { a.authorName = " "; }, author},
      {"ssh without key", [](AccountProfile& a) { a.signing = "ssh"; a.signingKey = "  "; }, "Enter the signing key."},
      {"no signing, any key", [](AccountProfile& a) { a.signingKey = "ignored"; }, ""},
      {"github without author", [](AccountProfile& a) {
         a.provider = AccountProvider::github;
         a.authorName.clear();
         a.authorEmail.clear();
       }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    AccountProfile account = profile("new", AccountProvider::git);
    c.change(account);
    const int writes = workspace.writes;
    EXPECT_EQ(failureMessage(workspace.putAccount(account, "b")), c.sentence);
    EXPECT_EQ(workspace.writes - writes, c.sentence.isEmpty() ? 1 : 0);
  }
  EXPECT_EQ(workspaceOf(workspace, "b").accountIds, QStringList({"me", "gh", "new"}));
}

TEST_F(AccountOperations, ReplacingKeepsTheLastUseOnlyForTheSameUser) {
  TestWorkspace& workspace = loaded();
  AccountProfile relabelled = *stored(workspace, "gh");
  relabelled.label = "Work";
  relabelled.lastUsedAt.reset();
  vexa::testing::waitFor(workspace.putAccount(relabelled, "a"));
  EXPECT_EQ(stored(workspace, "gh")->label, "Work");
  EXPECT_TRUE(stored(workspace, "gh")->lastUsedAt);
  EXPECT_EQ(workspaceOf(workspace, "a").accountIds, QStringList({"me", "gh"}));
  relabelled.host = "https://github.example";
  vexa::testing::waitFor(workspace.putAccount(relabelled, "a"));
  EXPECT_FALSE(stored(workspace, "gh")->lastUsedAt);

  // recordCiUse needs the same verified user and a later time.
  AccountProfile other = relabelled;
  other.verifiedUserId = "8";
  vexa::testing::waitFor(workspace.recordCiUse(other));
  EXPECT_FALSE(stored(workspace, "gh")->lastUsedAt);
  vexa::testing::waitFor(workspace.recordCiUse(relabelled));
  EXPECT_TRUE(stored(workspace, "gh")->lastUsedAt);
}

TEST_F(AccountOperations, UnlinkingAndDeletingClearEveryChoice) {
  TestWorkspace& workspace = loaded();
  EXPECT_EQ(workspace.accountUsage("me"), (AccountUsage{.workspaces = 2, .defaults = 2, .projects = 1}));
  EXPECT_EQ(workspace.accountUsage("gh"), (AccountUsage{.workspaces = 2, .defaults = 1, .projects = 1}));

  vexa::testing::waitFor(workspace.unlinkAccount("a", "gh"));
  const WorkspaceProfile& a = workspaceOf(workspace, "a");
  EXPECT_EQ(a.accountIds, QStringList({"me"}));
  EXPECT_EQ(a.transportId, std::nullopt);
  EXPECT_EQ(a.projects[0].ciAccountId, std::nullopt);
  EXPECT_EQ(a.projects[0].transportId, std::nullopt);
  EXPECT_EQ(workspaceOf(workspace, "b").accountIds, QStringList({"me", "gh"})) << "other workspaces keep it";
  EXPECT_EQ(failureMessage(workspace.unlinkAccount("a", "gh")), "Account is no longer linked to this workspace.");

  CiCredentials* credentials = workspace.ciCredentials();
  vexa::testing::waitFor(credentials->write("me", "token"));
  vexa::testing::waitFor(workspace.deleteAccount("me"));
  EXPECT_EQ(stored(workspace, "me"), nullptr);
  for (const QString id : {"a", "b"}) {
    const WorkspaceProfile& profile = workspaceOf(workspace, id);
    EXPECT_FALSE(profile.accountIds.contains("me"));
    EXPECT_EQ(profile.identityId, std::nullopt);
  }
  EXPECT_EQ(workspaceOf(workspace, "a").projects[0].identityId, std::nullopt);
  EXPECT_EQ(credentials->revision("me"), 2);
  EXPECT_EQ(vexa::testing::waitFor(credentials->accessToken("me")), std::nullopt);
  EXPECT_EQ(failureMessage(workspace.deleteAccount("me")), "Account profile no longer exists.");
}

TEST_F(AccountOperations, RefusalsAndFailedWritesLeaveEverythingAsItWas) {
  TestWorkspace& workspace = loaded();
  const PreferencesDocument before = workspace.settings();
  struct Case {
    QString name;
    std::function<QCoro::Task<void>()> call;
    QString sentence;
  };
  const QList<Case> cases = {
      {"link to a missing workspace", [&] { return workspace.linkAccount("gone", "gh"); }, "Workspace no longer exists."},
      {"link a missing account", [&] { return workspace.linkAccount("a", "gone"); }, "Account no longer exists."},
      {"CI account of a missing member", [&] { return workspace.setCiAccount("b", "p1", "gh"); },
       "Project is no longer linked to this workspace."},
      {"CI account that is no code host", [&] { return workspace.setCiAccount("a", "p2", "me"); },
       "Choose an available provider account."},
      {"put into a missing workspace", [&] { return workspace.putAccount(profile("x", AccountProvider::git), "gone"); },
       "Workspace no longer exists."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(failureMessage(c.call()), c.sentence);
  }
  workspace.failNext = 1;
  EXPECT_EQ(failureMessage(workspace.linkAccount("b", "codex")), "No space left on device");
  EXPECT_EQ(workspace.settings(), before);
  // The queue goes on in order after a failure.
  auto first = workspace.setCiAccount("a", "p2", "gh");
  auto second = workspace.unlinkAccount("a", "gh");
  vexa::testing::waitFor(std::move(first));
  vexa::testing::waitFor(std::move(second));
  EXPECT_EQ(workspaceOf(workspace, "a").projects[1].ciAccountId, std::nullopt);
}

TEST_F(AccountOperations, ASignInsTokenIsTakenBackWhenTheProfileIsNotStored) {
  TestWorkspace& workspace = loaded();
  CiCredentials& credentials = *workspace.ciCredentials();
  AccountProfile gh = *stored(workspace, "gh");

  vexa::testing::waitFor(workspace.saveAccount(gh, "a", QString("first")));
  EXPECT_EQ(vexa::testing::waitFor(credentials.accessToken("gh")), QString("first"));

  // The previous token comes back.
  workspace.failNext = 1;
  EXPECT_EQ(failureMessage(workspace.saveAccount(gh, "a", QString("second"))), "No space left on device");
  EXPECT_EQ(vexa::testing::waitFor(credentials.accessToken("gh")), QString("first"));

  // Without one, the new token goes.
  AccountProfile fresh = profile("fresh", AccountProvider::gitlab);
  workspace.failNext = 1;
  EXPECT_FALSE(failureMessage(workspace.saveAccount(fresh, "a", QString("new"))).isEmpty());
  EXPECT_FALSE(QFile::exists(tokens() + "/fresh.secure"));
  EXPECT_EQ(stored(workspace, "fresh"), nullptr);

  // A token that no longer decrypts does not stand in the way of a new sign-in.
  QFile::remove(tokens() + "/gh.secure");
  QFile::copy(tokens() + "/../settings.secure", tokens() + "/gh.secure");
  EXPECT_EQ(failureMessage(credentials.accessToken("gh")), "Stored CI token could not be decrypted.");
  vexa::testing::waitFor(workspace.saveAccount(gh, "a", QString("again")));
  EXPECT_EQ(vexa::testing::waitFor(credentials.accessToken("gh")), QString("again"));

  // A vault that cannot write keeps the profile out.
  QDir(tokens()).removeRecursively();
  vexa::testing::writeFile(tokens(), "a file where the folder belongs");
  EXPECT_FALSE(failureMessage(workspace.saveAccount(fresh, "a", QString("new"))).isEmpty());
  EXPECT_EQ(stored(workspace, "fresh"), nullptr);
}
