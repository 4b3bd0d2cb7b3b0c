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
#include "vexa_chat/src/base/one_shot.h"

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

// Code-host tokens kept beside the settings file.
class CiCredentials {
 public:
  virtual ~CiCredentials() = default;
  // The access token saved for an account, or none when nothing is saved.
  virtual QCoro::Task<std::optional<QString>> accessToken(QString accountId);
  virtual void dispose() {}
};
// Touches nothing: no token folder is made.
std::unique_ptr<CiCredentials> makeCiCredentialsStandIn(const QString& tokenFolder);

// Told about every opened repository (old snapshot refs are swept on the first opening of a run).
class SnapshotRefs {
 public:
  virtual ~SnapshotRefs() = default;
  virtual void opened(const GitRepository& repository) = 0;
};

// Everything the preview windows get from the workspace.
struct PreviewWindowsHooks {
  std::function<bool(const QString& worktree)> outsideResourcesAllowed;
  LivePreviewOwnership* ownership = nullptr;
  std::function<QCoro::Task<void>()> save;
  std::function<QString(const QString& worktree)> title;
  std::function<QCoro::Task<QString>(QString worktree)> storeId;
  std::function<QCoro::Task<void>(QString folder)> clearData;
};

// The preview browser's broker of allowances.
class PreviewBrowserBroker {
 public:
  virtual ~PreviewBrowserBroker() = default;
  virtual void revalidate() = 0;
  virtual void revoke(const Allowance& allowance) = 0;
  virtual void dispose() = 0;
};

// The live preview windows.
class LivePreviewWindows {
 public:
  virtual ~LivePreviewWindows() = default;
  virtual void invalidate(const QString& folder) = 0;
  // Removes the stored preview data of one worktree, one removal at a time.
  virtual QCoro::Task<void> removeData(QString worktree) = 0;
  virtual void refresh() = 0;
  virtual QCoro::Task<void> actBrowser(QString tab, QString text, QVariantMap arguments, QString action) = 0;
  virtual QCoro::Task<void> shutdown() = 0;
};

inline const QString kPreviewNeedsMacOs = QStringLiteral("Preview needs macOS.");

// This build's preview: nothing opens ("Preview needs macOS."), so there is no data to remove.
std::unique_ptr<PreviewBrowserBroker> makePreviewBrowserStandIn(std::function<UserAllowances()> allowances);
std::unique_ptr<LivePreviewWindows> makePreviewWindowsStandIn(PreviewBrowserBroker& broker,
                                                              PreviewWindowsHooks hooks);

}  // namespace vexa
