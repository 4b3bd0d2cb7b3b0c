#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

namespace vexa {

// The system's raw change events of one folder, delivered on the thread that made them. Each
// event carries the full path of the changed item. Reads and opens are not events.
class FolderEventStream : public QObject {
  Q_OBJECT
 public:
  ~FolderEventStream() override = default;
  // Releases the system's watches at once; nothing is delivered afterwards.
  virtual void cancel() {}

 signals:
  // Something at the path was created, deleted, moved, written or had its attributes changed.
  void changed(const QString& path);
  // The system dropped events: anything under the folder may have changed.
  void overflowed();
  // The watch failed (a FileSystemError); nothing follows.
  void failed(std::exception_ptr error);
  // The folder went away; nothing follows.
  void ended();
};

// Starts the events of a folder (and of its subfolders when recursive), leaving the excluded
// folders and everything below them unwatched. Fails with FileSystemError "The folder to watch
// does not exist" when the path is not a folder.
using FolderEvents = std::function<std::unique_ptr<FolderEventStream>(
    const QString& path, bool recursive, const QStringList& exclusions)>;

// The system's folder events (inotify).
std::unique_ptr<FolderEventStream> folderEvents(const QString& path, bool recursive,
                                                const QStringList& exclusions);

// Whether a path is one of the exclusions or lies below one; "/" separates, case is exact.
bool isExcludedPath(const QString& path, const QStringList& exclusions);

// The message of a watch that failed because the system has no watches left. Callers that get a
// FileSystemError with it (osError ENOSPC or EMFILE) can fall back to polling.
inline constexpr char kOutOfFolderWatches[] =
    "The system has no folder watches left (raise fs.inotify.max_user_watches).";

}  // namespace vexa
