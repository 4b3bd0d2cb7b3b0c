#pragma once

// The collecting of one child, shared by both spawners. Internal to the platform library.

#include <sys/types.h>

#include <QByteArray>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "vexa/core/platform/process_spawner.h"
#include "vexa/core/platform/spawn_request.h"

class QSocketNotifier;

namespace vexa {

// One child from its start to its result, driven by the event loop of the thread that started it.
// It deletes itself (later) once it handed over its result.
class ChildRun : public QObject {
 public:
  using Done = std::function<void(SpawnResult)>;
  using ErrorChunks = std::function<void(const QByteArray&)>;

  // Starts the child; throws ProcessStartError when it cannot be started. `done` is never called
  // before start returned. The timers come from `clock`, which must serve the calling thread.
  static void start(Clock& clock, const SpawnRequest& request, ErrorChunks errorChunks,
                    std::optional<StopSignal> stop, QObject* parent, Done done);

  ~ChildRun() override;

 private:
  // Keeps the first 65,536 bytes of standard error, either as they came or by lines, dropping the
  // text that a lone carriage return redraws (progress counts).
  class ErrorKeeper {
   public:
    explicit ErrorKeeper(bool byLines) : byLines_(byLines) {}
    void add(const char* data, qsizetype size);
    QByteArray take();

   private:
    void keep(const char* data, qsizetype size);
    bool byLines_;
    QByteArray kept_;
    QByteArray line_;
    bool carriageReturnPending_ = false;
  };

  // Standard output, held once however large it grows (see keep).
  class OutputKeeper {
   public:
    void add(const char* data, qsizetype size);
    qsizetype size() const { return size_; }
    QByteArray take();

   private:
    std::vector<QByteArray> chunks_;
    QByteArray large_;
    bool isLarge_ = false;
    qsizetype size_ = 0;
  };

  ChildRun(Clock& clock, const SpawnRequest& request, ErrorChunks errorChunks, QObject* parent,
           Done done);
  void launch(const SpawnRequest& request);
  void readOutput();
  void readErrors();
  void writeInput();
  void closeInput();
  void reap();
  void stop();
  void timeOut();
  void killChild();
  void finishIfDone();
  void finish();

  Clock& clock_;
  ErrorChunks errorChunks_;
  Done done_;
  qint64 limit_;
  pid_t pid_ = -1;
  int exitFd_ = -1;  // the child's pidfd
  int outFd_ = -1;
  int errFd_ = -1;
  int inFd_ = -1;
  std::unique_ptr<QSocketNotifier> outNotifier_;
  std::unique_ptr<QSocketNotifier> errNotifier_;
  std::unique_ptr<QSocketNotifier> inNotifier_;
  std::unique_ptr<QSocketNotifier> exitNotifier_;
  std::unique_ptr<ClockTimer> timeoutTimer_;
  std::unique_ptr<ClockTimer> streamBound_;
  std::unique_ptr<ClockTimer> exitPoll_;  // only where pidfds are missing
  QByteArray input_;
  qsizetype inputWritten_ = 0;
  OutputKeeper out_;
  ErrorKeeper errors_;
  int exitCode_ = 0;
  bool exited_ = false;
  bool tooLarge_ = false;
  bool timedOut_ = false;
  bool stopped_ = false;
  bool finished_ = false;
};

}  // namespace vexa
