#include "vexa/app/workspace/repository_model.h"
#include "vexa/app/workspace/workspace_services.h"

namespace vexa {

namespace {

class LiveRepositoryModel : public WorkspaceRepositoryModel {
 public:
  LiveRepositoryModel(GitService& service, const GitRepository& repository, bool active, BoolNotifier* hidden) {
    RepositoryModel::Options options;
    options.active = active;
    options.hidden = hidden;
    model_ = std::make_unique<RepositoryModel>(service, repository, std::move(options));
  }
  const GitRepository& repository() const override { return model_->repository(); }
  OneShot<> refresh() override { return model_->refresh(); }
  void setActive(bool active) override { model_->setActive(active); }
  void dispose() override { model_->dispose(); }
  RepositoryModel* model() override { return model_.get(); }

 private:
  std::unique_ptr<RepositoryModel> model_;
};

}  // namespace

std::unique_ptr<WorkspaceRepositoryModel> makeRepositoryModel(GitService& service, const GitRepository& repository,
                                                              bool active, BoolNotifier* hidden) {
  return std::make_unique<LiveRepositoryModel>(service, repository, active, hidden);
}

}  // namespace vexa
