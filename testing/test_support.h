#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <QTemporaryDir>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace vexa::testing {

// Turns the event loop until the condition holds or the limit passes; answers whether it held.
// Limits are generous on purpose: CI machines are busy, and a test must never depend on speed.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(30));

// Drives a coroutine to its end on a nested event loop and answers its value, rethrowing its
// failure. QCoro 0.8's own waitFor never returns when the awaited task throws, so tests use this.
template <typename Awaitable>
auto waitFor(Awaitable&& awaitable) {
  using R = typename QCoro::detail::awaitable_return_type_t<Awaitable>;
  if constexpr (std::is_void_v<R>) {
    // QCoro's promise cannot hold an exception_ptr as the value: carry it in a struct.
    struct Outcome {
      std::exception_ptr error;
    };
    auto wrapped = [](Awaitable&& a) -> QCoro::Task<Outcome> {
      Outcome outcome;
      try {
        co_await std::forward<Awaitable>(a);
      } catch (...) {
        outcome.error = std::current_exception();
      }
      co_return outcome;
    }(std::forward<Awaitable>(awaitable));
    if (auto outcome = QCoro::waitFor(wrapped); outcome.error) std::rethrow_exception(outcome.error);
  } else {
    using Outcome = std::pair<std::optional<R>, std::exception_ptr>;
    // No co_await inside a braced initialiser: g++ 12 miscompiles that.
    auto wrapped = [](Awaitable&& a) -> QCoro::Task<Outcome> {
      Outcome outcome;
      try {
        R value = co_await std::forward<Awaitable>(a);
        outcome.first.emplace(std::move(value));
      } catch (...) {
        outcome.second = std::current_exception();
      }
      co_return outcome;
    }(std::forward<Awaitable>(awaitable));
    auto outcome = QCoro::waitFor(wrapped);
    if (outcome.second) std::rethrow_exception(outcome.second);
    return std::move(*outcome.first);
  }
}

// Sets a variable of the process environment (a null value removes it) until the end of the scope,
// then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value);
  ScopedEnv(const char* name, const QString& value) : ScopedEnv(name, value.isNull() ? QByteArray() : value.toUtf8()) {}
  ScopedEnv(const char* name, const char* value) : ScopedEnv(name, QByteArray(value)) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

// A temporary home and settings file for one test: HOME is a fresh folder and VEXA_SETTINGS names
// "config/vexa/settings.secure" in it, both put back at the end of the scope.
class TemporarySettings {
 public:
  TemporarySettings();
  TemporarySettings(const TemporarySettings&) = delete;
  TemporarySettings& operator=(const TemporarySettings&) = delete;

  // A real git repository with one commit in a new folder of the home; answers the folder.
  QString repository(const QString& name) const;

  QTemporaryDir dir;
  QString root;      // the home, links resolved
  QString settings;  // the settings file

 private:
  ScopedEnv home_;
  ScopedEnv settingsVariable_;
};

// Runs a program to its end (no shell) and answers its standard output; fails the test on a
// non-zero exit. For setting up fixtures such as real git repositories.
QByteArray runOrFail(const QString& program, const QStringList& arguments,
                     const QString& workingDirectory = {});

// Writes a whole file, making its folders; fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);

// Runs git in a folder (no shell) and answers its trimmed standard output; fails the test on an error.
QString git(const QString& folder, const QStringList& arguments);

// Makes a real git repository with one commit in an empty folder; answers the folder.
void makeGitRepository(const QString& folder);

// The build folder's "gallery", where tests leave rendered screens for people to look at; made on
// first use.
QString galleryFolder();

}  // namespace vexa::testing
