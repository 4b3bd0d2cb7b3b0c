#pragma once

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "vexa/core/platform/process_spawner.h"

namespace vexa::testing {

// A spawner for the git tests: records every call, and either answers from `canned` or runs the
// program for real with QProcess, honouring the options the runner sets.
class TestSpawner : public ProcessSpawner {
 public:
  struct Call {
    QString executable;
    QStringList arguments;
    SpawnOptions options;
  };
  std::vector<Call> calls;
  // When set, answers each call without starting anything (it may throw).
  std::function<SpawnResult(const Call&)> canned;

  QCoro::Task<SpawnResult> run(QString executable, QStringList arguments, SpawnOptions options) override {
    calls.push_back({executable, arguments, options});
    if (canned) co_return canned(calls.back());
    if (options.workingDirectory && !QFileInfo(*options.workingDirectory).isDir()) {
      throw ProcessStartError(QStringLiteral("No such file or directory"), executable, ENOENT);
    }
    auto process = std::make_shared<QProcess>();
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : options.removeEnvironment) environment.remove(name);
    for (auto it = options.environment.cbegin(); it != options.environment.cend(); ++it) {
      environment.insert(it.key(), it.value());
    }
    process->setProcessEnvironment(environment);
    if (options.workingDirectory) process->setWorkingDirectory(*options.workingDirectory);
    auto result = std::make_shared<SpawnResult>();
    OneShot<> done;
    QObject::connect(process.get(), &QProcess::readyReadStandardError, [process, result, options] {
      const QByteArray chunk = process->readAllStandardError();
      result->stdErr += chunk;
      if (options.errorOutput) options.errorOutput(chunk);
    });
    QObject::connect(process.get(), &QProcess::readyReadStandardOutput, [process, result, options] {
      result->stdOut += process->readAllStandardOutput();
      if (result->stdOut.size() > options.limit) {
        result->tooLarge = true;
        process->kill();
      }
    });
    QObject::connect(process.get(), &QProcess::finished, [done](int, QProcess::ExitStatus) mutable {
      done.complete();
    });
    QObject::connect(process.get(), &QProcess::errorOccurred,
                     [done, executable](QProcess::ProcessError error) mutable {
                       if (error == QProcess::FailedToStart) {
                         done.fail(ProcessStartError(QStringLiteral("Failed to start"), executable));
                       }
                     });
    QTimer timer;
    if (options.timeout) {
      timer.setSingleShot(true);
      QObject::connect(&timer, &QTimer::timeout, [process, result] {
        result->timedOut = true;
        process->kill();
      });
      timer.start(*options.timeout);
    }
    if (options.stop) {
      std::weak_ptr<QProcess> weak = process;
      options.stop->then([weak, result] {
        if (auto p = weak.lock(); p && p->state() != QProcess::NotRunning) {
          result->stopped = true;
          p->kill();
        }
      });
    }
    process->start(executable, arguments);
    if (options.input) process->write(*options.input);
    process->closeWriteChannel();
    co_await done;
    result->stdOut += process->readAllStandardOutput();
    result->stdErr += process->readAllStandardError();
    if (result->stdOut.size() > options.limit) {
      result->tooLarge = true;
      result->stdOut.truncate(options.limit);
    }
    result->stdErr.truncate(65'536);
    result->exitCode = process->exitCode();
    co_return *result;
  }

  OneShot<> close() override {
    OneShot<> closed;
    closed.complete();
    return closed;
  }
};

}  // namespace vexa::testing
