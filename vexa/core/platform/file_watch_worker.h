#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

#include "vexa/core/platform/folder_events.h"

namespace vexa {

class WatchRelay;

// The watches of an IsolateFileWatcher, living on its worker thread. Requests arrive and replies
// leave as queued signals matched by watch id.
class FileWatchWorker : public QObject {
  Q_OBJECT
 public:
  explicit FileWatchWorker(FolderEvents events);
  ~FileWatchWorker() override;

 public slots:
  void watch(int id, const QString& path, bool recursive, bool hasSuffix, const QString& suffix,
             const QStringList& exclusions, qint64 throttleMicros);
  void stop(int id);
  // Stops every watch and ends the thread.
  void closeAll();

 signals:
  void changed(int id);
  // Every folder of the watch is watched.
  void ready(int id);
  void ended(int id);
  void failed(int id, const QString& message, const QString& path, int osError);

 private:
  std::unique_ptr<WatchRelay> take(int id);

  FolderEvents events_;
  std::map<int, std::unique_ptr<WatchRelay>> relays_;
};

}  // namespace vexa
