#pragma once

// What the workspace model needs from subsystems built elsewhere, as small interfaces with the
// stand-ins this build uses. Stand-ins make no files, folders or timers.
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/core/git/git_records.h"
#include "vexa/core/git/user_allowances.h"
#include "vexa/core/preview/live_preview_ownership.h"
#include "vexa/core/preview/live_preview_windows.h"
#include "vexa/core/preview/preview_browser_broker.h"
#include "vexa_chat/src/base/one_shot.h"
#include "vexa_providers/src/ci_credentials.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class BoolNotifier;
class GitService;
class RepositoryModel;

// The live model of one open repository as the workspace drives it.
class WorkspaceRepositoryModel {
 public:
  virtual ~WorkspaceRepositoryModel() = default;
  virtual const GitRepository& repository() const = 0;
  // Completes when the read serving this request has finished; never fails.
  virtual OneShot<> refresh() = 0;
  virtual void setActive(bool active) = 0;
  virtual void dispose() = 0;
  // The live model features read; none for a stand-in.
  virtual RepositoryModel* model() { return nullptr; }
};

using RepositoryModelFactory = std::function<std::unique_ptr<WorkspaceRepositoryModel>(
    GitService& service, const GitRepository& repository, bool active, BoolNotifier* hidden)>;

// The live repository model, watching and polling while active.
std::unique_ptr<WorkspaceRepositoryModel> makeRepositoryModel(GitService& service, const GitRepository& repository,
                                                              bool active, BoolNotifier* hidden);
// A model that holds the repository and reads nothing.
std::unique_ptr<WorkspaceRepositoryModel> makeQuietRepositoryModel(GitService& service,
                                                                   const GitRepository& repository,
                                                                   bool active, BoolNotifier* hidden);

// Code-host tokens: the token vault in "ci-tokens" beside the settings file, keyed by the store key.
std::unique_ptr<CiCredentials> makeDesktopCiCredentials(const QString& tokenFolder, std::shared_ptr<StoreKey> key);

// Told about every opened repository (old snapshot refs are swept on the first opening of a run).
class SnapshotRefs {
 public:
  virtual ~SnapshotRefs() = default;
  virtual void opened(const GitRepository& repository) = 0;
};

// Inert previews for tests: nothing opens ("Preview needs macOS.") and no data is kept.
std::unique_ptr<PreviewBrowserBroker> makePreviewBrowserStandIn(std::function<UserAllowances()> allowances);
std::unique_ptr<LivePreviewWindows> makePreviewWindowsStandIn(PreviewBrowserBroker& broker,
                                                              PreviewWindowsHooks hooks);

}  // namespace vexa
