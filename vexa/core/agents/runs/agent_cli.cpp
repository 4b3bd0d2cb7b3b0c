#include "vexa/core/agents/runs/agent_cli.h"

#include <sys/stat.h>

#include <QCoroTask>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringDecoder>
#include <memory>
#include <vector>

#include "vexa/core/platform/direct_process_spawner.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/one_shot.h"

namespace vexa {

std::optional<int> AgentReleases::compare(const QString& a, const QString& b) {
  const auto numbers = [](const QString& text) -> std::optional<QList<long long>> {
    QList<long long> out;
    for (const QString& part : text.section(QLatin1Char('-'), 0, 0).split(QLatin1Char('.'))) {
      bool ok = false;
      const long long n = part.toLongLong(&ok);
      if (!ok) return std::nullopt;
      out << n;
    }
    return out;
  };
  const auto left = numbers(a);
  const auto right = numbers(b);
  if (!left || !right) return std::nullopt;
  for (qsizetype i = 0; i < std::max(left->size(), right->size()); ++i) {
    const long long x = left->value(i, 0);
    const long long y = right->value(i, 0);
    if (x != y) return x < y ? -1 : 1;
  }
  const bool preA = a.contains(QLatin1Char('-'));
  const bool preB = b.contains(QLatin1Char('-'));
  if (preA != preB) return preA ? -1 : 1;
  if (!preA) return 0;
  const int c = QString::compare(a.section(QLatin1Char('-'), 1), b.section(QLatin1Char('-'), 1));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {

struct Found {
  WallTime at;
  QString path;
};

struct ProbeEntry {
  WallTime at;
  QString identity;
  OneShot<AgentProbe> probe;
};

Clock* clockInUse = nullptr;
QHash<QString, OneShot<std::optional<QString>>> searches;
QHash<QString, Found> found;
QHash<QString, ProbeEntry> probes;

Clock& cacheClock() { return clockInUse ? *clockInUse : systemClock(); }

Environment processEnvironment() {
  Environment out;
  const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
  for (const QString& key : system.keys()) out.insert(key, system.value(key));
  return out;
}

// The resolved path, NUL, the size and the modification time in microseconds; absent for what is
// not a regular file.
std::optional<QString> identityOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  const QString resolved = QFileInfo(path).canonicalFilePath();
  const long long micros =
      static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000 + info.st_mtim.tv_nsec / 1000;
  return (resolved.isEmpty() ? path : resolved) + QChar(0) + QString::number(info.st_size) + QChar(0) +
         QString::number(micros);
}

bool isFile(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

QCoro::Task<AgentProbe> runVersion(QString path, Environment environment) {
  DirectProcessSpawner spawner(cacheClock());
  SpawnOptions options;
  options.environment = environment;
  options.input = QByteArray();
  // Generous: a longer output is cut below, never a failure.
  options.limit = 1 << 20;
  options.timeout = std::chrono::seconds(15);
  SpawnResult result;
  try {
    QStringList arguments{QStringLiteral("--version")};
    result = co_await spawner.run(path, std::move(arguments), std::move(options));
  } catch (...) {
    co_return AgentProbe{};
  }
  if (result.exitCode != 0 || result.timedOut) co_return AgentProbe{};
  QByteArray out = result.stdOut;
  if (out.size() > AgentCli::kOutputBytes) out.truncate(AgentCli::kOutputBytes);
  QStringDecoder decode(QStringDecoder::Utf8);
  const QString text = decode(out);
  AgentProbe probe;
  probe.runs = true;
  probe.version = AgentCli::versionIn(text);
  co_return probe;
}

QCoro::Task<void> fill(OneShot<AgentProbe> shot, QString path, Environment environment) {
  AgentProbe probe = co_await runVersion(std::move(path), std::move(environment));
  shot.complete(probe);
}

QCoro::Task<std::optional<QString>> search(QString name, QString key, QString home, Environment environment) {
  const auto best = co_await AgentCli::newest(
      AgentCli::candidates(name, home, environment.value(QStringLiteral("PATH")), environment), environment);
  if (best) {
    const AgentProbe probe = co_await AgentCli::probe(*best, environment);
    if (probe.runs) {
      Found entry;
      entry.at = cacheClock().now();
      entry.path = *best;
      found.insert(key, entry);
      co_return best;
    }
  }
  found.remove(key);
  co_return best;
}

QCoro::Task<void> runSearch(OneShot<std::optional<QString>> shot, QString name, QString key, QString home,
                            Environment environment) {
  try {
    auto result = co_await search(std::move(name), key, std::move(home), std::move(environment));
    shot.complete(result);
  } catch (...) {
    shot.fail(std::current_exception());
  }
  const auto it = searches.constFind(key);
  if (it != searches.constEnd() && it->sameAs(shot)) searches.remove(key);
}

}  // namespace

void AgentCli::useClock(Clock* clock) { clockInUse = clock; }

void AgentCli::forget() {
  searches.clear();
  found.clear();
  probes.clear();
}

QCoro::Task<std::optional<QString>> AgentCli::locate(QString name, std::optional<Environment> environment) {
  Environment env;
  if (environment) {
    env = *environment;
  } else {
    env = processEnvironment();
  }
  const QString home = PathStyle::system().home(env).value_or(QString());
  const QString key = QStringList{name, home, env.value(QStringLiteral("PATH")), env.value(QStringLiteral("PATHEXT"))}
                          .join(QChar(0));
  if (searches.contains(key)) {
    const auto pending = searches.value(key);
    co_return co_await pending;
  }
  if (found.contains(key)) {
    const Found entry = found.value(key);
    if (cacheClock().now() - entry.at < std::chrono::seconds(kFoundSeconds)) {
      const AgentProbe probe = co_await AgentCli::probe(entry.path, env);
      if (probe.runs) co_return entry.path;
      const auto now = found.constFind(key);
      if (now != found.constEnd() && now->at == entry.at && now->path == entry.path) found.remove(key);
    }
  }
  if (searches.contains(key)) {
    const auto pending = searches.value(key);
    co_return co_await pending;
  }
  OneShot<std::optional<QString>> shot;
  searches.insert(key, shot);
  runSearch(shot, name, key, home, env);
  co_return co_await shot;
}

QStringList AgentCli::candidates(const QString& name, const QString& home, const QString& path,
                                 const Environment& environment) {
  const PathStyle& style = PathStyle::system();
  QStringList folders{home + QStringLiteral("/.local/bin")};
  for (const QString& entry : path.split(style.searchPathSeparator())) {
    if (!entry.isEmpty()) folders << entry;
  }
  const QStringList names = style.programNames(name, environment);
  QStringList out;
  for (const QString& folder : folders) {
    for (const QString& program : names) out << folder + QLatin1Char('/') + program;
  }
  return out;
}

QCoro::Task<std::optional<QString>> AgentCli::newest(QStringList paths, Environment environment) {
  QStringList kept;
  QSet<QString> seen;
  for (const QString& path : paths) {
    if (seen.contains(path)) continue;
    seen.insert(path);
    if (isFile(path)) kept << path;
  }
  // Start every probe first so they run side by side.
  std::vector<QCoro::Task<AgentProbe>> running;
  for (const QString& path : kept) running.push_back(AgentCli::probe(path, environment));
  std::optional<qsizetype> best;
  std::optional<QString> bestVersion;
  for (qsizetype i = 0; i < qsizetype(running.size()); ++i) {
    const AgentProbe result = co_await running[i];
    if (!result.runs) continue;
    if (!best) {
      best = i;
      bestVersion = result.version;
    } else if (result.version &&
               (!bestVersion || AgentReleases::compare(*result.version, *bestVersion).value_or(0) >= 1)) {
      best = i;
      bestVersion = result.version;
    }
  }
  if (best) co_return kept[*best];
  if (!kept.isEmpty()) co_return kept.first();
  co_return std::nullopt;
}

QCoro::Task<AgentProbe> AgentCli::probe(QString path, Environment environment) {
  const auto identity = identityOf(path);
  if (!identity) co_return AgentProbe{};
  const auto cached = probes.constFind(path);
  if (cached != probes.constEnd() && cached->identity == *identity &&
      (!inApp(path) || cacheClock().now() - cached->at < std::chrono::seconds(kBundleProbeSeconds))) {
    const OneShot<AgentProbe> shot = cached->probe;
    co_return co_await shot;
  }
  OneShot<AgentProbe> shot;
  ProbeEntry entry;
  entry.at = cacheClock().now();
  entry.identity = *identity;
  entry.probe = shot;
  probes.insert(path, entry);
  fill(shot, path, std::move(environment));
  co_return co_await shot;
}

QCoro::Task<std::optional<QString>> AgentCli::versionOf(QString path) {
  const AgentProbe result = co_await probe(std::move(path));
  co_return result.version;
}

std::optional<QString> AgentCli::versionIn(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("\\d+(?:\\.\\d+)+(?:-[0-9A-Za-z.-]+)?"));
  const auto match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(0);
}

bool AgentCli::inApp(const QString& path) { return path.contains(QStringLiteral(".app/Contents/")); }

// ---- AgentProcessMatch ----

QCoro::Task<AgentProcessMatch> AgentProcessMatch::locate() {
  QHash<QString, QSet<QString>> paths;
  const QStringList names{QStringLiteral("claude"), QStringLiteral("codex")};
  for (const QString& name : names) {
    std::optional<QString> path;
    try {
      path = co_await AgentCli::locate(name);
    } catch (...) {
      continue;
    }
    if (!path) continue;
    QSet<QString> known{*path};
    const QString resolved = QFileInfo(*path).canonicalFilePath();
    if (!resolved.isEmpty()) known.insert(resolved);
    paths.insert(name, known);
  }
  co_return AgentProcessMatch(std::move(paths));
}

std::optional<QString> AgentProcessMatch::strip(const QString& text, const QString& prefix) {
  if (text == prefix) return QString();
  if (text.startsWith(prefix + QLatin1Char(' '))) return text.mid(prefix.size() + 1);
  return std::nullopt;
}

std::optional<QString> AgentProcessMatch::arguments(const QString& commandLine, const QString& path) {
  const QString name = path.section(QLatin1Char('/'), -1);
  if (const auto rest = strip(commandLine, path)) {
    if (const auto again = strip(*rest, path)) return again;
    if (const auto byName = strip(*rest, name)) return byName;
    return rest;
  }
  if (const auto rest = strip(commandLine, name)) {
    if (const auto value = strip(*rest, path)) return value;
  }
  static const QRegularExpression node(
      QStringLiteral("^(?:\\S*/)?node(?:\\.exe)?\\s+(?:(?:\\S*/)?node(?:\\.exe)?\\s+)?"));
  const auto match = node.match(commandLine);
  if (match.hasMatch()) return strip(commandLine.mid(match.capturedEnd()), path);
  return std::nullopt;
}

std::optional<QString> AgentProcessMatch::commandOf(const QString& commandLine) const {
  const QStringList names{QStringLiteral("claude"), QStringLiteral("codex")};
  for (const QString& name : names) {
    for (const QString& path : paths_.value(name)) {
      if (arguments(commandLine, path)) return name;
    }
  }
  return std::nullopt;
}

std::optional<QString> AgentProcessMatch::resumedCodexSession(const QString& commandLine) const {
  static const QRegularExpression resume(QStringLiteral(
      "^resume ([0-9a-fA-F]{8}(?:-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12})(?: |$)"));
  for (const QString& path : paths_.value(QStringLiteral("codex"))) {
    const auto rest = arguments(commandLine, path);
    if (!rest) continue;
    const auto match = resume.match(*rest);
    if (match.hasMatch()) return match.captured(1).toLower();
  }
  return std::nullopt;
}

}  // namespace vexa
