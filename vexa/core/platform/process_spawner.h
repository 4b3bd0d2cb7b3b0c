#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/one_shot.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

// What one finished child left behind. Output is never decoded.
// (`stdout`/`stderr` are C macros, hence stdOut/stdErr.)
struct SpawnResult {
  // The exit status; a child ended by a signal (a kill included) gives minus the signal's number.
  int exitCode = 0;
  QByteArray stdOut;   // at most the run's limit
  QByteArray stdErr;   // the first 65,536 bytes kept
  bool tooLarge = false;
  bool timedOut = false;
  bool stopped = false;
  bool operator==(const SpawnResult&) const = default;
};

// The optional parameters of one run.
struct SpawnOptions {
  // Added to the environment the child inherits (given entries win).
  QMap<QString, QString> environment;
  // Names removed from the inherited environment before `environment` is added (git's runner keeps
  // the user's GIT_* redirections out this way).
  QStringList removeEnvironment;
  // Each chunk of standard error as it arrives, on the calling thread; also keeps standard error by
  // lines (a line ended by a lone CR, such as a redrawn progress count, is dropped).
  std::function<void(const QByteArray&)> errorOutput;
  std::optional<QByteArray> input;
  qint64 limit = 67'108'864;
  std::optional<StopSignal> stop;
  std::optional<Millis> timeout;
  std::optional<QString> workingDirectory;
};

// The run's worker ended, or was closed, before the run finished.
class ProcessSpawnerLost : public Failure {
 public:
  using Failure::Failure;
  QString kind() const override { return QStringLiteral("ProcessSpawnerLost"); }
};

// How every short-lived child program (git, process listings) is run.
class ProcessSpawner {
 public:
  virtual ~ProcessSpawner() = default;
  // Starts the program directly (never through a shell; a bare name is looked up on PATH) and
  // completes with its result once it ended. A program that cannot be started fails the run with
  // ProcessStartError.
  virtual QCoro::Task<SpawnResult> run(QString executable, QStringList arguments,
                                       SpawnOptions options = {}) = 0;
  // Ends the spawner; every call gives the same completion.
  virtual OneShot<> close() = 0;
};

}  // namespace vexa
