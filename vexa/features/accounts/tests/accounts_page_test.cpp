#include <gtest/gtest.h>

#include "testing/test_support.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "vexa/app/workspace/tests/git_workspace_test_support.h"
#include "vexa/features/accounts/presentation/account_dialog.h"
#include "vexa/features/accounts/presentation/accounts_page.h"
#include "vexa/features/accounts/presentation/provider_sign_in_dialog.h"
#include "vexa_providers/tests/fake_code_host.h"
#include "vexa_ui/src/controls/app_segmented.h"
#include "vexa_ui/src/controls/app_select.h"
#include "vexa_ui/src/controls/small_controls.h"
#include "vexa_ui/src/theme/app_theme.h"
#include "vexa_ui/src/widgets/notice_text.h"

namespace vexa {
namespace {

using vexa::testing::waitFor;
using vexa::testing::waitUntil;

using vexa::testing::galleryFolder;

AccountProfile profile(const QString& id, AccountProvider provider, const QString& label) {
  AccountProfile made;
  made.id = id;
  made.label = label;
  made.provider = provider;
  if (provider == AccountProvider::git) {
    made.authorName = "Ada Lovelace";
    made.authorEmail = "ada@example.test";
  }
  return made;
}

template <typename T>
T* child(QWidget* root, const QString& name) {
  T* found = root->findChild<T*>(name);
  EXPECT_NE(found, nullptr) << name.toStdString();
  return found;
}

// Clicks the widget of that name once the page shows it enabled (after a run, the page is built
// again on the next turn of the event loop).
template <typename T>
void clickWhenReady(QWidget* root, const QString& name) {
  T* found = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    found = nullptr;
    for (T* candidate : root->findChildren<T*>(name)) {
      if (candidate->isVisible() && candidate->isEnabled()) found = candidate;
    }
    return found != nullptr;
  })) << name.toStdString();
  found->click();
}

// The visible top-level dialog of the type, once one is open.
template <typename T>
T* openDialogOf() {
  T* found = nullptr;
  waitUntil([&found] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<T*>(widget); dialog && dialog->isVisible()) found = dialog;
    }
    return found != nullptr;
  });
  return found;
}

}  // namespace

TEST(AccountDialogRules, SavesWhatEachKindOfAccountKeeps) {
  using namespace AccountDialogRules;
  AccountProfile verified = profile("gh", AccountProvider::github, "Work");
  verified.host = "https://github.com";
  verified.verifiedUserId = "7";
  verified.login = "octo";
  verified.httpsToken = true;
  struct Case {
    QString name;
    std::optional<AccountProfile> account;
    AccountDialogData data;
    AccountDialogTexts texts;
    QString error;        // the sentence shown, or
    QString label;        // the saved label
    bool verifiedKept = false;
  };
  AccountDialogData git{.provider = AccountProvider::git};
  AccountDialogData gitSsh{.provider = AccountProvider::git, .signing = "ssh"};
  AccountDialogData gitlab{.provider = AccountProvider::gitlab};
  AccountDialogData github{.provider = AccountProvider::github, .httpsToken = true};
  const QList<Case> cases = {
      {"author named after the person", std::nullopt, git, {.name = " Ada ", .email = "ada@example.test"}, "", "Ada"},
      {"angle bracket in name", std::nullopt, git, {.name = "Ada <", .email = "ada@example.test"},
       "Enter the author’s name and a valid email."},
      {"two at signs", std::nullopt, git, {.name = "Ada", .email = "a@b@c"}, "Enter the author’s name and a valid email."},
      {"ssh signing without key", std::nullopt, gitSsh, {.name = "Ada", .email = "a@b"},
       "Enter the signing key, or keep repository Git settings."},
      {"host account not signed in", std::nullopt, gitlab, {.host = "GitLab.Example"}, "", "GitLab · GitLab.Example"},
      {"host over http", std::nullopt, gitlab, {.host = "http://gitlab.example"},
       "Enter an HTTPS provider host, for example github.com or gitlab.com."},
      {"verified account kept", verified, github, {.host = "github.com"}, "", "Work", true},
      {"verified account on another server", verified, github, {.host = "github.example"}, "", "Work", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    AccountDialogTexts texts = c.texts;
    if (c.account) texts.label = c.account->label;
    const auto outcome = save(c.data, c.account, texts, "account-1");
    if (!c.error.isEmpty()) {
      ASSERT_TRUE(std::holds_alternative<QString>(outcome));
      EXPECT_EQ(std::get<QString>(outcome), c.error);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<AccountDialogResult>(outcome)) << std::get<QString>(outcome).toStdString();
    const AccountDialogResult& result = std::get<AccountDialogResult>(outcome);
    EXPECT_EQ(result.profile.label, c.label);
    EXPECT_EQ(result.secret, std::nullopt);
    if (c.data.provider != AccountProvider::git) {
      EXPECT_EQ(result.profile.verifiedUserId.has_value(), c.verifiedKept);
      EXPECT_EQ(result.profile.httpsToken, c.verifiedKept) << "HTTPS only with a verified user";
    }
  }
  QString host = "gitlab.com";
  const AccountDialogData picked = pickProvider(gitlab, AccountProvider::github, host);
  EXPECT_EQ(host, "github.com");
  EXPECT_EQ(picked.provider, AccountProvider::github);
  host = "gitlab.example";
  pickProvider(gitlab, AccountProvider::github, host);
  EXPECT_EQ(host, "gitlab.example") << "a host the user typed stays";
}

class AccountsPageTest : public vexa::testing::WorkspaceFixture {
 protected:
  // Workspace "w" links the author "me" (its default) and the GitHub account "gh"; "codex" is an
  // older agent profile; workspace "x" links "me" too.
  GitWorkspace& seeded(bool withOthers = true) {
    PreferencesDocument document;
    AccountProfile gh = profile("gh", AccountProvider::github, "Work GitHub");
    gh.login = "octo";
    gh.httpsToken = true;
    gh.sshKeyPath = "~/.ssh/id_work";
    document.accounts = {profile("me", AccountProvider::git, "Ada"), gh};
    if (withOthers) document.accounts.append(profile("codex", AccountProvider::codex, "Old Codex"));
    WorkspaceProfile::Values w;
    w.accountIds = {"me", "gh"};
    w.identityId = "me";
    WorkspaceProfile::Values x;
    x.accountIds = {"me"};
    document.workspaces = {WorkspaceProfile("w", "Work", w), WorkspaceProfile("x", "Other", x)};
    document.lastWorkspaceId = "w";
    writeDocument(document.toJson());
    return loaded();
  }
  std::unique_ptr<AccountsPage> page(GitWorkspace& workspace) {
    auto made = std::make_unique<AccountsPage>(AccountsPageHost{.workspace = &workspace, .workspaceId = "w"});
    setWidgetTheme(made.get(), buildAppTheme(false, AppThemeContrast::standard, std::nullopt));
    made->resize(900, 900);
    made->show();
    return made;
  }
  const AccountProfile* stored(GitWorkspace& workspace, const QString& id) {
    for (const AccountProfile& account : workspace.settings().accounts) {
      if (account.id == id) return &account;
    }
    return nullptr;
  }
};

TEST_F(AccountsPageTest, ShowsEveryGroupAndTheRowsOfEachAccount) {
  GitWorkspace& workspace = seeded();
  auto shown = page(workspace);
  QApplication::processEvents();
  EXPECT_NE(shown->findChild<QWidget*>("account-gh"), nullptr);
  EXPECT_NE(shown->findChild<QWidget*>("sign-in-account-gh"), nullptr) << "not signed in";
  EXPECT_EQ(shown->findChild<QWidget*>("sign-in-account-me"), nullptr);
  EXPECT_NE(shown->findChild<QWidget*>("other-profiles"), nullptr);
  EXPECT_EQ(AccountsPage::accountSubtitle(*stored(workspace, "gh")),
            "@octo · github.com  ·  Not signed in  ·  Git: HTTPS, SSH key ~/.ssh/id_work");
  EXPECT_EQ(child<AppSelectField>(shown.get(), "identity-default")->text(), "Ada");
  EXPECT_EQ(child<AppSelectField>(shown.get(), "transport-default")->text(), "Installed Git credentials");
  EXPECT_TRUE(shown->grab().toImage().save(galleryFolder() + "/accounts-page.png"));

  // The switch unlinks through the catalogue; the page follows.
  child<AppSwitch>(shown.get(), "link-account-gh")->click();
  ASSERT_TRUE(waitUntil([&] { return !workspace.profile("w").accountIds.contains("gh"); }));
  ASSERT_TRUE(waitUntil([&] { return !shown->findChild<AppSwitch*>("link-account-gh")->value(); }));
}

TEST_F(AccountsPageTest, EmptyGroupsSayWhatIsMissing) {
  PreferencesDocument document;
  document.accounts = {};
  writeDocument(document.toJson());
  GitWorkspace& workspace = loaded();
  auto shown = std::make_unique<AccountsPage>(AccountsPageHost{.workspace = &workspace, .workspaceId = workspace.fallbackWorkspaceId()});
  shown->show();
  QApplication::processEvents();
  QStringList texts;
  for (QLabel* label : shown->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("No GitHub or GitLab account yet"));
  EXPECT_TRUE(texts.contains("No commit author yet"));
  EXPECT_EQ(shown->findChild<QWidget*>("other-profiles"), nullptr);
  EXPECT_TRUE(child<QPushButton>(shown.get(), "add-provider-account")->isEnabled());
}

TEST_F(AccountsPageTest, DeletingAsksWithTheUsageThenRemovesTheProfileAndItsToken) {
  GitWorkspace& workspace = seeded();
  waitFor(workspace.ciCredentials()->write("gh", "ghp_old"));
  auto shown = page(workspace);
  QStringList asked;
  shown->setConfirm([&asked](QWidget*, QString title, QString message) -> QCoro::Task<bool> {
    asked << title << message;
    co_return true;
  });
  clickWhenReady<QToolButton>(shown.get(), "delete-account-me");
  ASSERT_TRUE(waitUntil([&] { return stored(workspace, "me") == nullptr; }));
  EXPECT_EQ(asked.value(0), "Delete Ada everywhere?");
  EXPECT_EQ(asked.value(1),
            "Linked to 2 workspaces; default in 1 place; chosen for 0 projects.\n\nThose choices fall back to the "
            "workspace default, repository Git settings or installed Git credentials.\n\nRepositories, commits and "
            "provider accounts are not changed.");
  EXPECT_EQ(workspace.profile("w").identityId, std::nullopt);
  clickWhenReady<QToolButton>(shown.get(), "delete-account-gh");
  ASSERT_TRUE(waitUntil([&] { return stored(workspace, "gh") == nullptr; }));
  EXPECT_TRUE(asked.value(3).contains("Its saved token is deleted from vexa."));
  EXPECT_EQ(waitFor(workspace.ciCredentials()->accessToken("gh")), std::nullopt);
}

TEST_F(AccountsPageTest, SigningInStoresTheTokenAndRefusesAnAccountAlreadyAdded) {
  GitWorkspace& workspace = seeded();
  auto shown = page(workspace);
  ProviderSignIn next{CiProvider::github, "https://github.com", "7", "octo", "ghp_new"};
  shown->setSignIn([&next](QWidget*, QString, CiProvider, std::optional<QString>) -> QCoro::Task<std::optional<ProviderSignIn>> {
    co_return ProviderSignIn(next);  // QCoro moves from a named value given to co_return
  });
  clickWhenReady<QPushButton>(shown.get(), "sign-in-account-gh");
  ASSERT_TRUE(waitUntil([&] { return stored(workspace, "gh")->verifiedUserId == QString("7"); }));
  EXPECT_EQ(stored(workspace, "gh")->host, "https://github.com");
  EXPECT_EQ(stored(workspace, "gh")->sshKeyPath, "~/.ssh/id_work");
  EXPECT_EQ(waitFor(workspace.ciCredentials()->accessToken("gh")), QString("ghp_new"));
  ASSERT_TRUE(waitUntil([&] {
    auto* status = shown->findChild<QLabel*>("account-status-gh");
    return status && status->isVisible() && status->text() == "Verified";
  }));
  for (QWidget* signIn : shown->findChildren<QWidget*>("sign-in-account-gh")) EXPECT_FALSE(signIn->isVisible());
  EXPECT_TRUE(shown->grab().toImage().save(galleryFolder() + "/accounts-page-verified.png"));

  // The same user on another profile is refused with the duplicate's name.
  AccountProfile twin = profile("twin", AccountProvider::github, "Twin");
  waitFor(workspace.putAccount(twin, "w"));
  clickWhenReady<QPushButton>(shown.get(), "sign-in-account-twin");
  ASSERT_TRUE(waitUntil([&] { return shown->error().has_value(); }));
  EXPECT_EQ(*shown->error(), "@octo on github.com is already added as “Work GitHub”. Edit that account instead.");
  EXPECT_FALSE(stored(workspace, "twin")->verifiedUserId);
}

// The whole add flow through the real dialogs: the token sign-in asks a loopback HTTPS host
// whose certificate comes from a test CA.
TEST_F(AccountsPageTest, AddsAGitHubAccountSignedInWithAToken) {
  vexa::testing::FakeCodeHost host;
  host.answerJson("/api/v3/user", R"({"id": 7, "login": "octo"})");
  GitWorkspace& workspace = seeded(false);
  auto shown = page(workspace);
  child<QPushButton>(shown.get(), "add-provider-account")->click();
  AccountDialog* dialog = openDialogOf<AccountDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(child<QLineEdit>(dialog, "account-host")->text(), "gitlab.com");
  auto* kinds = dialog->findChild<AppSegmentedControl*>();
  ASSERT_NE(kinds, nullptr);
  kinds->segment(0)->click();
  ASSERT_TRUE(waitUntil([&] { return dialog->data().provider == AccountProvider::github; }));
  EXPECT_EQ(child<QLineEdit>(dialog, "account-host")->text(), "github.com");
  child<QLineEdit>(dialog, "account-host")->setText(host.origin());
  child<QPushButton>(dialog, "account-sign-in")->click();

  ProviderSignInDialog* signIn = openDialogOf<ProviderSignInDialog>();
  ASSERT_NE(signIn, nullptr);
  child<QLineEdit>(signIn, "provider-token")->setText("ghp_secret");
  child<QPushButton>(signIn, "provider-sign-in")->click();
  ASSERT_TRUE(waitUntil([&] { return dialog->data().signIn.has_value(); }));
  EXPECT_EQ(host.requests().value(0).headers.value("authorization"), "Bearer ghp_secret");
  ASSERT_TRUE(waitUntil([&] { return dialog->findChild<AppSwitch*>("account-https-token")->isEnabled(); }));
  dialog->findChild<AppSwitch*>("account-https-token")->click();
  ASSERT_TRUE(waitUntil([&] { return dialog->data().httpsToken; }));
  // Every rebuild keeps the fields the user typed into.
  ASSERT_TRUE(waitUntil([&] {
    return dialog->findChild<QLineEdit*>("account-host")->isVisible() &&
           dialog->findChild<QLineEdit*>("account-label")->isVisible() &&
           dialog->findChild<AppSwitch*>("account-https-token")->value();
  }));
  EXPECT_TRUE(child<QLineEdit>(dialog, "account-host")->isReadOnly()) << "signed in";
  EXPECT_TRUE(dialog->grab().toImage().save(galleryFolder() + "/account-dialog-signed-in.png"));
  child<QPushButton>(dialog, "account-save")->click();

  const AccountProfile* added = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (const AccountProfile& account : workspace.settings().accounts) {
      if (account.provider == AccountProvider::github && account.verifiedUserId) added = &account;
    }
    return added != nullptr && added->id != "gh";
  }));
  EXPECT_EQ(added->label, "GitHub @octo");
  EXPECT_EQ(added->host, host.origin());
  EXPECT_TRUE(added->httpsToken);
  EXPECT_TRUE(workspace.profile("w").accountIds.contains(added->id));
  EXPECT_EQ(waitFor(workspace.ciCredentials()->accessToken(added->id)), QString("ghp_secret"));
}

TEST_F(AccountsPageTest, TheAuthorDialogRefusesABadEmailAndShowsWhoSharesTheAccount) {
  GitWorkspace& workspace = seeded();
  AccountDialog dialog(workspace, *stored(workspace, "me"), false);
  dialog.show();
  QApplication::processEvents();
  EXPECT_NE(dialog.findChild<QLabel*>("account-shared"), nullptr);
  child<QLineEdit>(&dialog, "account-author-email")->setText("ada@@example.test");
  child<QPushButton>(&dialog, "account-save")->click();
  ASSERT_TRUE(waitUntil([&] { return dialog.findChild<QLabel*>("account-error") != nullptr; }));
  EXPECT_EQ(dialog.findChild<QLabel*>("account-error")->text(), "Enter the author’s name and a valid email.");
  EXPECT_FALSE(dialog.result());
  EXPECT_TRUE(dialog.grab().toImage().save(galleryFolder() + "/account-dialog-author.png"));
  child<QLineEdit>(&dialog, "account-author-email")->setText("ada@example.test");
  child<QPushButton>(&dialog, "account-save")->click();
  ASSERT_TRUE(dialog.result());
  EXPECT_EQ(dialog.result()->profile.id, "me");
}

}  // namespace vexa

namespace vexa {

TEST(ProviderSignInDialog, RefusesATokenOfAnotherUserAndAHostThatFails) {
  vexa::testing::FakeCodeHost host;
  host.answerJson("/api/v4/user", R"({"id": 7, "username": "ada"})");
  struct Case {
    std::optional<QString> expected;
    QByteArray status;
    QString error;  // empty: signed in
  };
  const QList<Case> cases = {
      {QString("8"), "200", "This sign-in belongs to another GitLab account. Add it as a new account."},
      {std::nullopt, "401", "Authentication expired or invalid. Reconnect to GitLab."},
      {QString("7"), "200", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.toStdString());
    host.answerJson("/api/v4/user", R"({"id": 7, "username": "ada"})", c.status.toInt());
    ProviderSignInDialog dialog(host.origin(), CiProvider::gitlab, c.expected);
    dialog.show();
    dialog.findChild<QLineEdit*>("provider-token")->setText("glpat-1");
    dialog.findChild<QPushButton*>("provider-sign-in")->click();
    if (c.error.isEmpty()) {
      ASSERT_TRUE(waitUntil([&] { return dialog.result().has_value(); }));
      EXPECT_EQ(dialog.result()->login, "ada");
      EXPECT_EQ(dialog.result()->stored, "glpat-1");
      continue;
    }
    auto* error = dialog.findChild<NoticeText*>("provider-sign-in-error");
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->notice(), c.error);
    EXPECT_FALSE(dialog.result());
  }
}

}  // namespace vexa
