#pragma once

#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "vexa/app/windows/changes_view.h"
#include "vexa/core/git/git_records.h"
#include "vexa/core/theme/theme_choices.h"
#include "vexa_chat/src/base/one_shot.h"

class QObject;

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class GitService;
class GitWorkspace;
class RepositoryModel;

// A project of the catalogue.
struct CatalogueProject {
  QString id;
  QString name;
  QString path;
  QString commonDir;
  bool operator==(const CatalogueProject&) const = default;
};

// What the window-facing workspace reads and does on a GitWorkspace, in plain types. The catalogue's
// membership record and the windows' project record are both called WorkspaceProject, so no source
// file can see the workspace's headers and the windows' at once; this one stands between them.
// Every read goes to the live model.
class GitWorkspaceAccess {
 public:
  explicit GitWorkspaceAccess(GitWorkspace& workspace) : workspace_(workspace) {}

  // Calls the slot on every change of the workspace while the context lives.
  QMetaObject::Connection onChanged(QObject* context, std::function<void()> slot) const;

  GitService& git() const;
  QStringList workspaceIds() const;
  QString currentWorkspaceId() const;
  QString fallbackWorkspaceId() const;
  std::optional<QString> workspaceName(const QString& id) const;
  std::optional<QString> startPath(const QString& workspaceId) const;
  QCoro::Task<void> selectWorkspace(QString id) const;
  void setActiveRepositories(const QSet<QString>& paths) const;
  std::optional<CatalogueProject> project(const QString& id) const;
  std::optional<CatalogueProject> projectForPath(const std::optional<QString>& path) const;
  bool workspaceListsProject(const QString& workspaceId, const QString& projectId) const;
  std::optional<QString> notice() const;
  void setNotice(std::optional<QString> notice) const;
  ThemePreference theme() const;
  ContrastPreference contrast() const;
  ChangesView changesView() const;
  QCoro::Task<void> setChangesView(ChangesView view) const;

  // Opens the folder's model in the workspace without waiting for its first status; answers the
  // repository path the model reports.
  QCoro::Task<QString> open(QString folder, QString workspaceId) const;
  bool hasModel(const QString& path) const;
  // Adds an inactive model for the repository unless one is open; answers whether one was added.
  bool ensureModel(const GitRepository& repository) const;
  // Completes when the read it asks of the path's model has finished; at once without a model.
  OneShot<> refresh(const QString& path) const;
  // The live model of the repository at the path; null when none is open, it is a stand-in or it
  // was disposed.
  RepositoryModel* liveModel(const QString& path) const;

 private:
  GitWorkspace& workspace_;
};

}  // namespace vexa
