#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "vexa/core/platform/change_stream.h"
#include "vexa/core/platform/folder_events.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/one_shot.h"

namespace vexa {

struct WatchOptions {
  // Paths whose events are ignored, themselves and everything below them ("/" separates, exact
  // case). Excluded folders are not watched at all.
  QStringList exclude;
  // Whether events of subfolders count.
  bool recursive = false;
  // When given, only events whose path ends with it count (exact case).
  std::optional<QString> suffix;
  // From the first counted event to its tick; events meanwhile are folded into it. Zero ticks on
  // the next turn of the event loop.
  Millis throttle{100};
};

// Turns a folder's change events into plain change ticks, filtered and throttled.
class FileWatcher {
 public:
  virtual ~FileWatcher() = default;
  // A stream of ticks for the folder; nothing is watched until it is listened to. A folder that
  // does not exist then fails the stream with FileSystemError "The folder to watch does not
  // exist". Fails with ArgumentError for a negative throttle.
  virtual std::unique_ptr<ChangeStream> changes(const QString& path, WatchOptions options = {}) = 0;
  // Ends every watch; every call gives the same completion.
  virtual OneShot<> close() = 0;
};

// Filters and throttles one watch's raw events, on the thread that watches.
class WatchRelay {
 public:
  WatchRelay(Clock& clock, std::optional<QString> suffix, QStringList exclusions, Millis throttle,
             std::function<void()> onChange);
  ~WatchRelay();

  // Takes the raw events over; `onFailed` or `onEnded` is called when they fail or end.
  void listen(std::unique_ptr<FolderEventStream> events,
              std::function<void(std::exception_ptr)> onFailed, std::function<void()> onEnded);
  void event(const QString& path);
  // The system lost events: counts whatever the filters say.
  void overflow();
  // No tick after this; the raw events are released.
  void stop();
  bool isStopped() const { return stopped_; }

 private:
  void start();

  std::optional<QString> suffix_;
  QStringList exclusions_;
  Millis throttle_;
  std::function<void()> onChange_;
  std::unique_ptr<ClockTimer> timer_;
  std::unique_ptr<FolderEventStream> events_;
  bool stopped_ = false;
};

// Watches on the calling thread; holds nothing to close.
class DirectFileWatcher : public FileWatcher {
 public:
  explicit DirectFileWatcher(FolderEvents events = folderEvents, Clock& clock = systemClock());
  std::unique_ptr<ChangeStream> changes(const QString& path, WatchOptions options = {}) override;
  OneShot<> close() override;

 private:
  FolderEvents events_;
  Clock& clock_;
};

// The exclusions as the watch compares them (the platform's separator).
QStringList watchExclusions(const QStringList& exclude);
// Refuses a negative throttle.
void checkThrottle(Millis throttle);

}  // namespace vexa
