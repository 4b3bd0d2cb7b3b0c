#include "vexa/core/platform/file_watch_worker.h"

#include <QThread>

#include "vexa/core/platform/file_watcher.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

FileWatchWorker::FileWatchWorker(FolderEvents events) : events_(std::move(events)) {}

FileWatchWorker::~FileWatchWorker() = default;

std::unique_ptr<WatchRelay> FileWatchWorker::take(int id) {
  auto it = relays_.find(id);
  if (it == relays_.end()) return nullptr;
  auto relay = std::move(it->second);
  relays_.erase(it);
  return relay;
}

void FileWatchWorker::watch(int id, const QString& path, bool recursive, bool hasSuffix, const QString& suffix,
                            const QStringList& exclusions, qint64 throttleMicros) {
  const Millis throttle = std::chrono::duration_cast<Millis>(Micros(throttleMicros));
  auto owned = std::make_unique<WatchRelay>(
      systemClock(), hasSuffix ? std::optional<QString>(suffix) : std::nullopt, exclusions, throttle,
      [this, id] { emit changed(id); });
  WatchRelay* relay = owned.get();
  relays_[id] = std::move(owned);
  auto fail = [this, id, path](std::exception_ptr error) {
    auto relay = take(id);
    if (!relay) return;
    relay->stop();
    QString message;
    int osError = 0;
    try {
      std::rethrow_exception(error);
    } catch (const FileSystemError& failure) {
      message = failure.message();
      osError = failure.osError();
    } catch (const Failure& failure) {
      message = failure.message();
    } catch (const std::exception& failure) {
      message = QString::fromLocal8Bit(failure.what());
    } catch (...) {
      message = QStringLiteral("Unknown error");
    }
    emit failed(id, message, path, osError);
  };
  auto end = [this, id] {
    auto relay = take(id);
    if (!relay) return;
    relay->stop();
    emit ended(id);
  };
  try {
    relay->listen(events_(path, recursive, watchExclusions(exclusions)), fail, end);
    if (relays_.count(id)) emit ready(id);
  } catch (...) {
    fail(std::current_exception());
  }
}

void FileWatchWorker::stop(int id) {
  if (auto relay = take(id)) relay->stop();
}

void FileWatchWorker::closeAll() {
  for (auto& [id, relay] : relays_) relay->stop();
  relays_.clear();
  thread()->quit();
}

}  // namespace vexa
