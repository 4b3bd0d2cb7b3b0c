#include "vexa/app/workspace/workspace_git.h"

#include "vexa/core/git/git_service.h"

namespace vexa::workspace_git {

void install(GitService& git, WorkspaceGitHooks hooks) {
  git.onWorktreesRemoved = std::move(hooks.worktreesRemoved);
  git.onBranchesChanged = std::move(hooks.branchesChanged);
  git.mergeTargetsOf = std::move(hooks.mergeTargetsOf);
  git.onMissingChanged = std::move(hooks.missingChanged);
}

void uninstall(GitService& git) {
  git.onMissingChanged = nullptr;
  git.onWorktreesRemoved = nullptr;
  git.onBranchesChanged = nullptr;
  git.mergeTargetsOf = nullptr;
}

std::optional<GitMissing> missing(const GitService& git) { return git.missing(); }

QCoro::Task<GitRepository> open(GitService& git, QString folder) { return git.open(std::move(folder)); }

QCoro::Task<void> dispose(GitService& git) { return git.dispose(); }

}  // namespace vexa::workspace_git

namespace vexa::workspace_git {
std::shared_ptr<GitService> makeService() { return std::make_shared<GitService>(); }
}  // namespace vexa::workspace_git
