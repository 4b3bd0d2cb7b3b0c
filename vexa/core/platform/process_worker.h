#pragma once

// The worker side of IsolateProcessSpawner. Internal to the platform library.

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <exception>

#include "vexa/core/platform/spawn_request.h"

Q_DECLARE_METATYPE(vexa::SpawnResult)

namespace vexa {

// Lives on the "vexa processes" thread: collects every requested child at once, side by side,
// and answers each by its request id.
class ProcessWorker : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 public slots:
  void serve(const vexa::SpawnRequest& request);
  void stop(int id);

 signals:
  void errorChunk(int id, const QByteArray& chunk);
  void replied(int id, const vexa::SpawnResult& result);
  void failed(int id, const std::exception_ptr& error);

 private:
  // Each open request's stop signal, registered before its child starts.
  QHash<int, StopSignal> stops_;
};

}  // namespace vexa
