#pragma once

#include "vexa_chat/src/base/meta_types.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "vexa_chat/src/base/clock.h"

class QThread;

namespace vexa {

// A repository found on disk without running git.
struct FoundRepository {
  QString path;       // the working folder (the scanned folder itself: its resolved path)
  QString commonDir;  // links resolved
  bool linked = false;  // a linked worktree: its git folder names a separate common folder
  std::optional<QString> remote;  // "host/path" of origin, else of the first remote
  std::optional<QString> branch;  // none when HEAD is detached
  WallTime modified;  // of the git folder's "logs/HEAD", else of its "HEAD"

  QString name() const;
  bool operator==(const FoundRepository&) const = default;
};

struct RepositoryScanSummary {
  int folders = 0;     // examined
  int bare = 0;        // bare repositories met (not reported as found)
  int unreadable = 0;  // folders below the scanned one that could not be listed
  QStringList notLookedInto;  // guarded folders skipped
  bool limitReached = false;
  bool operator==(const RepositoryScanSummary&) const = default;
};

struct RepositoryScanFound {
  FoundRepository repository;
  bool operator==(const RepositoryScanFound&) const = default;
};
struct RepositoryScanProgress {
  int folders = 0;
  bool operator==(const RepositoryScanProgress&) const = default;
};
// Always the last event of a scan that succeeded.
struct RepositoryScanFinished {
  RepositoryScanSummary summary;
  bool operator==(const RepositoryScanFinished&) const = default;
};
using RepositoryScanEvent =
    std::variant<RepositoryScanFound, RepositoryScanProgress, RepositoryScanFinished>;

// What one folder is, as far as its files tell.
struct RepositoryDetection {
  enum class Kind { none, repository, bare };
  Kind kind = Kind::none;
  std::optional<FoundRepository> repository;
};

class RepositoryScanStream;

// Finds git repositories below a folder, breadth first, by the files in their git folders. Never
// enters a found or bare repository, a hidden folder or a build or dependency folder.
class RepositoryScanner {
 public:
  static constexpr int progressEvery = 250;

  int maxDepth = 4;
  int maxFolders = 100'000;
  std::optional<QString> home;
  QStringList guarded;  // folder names under home that are never entered

  // The saved-folder rescan and the import dialog.
  static RepositoryScanner forFolders(std::optional<QString> home = std::nullopt);
  // Project suggestions from the home folder.
  static RepositoryScanner forSuggestions(std::optional<QString> home = std::nullopt);

  // The walk on the calling thread. `report` answers false when the listener went away; the walk
  // then stops. Fails with FileSystemError when the folder is missing or cannot be listed.
  void scan(const QString& folder, const std::function<bool(const RepositoryScanEvent&)>& report) const;
  // The same walk on a worker thread named "vexa folder scan", started by listen().
  std::unique_ptr<RepositoryScanStream> scanInWorker(const QString& folder) const;

  static RepositoryDetection detect(const QString& folder);
  // "host/path" of a remote URL, without user, port and a final ".git"; local paths stay.
  static std::optional<QString> describeRemote(const QString& url);
};

class RepositoryScanWorker;

// A single-listener stream of one scan on its own worker thread. Nothing runs until listen();
// cancel() (or destruction) stops the worker, after which nothing is emitted.
class RepositoryScanStream : public QObject {
  Q_OBJECT
 public:
  RepositoryScanStream(QString folder, RepositoryScanner scanner, QObject* parent = nullptr);
  ~RepositoryScanStream() override;

  void listen();
  void cancel();
  bool isClosed() const { return closed_; }
  // The worker thread while it runs (for observing that a cancelled scan ends).
  QPointer<QThread> workerThread() const { return thread_; }

 signals:
  void event(const vexa::RepositoryScanEvent& event);
  // FileSystemError of the walk, or StateError when the worker failed or stopped early.
  void failed(std::exception_ptr error);
  // Nothing follows.
  void ended();

 private:
  void deliver(const vexa::RepositoryScanEvent& event);
  void fail(std::exception_ptr error);
  void workerExited();
  void close();

  QString folder_;
  RepositoryScanner scanner_;
  QPointer<QThread> thread_;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  bool listening_ = false;
  bool closed_ = false;
};

}  // namespace vexa

Q_DECLARE_METATYPE(vexa::RepositoryScanEvent)
