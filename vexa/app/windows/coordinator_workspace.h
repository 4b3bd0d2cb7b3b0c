#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "vexa/app/windows/window_workspace.h"
#include "vexa/core/theme/theme_choices.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class GitService;
class GitWorkspace;

// What the application coordinator asks of the workspace model beyond what a window page reads.
class CoordinatorWorkspace : public WindowWorkspace {
  Q_OBJECT

 public:
  using WindowWorkspace::WindowWorkspace;

  virtual GitService& git() const = 0;
  // The live workspace behind this one; none where a test stands in for it.
  virtual GitWorkspace* liveWorkspace() const { return nullptr; }
  // The workspaces in their order.
  virtual QStringList workspaceIds() const = 0;
  bool hasWorkspace(const QString& id) const { return workspaceIds().contains(id); }
  virtual QString currentWorkspaceId() const = 0;
  virtual QString fallbackWorkspaceId() const = 0;
  // None when no workspace has the id (it was removed).
  virtual std::optional<QString> workspaceName(const QString& id) const = 0;
  virtual std::optional<QString> startPath(const QString& workspaceId) const = 0;
  virtual QCoro::Task<void> selectWorkspace(QString id) = 0;
  virtual void setActiveRepositories(const QSet<QString>& paths) = 0;
  virtual std::optional<ProjectProfile> project(const QString& id) const = 0;
  virtual bool workspaceListsProject(const QString& workspaceId, const QString& projectId) const = 0;
  // Opens the repository model of the folder in the workspace (not waiting for its first status)
  // and answers the repository's path as the model reports it.
  virtual QCoro::Task<QString> openRepository(QString folder, QString workspaceId) = 0;
  virtual bool hasRepositoryModel(const QString& path) const = 0;
  // Adds an inactive repository model for the path unless one exists.
  virtual void ensureRepositoryModel(const QString& path) = 0;
  virtual QCoro::Task<void> refreshRepository(QString path) = 0;
  virtual void setStartNotice(QString notice) = 0;
  // What the workspace model has to tell the user (a failed open, an unreadable preferences file).
  virtual std::optional<QString> notice() const = 0;
  // The appearance the user chose; windows follow it on every change.
  virtual ThemePreference theme() const = 0;
  virtual ContrastPreference contrast() const = 0;
  virtual QCoro::Task<void> setChangesView(ChangesView view) = 0;
  // Lets the listeners know that something changed.
  virtual void notifyListeners() = 0;
};

}  // namespace vexa
