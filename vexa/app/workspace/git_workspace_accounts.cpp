#include <QRegularExpression>

#include "vexa/app/workspace/git_workspace.h"
#include "vexa/app/workspace/git_workspace_edits.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_providers/src/ci_failure.h"

namespace vexa {

using edits::editedMember;
using edits::editedWorkspace;
using edits::findAccount;

namespace {

const QString kEnterAuthor = QStringLiteral("Enter a label and a valid author name and email.");

AccountProfile* editedAccount(PreferencesDocument& document, const QString& id) {
  for (AccountProfile& account : document.accounts) {
    if (account.id == id) return &account;
  }
  return nullptr;
}

void appendOnce(QStringList& ids, const QString& id) {
  if (!ids.contains(id)) ids.append(id);
}

// Clears every choice of the workspace and its members that names the account.
void clearChoices(WorkspaceProfile& workspace, const QString& id) {
  if (workspace.identityId == id) workspace.identityId.reset();
  if (workspace.transportId == id) workspace.transportId.reset();
  for (WorkspaceProject& member : workspace.projects) {
    if (member.identityId == id) member.identityId.reset();
    if (member.ciAccountId == id) member.ciAccountId.reset();
    if (member.transportId == id) member.transportId.reset();
  }
}

bool isCodeHost(AccountProvider provider) {
  return provider == AccountProvider::github || provider == AccountProvider::gitlab;
}

}  // namespace

void GitWorkspace::checkAccount(const AccountProfile& account) {
  if (account.label.trimmed().isEmpty()) throw ArgumentError(kEnterAuthor, QStringLiteral("label"));
  if (account.provider != AccountProvider::git) return;
  static const QRegularExpression email(QStringLiteral("^[^\\s<>@]+@[^\\s<>@]+\\z"));
  static const QRegularExpression badName(QStringLiteral("[<>\\r\\n]"));
  if (account.authorName.trimmed().isEmpty() || !email.match(account.authorEmail).hasMatch() ||
      badName.match(account.authorName).hasMatch()) {
    throw ArgumentError(kEnterAuthor, QStringLiteral("author"));
  }
  const bool needsKey = account.signing == QLatin1String("ssh") || account.signing == QLatin1String("openpgp") ||
                        account.signing == QLatin1String("x509");
  if (needsKey && account.signingKey.trimmed().isEmpty()) {
    throw ArgumentError(QStringLiteral("Enter the signing key."), QStringLiteral("signingKey"));
  }
}

QCoro::Task<void> GitWorkspace::putAccount(AccountProfile account, QString workspaceId) {
  checkAccount(account);
  Edit edit = [account, workspaceId](PreferencesDocument& document) {
    WorkspaceProfile& workspace = editedWorkspace(document, workspaceId);
    if (AccountProfile* stored = editedAccount(document, account.id)) {
      const bool sameUser = stored->provider == account.provider && stored->host == account.host &&
                            stored->verifiedUserId == account.verifiedUserId;
      *stored = account.withLastUsedAt(sameUser ? stored->lastUsedAt : std::nullopt);
    } else {
      document.accounts.append(account);
    }
    appendOnce(workspace.accountIds, account.id);
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::linkAccount(QString workspaceId, QString accountId) {
  Edit edit = [workspaceId, accountId](PreferencesDocument& document) {
    WorkspaceProfile& workspace = editedWorkspace(document, workspaceId);
    if (!findAccount(document.accounts, accountId)) throw StateError(QStringLiteral("Account no longer exists."));
    appendOnce(workspace.accountIds, accountId);
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::unlinkAccount(QString workspaceId, QString accountId) {
  Edit edit = [workspaceId, accountId](PreferencesDocument& document) {
    WorkspaceProfile& workspace = editedWorkspace(document, workspaceId);
    if (!findAccount(document.accounts, accountId) || !workspace.accountIds.contains(accountId)) {
      throw StateError(QStringLiteral("Account is no longer linked to this workspace."));
    }
    workspace.accountIds.removeAll(accountId);
    clearChoices(workspace, accountId);
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setCiAccount(QString workspaceId, QString projectId, QString accountId) {
  Edit edit = [workspaceId, projectId, accountId](PreferencesDocument& document) {
    WorkspaceProfile& workspace = editedWorkspace(document, workspaceId);
    WorkspaceProject& member = editedMember(workspace, projectId);
    const AccountProfile* account = findAccount(document.accounts, accountId);
    if (!account || !isCodeHost(account->provider)) {
      throw StateError(QStringLiteral("Choose an available provider account."));
    }
    appendOnce(workspace.accountIds, accountId);
    member.ciAccountId = accountId;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::recordCiUse(AccountProfile account) {
  const WallTime now = std::chrono::time_point_cast<Micros>(std::chrono::system_clock::now());
  Edit edit = [account, now](PreferencesDocument& document) {
    AccountProfile* stored = editedAccount(document, account.id);
    if (stored && stored->verifiedUserId && stored->provider == account.provider && stored->host == account.host &&
        stored->verifiedUserId == account.verifiedUserId && (!stored->lastUsedAt || *stored->lastUsedAt < now)) {
      *stored = stored->withLastUsedAt(now);
    }
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::deleteAccount(QString accountId) {
  Edit edit = [accountId](PreferencesDocument& document) {
    const qsizetype before = document.accounts.size();
    document.accounts.removeIf([&accountId](const AccountProfile& account) { return account.id == accountId; });
    if (document.accounts.size() == before) throw StateError(QStringLiteral("Account profile no longer exists."));
    for (WorkspaceProfile& workspace : document.workspaces) {
      workspace.accountIds.removeAll(accountId);
      clearChoices(workspace, accountId);
    }
    return true;
  };
  co_await change(std::move(edit));
  if (ciCredentials_) co_await ciCredentials_->remove(accountId);
}

AccountUsage GitWorkspace::accountUsage(const QString& accountId) const {
  AccountUsage usage;
  for (const WorkspaceProfile& workspace : prefs_.workspaces) {
    if (workspace.accountIds.contains(accountId)) ++usage.workspaces;
    if (workspace.identityId == accountId) ++usage.defaults;
    if (workspace.transportId == accountId) ++usage.defaults;
    for (const WorkspaceProject& member : workspace.projects) {
      if (member.identityId == accountId || member.ciAccountId == accountId || member.transportId == accountId) {
        ++usage.projects;
      }
    }
  }
  return usage;
}

QCoro::Task<void> GitWorkspace::saveAccount(AccountProfile account, QString workspaceId,
                                            std::optional<QString> secret) {
  if (!secret) {
    co_await putAccount(std::move(account), std::move(workspaceId));
    co_return;
  }
  checkAccount(account);
  if (!ciCredentials_) throw StateError(QStringLiteral("Tokens cannot be saved here."));
  std::optional<QString> previous;
  if (CiTokenVault* vault = ciCredentials_->vault()) {
    try {
      previous = co_await vault->read(account.id);
    } catch (const CiFailure&) {
      // A token that no longer decrypts is what the new sign-in replaces.
    }
  }
  co_await ciCredentials_->write(account.id, *secret);
  std::exception_ptr failure;
  try {
    co_await putAccount(account, workspaceId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  if (previous) {
    co_await ciCredentials_->write(account.id, *previous);
  } else {
    co_await ciCredentials_->remove(account.id);
  }
  std::rethrow_exception(failure);
}

}  // namespace vexa
