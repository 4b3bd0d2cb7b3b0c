#include "vexa/app/restoration/window_archive.h"

#include <QCoroTask>
#include <QSet>
#include <algorithm>

#include "vexa/app/restoration/json_snapshot.h"
#include "vexa/app/restoration/window_archive_io.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/describe_error.h"

namespace vexa {

namespace {

const QString kUnreadablePrefix =
    QStringLiteral("Saved windows could not be read; the original file is preserved. ");
const QString kSaveFailedPrefix =
    QStringLiteral("Could not save drafts. The window remains available. ");

}  // namespace

// --- the map ---

void SavedWindows::put(SavedWindow window) {
  for (SavedWindow& existing : windows_) {
    if (existing.id == window.id) {
      existing = std::move(window);
      return;
    }
  }
  windows_.append(std::move(window));
}

bool SavedWindows::remove(const QString& id) {
  for (qsizetype i = 0; i < windows_.size(); ++i) {
    if (windows_[i].id == id) {
      windows_.removeAt(i);
      return true;
    }
  }
  return false;
}

const SavedWindow* SavedWindows::find(const QString& id) const {
  for (const SavedWindow& window : windows_) {
    if (window.id == id) return &window;
  }
  return nullptr;
}

// --- the archive ---

WindowArchive::WindowArchive(QString file, std::shared_ptr<WindowArchiveIo> io)
    : file_(std::move(file)), io_(io ? std::move(io) : std::make_shared<WindowArchiveIo>()) {
  tail_.complete();
}

WindowArchive::~WindowArchive() = default;

QString WindowArchive::fileFor(const QString& settingsFile) {
  return settingsFile + QStringLiteral(".windows.secure");
}

QCoro::Task<void> WindowArchive::queued(std::function<QCoro::Task<void>()> operation) {
  OneShot<> previous = tail_;
  OneShot<> mine;
  tail_ = mine;
  co_await previous;
  std::exception_ptr failure;
  try {
    QCoro::Task<void> task = operation();
    co_await std::move(task);
  } catch (...) {
    failure = std::current_exception();
  }
  mine.complete();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> WindowArchive::load() {
  std::function<QCoro::Task<void>()> operation = [this] { return loadNow(); };
  co_await queued(std::move(operation));
}

QCoro::Task<void> WindowArchive::loadNow() {
  try {
    auto read = co_await io_->read(file_);
    if (!read) co_return;
    const Json& data = read->data;
    const Json* version = data.is_object() && data.contains("version") ? &data["version"] : nullptr;
    if (!version || !version->is_number() || *version != Json(1)) {
      throw FormatError(QStringLiteral("Unsupported saved-window version"));
    }
    if (!data.contains("windows") || !data["windows"].is_array()) {
      throw FormatError(QStringLiteral("Expected a list at \"windows\""));
    }
    QList<SavedWindow> windows;
    QSet<QString> ids;
    for (const Json& element : data["windows"]) {
      SavedWindow window = SavedWindow::fromJson(element);
      if (ids.contains(window.id)) {
        throw FormatError(QStringLiteral("Duplicate saved-window identity"));
      }
      ids.insert(window.id);
      windows << std::move(window);
    }
    windows_.clear();
    for (SavedWindow& window : windows) windows_.put(std::move(window));
    lastDigest_ = read->digest;
    lastStamp_ = read->stamp;
  } catch (const std::exception& failure) {
    unreadable_ = true;
    error_ = kUnreadablePrefix + describeError(failure);
  }
}

void SavedWindows::keepRecentlyClosed(qsizetype count) {
  QList<const SavedWindow*> closed;
  for (const SavedWindow& window : windows_) {
    if (window.closed) closed.append(&window);
  }
  if (closed.size() <= count) return;
  std::stable_sort(closed.begin(), closed.end(),
                   [](const SavedWindow* a, const SavedWindow* b) { return a->updatedAt > b->updatedAt; });
  QSet<QString> dropped;
  for (qsizetype i = count; i < closed.size(); ++i) dropped.insert(closed[i]->id);
  windows_.removeIf([&dropped](const SavedWindow& window) { return dropped.contains(window.id); });
}

QCoro::Task<void> WindowArchive::save() {
  if (unreadable_) throw StateError(error_.value_or(QString()));
  // Every launch closes a window; without a bound the archive grows with each.
  windows_.keepRecentlyClosed(kKeptClosedWindows);
  Json windows = Json::array();
  for (const SavedWindow& window : windows_.values()) windows.push_back(window.toJson());
  Json document = Json::object();
  document["version"] = 1;
  document["windows"] = std::move(windows);
  document = jsonValueSnapshot(document);
  std::function<QCoro::Task<void>()> operation = [this, document = std::move(document)] {
    return writeNow(document);
  };
  co_await queued(std::move(operation));
}

QCoro::Task<void> WindowArchive::writeNow(Json document) {
  if (unreadable_) throw StateError(error_.value_or(QString()));
  try {
    const ArchiveWrite written = co_await io_->write(file_, std::move(document), lastDigest_, lastStamp_);
    lastDigest_ = written.digest;
    lastStamp_ = written.stamp;
    error_.reset();
  } catch (const std::exception& failure) {
    error_ = kSaveFailedPrefix + describeError(failure);
    throw;
  }
}

}  // namespace vexa
