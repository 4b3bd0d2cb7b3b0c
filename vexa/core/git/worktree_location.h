#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace vexa {

// Where a folder's working tree and repository are, found by reading git's own link files
// (no git process), so it is cheap enough for every folder a screen shows.
struct WorktreeLocation {
  QString root;       // the folder holding the ".git" entry, as the walk reached it
  QString commonDir;  // the repository's common git folder, every link resolved
  bool operator==(const WorktreeLocation&) const = default;

  // Walks up from the path (the folder itself and at most maxDepth above it). None when nothing
  // is found, a ".git" file is not a git link, or the file system fails on the way. Blocks on the
  // file system: callers on the UI thread use `of`.
  static std::optional<WorktreeLocation> find(const QString& path, int maxDepth = 32);
  // `find` on a worker.
  static QCoro::Task<std::optional<WorktreeLocation>> of(QString path, int maxDepth = 32);
};

}  // namespace vexa
