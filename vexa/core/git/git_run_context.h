#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "vexa_chat/src/base/one_shot.h"

namespace vexa {

// One progress line of git ("Receiving objects:  45% (9/20), 1.2 MiB | 3.0 MiB/s").
struct GitProgress {
  QString phase;
  qint64 done = 0;
  std::optional<qint64> total;
  std::optional<QString> size;
  std::optional<QString> rate;
  bool remote = false;
  bool operator==(const GitProgress&) const = default;

  static std::optional<GitProgress> parse(const QString& line);
  // done ÷ total within 0..1; none without a total above 0.
  std::optional<double> fraction() const;
  // "Receiving objects 45% · 9 of 20 · 1.20 MiB at 3.00 MiB/s"
  QString summary() const;
  QString toString() const;
  // The text without the lines that read as progress, trimmed.
  static QString withoutProgress(const QString& text);
};

using GitProgressListener = std::function<void(const GitProgress&)>;
// One line of git's standard error; overwritten when a carriage return ended it.
using GitOutputListener = std::function<void(const QString& line, bool overwritten)>;

// Cuts git's standard error into lines as it arrives and hands them to the listeners.
class GitProgressReader {
 public:
  GitProgressReader(GitProgressListener progress, GitOutputListener output);
  void add(const QByteArray& chunk);

 private:
  void endLine(bool overwritten);
  GitProgressListener progress_;
  GitOutputListener output_;
  QByteArray buffer_;
};

// The handle with which the user stops the git runs of one transfer. Shared by the screen that
// offers stopping and the runs; all on one thread.
class GitStop {
 public:
  explicit GitStop(std::function<void()> onChange = {});

  void stop();
  bool requested() const { return signal_.isCompleted(); }
  // Not requested, and a run is in flight or none has started yet.
  bool available() const { return !requested() && (running_ >= 1 || !used_); }
  const StopSignal& signal() const { return signal_; }
  int runningCount() const { return running_; }
  bool used() const { return used_; }

  // Counts the action as a running transfer until it ends.
  template <typename F>
  auto running(F action) -> decltype(action()) {
    using T = typename decltype(action())::value_type;
    enter();
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
      try {
        co_await action();
      } catch (...) {
        failure = std::current_exception();
      }
      leave();
      if (failure) std::rethrow_exception(failure);
    } else {
      std::optional<T> result;
      try {
        T value = co_await action();
        result.emplace(std::move(value));
      } catch (...) {
        failure = std::current_exception();
      }
      leave();
      if (failure) std::rethrow_exception(failure);
      co_return std::move(*result);
    }
  }

 private:
  void enter();
  void leave();
  std::function<void()> onChange_;
  StopSignal signal_;
  int running_ = 0;
  bool used_ = false;
};

// What an operation hands down to every git run it makes: its listeners and its stop handle.
// Operations that nest copy their caller's context and set what they add; an empty context is a
// plain run without listeners, stop or transfer mark.
struct GitRunContext {
  GitProgressListener progress;
  GitOutputListener output;
  std::shared_ptr<GitStop> stop;
  // Set inside a stoppable transfer: only there does the stop handle end git runs.
  bool transfer = false;

  std::shared_ptr<GitStop> transferStop() const { return transfer ? stop : nullptr; }
};

// The decimal digits of n with "," between groups of three.
QString groupDigits(qint64 n);

// The flag alone while someone listens to progress; else the fallback alone, when given.
QStringList progressFlag(const GitRunContext& context, const QString& flag = QStringLiteral("--progress"),
                         const std::optional<QString>& fallback = std::nullopt);

// Runs the action with a context that adds the listeners and the stop handle to the caller's.
template <typename F>
auto reportGitProgress(GitRunContext context, GitProgressListener progress, F action, GitOutputListener output = {},
                       std::shared_ptr<GitStop> stop = nullptr) {
  context.progress = std::move(progress);
  if (output) context.output = std::move(output);
  if (stop) context.stop = std::move(stop);
  return action(std::move(context));
}

// Runs the action with a context in which the stop handle ends git runs (and they have no time-out).
template <typename F>
auto stoppableTransfer(GitRunContext context, F action) {
  context.transfer = true;
  return action(std::move(context));
}

}  // namespace vexa
