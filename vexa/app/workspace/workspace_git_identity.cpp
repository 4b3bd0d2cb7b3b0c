#include <QCoroTask>

#include "vexa/app/workspace/workspace_git.h"
#include "vexa/core/git/git_service.h"

namespace vexa::workspace_git {

bool installContentTransport(GitService& git, ContentTransport transport) {
  if (git.contentTransport) return false;
  git.contentTransport = std::move(transport);
  return true;
}

void uninstallContentTransport(GitService& git) { git.contentTransport = nullptr; }

}  // namespace vexa::workspace_git
