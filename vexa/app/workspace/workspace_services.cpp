#include "vexa/app/workspace/workspace_services.h"

#include <QCoroTask>

#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

class QuietRepositoryModel : public WorkspaceRepositoryModel {
 public:
  explicit QuietRepositoryModel(GitRepository repository) : repository_(std::move(repository)) {}
  const GitRepository& repository() const override { return repository_; }
  OneShot<> refresh() override {
    OneShot<> done;
    done.complete();
    return done;
  }
  void setActive(bool) override {}
  void dispose() override {}

 private:
  GitRepository repository_;
};

class PreviewBrowserStandIn : public PreviewBrowserBroker {
 public:
  void revalidate() override {}
  void revoke(const Allowance&) override {}
  void dispose() override {}
};

class PreviewWindowsStandIn : public LivePreviewWindows {
 public:
  void invalidate(const QString&) override {}
  // No preview ever stored data here.
  QCoro::Task<void> removeData(QString) override { co_return; }
  void refresh() override {}
  QCoro::Task<void> actBrowser(QString, QString, QVariantMap, QString) override {
    throw UnsupportedError(kPreviewNeedsMacOs);
    co_return;
  }
  QCoro::Task<void> shutdown() override { co_return; }
};

}  // namespace

std::unique_ptr<WorkspaceRepositoryModel> makeQuietRepositoryModel(GitService&, const GitRepository& repository,
                                                                   bool, BoolNotifier*) {
  return std::make_unique<QuietRepositoryModel>(repository);
}

std::unique_ptr<CiCredentials> makeDesktopCiCredentials(const QString& tokenFolder, std::shared_ptr<StoreKey> key) {
  return std::make_unique<CiCredentials>(std::make_shared<DesktopCiTokenVault>(tokenFolder, std::move(key)));
}

std::unique_ptr<PreviewBrowserBroker> makePreviewBrowserStandIn(std::function<UserAllowances()>) {
  return std::make_unique<PreviewBrowserStandIn>();
}

std::unique_ptr<LivePreviewWindows> makePreviewWindowsStandIn(PreviewBrowserBroker&, PreviewWindowsHooks) {
  return std::make_unique<PreviewWindowsStandIn>();
}

}  // namespace vexa
