#pragma once

// The workspace's calls into the git gateway, kept in a file of their own: the gateway's header
// and the chat headers cannot share one translation unit.
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "vexa/core/git/git_failure.h"
#include "vexa/core/git/git_records.h"
#include "vexa/core/git/git_transfers.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class GitService;

struct WorkspaceGitHooks {
  std::function<QCoro::Task<void>(QSet<QString> worktreePaths, GitRepository repository)> worktreesRemoved;
  std::function<QCoro::Task<void>(GitRepository repository, QMap<QString, std::optional<QString>> changed)>
      branchesChanged;
  std::function<QStringList(const QString& commonDir, const std::optional<QString>& branch)> mergeTargetsOf;
  std::function<void(const std::optional<GitMissing>&)> missingChanged;
};

namespace workspace_git {
void install(GitService& git, WorkspaceGitHooks hooks);
void uninstall(GitService& git);
std::optional<GitMissing> missing(const GitService& git);
QCoro::Task<GitRepository> open(GitService& git, QString folder);
QCoro::Task<void> dispose(GitService& git);
}  // namespace workspace_git

}  // namespace vexa

#include <memory>

namespace vexa::workspace_git {
// A service with the default spawner and clock, for the start-up code and tests that cannot
// include the gateway's header.
std::shared_ptr<GitService> makeService();
}  // namespace vexa::workspace_git

namespace vexa::workspace_git {
using ContentTransport = std::function<QCoro::Task<std::optional<GitTransport>>(GitRepository repository)>;
// Installs the hook only when the service has none yet; answers whether it did.
bool installContentTransport(GitService& git, ContentTransport transport);
void uninstallContentTransport(GitService& git);
}  // namespace vexa::workspace_git
