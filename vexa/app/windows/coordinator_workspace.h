#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "vexa/app/windows/window_workspace.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class GitService;

// What the application coordinator asks of the workspace model beyond what a window page reads.
class CoordinatorWorkspace : public WindowWorkspace {
  Q_OBJECT

 public:
  using WindowWorkspace::WindowWorkspace;

  virtual GitService& git() const = 0;
  // The workspaces in their order.
  virtual QStringList workspaceIds() const = 0;
  bool hasWorkspace(const QString& id) const { return workspaceIds().contains(id); }
  virtual QString currentWorkspaceId() const = 0;
  virtual QString fallbackWorkspaceId() const = 0;
  virtual std::optional<QString> startPath(const QString& workspaceId) const = 0;
  virtual QCoro::Task<void> selectWorkspace(QString id) = 0;
  virtual void setActiveRepositories(const QSet<QString>& paths) = 0;
  virtual std::optional<WorkspaceProject> project(const QString& id) const = 0;
  virtual bool workspaceListsProject(const QString& workspaceId, const QString& projectId) const = 0;
  // Opens the repository model of the folder in the workspace (not waiting for its first status)
  // and answers the repository's path as the model reports it.
  virtual QCoro::Task<QString> openRepository(QString folder, QString workspaceId) = 0;
  virtual bool hasRepositoryModel(const QString& path) const = 0;
  // Adds an inactive repository model for the path unless one exists.
  virtual void ensureRepositoryModel(const QString& path) = 0;
  virtual QCoro::Task<void> refreshRepository(QString path) = 0;
  virtual void setStartNotice(QString notice) = 0;
  virtual QCoro::Task<void> setChangesView(ChangesView view) = 0;
  // Lets the listeners know that something changed.
  virtual void notifyListeners() = 0;
};

}  // namespace vexa
