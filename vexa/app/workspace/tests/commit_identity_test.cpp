#include "git_workspace_test_support.h"

using namespace vexa;
using vexa::testing::TestWorkspace;
using vexa::testing::WorkspaceFixture;

namespace {

// Saved tokens by account id.
struct TokenStore : CiCredentials {
  QMap<QString, QString> tokens;
  QCoro::Task<std::optional<QString>> accessToken(QString accountId, std::optional<QString>) override {
    if (!tokens.contains(accountId)) co_return std::nullopt;
    co_return tokens.value(accountId);
  }
};

AccountProfile account(const QString& id, AccountProvider provider, const QString& sshKey = {}, bool https = false) {
  AccountProfile made;
  made.id = id;
  made.label = id + QStringLiteral(" label");
  made.provider = provider;
  made.sshKeyPath = sshKey;
  made.httpsToken = https;
  if (provider == AccountProvider::git) {
    made.authorName = QStringLiteral("Ada");
    made.authorEmail = QStringLiteral("ada@example.test");
  }
  return made;
}

WorkspaceProject member(const QString& projectId, const QString& path, std::optional<QString> identity,
                        std::optional<QString> transport) {
  WorkspaceProject made;
  made.projectId = projectId;
  made.path = path;
  made.identityId = std::move(identity);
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
  return QStringLiteral("<no failure>");
}

template <typename T>
std::optional<QString> idOf(const std::optional<T>& account) {
  if (!account) return std::nullopt;
  return account->id;
}

}  // namespace

// Workspace "w" links a GitHub account with an SSH key (its default transport), a GitLab account
// and two Git identities (id1 its default identity). Project p1 refuses both defaults with the
// markers, p2 keeps the defaults, p3 names accounts that are stored but not linked here (or that
// do not fit), and "p4" is a member of the second and third workspaces only.
class CommitIdentity : public WorkspaceFixture {
 protected:
  void SetUp() override {
    WorkspaceFixture::SetUp();
    PreferencesDocument document;
    for (const QString id : {"p1", "p2", "p3", "p4"}) {
      document.projects.append({id, id, path(id), path(id) + "/.git"});
    }
    document.accounts = {account("gh", AccountProvider::github, "~/.ssh/id_gh"),
                         account("gl", AccountProvider::gitlab, {}, true),
                         account("id1", AccountProvider::git),
                         account("id2", AccountProvider::git),
                         account("unlinked", AccountProvider::github, "/keys/other"),
                         account("author", AccountProvider::git)};
    WorkspaceProfile::Values w;
    w.accountIds = {"gh", "gl", "id1", "id2"};
    w.identityId = "id1";
    w.transportId = "gh";
    w.projects = {member("p1", path("p1"), "repository", "installed"), member("p2", path("p2"), {}, {}),
                  member("p3", path("p3"), "author", "unlinked")};
    WorkspaceProfile::Values second;
    second.accountIds = {"gh", "id2"};
    second.transportId = "gh";
    second.identityId = "gh";  // not a Git identity
    second.projects = {member("p4", path("p4"), {}, {})};
    WorkspaceProfile::Values third;
    third.accountIds = {"gl"};
    third.transportId = "gl";
    third.projects = {member("p4", path("p4"), {}, {})};
    document.workspaces = {WorkspaceProfile("w", "W", w), WorkspaceProfile("second", "Second", second),
                           WorkspaceProfile("third", "Third", third)};
    document.lastWorkspaceId = "w";
    writeDocument(document.toJson());
  }

  QString path(const QString& name) const { return root + "/code/" + name; }

  TestWorkspace& withTokens(QMap<QString, QString> tokens = {}) {
    GitWorkspace::Options options;
    options.makeCiCredentials = [tokens](const QString&) {
      auto store = std::make_unique<TokenStore>();
      store->tokens = tokens;
      return store;
    };
    return loaded(std::move(options));
  }
};

TEST_F(CommitIdentity, MembersChoicesWinOverTheWorkspaceDefaults) {
  auto& workspace = withTokens();
  struct Case {
    QString workspace;
    QString path;
    std::optional<QString> identity;
    std::optional<QString> transport;
  };
  const QList<Case> cases = {
      {"w", path("p1"), std::nullopt, std::nullopt},  // the markers skip both defaults
      {"w", path("p2"), "id1", "gh"},                 // the defaults
      {"w", path("p3"), std::nullopt, std::nullopt},  // unlinked or wrong-kind choices are not replaced
      {"w", root + "/elsewhere", "id1", "gh"},        // no known project
      {"w", path("p4"), "id1", "gh"},                 // not a member here
      {"second", path("p4"), std::nullopt, "gh"},     // a GitHub account is no commit identity
      {"gone", path("p2"), "id1", "gh"},              // an unknown id falls back to the last workspace
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.workspace + " " + c.path).toStdString());
    EXPECT_EQ(idOf(workspace.commitIdentity(c.workspace, c.path)), c.identity);
    EXPECT_EQ(idOf(workspace.transportAccount(c.workspace, c.path)), c.transport);
  }

  // The default identity named by a member stays in force when it is a linked Git identity.
  vexa::testing::waitFor(workspace.setCommitIdentity("w", QString("id2"), QString("p3")));
  EXPECT_EQ(idOf(workspace.commitIdentity("w", path("p3"))), "id2");
}

TEST_F(CommitIdentity, TransportsOfAccounts) {
  auto& workspace = withTokens({{"glt", "tok-9"}});
  const QString home = qEnvironmentVariable("HOME");

  GitTransport ssh = vexa::testing::waitFor(workspace.transportOf(account("a", AccountProvider::github,
                                                                          "  ~/keys/id_a \t")));
  EXPECT_EQ(ssh, (GitTransport{"a label", home + "/keys/id_a", std::nullopt, std::nullopt, std::nullopt}));

  // Only "~/" is the home folder; blanks alone are no key at all.
  const QList<std::pair<QString, std::optional<QString>>> keys = {
      {"~bob/.ssh/id", "~bob/.ssh/id"}, {"~\\keys\\id", "~\\keys\\id"}, {"/abs/id", "/abs/id"}, {"   ", std::nullopt}};
  for (const auto& [given, expected] : keys) {
    const AccountProfile profile = account("k", AccountProvider::gitlab, given);
    EXPECT_TRUE(profile.hasTransport());
    const GitTransport transport = vexa::testing::waitFor(workspace.transportOf(profile));
    EXPECT_EQ(transport.sshKey, expected) << given.toStdString();
    EXPECT_EQ(transport.host, std::nullopt);
    EXPECT_EQ(transport.token, std::nullopt);
  }

  // A token: the account's host, and the user name that goes with it.
  AccountProfile gitlab = account("glt", AccountProvider::gitlab, "~/id", true);
  gitlab.host = "https://git.example.test:8443";
  gitlab.login = "someone";
  const GitTransport token = vexa::testing::waitFor(workspace.transportOf(gitlab));
  EXPECT_EQ(token.host, "git.example.test:8443");
  EXPECT_EQ(token.token, "tok-9");
  EXPECT_EQ(token.username, "oauth2");
  EXPECT_EQ(token.sshKey, home + "/id");

  // Asked for a token that is not saved.
  EXPECT_EQ(failureMessage(workspace.transportOf(account("gl", AccountProvider::gitlab, "/k", true))),
            "gl label has no saved token. Sign in to it in workspace settings → Accounts, or turn off its HTTPS.");
  EXPECT_THROW(vexa::testing::waitFor(workspace.transportOf(account("gl", AccountProvider::gitlab, {}, true))),
               GitFailure);
}

TEST_F(CommitIdentity, UserNamesForTokens) {
  AccountProfile github = account("a", AccountProvider::github);
  EXPECT_EQ(GitWorkspace::gitUsername(github), "x-access-token");
  github.login = "octo";
  EXPECT_EQ(GitWorkspace::gitUsername(github), "octo");
  AccountProfile gitlab = account("b", AccountProvider::gitlab);
  gitlab.login = "someone";
  EXPECT_EQ(GitWorkspace::gitUsername(gitlab), "oauth2");
}

TEST_F(CommitIdentity, TransportForAPathAndForMissingContent) {
  auto& workspace = withTokens();
  const QString home = qEnvironmentVariable("HOME");
  auto p2 = vexa::testing::waitFor(workspace.transportFor("w", path("p2")));
  ASSERT_TRUE(p2);
  EXPECT_EQ(p2->label, "gh label");
  EXPECT_EQ(p2->sshKey, home + "/.ssh/id_gh");
  EXPECT_EQ(vexa::testing::waitFor(workspace.transportFor("w", path("p1"))), std::nullopt);
  // The third workspace's GitLab account wants a token that is not saved.
  EXPECT_THROW(vexa::testing::waitFor(workspace.transportFor("third", path("p4"))), GitFailure);

  // p4 is a member of the second and third workspaces: the second one's choice serves.
  GitRepository p4{path("p4"), path("p4") + "/.git", path("p4") + "/.git"};
  auto content = vexa::testing::waitFor(workspace.contentTransport(p4));
  ASSERT_TRUE(content);
  EXPECT_EQ(content->label, "gh label");
  // A repository of no project uses the last workspace ("w").
  GitRepository other{root + "/other", root + "/other/.git", root + "/other/.git"};
  content = vexa::testing::waitFor(workspace.contentTransport(other));
  ASSERT_TRUE(content);
  EXPECT_EQ(content->label, "gh label");
}

TEST_F(CommitIdentity, SettersStoreMarkersOnlyOnMembers) {
  auto& workspace = withTokens();
  vexa::testing::waitFor(workspace.setTransportAccount("w", QString("installed")));
  vexa::testing::waitFor(workspace.setTransportAccount("w", QString("installed"), QString("p2")));
  vexa::testing::waitFor(workspace.setCommitIdentity("w", QString("repository")));
  vexa::testing::waitFor(workspace.setCommitIdentity("w", QString("id2"), QString("p1")));
  vexa::testing::waitFor(workspace.setTransportAccount("second", QString("gh"), QString("p4")));

  // What is live is what a fresh load reads back.
  auto& reread = loaded();
  for (const GitWorkspace* each : {static_cast<const GitWorkspace*>(&workspace), static_cast<const GitWorkspace*>(&reread)}) {
    const WorkspaceProfile w = each->profile("w");
    EXPECT_EQ(w.transportId, std::nullopt);
    EXPECT_EQ(w.identityId, std::nullopt);
    EXPECT_EQ(w.projects[1].transportId, "installed");
    EXPECT_EQ(w.projects[0].identityId, "id2");
    EXPECT_EQ(each->profile("second").projects[0].transportId, "gh");
  }
  EXPECT_EQ(idOf(workspace.commitIdentity("w", path("p1"))), "id2");
  EXPECT_EQ(idOf(workspace.transportAccount("w", path("p2"))), std::nullopt);

  // Clearing a member's choice brings the workspace default back.
  vexa::testing::waitFor(workspace.setTransportAccount("w", QString("gh")));
  vexa::testing::waitFor(workspace.setTransportAccount("w", std::nullopt, QString("p2")));
  EXPECT_EQ(idOf(workspace.transportAccount("w", path("p2"))), "gh");
}

TEST_F(CommitIdentity, SettersRefuseWithoutWritingAnything) {
  auto& workspace = withTokens();
  const QByteArray before = fileBytes();
  const int writes = workspace.writes;
  struct Case {
    std::function<QCoro::Task<void>()> call;
    QString message;
  };
  const QString author = "Choose a Git author linked to this workspace.";
  const QString transport = "Choose a linked GitHub or GitLab profile with an SSH key or token transport.";
  const QList<Case> cases = {
      {[&] { return workspace.setCommitIdentity("gone", std::nullopt); }, "Workspace no longer exists."},
      {[&] { return workspace.setCommitIdentity("w", QString("author")); }, author},  // stored, not linked
      {[&] { return workspace.setCommitIdentity("w", QString("gh")); }, author},      // linked, not Git
      {[&] { return workspace.setCommitIdentity("w", QString("nobody"), QString("p1")); }, author},
      {[&] { return workspace.setCommitIdentity("w", QString("id1"), QString("p4")); },
       "Project is no longer linked to this workspace."},
      {[&] { return workspace.setTransportAccount("gone", QString("installed")); }, "Workspace no longer exists."},
      {[&] { return workspace.setTransportAccount("w", QString("id1")); }, transport},
      {[&] { return workspace.setTransportAccount("w", QString("unlinked")); }, transport},
      {[&] { return workspace.setTransportAccount("w", QString("installed"), QString("p4")); },
       "Project is no longer linked to this workspace."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    EXPECT_EQ(failureMessage(c.call()), c.message);
  }
  EXPECT_EQ(workspace.writes, writes);
  EXPECT_EQ(fileBytes(), before);

  // A failed write leaves the live state as it was.
  workspace.failNext = 1;
  EXPECT_THROW(vexa::testing::waitFor(workspace.setTransportAccount("w", QString("gl"))), FileSystemError);
  EXPECT_EQ(workspace.profile("w").transportId, "gh");
}

TEST_F(CommitIdentity, TheContentTransportHookIsTheWorkspacesOnlyWhenUnset) {
  auto none = [](GitRepository) -> QCoro::Task<std::optional<GitTransport>> { co_return std::nullopt; };
  make();
  EXPECT_TRUE(static_cast<bool>(git->contentTransport));  // the workspace's is in place
  workspaces.clear();
  EXPECT_FALSE(static_cast<bool>(git->contentTransport));  // gone with its workspace
  // A hook set before the workspace outlives it.
  git->contentTransport = none;
  make();
  workspaces.clear();
  ASSERT_TRUE(static_cast<bool>(git->contentTransport));
  EXPECT_EQ(vexa::testing::waitFor(git->contentTransport(GitRepository{})), std::nullopt);
  git->contentTransport = nullptr;
}
