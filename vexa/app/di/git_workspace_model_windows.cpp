#include "vexa/app/di/git_coordinator_workspace.h"
#include "vexa/app/di/git_workspace_model.h"

namespace vexa {

GitWorkspaceModel::GitWorkspaceModel(std::shared_ptr<GitWorkspace> workspace, QObject* parent)
    : AppWorkspaceModel(parent),
      workspace_(std::move(workspace)),
      coordinator_(std::make_unique<GitCoordinatorWorkspace>(*workspace_)) {
  GitWorkspaceAccess(*workspace_).onChanged(this, [this] { Q_EMIT changed(); });
}

GitWorkspaceModel::~GitWorkspaceModel() = default;

WindowWorkspace* GitWorkspaceModel::windowWorkspace() { return coordinator_.get(); }

CoordinatorWorkspace* GitWorkspaceModel::coordinatorWorkspace() { return coordinator_.get(); }

}  // namespace vexa
