#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace vexa {

class GitWorkspace;

// Whether a folder belongs to one workspace (or to any): a project folder or a folder inside one,
// a worktree of a project, a group folder, or a folder of a repository sharing a project's git
// data. Built once from the workspace model and its open repositories; then answers quickly.
class WorkspaceFolders {
 public:
  // The common git folder of any path, or none while it is not known (the agent status lookup).
  using CommonDirOf = std::function<std::optional<QString>(const QString& path)>;

  // Without an id: every workspace.
  WorkspaceFolders(const GitWorkspace& workspace, std::optional<QString> workspaceId, CommonDirOf commonDirOf = {});

  bool contains(const QString& path) const;
  static QString slash(const QString& text);

  const QSet<QString>& folders() const { return folders_; }
  const QSet<QString>& groupFolders() const { return groupFolders_; }
  const QSet<QString>& commonDirs() const { return commonDirs_; }

 private:
  QSet<QString> folders_;
  QSet<QString> groupFolders_;
  QSet<QString> commonDirs_;
  CommonDirOf commonDirOf_;
};

}  // namespace vexa
