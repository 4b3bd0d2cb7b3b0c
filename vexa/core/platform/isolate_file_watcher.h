#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

#include "vexa/core/platform/file_watcher.h"

class QThread;

namespace vexa {

// Keeps every watch on one worker thread ("vexa file watches") with its own event loop; the
// streams, ids and callbacks live on the thread that made the watcher. The worker starts with the
// first watch listened to, again after it was lost, and ends with close().
class IsolateFileWatcher : public QObject, public FileWatcher {
  Q_OBJECT
 public:
  static constexpr auto kWorkerName = "vexa file watches";
  static constexpr Millis kCloseBound{5000};

  // `clock` times the close bound; the worker's throttles run on the system clock of its thread.
  explicit IsolateFileWatcher(Clock& clock = systemClock(), FolderEvents events = folderEvents,
                              QObject* parent = nullptr);
  ~IsolateFileWatcher() override;

  std::unique_ptr<ChangeStream> changes(const QString& path, WatchOptions options = {}) override;
  OneShot<> close() override;

 signals:
  void watchRequested(int id, const QString& path, bool recursive, bool hasSuffix, const QString& suffix,
                      const QStringList& exclusions, qint64 throttleMicros);
  void stopRequested(int id);
  void closeRequested();

 private:
  struct Running {
    QThread* thread = nullptr;
    QList<QMetaObject::Connection> requests;
    QList<QMetaObject::Connection> replies;
  };

  void startWorker();
  void workerFinished(QThread* thread);
  void lost();
  void onChanged(int id);
  void onReady(int id);
  void onEnded(int id);
  void onFailed(int id, const QString& message, const QString& path, int osError);
  void release(QThread* thread);

  Clock& clock_;
  FolderEvents events_;
  std::optional<Running> worker_;
  QHash<int, QPointer<ChangeStream>> streams_;
  int nextId_ = 0;
  bool closed_ = false;
  std::optional<OneShot<>> closing_;
  std::unique_ptr<ClockTimer> closeBound_;
  // Worker threads not yet joined, with the signal each completes when it ended.
  QHash<QThread*, OneShot<>> exits_;
};

}  // namespace vexa
