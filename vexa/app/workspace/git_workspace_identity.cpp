#include "vexa/app/workspace/git_workspace.h"
#include "vexa/app/workspace/git_workspace_edits.h"

#include "vexa/core/git/git_service.h"
#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

using edits::editedMember;
using edits::editedWorkspace;
using edits::findAccount;

std::optional<AccountProfile> GitWorkspace::chosenAccount(const QString& workspaceId, const QString& path,
                                                          bool transport) const {
  const WorkspaceProfile workspace = profile(workspaceId);
  const std::optional<ProjectProfile> project = projectForPath(path);
  const WorkspaceProject* member = nullptr;
  if (project) {
    for (const WorkspaceProject& entry : workspace.projects) {
      if (entry.projectId == project->id) {
        member = &entry;
        break;
      }
    }
  }
  const std::optional<QString>& own = member ? (transport ? member->transportId : member->identityId)
                                             : std::optional<QString>();
  const std::optional<QString> chosen = own ? own : (transport ? workspace.transportId : workspace.identityId);
  if (!chosen || (transport && *chosen == WorkspaceProject::installedTransport)) return std::nullopt;
  if (!workspace.accountIds.contains(*chosen)) return std::nullopt;
  const AccountProfile* account = findAccount(prefs_.accounts, *chosen);
  if (!account) return std::nullopt;
  if (transport ? !account->hasTransport() : account->provider != AccountProvider::git) return std::nullopt;
  return *account;
}

std::optional<AccountProfile> GitWorkspace::commitIdentity(const QString& workspaceId, const QString& path) const {
  return chosenAccount(workspaceId, path, false);
}

std::optional<AccountProfile> GitWorkspace::transportAccount(const QString& workspaceId, const QString& path) const {
  return chosenAccount(workspaceId, path, true);
}

QCoro::Task<std::optional<GitTransport>> GitWorkspace::transportFor(QString workspaceId, QString path) {
  const std::optional<AccountProfile> account = transportAccount(workspaceId, path);
  if (!account) co_return std::nullopt;
  GitTransport transport = co_await transportOf(*account);
  co_return transport;
}

QString GitWorkspace::gitUsername(const AccountProfile& account) {
  if (account.provider == AccountProvider::gitlab) return QStringLiteral("oauth2");
  if (!account.login.isEmpty()) return account.login;
  return QStringLiteral("x-access-token");
}

QCoro::Task<GitTransport> GitWorkspace::transportOf(AccountProfile account) {
  GitTransport transport;
  transport.label = account.label;
  if (account.httpsToken) {
    std::optional<QString> token;
    if (ciCredentials_) token = co_await ciCredentials_->accessToken(account.id);
    if (!token) {
      throw GitFailure(account.label +
                       QStringLiteral(" has no saved token. Sign in to it in workspace settings → Accounts, or "
                                      "turn off its HTTPS."));
    }
    transport.host = account.transportHost();
    transport.token = std::move(token);
    transport.username = gitUsername(account);
  }
  QString key = account.sshKeyPath.trimmed();
  if (key.startsWith(QLatin1String("~/"))) {
    if (const std::optional<QString> home = LocalPaths::context().home()) key = *home + key.mid(1);
  }
  if (!key.isEmpty()) transport.sshKey = key;
  co_return transport;
}

QCoro::Task<std::optional<GitTransport>> GitWorkspace::contentTransport(GitRepository repository) {
  const std::optional<ProjectProfile> project = projectForPath(repository.path);
  QString workspaceId = fallbackWorkspaceId();
  if (project) {
    bool found = false;
    for (const WorkspaceProfile& workspace : prefs_.workspaces) {
      for (const WorkspaceProject& member : workspace.projects) {
        if (member.projectId == project->id) {
          workspaceId = workspace.id;
          found = true;
          break;
        }
      }
      if (found) break;
    }
  }
  std::optional<GitTransport> transport = co_await transportFor(workspaceId, repository.path);
  co_return transport;
}

QCoro::Task<void> GitWorkspace::setCommitIdentity(QString workspaceId, std::optional<QString> accountId,
                                                  std::optional<QString> projectId) {
  Edit edit = [workspaceId, accountId, projectId](PreferencesDocument& document) {
    WorkspaceProfile& workspace = editedWorkspace(document, workspaceId);
    const bool marker = accountId == WorkspaceProject::repositoryIdentity;
    if (accountId && !marker) {
      const AccountProfile* account = findAccount(document.accounts, *accountId);
      if (!workspace.accountIds.contains(*accountId) || !account || account->provider != AccountProvider::git) {
        throw StateError(QStringLiteral("Choose a Git author linked to this workspace."));
      }
    }
    if (!projectId) {
      workspace.identityId = marker ? std::nullopt : accountId;
    } else {
      editedMember(workspace, *projectId).identityId = accountId;
    }
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setTransportAccount(QString workspaceId, std::optional<QString> accountId,
                                                    std::optional<QString> projectId) {
  Edit edit = [workspaceId, accountId, projectId](PreferencesDocument& document) {
    WorkspaceProfile& workspace = editedWorkspace(document, workspaceId);
    const bool marker = accountId == WorkspaceProject::installedTransport;
    if (accountId && !marker) {
      const AccountProfile* account = findAccount(document.accounts, *accountId);
      if (!workspace.accountIds.contains(*accountId) || !account || !account->hasTransport()) {
        throw StateError(
            QStringLiteral("Choose a linked GitHub or GitLab profile with an SSH key or token transport."));
      }
    }
    if (!projectId) {
      workspace.transportId = marker ? std::nullopt : accountId;
    } else {
      editedMember(workspace, *projectId).transportId = accountId;
    }
    return true;
  };
  co_await change(std::move(edit));
}

void GitWorkspace::installContentTransport() {
  // Another owner's hook (a test's, a later service's) stays in place.
  if (git_.contentTransport) {
    ownsContentTransport_ = false;
    return;
  }
  git_.contentTransport = [this](GitRepository repository) { return contentTransport(std::move(repository)); };
  ownsContentTransport_ = true;
}

void GitWorkspace::uninstallContentTransport() {
  if (ownsContentTransport_) git_.contentTransport = nullptr;
  ownsContentTransport_ = false;
}

}  // namespace vexa
