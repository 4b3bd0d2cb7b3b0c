#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/one_shot.h"

class QSocketNotifier;

namespace vexa {

// The environment without the variables of a host Claude Code session, so that an agent started
// from inside one does not take on its identity. Order is kept.
QList<std::pair<QString, QString>> withoutHostSession(const QList<std::pair<QString, QString>>& environment);
// The application's own environment, in the order the system gives it.
QList<std::pair<QString, QString>> processEnvironment();

// A long-lived agent program driven over its standard streams. It starts as the leader of a
// session and process group of its own, registered with the agent watch, so no agent outlives the
// application; ending it signals the whole group and then what left the group. Used on the thread
// that started it.
class AgentProcess : public QObject {
  Q_OBJECT

 public:
  struct Options {
    QString workingDirectory{};
    // Entries set on top of (or, without the parent's, instead of) the inherited environment.
    QList<std::pair<QString, QString>> environment{};
    bool includeParentEnvironment = true;
    // Every decoded chunk of standard error as it arrives.
    std::function<void(const QString&)> onErrors{};
    Clock* clock = nullptr;  // the system clock when absent
  };

  // Throws ProcessStartError when the program or the folder is missing.
  static std::unique_ptr<AgentProcess> start(const QString& executable,
                                             const QStringList& arguments, Options options);
  // A process still running is killed with its group.
  ~AgentProcess() override;

  // Writes one line (UTF-8) and a line feed. False when the program no longer reads (its input
  // broke); a closed input ignores the line and answers true.
  bool writeln(const QString& line);
  void closeInput();
  // Once: closes input, waits up to a second for the exit, then kills the group and every
  // descendant that left it.
  QCoro::Task<> end();

  OneShot<int> exitCode() const { return exitCode_; }
  // Absent when the process has not ended within the time; the process is not touched.
  QCoro::Task<std::optional<int>> exitCodeWithin(Millis limit);
  // At most the last three non-empty lines of standard error, each cut at 300 characters.
  QStringList lastErrors() const;
  qint64 pid() const { return pid_; }
  bool hasExited() const { return exitCode_.isCompleted(); }

 signals:
  // Standard output as it arrives; the reader decodes it.
  void output(const QByteArray& chunk);
  void outputEnded();

 private:
  AgentProcess(Options options);
  void launch(const QString& executable, const QStringList& arguments);
  void readOutput();
  void readErrors();
  void flushInput();
  void reap();
  void keepErrors(const QString& chunk);

  Options options_;
  Clock& clock_;
  qint64 pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  int inFd_ = -1;
  int exitFd_ = -1;
  std::unique_ptr<QSocketNotifier> outNotifier_;
  std::unique_ptr<QSocketNotifier> errNotifier_;
  std::unique_ptr<QSocketNotifier> inNotifier_;
  std::unique_ptr<QSocketNotifier> exitNotifier_;
  std::unique_ptr<ClockTimer> exitPoll_;
  QByteArray pendingInput_;
  QByteArray errorBytes_;  // an incomplete UTF-8 sequence at the end of the last chunk
  QString tail_;
  bool inputBroken_ = false;
  bool ended_ = false;
  bool watched_ = false;
  OneShot<int> exitCode_;
};

}  // namespace vexa
