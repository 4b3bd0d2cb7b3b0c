#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/app/restoration/archive_file_stamp.h"
#include "vexa/app/restoration/saved_window.h"
#include "vexa_chat/src/base/one_shot.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class WindowArchiveIo;

// Saved windows by id, in the order they were first put.
class SavedWindows {
 public:
  // Replaces the window with the same id in its place, or adds it at the end.
  void put(SavedWindow window);
  bool remove(const QString& id);
  const SavedWindow* find(const QString& id) const;
  bool contains(const QString& id) const { return find(id) != nullptr; }
  const QList<SavedWindow>& values() const { return windows_; }
  qsizetype size() const { return windows_.size(); }
  bool isEmpty() const { return windows_.isEmpty(); }
  void clear() { windows_.clear(); }
  // Keeps the `count` most recently closed windows and drops older closed ones; open windows
  // are always kept.
  void keepRecentlyClosed(qsizetype count);
  bool operator==(const SavedWindows&) const = default;

 private:
  QList<SavedWindow> windows_;
};

// The saved windows of this run, kept in one encrypted file beside the settings file. Loads and
// saves run one after another; an archive that could not be read is never overwritten.
// Everything here is used on the UI thread; the file work runs on workers.
class WindowArchive {
 public:
  // The file is the settings file's path followed by ".windows.secure".
  explicit WindowArchive(QString file, std::shared_ptr<WindowArchiveIo> io = {});
  ~WindowArchive();

  static QString fileFor(const QString& settingsFile);
  // How many closed windows a save keeps, the most recently closed.
  static constexpr qsizetype kKeptClosedWindows = 50;

  const QString& file() const { return file_; }
  SavedWindows& windows() { return windows_; }
  const SavedWindows& windows() const { return windows_; }
  // Why the archive cannot be read, or why the last save failed.
  const std::optional<QString>& error() const { return error_; }
  void setError(std::optional<QString> error) { error_ = std::move(error); }
  bool unreadable() const { return unreadable_; }
  const std::optional<QString>& lastDigest() const { return lastDigest_; }
  const std::optional<FileStamp>& lastStamp() const { return lastStamp_; }

  // Never fails: a file that cannot be read makes the archive unreadable for the run.
  QCoro::Task<void> load();
  // Writes every window as it is at the call; fails with a StateError carrying the error text.
  QCoro::Task<void> save();
  // Runs the operation after every one queued before it, whatever their outcome.
  QCoro::Task<void> queued(std::function<QCoro::Task<void>()> operation);

 private:
  QCoro::Task<void> loadNow();
  QCoro::Task<void> writeNow(Json document);

  QString file_;
  std::shared_ptr<WindowArchiveIo> io_;
  SavedWindows windows_;
  std::optional<QString> error_;
  bool unreadable_ = false;
  OneShot<> tail_;
  std::optional<QString> lastDigest_;
  std::optional<FileStamp> lastStamp_;
};

}  // namespace vexa
