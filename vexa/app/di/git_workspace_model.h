#pragma once

#include <memory>

#include "vexa/app/di/app_workspace_model.h"

namespace vexa {

class GitCoordinatorWorkspace;
class GitWorkspace;

// The container's view of the application's GitWorkspace.
class GitWorkspaceModel : public AppWorkspaceModel {
  Q_OBJECT

 public:
  explicit GitWorkspaceModel(std::shared_ptr<GitWorkspace> workspace, QObject* parent = nullptr);
  ~GitWorkspaceModel() override;

  GitWorkspace& workspace() const { return *workspace_; }

  QCoro::Task<void> load() override;
  bool firstLaunch() const override;
  QCoro::Task<void> beginFirstLaunch() override;
  QCoro::Task<void> scanSavedFolders() override;
  std::optional<bool> crashReportsConsent() const override;
  ThemePreference theme() const override;
  QCoro::Task<void> setTheme(ThemePreference theme) override;
  // Both the same GitCoordinatorWorkspace, owned here.
  WindowWorkspace* windowWorkspace() override;
  CoordinatorWorkspace* coordinatorWorkspace() override;
  QCoro::Task<void> shutdown() override;

 private:
  std::shared_ptr<GitWorkspace> workspace_;
  std::unique_ptr<GitCoordinatorWorkspace> coordinator_;
};

}  // namespace vexa
