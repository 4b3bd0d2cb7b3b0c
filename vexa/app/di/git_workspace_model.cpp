#include "vexa/app/di/git_workspace_model.h"

#include <QCoroTask>

#include "vexa/app/di/git_coordinator_workspace.h"
#include "vexa/app/workspace/git_workspace.h"

namespace vexa {

GitWorkspaceModel::GitWorkspaceModel(std::shared_ptr<GitWorkspace> workspace, QObject* parent)
    : AppWorkspaceModel(parent),
      workspace_(std::move(workspace)),
      coordinator_(std::make_unique<GitCoordinatorWorkspace>(*workspace_)) {
  connect(workspace_.get(), &GitWorkspace::workspaceChanged, this, &AppWorkspaceModel::changed);
}

GitWorkspaceModel::~GitWorkspaceModel() = default;

WindowWorkspace* GitWorkspaceModel::windowWorkspace() { return coordinator_.get(); }

CoordinatorWorkspace* GitWorkspaceModel::coordinatorWorkspace() { return coordinator_.get(); }

QCoro::Task<void> GitWorkspaceModel::load() { co_await workspace_->load(); }

bool GitWorkspaceModel::firstLaunch() const { return workspace_->firstLaunch(); }

QCoro::Task<void> GitWorkspaceModel::beginFirstLaunch() { co_await workspace_->beginFirstLaunch(); }

QCoro::Task<void> GitWorkspaceModel::scanSavedFolders() { co_await workspace_->scanSavedFolders(); }

std::optional<bool> GitWorkspaceModel::crashReportsConsent() const { return workspace_->settings().crashReports; }

ThemePreference GitWorkspaceModel::theme() const { return coordinator_->theme(); }

QCoro::Task<void> GitWorkspaceModel::setTheme(ThemePreference theme) { co_await workspace_->setTheme(theme); }

QCoro::Task<void> GitWorkspaceModel::shutdown() { co_await workspace_->shutdown(); }

}  // namespace vexa
