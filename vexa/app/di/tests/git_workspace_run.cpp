#include "vexa/app/di/tests/git_workspace_run.h"

#include "vexa/app/di/git_workspace_model.h"
#include "vexa/app/workspace/tests/git_workspace_test_support.h"

namespace vexa::testing {

GitWorkspaceRun::GitWorkspaceRun() { start(); }

GitWorkspaceRun::~GitWorkspaceRun() { end(); }

void GitWorkspaceRun::start() {
  end();
  // A shut-down workspace has disposed its git service: every run gets its own.
  git_ = std::make_unique<GitService>();
  GitWorkspace::Options options;
  options.key = StoreKey::fixed(QByteArray(32, 'k'));
  auto workspace = std::make_shared<TestWorkspace>(*git_, nullptr, std::move(options));
  workspace_ = workspace.get();
  model_ = std::make_shared<GitWorkspaceModel>(std::move(workspace));
  vexa::testing::waitFor(model_->load());
}

void GitWorkspaceRun::end() {
  if (!model_) return;
  if (!workspace_->shuttingDown()) vexa::testing::waitFor(model_->shutdown());
  model_.reset();
  workspace_ = nullptr;
  git_.reset();
}

int GitWorkspaceRun::writes() const { return workspace_->writes; }

void GitWorkspaceRun::failNextWrites(int count) { workspace_->failNext = count; }

CoordinatorWorkspace& GitWorkspaceRun::coordinator() const { return *model_->coordinatorWorkspace(); }

}  // namespace vexa::testing
