#include "vexa/app/diagnostics/app_error_log.h"

#include <QObject>
#include <chrono>

namespace vexa {

AppErrorLog::AppErrorLog(TextScrubber scrub, Clock& clock, QObject* parent)
    : FeatureBloc(QList<AppErrorEntry>(), VXEventConcurrency::sequential, parent),
      scrub_(std::move(scrub)),
      clock_(clock) {}

void AppErrorLog::record(const QString& source, const QString& message, const QString& detail) {
  if (isClosed() || isClosing()) return;
  const QString cleanSource = scrub_(source);
  const QString cleanMessage = scrub_(message);
  const QString cleanDetail = scrub_(detail);

  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now().time_since_epoch());
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(millis.count());

  const QList<AppErrorEntry>& current = entries();
  qsizetype found = -1;
  for (qsizetype i = 0; i < current.size(); ++i) {
    const auto& entry = current[i];
    if (entry.source == cleanSource && entry.message == cleanMessage &&
        entry.detail == cleanDetail) {
      found = i;
      break;
    }
  }

  AppErrorEntry entry{cleanSource, cleanMessage, cleanDetail,
                      found >= 0 ? current[found].first : now, now,
                      found >= 0 ? current[found].count + 1 : 1};
  QList<AppErrorEntry> next;
  next.reserve(maxEntries);
  next.append(entry);
  for (qsizetype i = 0; i < current.size() && next.size() < maxEntries; ++i) {
    if (i != found) next.append(current[i]);
  }
  update(std::move(next));

  if (found >= 0) return;
  Handler handler;
  for (const auto& [view, registered] : handlers_) {
    if (view == touched_) handler = registered;
  }
  if (!handler && !handlers_.empty()) handler = handlers_.back().second;
  if (handler) handler(entry);
}

void AppErrorLog::clear() { update(QList<AppErrorEntry>()); }

AppErrorLog::Handler AppErrorLog::attach(const QObject* view, Handler handler) {
  for (auto& [registered, existing] : handlers_) {
    if (registered == view) {
      existing = handler;
      return handler;
    }
  }
  handlers_.emplace_back(view, handler);
  QObject::connect(view, &QObject::destroyed, this, [this, view] { detach(view); });
  return handler;
}

void AppErrorLog::detach(const QObject* view) {
  std::erase_if(handlers_, [view](const auto& pair) { return pair.first == view; });
  if (touched_ == view) touched_ = nullptr;
}

void AppErrorLog::touch(const QObject* view) {
  for (const auto& pair : handlers_) {
    if (pair.first == view) {
      touched_ = view;
      return;
    }
  }
}

}  // namespace vexa
