#include "vexa/features/accounts/presentation/accounts_page.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "vexa/app/workspace/git_workspace.h"
#include "vexa/features/accounts/presentation/account_dialog.h"
#include "vexa/features/accounts/presentation/provider_sign_in_dialog.h"
#include "vexa/features/workspaces/presentation/workspace_manager.h"
#include "vexa_chat/src/describe_error.h"
#include "vexa_providers/src/ci_failure.h"
#include "vexa_ui/src/controls/app_dialogs.h"
#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/controls/app_select.h"
#include "vexa_ui/src/controls/settings_rows.h"
#include "vexa_ui/src/controls/small_controls.h"
#include "vexa_ui/src/theme/color.h"
#include "vexa_ui/src/theme/theme_extensions.h"

namespace vexa {

namespace {

constexpr char16_t kAuthorGlyph = 0xe7fd;   // person
constexpr char16_t kHostGlyph = 0xe86f;     // code
constexpr char16_t kOtherGlyph = 0xe853;    // account circle
constexpr char16_t kEditGlyph = 0xe3c9;     // edit
constexpr char16_t kDeleteGlyph = 0xe872;   // delete

const QString kInherit = QStringLiteral("inherit");
const QString kWorkspaceDefault = QStringLiteral("The workspace default, set in Accounts");

bool isCodeHost(const AccountProfile& account) {
  return account.provider == AccountProvider::github || account.provider == AccountProvider::gitlab;
}

QString plural(int count, const QString& word) {
  return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

const AccountProfile* accountById(const GitWorkspace& workspace, const std::optional<QString>& id) {
  if (!id) return nullptr;
  for (const AccountProfile& account : workspace.settings().accounts) {
    if (account.id == *id) return &account;
  }
  return nullptr;
}

// The linked accounts, in the workspace's order, that pass the filter.
QList<AccountProfile> linked(const GitWorkspace& workspace, const WorkspaceProfile& profile,
                             const std::function<bool(const AccountProfile&)>& keep) {
  QList<AccountProfile> accounts;
  for (const QString& id : profile.accountIds) {
    const AccountProfile* account = accountById(workspace, id);
    if (account && keep(*account)) accounts.append(*account);
  }
  return accounts;
}

const WorkspaceProject* memberOf(const WorkspaceProfile& profile, const std::optional<QString>& projectId) {
  if (!projectId) return nullptr;
  for (const WorkspaceProject& member : profile.projects) {
    if (member.projectId == *projectId) return &member;
  }
  return nullptr;
}

QToolButton* iconButton(QChar glyph, const QString& tooltip, const QString& key, bool enabled) {
  auto* button = new QToolButton;
  button->setObjectName(key);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setAutoRaise(true);
  button->setIcon(QIcon());
  button->setText(QString(glyph));
  button->setFont(QFont(QStringLiteral("Material Icons")));
  button->setEnabled(enabled);
  return button;
}

AppSelectField* accountSelect(const AccountsPageHost& host, std::optional<QString> projectId, bool transport) {
  GitWorkspace& workspace = *host.workspace;
  const WorkspaceProfile profile = workspace.profile(host.workspaceId);
  const WorkspaceProject* member = memberOf(profile, projectId);
  const QString marker = transport ? WorkspaceProject::installedTransport : WorkspaceProject::repositoryIdentity;
  AppSelect<QString> select;
  const std::optional<QString>& workspaceChoice = transport ? profile.transportId : profile.identityId;
  if (projectId) {
    select.value = member ? (transport ? member->transportId : member->identityId).value_or(kInherit) : kInherit;
  } else {
    select.value = workspaceChoice.value_or(marker);
  }
  const AccountProfile* chosenDefault = accountById(workspace, workspaceChoice);
  if (projectId) {
    const QString fallback = transport ? QStringLiteral("Installed Git credentials")
                                       : QStringLiteral("Repository Git settings");
    select.options.push_back({kInherit, QStringLiteral("Default · ") + (chosenDefault ? chosenDefault->label : fallback),
                              {}, {}, kWorkspaceDefault});
  }
  if (transport) {
    select.options.push_back({marker, QStringLiteral("Installed Git credentials"), {}, {},
                              QStringLiteral("Git credential helpers and the SSH agent")});
  } else {
    select.options.push_back({marker, QStringLiteral("Repository Git settings")});
  }
  const QList<AccountProfile> accounts = linked(workspace, profile, [transport](const AccountProfile& account) {
    return transport ? account.hasTransport() : account.provider == AccountProvider::git;
  });
  for (const AccountProfile& account : accounts) {
    select.options.push_back({account.id, account.label, {}, {}, transport ? account.transportDetail() : account.detail()});
  }
  if (transport) {
    select.semanticLabel = projectId ? QStringLiteral("Git transport for this project") : QStringLiteral("Default Git transport");
  } else {
    select.semanticLabel = projectId ? QStringLiteral("Commit author for this project") : QStringLiteral("Default commit author");
  }
  if (!(host.busy && host.busy())) {
    select.onChanged = [host, projectId, transport](const QString& value) {
      std::optional<QString> chosen;
      if (value != kInherit) chosen = value;
      GitWorkspace* workspace = host.workspace;
      const QString workspaceId = host.workspaceId;
      host.run([workspace, workspaceId, chosen, projectId, transport]() {
        if (transport) return workspace->setTransportAccount(workspaceId, chosen, projectId);
        return workspace->setCommitIdentity(workspaceId, chosen, projectId);
      });
    };
  }
  AppSelectField* field = select.build();
  field->setObjectName((transport ? QStringLiteral("transport-") : QStringLiteral("identity-")) +
                       projectId.value_or(QStringLiteral("default")));
  return field;
}

}  // namespace

AccountsPage::AccountsPage(AccountsPageHost host, bool wide, QWidget* parent)
    : QWidget(parent), host_(std::move(host)), wide_(wide) {
  setObjectName(QStringLiteral("accounts-page"));
  QPointer<AccountsPage> self(this);
  if (!host_.busy) host_.busy = [self] { return self && self->ownBusy_; };
  if (!host_.run) {
    host_.run = [self](std::function<QCoro::Task<void>()> action) {
      if (self) self->run(std::move(action));
    };
  }
  accountDialog_ = showAccountDialog;
  signIn_ = showProviderSignIn;
  confirm_ = [](QWidget* context, QString title, QString message) {
    return confirmAction(context, {.confirmLabel = QStringLiteral("Delete profile"),
                                   .title = title,
                                   .message = message,
                                   .destructive = true,
                                   .confirmKey = QStringLiteral("confirm-delete-account")});
  };
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget;
  column_ = new QVBoxLayout(inner);
  column_->setContentsMargins(16, 16, 16, 72);
  scroll->setWidget(inner);
  outer->addWidget(scroll);
  connect(host_.workspace, &GitWorkspace::workspaceChanged, this, &AccountsPage::refresh);
  build();
}

AccountsPage::~AccountsPage() = default;

bool AccountsPage::busy() const { return host_.busy && host_.busy(); }

void AccountsPage::refresh() {
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        rebuildQueued_ = false;
        build();
      },
      Qt::QueuedConnection);
}

void AccountsPage::run(std::function<QCoro::Task<void>()> action) {
  // Only the page's own runner comes here: a host's runner is called directly.
  if (ownBusy_) return;
  ownBusy_ = true;
  error_.reset();
  refresh();
  [](QPointer<AccountsPage> self, std::function<QCoro::Task<void>()> action) -> QCoro::Task<void> {
    std::optional<QString> failure;
    try {
      co_await action();
    } catch (const std::exception& error) {
      failure = describeError(error);
    }
    if (!self) co_return;
    self->ownBusy_ = false;
    self->error_ = failure;
    self->refresh();
  }(QPointer<AccountsPage>(this), std::move(action));
}

void AccountsPage::setError(const QString& error) {
  if (host_.setError) {
    host_.setError(error);
    return;
  }
  error_ = error;
  refresh();
}

QWidget* AccountsPage::defaultRow(QWidget* select, const QString& title, const QString& explanation) {
  SettingsRow::Config row;
  row.title = title;
  row.subtitle = explanation;
  if (wide_) {
    row.trailing = select;
    row.trailingWidth = 260;
  } else {
    select->setFixedWidth(260);
    row.below = select;
  }
  return new SettingsRow(row);
}

QWidget* AccountsPage::addButton(const QString& label, const QString& key, std::function<void()> action) {
  auto* button = new QPushButton(QStringLiteral("+ ") + label);
  button->setObjectName(key);
  button->setFlat(true);
  button->setEnabled(!busy());
  connect(button, &QPushButton::clicked, this, std::move(action));
  return button;
}

QString AccountsPage::accountSubtitle(const AccountProfile& account) {
  if (account.provider == AccountProvider::git) return account.detail();
  if (isCodeHost(account)) {
    QString text = account.login.isEmpty() ? account.transportHost()
                                           : QStringLiteral("@") + account.login + QStringLiteral(" · ") +
                                                 account.transportHost();
    text += QStringLiteral("  ·  ");
    text += account.verifiedUserId ? QStringLiteral("Verified") : QStringLiteral("Not signed in");
    if (account.hasTransport()) {
      QStringList ways;
      if (account.httpsToken) ways << QStringLiteral("HTTPS");
      if (!account.sshKeyPath.isEmpty()) ways << QStringLiteral("SSH key ") + account.sshKeyPath;
      text += QStringLiteral("  ·  Git: ") + ways.join(QStringLiteral(", "));
    }
    return text;
  }
  QStringList parts;
  for (const QString& part : {label(account.provider), account.login}) {
    if (!part.isEmpty()) parts << part;
  }
  return parts.join(QStringLiteral(" · "));
}

QString AccountsPage::usageMessage(const AccountProfile& account, int workspaces, int defaults, int projects) {
  QStringList paragraphs;
  paragraphs << QStringLiteral("Linked to ") + plural(workspaces, QStringLiteral("workspace")) +
                    QStringLiteral("; default in ") + plural(defaults, QStringLiteral("place")) +
                    QStringLiteral("; chosen for ") + plural(projects, QStringLiteral("project")) + QLatin1Char('.');
  paragraphs << QStringLiteral(
      "Those choices fall back to the workspace default, repository Git settings or installed Git credentials.");
  if (isCodeHost(account)) paragraphs << QStringLiteral("Its saved token is deleted from vexa.");
  paragraphs << QStringLiteral("Repositories, commits and provider accounts are not changed.");
  return paragraphs.join(QStringLiteral("\n\n"));
}

QWidget* AccountsPage::accountRow(const AccountProfile& account) {
  GitWorkspace& workspace = *host_.workspace;
  const bool enabled = !busy();
  const WorkspaceProfile profile = workspace.profile(host_.workspaceId);
  auto* actions = new QWidget;
  auto* trailing = new QHBoxLayout(actions);
  trailing->setContentsMargins(0, 0, 0, 0);
  if (isCodeHost(account) && !account.verifiedUserId) {
    auto* signIn = new QPushButton(QStringLiteral("Sign in…"));
    signIn->setObjectName(QStringLiteral("sign-in-account-") + account.id);
    signIn->setEnabled(enabled);
    connect(signIn, &QPushButton::clicked, this, [this, account] { signInAccount(account); });
    trailing->addWidget(signIn);
  }
  const bool used = profile.accountIds.contains(account.id);
  const QString id = account.id;
  auto* link = new AppSwitch(
      used,
      [this, id](bool on) {
        GitWorkspace* workspace = host_.workspace;
        const QString workspaceId = host_.workspaceId;
        host_.run([workspace, workspaceId, id, on]() {
          if (on) return workspace->linkAccount(workspaceId, id);
          return workspace->unlinkAccount(workspaceId, id);
        });
      },
      QStringLiteral("Use ") + account.label + QStringLiteral(" in this workspace"));
  link->setObjectName(QStringLiteral("link-account-") + account.id);
  link->setToolTip(used ? QStringLiteral("Used in this workspace") : QStringLiteral("Not used in this workspace"));
  link->setEnabled(enabled);
  trailing->addWidget(link);
  QToolButton* edit = iconButton(QChar(kEditGlyph), QStringLiteral("Edit"), QStringLiteral("edit-account-") + id, enabled);
  connect(edit, &QToolButton::clicked, this, [this, account] { editAccount(account); });
  trailing->addWidget(edit);
  QToolButton* remove = iconButton(QChar(kDeleteGlyph), QStringLiteral("Delete everywhere"),
                                   QStringLiteral("delete-account-") + id, enabled);
  connect(remove, &QToolButton::clicked, this, [this, account] { deleteAccount(account); });
  trailing->addWidget(remove);

  // The second line: the verified mark in the status colour, the rest in the secondary colour.
  auto* subtitle = new QWidget;
  auto* parts = new QHBoxLayout(subtitle);
  parts->setContentsMargins(0, 0, 0, 0);
  parts->setSpacing(0);
  if (isCodeHost(account)) {
    const QString who = account.login.isEmpty()
                            ? account.transportHost()
                            : QStringLiteral("@") + account.login + QStringLiteral(" · ") + account.transportHost();
    parts->addWidget(plainLabel(who + QStringLiteral("  ·  "), 12, 400, TextRole::secondary, subtitle));
    QLabel* status = account.verifiedUserId
                         ? plainLabel(QStringLiteral("Verified"), 12, 500, StatusColors::of(this).success.toQColor(), subtitle)
                         : plainLabel(QStringLiteral("Not signed in"), 12, 500, TextRole::secondary, subtitle);
    status->setObjectName(QStringLiteral("account-status-") + id);
    parts->addWidget(status);
    const QString full = accountSubtitle(account);
    const qsizetype git = full.indexOf(QStringLiteral("  ·  Git: "));
    if (git >= 0) parts->addWidget(plainLabel(full.mid(git), 12, 400, TextRole::secondary, subtitle));
  } else {
    QLabel* line = plainLabel(accountSubtitle(account), 12, 400, TextRole::secondary, subtitle);
    line->setTextInteractionFlags(Qt::NoTextInteraction);
    line->setMaximumWidth(420);
    line->setText(line->fontMetrics().elidedText(accountSubtitle(account), Qt::ElideRight, 420));
    parts->addWidget(line);
  }
  parts->addStretch(1);

  SettingsRow::Config row;
  row.title = account.label;
  row.leading = QChar(account.provider == AccountProvider::git ? kAuthorGlyph
                                                               : (isCodeHost(account) ? kHostGlyph : kOtherGlyph));
  row.trailing = actions;
  row.below = subtitle;
  auto* made = new SettingsRow(row);
  made->setObjectName(QStringLiteral("account-") + id);
  return made;
}

void AccountsPage::build() {
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget;
  column_->insertWidget(0, content_);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(24);
  GitWorkspace& workspace = *host_.workspace;

  QList<QWidget*> defaults;
  defaults << defaultRow(identitySelect(host_), QStringLiteral("Commit author"),
                         QStringLiteral("Otherwise the repository’s Git settings."));
  defaults << defaultRow(transportSelect(host_), QStringLiteral("Git transport"),
                         QStringLiteral("Otherwise installed Git credentials and the SSH agent."));
  column->addWidget(new SettingsGroup(QStringLiteral("Defaults"), QStringLiteral("For every project without a choice of its own."),
                                      nullptr, defaults));

  QList<QWidget*> hosts;
  QList<QWidget*> authors;
  QList<QWidget*> others;
  for (const AccountProfile& account : workspace.settings().accounts) {
    if (account.provider == AccountProvider::git) {
      authors << accountRow(account);
    } else if (isCodeHost(account)) {
      hosts << accountRow(account);
    } else {
      others << accountRow(account);
    }
  }
  if (hosts.isEmpty()) {
    SettingsRow::Config empty{.title = QStringLiteral("No GitHub or GitLab account yet"),
                              .subtitle = QStringLiteral("Add one and sign in with the browser or a token."),
                              .enabled = false};
    hosts << new SettingsRow(empty);
  }
  if (authors.isEmpty()) {
    SettingsRow::Config empty{.title = QStringLiteral("No commit author yet"),
                              .subtitle = QStringLiteral("Without one, commits use the repository’s Git settings."),
                              .enabled = false};
    authors << new SettingsRow(empty);
  }
  column->addWidget(new SettingsGroup(
      QStringLiteral("GitHub and GitLab"), QStringLiteral("CI, reviews, cloning from your repositories, and Git over HTTPS or SSH."),
      addButton(QStringLiteral("Add account"), QStringLiteral("add-provider-account"), [this] { editAccount(); }), hosts));
  column->addWidget(new SettingsGroup(
      QStringLiteral("Commit authors"), QStringLiteral("The name, email and signing of commits made in vexa."),
      addButton(QStringLiteral("Add author"), QStringLiteral("add-commit-author"), [this] { editAccount(std::nullopt, true); }),
      authors));
  if (!others.isEmpty()) {
    auto* group = new SettingsGroup(QStringLiteral("Other profiles"),
                                    QStringLiteral("Names saved by earlier versions. Agent logins are in Agent accounts…."),
                                    nullptr, others);
    group->setObjectName(QStringLiteral("other-profiles"));
    column->addWidget(group);
  }
  QLabel* closing = plainLabel(
      QStringLiteral("Accounts are shared by every workspace; the switch picks the ones this one uses. Projects can "
                     "override both defaults on the Projects page. Nothing here changes global Git settings or the "
                     "accounts signed in to provider apps."),
      12, 400, TextRole::secondary, content_);
  closing->setWordWrap(true);
  column->addWidget(closing);
  if (error_ && !host_.setError) {
    QLabel* error = plainLabel(*error_, 13, 400, TextRole::error, content_);
    error->setObjectName(QStringLiteral("accounts-error"));
    error->setWordWrap(true);
    error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(error);
  }
  column->addStretch(1);
}

AppSelectField* AccountsPage::identitySelect(const AccountsPageHost& host, std::optional<QString> projectId) {
  return accountSelect(host, std::move(projectId), false);
}

AppSelectField* AccountsPage::transportSelect(const AccountsPageHost& host, std::optional<QString> projectId) {
  return accountSelect(host, std::move(projectId), true);
}

QCoro::Task<void> AccountsPage::editAccount(std::optional<AccountProfile> account, bool identity) {
  QPointer<AccountsPage> self(this);
  AccountDialogOpener opener = accountDialog_;
  const std::optional<AccountDialogResult> result = co_await opener(this, *host_.workspace, account, identity);
  if (!self || !result) co_return;
  co_await saveAccount(result->profile, result->secret);
}

QCoro::Task<void> AccountsPage::saveAccount(AccountProfile profile, std::optional<QString> secret) {
  GitWorkspace* workspace = host_.workspace;
  const QString workspaceId = host_.workspaceId;
  host_.run([workspace, workspaceId, profile, secret]() { return workspace->saveAccount(profile, workspaceId, secret); });
  co_return;
}

QCoro::Task<void> AccountsPage::signInAccount(AccountProfile account) {
  QString host;
  try {
    QString typed = account.host;
    if (typed.isEmpty()) typed = account.transportHost();
    host = CiRemote::normalizeHost(typed);
  } catch (const CiFailure& failure) {
    setError(failure.message());
    co_return;
  }
  const CiProvider provider = account.provider == AccountProvider::github ? CiProvider::github : CiProvider::gitlab;
  QPointer<AccountsPage> self(this);
  SignInOpener opener = signIn_;
  const std::optional<QString> expected = account.verifiedUserId;
  const std::optional<ProviderSignIn> result = co_await opener(this, host, provider, expected);
  if (!self || !result) co_return;
  if (const std::optional<AccountProfile> existing =
          AccountDialogRules::alreadyAdded(host_.workspace->settings().accounts, *result, account.id)) {
    setError(AccountDialogRules::alreadyAddedMessage(*result, *existing));
    co_return;
  }
  AccountProfile signedIn;
  signedIn.id = account.id;
  signedIn.label = account.label;
  signedIn.provider = account.provider;
  signedIn.sshKeyPath = account.sshKeyPath;
  signedIn.httpsToken = account.httpsToken;
  signedIn.login = result->login;
  signedIn.host = result->host;
  signedIn.verifiedUserId = result->userId;
  co_await saveAccount(signedIn, result->stored);
}

QCoro::Task<void> AccountsPage::deleteAccount(AccountProfile account) {
  const AccountUsage usage = host_.workspace->accountUsage(account.id);
  const QString message = usageMessage(account, usage.workspaces, usage.defaults, usage.projects);
  QPointer<AccountsPage> self(this);
  Confirm confirm = confirm_;
  const QString title = QStringLiteral("Delete ") + account.label + QStringLiteral(" everywhere?");
  const bool confirmed = co_await confirm(this, title, message);
  if (!self || !confirmed) co_return;
  GitWorkspace* workspace = host_.workspace;
  const QString id = account.id;
  host_.run([workspace, id]() { return workspace->deleteAccount(id); });
}

namespace {

AccountsPageHost hostIn(WorkspaceManager& manager) {
  QPointer<WorkspaceManager> window(&manager);
  AccountsPageHost host;
  host.workspace = &manager.store();
  host.workspaceId = manager.workspaceId();
  host.busy = [window] { return window && window->data().busy; };
  host.run = [window](std::function<QCoro::Task<void>()> action) {
    if (window) window->run(std::move(action));
  };
  host.setError = [window](const QString& error) {
    if (window) window->update([&error](WorkspaceManagerData& data) { data.error = error; });
  };
  return host;
}

}  // namespace

void installAccountsPage() {
  WorkspaceManager::installAccountsPage(
      [](WorkspaceManager& manager, bool wide) -> QWidget* { return new AccountsPage(hostIn(manager), wide); });
  WorkspaceManager::installAccountEditor([](WorkspaceManager& manager) {
    manager.setPage(WorkspaceSettingsPage::accounts);
    // The page is built on the next turn after the switch.
    QPointer<WorkspaceManager> window(&manager);
    QTimer::singleShot(0, &manager, [window] {
      if (!window) return;
      if (auto* page = window->findChild<AccountsPage*>()) page->editAccount();
    });
  });
}

}  // namespace vexa
