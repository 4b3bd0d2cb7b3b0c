#include "vexa/core/platform/file_watcher.h"

#include <QPointer>

#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

QStringList watchExclusions(const QStringList& exclude) {
  QStringList result;
  for (const QString& path : exclude) result.append(LocalPaths::portable(path));
  return result;
}

void checkThrottle(Millis throttle) {
  if (throttle.count() < 0) {
    throw ArgumentError(QStringLiteral("The throttle must not be negative."), QStringLiteral("throttle"),
                        QString::number(throttle.count()));
  }
}

// --- WatchRelay ---

WatchRelay::WatchRelay(Clock& clock, std::optional<QString> suffix, QStringList exclusions, Millis throttle,
                       std::function<void()> onChange)
    : suffix_(std::move(suffix)),
      exclusions_(watchExclusions(exclusions)),
      throttle_(throttle),
      onChange_(std::move(onChange)) {
  timer_ = clock.makeTimer(false, [this] {
    if (stopped_) return;
    // The callback may end this relay's owner; keep it alive while it runs.
    auto callback = onChange_;
    callback();
  });
}

WatchRelay::~WatchRelay() {
  // Never inside the events' own signals (stop() runs first there), and perhaps on a thread that is
  // ending, where a later deletion would not come.
  stopped_ = true;
  events_.reset();
}

void WatchRelay::listen(std::unique_ptr<FolderEventStream> events,
                        std::function<void(std::exception_ptr)> onFailed, std::function<void()> onEnded) {
  if (stopped_) return;
  events_ = std::move(events);
  FolderEventStream* source = events_.get();
  QObject::connect(source, &FolderEventStream::changed, source, [this](const QString& path) { event(path); });
  QObject::connect(source, &FolderEventStream::overflowed, source, [this] { overflow(); });
  QObject::connect(source, &FolderEventStream::failed, source, std::move(onFailed));
  QObject::connect(source, &FolderEventStream::ended, source, std::move(onEnded));
}

void WatchRelay::event(const QString& path) {
  if (stopped_ || timer_->isActive()) return;
  const QString slashed = LocalPaths::portable(path);
  if (suffix_ && !slashed.endsWith(*suffix_)) return;
  if (isExcludedPath(slashed, exclusions_)) return;
  start();
}

void WatchRelay::overflow() {
  if (stopped_ || timer_->isActive()) return;
  start();
}

void WatchRelay::start() { timer_->start(throttle_); }

void WatchRelay::stop() {
  stopped_ = true;
  timer_->stop();
  if (events_) {
    // Released later: this may run inside one of the stream's own signals.
    events_->disconnect();
    events_->cancel();
    events_.release()->deleteLater();
  }
}

// --- DirectFileWatcher ---

DirectFileWatcher::DirectFileWatcher(FolderEvents events, Clock& clock)
    : events_(std::move(events)), clock_(clock) {}

std::unique_ptr<ChangeStream> DirectFileWatcher::changes(const QString& path, WatchOptions options) {
  checkThrottle(options.throttle);
  auto relay = std::make_shared<std::unique_ptr<WatchRelay>>();
  ChangeStream::Hooks hooks;
  hooks.onListen = [relay, path, options, events = events_, clock = &clock_](ChangeStream& stream) {
    QPointer<ChangeStream> target(&stream);
    *relay = std::make_unique<WatchRelay>(*clock, options.suffix, options.exclude, options.throttle, [target] {
      if (target) target->add();
    });
    WatchRelay* current = relay->get();
    auto fail = [target, current](std::exception_ptr error) {
      if (!target || target->isClosed()) return;
      current->stop();
      target->addError(error);
      if (target) target->close();
    };
    auto end = [target, current] {
      current->stop();
      if (target) target->close();
    };
    try {
      current->listen(events(path, options.recursive, watchExclusions(options.exclude)), fail, end);
      if (target) target->setReady();
    } catch (...) {
      fail(std::current_exception());
    }
  };
  hooks.onCancel = [relay] {
    if (*relay) (*relay)->stop();
  };
  return std::make_unique<ChangeStream>(std::move(hooks));
}

OneShot<> DirectFileWatcher::close() {
  OneShot<> done;
  done.complete();
  return done;
}

}  // namespace vexa
