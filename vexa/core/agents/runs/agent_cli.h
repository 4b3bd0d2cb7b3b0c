#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "vexa/core/platform/local_paths.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class Clock;

// Version texts of agent programs.
class AgentReleases {
 public:
  // Negative, 0 or positive as a is older than, equal to or newer than b; absent when the part
  // before the first "-" of either is not numbers separated by ".".
  static std::optional<int> compare(const QString& a, const QString& b);
};

// What running a program with "--version" told.
struct AgentProbe {
  bool runs = false;
  std::optional<QString> version{};
  bool operator==(const AgentProbe&) const = default;
};

// Finds agent programs along the search path and learns their versions. Searches and probes are
// cached for the whole run and shared while they are in flight; everything runs on the main loop.
class AgentCli {
 public:
  static constexpr int kFoundSeconds = 300;
  static constexpr int kBundleProbeSeconds = 600;
  static constexpr qsizetype kOutputBytes = 4096;

  static QCoro::Task<std::optional<QString>> locate(QString name,
                                                    std::optional<Environment> environment = std::nullopt);
  static QStringList candidates(const QString& name, const QString& home, const QString& path,
                                const Environment& environment);
  static QCoro::Task<std::optional<QString>> newest(QStringList paths, Environment environment = {});
  static QCoro::Task<AgentProbe> probe(QString path, Environment environment = {});
  static QCoro::Task<std::optional<QString>> versionOf(QString path);
  static std::optional<QString> versionIn(const QString& text);
  static bool inApp(const QString& path);

  // Tests: the clock the caches age by (the system clock when absent), and empty caches.
  static void useClock(Clock* clock);
  static void forget();
};

// Tells agent programs among the command lines of terminal processes.
class AgentProcessMatch {
 public:
  AgentProcessMatch() = default;
  explicit AgentProcessMatch(QHash<QString, QSet<QString>> paths) : paths_(std::move(paths)) {}

  static QCoro::Task<AgentProcessMatch> locate();

  // "claude" or "codex" when the command line runs one of them.
  std::optional<QString> commandOf(const QString& commandLine) const;
  // The session a "codex resume <id>" continues, in lower case.
  std::optional<QString> resumedCodexSession(const QString& commandLine) const;

  static std::optional<QString> arguments(const QString& commandLine, const QString& path);
  static std::optional<QString> strip(const QString& text, const QString& prefix);

 private:
  QHash<QString, QSet<QString>> paths_;  // program name -> its known paths
};

}  // namespace vexa
