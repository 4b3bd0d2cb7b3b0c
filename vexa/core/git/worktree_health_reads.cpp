#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <sys/stat.h>

#include "vexa/core/git/git_service.h"
#include "vexa/core/git/worktree_health.h"
#include "vexa/core/git/worktree_location.h"
#include "vexa_chat/src/base/worker.h"

namespace vexa {

namespace detail = worktree_health_detail;

namespace {

constexpr auto kDefaultLife = std::chrono::seconds(30);

QStringList sortedOrdinal(QStringList paths) {
  std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
  return paths;
}

QStringList firstOf(const QStringList& paths, int count) { return paths.mid(0, count); }

std::optional<long long> integerOf(const QString& text) {
  bool ok = false;
  const long long value = text.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

// The latest modification time among the paths under the folder; none when none can be examined.
std::optional<WallTime> latestChange(const QString& folder, const QStringList& paths) {
  std::optional<WallTime> latest;
  for (const QString& path : paths) {
    struct stat info {};
    const QByteArray name = QFile::encodeName(folder + QLatin1Char('/') + path);
    if (::lstat(name.constData(), &info) != 0) continue;
    const WallTime at{std::chrono::seconds(info.st_mtim.tv_sec) +
                      std::chrono::duration_cast<Micros>(std::chrono::nanoseconds(info.st_mtim.tv_nsec))};
    if (!latest || at > *latest) latest = at;
  }
  return latest;
}

// A file-system path with every link resolved; none when that fails.
std::optional<QString> real(const QString& path) {
  const QString resolved = QFileInfo(path).canonicalFilePath();
  if (resolved.isEmpty()) return std::nullopt;
  return resolved;
}

// Which of the untracked paths are links; at most the first 2,000 are looked at.
QStringList linksAmong(const QString& folder, const QStringList& untracked) {
  QStringList links;
  const QStringList examined = untracked.mid(0, WorktreeHealthReads::kExaminedUntracked);
  for (const QString& path : examined) {
    if (QFileInfo(folder + QLatin1Char('/') + path).isSymLink()) links << path;
  }
  return links;
}

// The links that resolve to the same path inside the main worktree and not inside this one.
QStringList linksIntoMain(const QString& folder, const QString& mainFolder, const QStringList& links) {
  const std::optional<QString> mainReal = real(mainFolder);
  const std::optional<QString> ownReal = real(folder);
  if (!mainReal || !ownReal || *mainReal == *ownReal) return {};
  QStringList kept;
  for (const QString& link : links) {
    const std::optional<QString> target = real(folder + QLatin1Char('/') + link);
    if (!target) continue;
    const std::optional<QString> inMain = real(*mainReal + QLatin1Char('/') + link);
    if (!inMain || *target != *inMain) continue;
    if (!target->startsWith(*mainReal + QLatin1Char('/'))) continue;
    if (target->startsWith(*ownReal + QLatin1Char('/'))) continue;
    kept << link;
  }
  return kept;
}

struct Candidate {
  QString path;
  QString object;
};

struct UntrackedCheck {
  QStringList own;
  QList<Candidate> candidates;
};

// Splits the checked paths by what cat-file answered and what the files are on disk.
UntrackedCheck examineUntracked(const QString& folder, const QStringList& checked, const QStringList& answers) {
  UntrackedCheck result;
  for (qsizetype i = 0; i < checked.size(); ++i) {
    const QString& path = checked[i];
    const QStringList fields = i < answers.size() ? answers[i].split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                                   : QStringList();
    const QFileInfo file(folder + QLatin1Char('/') + path);
    bool sizeOk = false;
    const qint64 size = fields.size() == 3 ? fields[2].toLongLong(&sizeOk) : -1;
    if (fields.size() == 3 && fields[1] == QLatin1String("blob") && sizeOk && !file.isSymLink() && file.isFile() &&
        file.size() == size && size <= WorktreeHealthReads::kComparedBytes) {
      result.candidates.append({path, fields[0]});
    } else {
      result.own << path;
    }
  }
  return result;
}

const QHash<QString, QRegularExpression>& noiseLines() {
  static const QHash<QString, QRegularExpression> lines{
      {QStringLiteral("Podfile.lock"), QRegularExpression(QStringLiteral("^COCOAPODS: \\S+\\z"))}};
  return lines;
}

QString lastSegment(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

}  // namespace

// ---- Readers of git output --------------------------------------------------------------------

QList<HealthChangedPath> detail::changedPaths(const QByteArray& output) {
  const QStringList items = QString::fromUtf8(output).split(QChar(0));
  QList<HealthChangedPath> order;
  QHash<QString, qsizetype> at;
  const auto put = [&](const QString& path, bool untracked) {
    if (at.contains(path)) {
      if (!untracked) order[at[path]].untracked = false;
      return;
    }
    at.insert(path, order.size());
    order.append({path, untracked});
  };
  for (qsizetype i = 0; i < items.size(); ++i) {
    const QString& item = items[i];
    if (item.isEmpty()) continue;
    const QChar kind = item.front();
    if (kind == QLatin1Char('1') || kind == QLatin1Char('u')) {
      const QStringList fields = item.split(QLatin1Char(' '));
      const int pathAt = kind == QLatin1Char('1') ? 8 : 10;
      if (fields.size() <= pathAt || fields[2].startsWith(QLatin1Char('S'))) continue;
      put(fields.mid(pathAt).join(QLatin1Char(' ')), false);
    } else if (kind == QLatin1Char('2')) {
      const QStringList fields = item.split(QLatin1Char(' '));
      if (fields.size() >= 10 && !fields[2].startsWith(QLatin1Char('S'))) put(fields.mid(9).join(QLatin1Char(' ')), false);
      ++i;  // the path before the rename
    } else if (kind == QLatin1Char('?')) {
      const QString path = item.mid(2);
      if (!at.contains(path)) put(path, true);
    }
  }
  return order;
}

QStringList detail::diffPaths(const QByteArray& output) {
  const QStringList items = QString::fromUtf8(output).split(QChar(0));
  QStringList paths;
  QSet<QString> seen;
  qsizetype i = 0;
  while (i < items.size()) {
    const QString& item = items[i];
    if (!item.startsWith(QLatin1Char(':'))) {
      ++i;
      continue;
    }
    const QStringList fields = item.mid(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() < 5 || i + 1 >= items.size()) {
      ++i;
      continue;
    }
    QString path;
    if (fields[4].startsWith(QLatin1Char('R')) || fields[4].startsWith(QLatin1Char('C'))) {
      path = i + 2 < items.size() ? items[i + 2] : items[i + 1];
      i += 3;
    } else {
      path = items[i + 1];
      i += 2;
    }
    const QLatin1String submodule("160000");
    if (fields[0] == submodule || fields[1] == submodule) continue;
    if (!seen.contains(path)) {
      seen.insert(path);
      paths << path;
    }
  }
  return paths;
}

std::optional<QString> detail::shortRef(const QString& ref) {
  if (ref.isEmpty()) return std::nullopt;
  const QLatin1String heads("refs/heads/");
  if (ref.startsWith(heads)) return ref.mid(heads.size());
  return ref;
}

// ---- Reads ----------------------------------------------------------------------------------

QCoro::Task<std::optional<DefaultBranch>> WorktreeHealthReads::healthDefaultBranch(GitService& service,
                                                                                   QString path) {
  const std::optional<WorktreeLocation> location = co_await WorktreeLocation::of(path);
  if (!location) {
    std::optional<DefaultBranch> found = co_await defaultBranch(service, path);
    co_return found;
  }
  const WallTime now = service.clock().now();
  const auto cached = defaults_.constFind(location->commonDir);
  if (cached != defaults_.constEnd() && now - cached->at < kDefaultLife) {
    std::optional<DefaultBranch> kept = cached->branch;
    co_return kept;
  }
  std::optional<DefaultBranch> found = co_await defaultBranch(service, path);
  CachedDefault entry;
  entry.at = now;
  entry.branch = found;
  defaults_.insert(location->commonDir, entry);
  co_return found;
}

QCoro::Task<QByteArray> WorktreeHealthReads::rawDiff(GitService& service, QString path, QStringList arguments,
                                                     Environment environment) {
  QStringList full{QStringLiteral("diff"), QStringLiteral("--raw"), QStringLiteral("-z"), QStringLiteral("-M")};
  full << arguments << QStringLiteral("--");
  GitRunOptions options;
  options.environment = environment;
  bool contentMissing = false;
  try {
    QByteArray output = co_await service.run(path, full, options);
    co_return output;
  } catch (const GitContentMissing&) {
    contentMissing = true;
  } catch (const GitFailure&) {
    contentMissing = false;
  }
  if (!contentMissing) co_return QByteArray();
  QStringList exact{QStringLiteral("diff"), QStringLiteral("--raw"), QStringLiteral("-z"), QStringLiteral("-M100%")};
  exact << arguments << QStringLiteral("--");
  GitRunOptions exactOptions;
  exactOptions.environment = environment;
  exactOptions.optional = true;
  QByteArray output = co_await service.run(path, exact, exactOptions);
  co_return output;
}

QCoro::Task<QStringList> WorktreeHealthReads::ownChanges(GitService& service, QString path, QString base,
                                                         QString head) {
  const QStringList sinceFork{base + QStringLiteral("...") + head};
  const QByteArray forked = co_await rawDiff(service, path, sinceFork);
  const QStringList againstBase{base, head};
  const QByteArray now = co_await rawDiff(service, path, againstBase);
  const QStringList changed = detail::diffPaths(forked);
  const QStringList differing = detail::diffPaths(now);
  const QSet<QString> differ(differing.begin(), differing.end());
  QStringList own;
  for (const QString& p : changed) {
    if (differ.contains(p)) own << p;
  }
  co_return sortedOrdinal(own);
}

QCoro::Task<QStringList> WorktreeHealthReads::ownWorktreeChanges(GitService& service, QString path, QString base,
                                                                 QString head, QStringList untracked) {
  const QStringList mergeBaseArguments{QStringLiteral("merge-base"), base, head};
  const QString mergeBase = co_await service.text(path, mergeBaseArguments, true);
  auto tracked = std::make_shared<QStringList>();
  std::function<QCoro::Task<void>(Environment)> action = [this, &service, path, base, mergeBase,
                                                          tracked](Environment environment) -> QCoro::Task<void> {
    const QStringList againstBase{base};
    const QByteArray a = co_await rawDiff(service, path, againstBase, environment);
    const QStringList atBase = detail::diffPaths(a);
    QStringList sinceFork = atBase;
    if (!mergeBase.isEmpty()) {
      const QStringList againstFork{mergeBase};
      const QByteArray b = co_await rawDiff(service, path, againstFork, environment);
      sinceFork = detail::diffPaths(b);
    }
    const QSet<QString> inA(atBase.begin(), atBase.end());
    for (const QString& p : sinceFork) {
      if (inA.contains(p)) *tracked << p;
    }
  };
  co_await onIndexCopy(service, path, std::move(action));
  const QStringList untrackedOwnPaths = co_await untrackedOwn(service, path, base, untracked);
  QStringList all = *tracked;
  all << untrackedOwnPaths;
  co_return sortedOrdinal(all);
}

QCoro::Task<QStringList> WorktreeHealthReads::untrackedOwn(GitService& service, QString path, QString base,
                                                           QStringList untracked) {
  if (untracked.isEmpty()) co_return QStringList();
  QStringList own;
  QStringList checked;
  for (qsizetype i = 0; i < untracked.size(); ++i) {
    const QString& p = untracked[i];
    if (i >= kExaminedUntracked || p.contains(QLatin1Char('\n'))) {
      own << p;
    } else {
      checked << p;
    }
  }
  if (checked.isEmpty()) co_return own;

  QByteArray questions;
  for (const QString& p : checked) questions += (base + QLatin1Char(':') + p).toUtf8() + '\n';
  const QStringList catArguments{QStringLiteral("cat-file"),
                                 QStringLiteral("--batch-check=%(objectname) %(objecttype) %(objectsize)")};
  GitRunOptions catOptions;
  catOptions.input = questions;
  const QByteArray answered = co_await service.run(path, catArguments, catOptions);
  const QStringList answers = QString::fromUtf8(answered).split(QLatin1Char('\n'));

  auto examine = [path, checked, answers] { return examineUntracked(path, checked, answers); };
  const UntrackedCheck check = co_await onWorker(std::move(examine));
  own << check.own;
  if (check.candidates.isEmpty()) co_return own;

  QByteArray names;
  for (const Candidate& candidate : check.candidates) names += candidate.path.toUtf8() + '\n';
  const QStringList hashArguments{QStringLiteral("hash-object"), QStringLiteral("--no-filters"),
                                  QStringLiteral("--stdin-paths")};
  GitRunOptions hashOptions;
  hashOptions.input = names;
  const QByteArray hashed = co_await service.run(path, hashArguments, hashOptions);
  const QStringList ids = QString::fromUtf8(hashed).split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < check.candidates.size(); ++i) {
    const Candidate& candidate = check.candidates[i];
    if (i >= ids.size() || ids[i].trimmed() != candidate.object) own << candidate.path;
  }
  co_return own;
}

QCoro::Task<QStringList> WorktreeHealthReads::noiseIn(GitService& service, QString path, QString base, QString head,
                                                      QStringList candidates) {
  QStringList kept;
  for (const QString& p : candidates) {
    if (noiseLines().contains(lastSegment(p))) kept << p;
  }
  if (kept.isEmpty()) co_return QStringList();
  const QStringList mergeBaseArguments{QStringLiteral("merge-base"), base, head};
  QString from = co_await service.text(path, mergeBaseArguments, true);
  if (from.isEmpty()) from = base;
  QStringList noise;
  for (const QString& p : kept) {
    auto isNoise = std::make_shared<bool>(false);
    std::function<QCoro::Task<void>(Environment)> action = [&service, path, from, p,
                                                            isNoise](Environment environment) -> QCoro::Task<void> {
      const QStringList arguments{QStringLiteral("diff"),           QStringLiteral("-U0"),
                                  QStringLiteral("--no-color"),     QStringLiteral("--no-ext-diff"),
                                  QStringLiteral("--no-textconv"), from,
                                  QStringLiteral("--"),             p};
      GitRunOptions options;
      options.environment = environment;
      options.optional = true;
      const QByteArray output = co_await service.run(path, arguments, options);
      const QRegularExpression pattern = noiseLines().value(lastSegment(p));
      int changed = 0;
      bool allNoise = true;
      for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        const bool added = line.startsWith(QLatin1Char('+')) && !line.startsWith(QLatin1String("+++"));
        const bool removed = line.startsWith(QLatin1Char('-')) && !line.startsWith(QLatin1String("---"));
        if (!added && !removed) continue;
        ++changed;
        if (!pattern.match(line.mid(1)).hasMatch()) allNoise = false;
      }
      *isNoise = changed > 0 && allNoise;
    };
    co_await onIndexCopy(service, path, std::move(action));
    if (*isNoise) noise << p;
  }
  co_return noise;
}

QCoro::Task<void> WorktreeHealthReads::onIndexCopy(GitService& service, QString path,
                                                   std::function<QCoro::Task<void>(Environment)> action) {
  const QStringList indexArguments{QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"),
                                   QStringLiteral("--git-path"), QStringLiteral("index")};
  const QString indexPath = co_await service.text(path, indexArguments, true);
  auto prepare = [indexPath]() -> std::shared_ptr<QTemporaryDir> {
    auto folder = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vexa-index-XXXXXX"));
    if (!folder->isValid()) {
      throw FileSystemError(QStringLiteral("Could not make a temporary folder for a copy of the Git index."),
                            QDir::tempPath());
    }
    if (!indexPath.isEmpty()) QFile::copy(indexPath, folder->filePath(QStringLiteral("index")));
    return folder;
  };
  std::shared_ptr<QTemporaryDir> folder = co_await onWorker(std::move(prepare));
  Environment environment;
  environment.insert(QStringLiteral("GIT_INDEX_FILE"), folder->filePath(QStringLiteral("index")));
  std::exception_ptr failure;
  try {
    co_await action(environment);
  } catch (...) {
    failure = std::current_exception();
  }
  auto removal = [folder]() mutable { folder.reset(); };
  folder.reset();
  co_await onWorker(std::move(removal));
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<QStringList> WorktreeHealthReads::linksToMain(GitService& service, QString path, QStringList untracked) {
  auto findLinks = [path, untracked] { return linksAmong(path, untracked); };
  const QStringList links = co_await onWorker(std::move(findLinks));
  if (links.isEmpty()) co_return QStringList();
  const QStringList listArguments{QStringLiteral("worktree"), QStringLiteral("list"), QStringLiteral("--porcelain"),
                                  QStringLiteral("-z")};
  GitRunOptions options;
  options.optional = true;
  const QByteArray listing = co_await service.run(path, listArguments, options);
  std::optional<QString> mainFolder;
  for (const GitWorktree& worktree : parseWorktrees(listing)) {
    if (worktree.main) {
      mainFolder = worktree.path;
      break;
    }
  }
  if (!mainFolder) co_return QStringList();
  auto resolve = [path, main = *mainFolder, links] { return linksIntoMain(path, main, links); };
  QStringList kept = co_await onWorker(std::move(resolve));
  co_return kept;
}

QCoro::Task<QStringList> WorktreeHealthReads::own(GitService& service, QString path, QString base, QString head,
                                                  QStringList changedPaths, QStringList untracked) {
  if (changedPaths.isEmpty()) {
    QStringList committed = co_await ownChanges(service, path, base, head);
    co_return committed;
  }
  QStringList working = co_await ownWorktreeChanges(service, path, base, head, untracked);
  co_return working;
}

QCoro::Task<WorktreeHealth> WorktreeHealthReads::worktreeHealth(GitService& service, QString path) {
  const QStringList headArguments{QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                                  QStringLiteral("HEAD^{commit}")};
  const QString head = co_await service.text(path, headArguments, true);
  const QStringList refArguments{QStringLiteral("symbolic-ref"), QStringLiteral("-q"), QStringLiteral("HEAD")};
  const QString headRef = co_await service.text(path, refArguments, true);
  const QStringList statusArguments{QStringLiteral("status"), QStringLiteral("--porcelain=v2"), QStringLiteral("-z"),
                                    QStringLiteral("--untracked-files=all")};
  const QByteArray status = co_await service.run(path, statusArguments);
  const QList<HealthChangedPath> changes = detail::changedPaths(status);
  QStringList untrackedInOrder;
  for (const HealthChangedPath& change : changes) {
    if (change.untracked) untrackedInOrder << change.path;
  }
  const QStringList links = co_await linksToMain(service, path, untrackedInOrder);
  const QSet<QString> linkSet(links.begin(), links.end());
  QStringList changedPaths;
  QStringList untracked;
  for (const HealthChangedPath& change : changes) {
    if (linkSet.contains(change.path)) continue;
    changedPaths << change.path;
    if (change.untracked) untracked << change.path;
  }
  const QStringList examined = firstOf(changedPaths, WorktreeHealth::kKeptPaths);
  auto stat = [path, examined] { return latestChange(path, examined); };
  const std::optional<WallTime> lastChange = co_await onWorker(std::move(stat));
  const QStringList remoteArguments{QStringLiteral("remote")};
  const QString remotes = co_await service.text(path, remoteArguments, true);

  WorktreeHealth health;
  health.path = path;
  health.detached = headRef.isEmpty();
  health.branch = detail::shortRef(headRef);
  health.hasRemote = !remotes.trimmed().isEmpty();
  health.uncommittedFiles = static_cast<int>(changedPaths.size());
  health.uncommittedPaths = firstOf(changedPaths, WorktreeHealth::kKeptPaths);
  health.linksToMainPaths = firstOf(links, WorktreeHealth::kKeptPaths);
  health.lastChange = lastChange;
  if (head.isEmpty()) co_return health;

  if (health.hasRemote) {
    const QStringList countArguments{QStringLiteral("rev-list"), QStringLiteral("--count"), head,
                                     QStringLiteral("--not"), QStringLiteral("--remotes")};
    const QString count = co_await service.text(path, countArguments, true);
    if (const std::optional<long long> n = integerOf(count)) health.unpushed = static_cast<int>(*n);
  }
  const QStringList logArguments{QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%ct"), head};
  const QString committed = co_await service.text(path, logArguments, true);
  if (const std::optional<long long> seconds = integerOf(committed)) {
    health.lastCommit = WallTime(std::chrono::seconds(*seconds));
  }
  const std::optional<DefaultBranch> defaults = co_await healthDefaultBranch(service, path);
  health.defaultBranch = defaults;
  if (!defaults) co_return health;

  QStringList ownPaths = co_await own(service, path, defaults->ref(), head, changedPaths, untracked);
  const QSet<QString> untrackedSet(untracked.begin(), untracked.end());
  QStringList trackedOwn;
  for (const QString& p : ownPaths) {
    if (!untrackedSet.contains(p)) trackedOwn << p;
  }
  const QStringList noise = co_await noiseIn(service, path, defaults->ref(), head, trackedOwn);
  if (!noise.isEmpty()) {
    const QSet<QString> noiseSet(noise.begin(), noise.end());
    ownPaths.removeIf([&noiseSet](const QString& p) { return noiseSet.contains(p); });
  }
  health.noisePaths = noise;

  if (!ownPaths.isEmpty()) {
    QStringList candidates{defaults->defaultBranch};
    if (mergeTargets_) {
      const std::optional<WorktreeLocation> location = co_await WorktreeLocation::of(path);
      if (location) {
        std::optional<QString> ref;
        if (!headRef.isEmpty()) ref = headRef;
        const QStringList targets = mergeTargets_(location->commonDir, ref);
        for (const QString& name : targets) {
          if (!candidates.contains(name)) candidates << name;
        }
      }
    }
    if (health.branch) candidates.removeAll(*health.branch);
    for (const QString& name : candidates) {
      const QString local = QStringLiteral("refs/heads/") + name;
      const QStringList verify{QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                               local + QStringLiteral("^{commit}")};
      const QString commit = co_await service.text(path, verify, true);
      if (commit.isEmpty()) continue;
      const QStringList against = co_await own(service, path, local, head, changedPaths, untracked);
      if (against.isEmpty()) {
        ownPaths.clear();
        health.settledIn = name;
        break;
      }
    }
  }
  QStringList onlyCopy;
  for (const QString& p : ownPaths) {
    if (untrackedSet.contains(p)) onlyCopy << p;
  }
  health.ownFiles = static_cast<int>(ownPaths.size());
  health.ownPaths = firstOf(ownPaths, WorktreeHealth::kKeptPaths);
  health.onlyCopyFiles = static_cast<int>(onlyCopy.size());
  health.onlyCopyPaths = firstOf(onlyCopy, WorktreeHealth::kKeptPaths);
  co_return health;
}

// ---- The record's derived values ---------------------------------------------------------------

QString WorktreeHealth::name() const {
  if (branch) return *branch;
  static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
  const QStringList segments = path.split(separators, Qt::SkipEmptyParts);
  if (!segments.isEmpty()) return segments.last();
  return path;
}

std::optional<bool> WorktreeHealth::inDefault() const {
  if (!defaultBranch) return std::nullopt;
  if (ownFiles > 0 || uncommittedFiles > 0) return false;
  return noisePaths.isEmpty();
}

std::optional<bool> WorktreeHealth::contentInDefault() const {
  if (!defaultBranch) return std::nullopt;
  if (ownFiles > 0) return false;
  return noisePaths.isEmpty();
}

std::optional<WallTime> WorktreeHealth::lastActivity() const {
  if (lastCommit && lastChange) return *lastChange > *lastCommit ? lastChange : lastCommit;
  if (lastChange) return lastChange;
  return lastCommit;
}

}  // namespace vexa
