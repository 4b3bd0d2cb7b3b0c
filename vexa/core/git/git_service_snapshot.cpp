#include <QCoroTask>
#include <QDateTime>
#include <QFileInfo>
#include <exception>

#include "vexa/core/git/git_parsers.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/git/git_snapshot_step.h"
#include "vexa/core/git/git_working_renames.h"
#include "vexa/core/git/not_git_repository.h"
#include "vexa/core/git/vx_ignore.h"
#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/base/await_all.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/worker.h"

namespace vexa {

namespace {

constexpr qsizetype kMostCachedHistories = 32;

// One path answer of rev-parse: UTF-8, one trailing line break dropped, the platform's separators.
QString pathAnswer(const QByteArray& output) {
  QString text = QString::fromUtf8(output);
  if (text.endsWith(u'\n')) text.chop(1);
  return LocalPaths::native(text);
}

QString resolvedFolder(const QString& path) {
  const QString resolved = QFileInfo(path).canonicalFilePath();
  if (resolved.isEmpty()) {
    throw FileSystemError(QStringLiteral("The repository folder cannot be found."), path);
  }
  return resolved;
}

// Git in one worktree through the service's runner, for rename pairing.
WorktreeGit worktreeGit(GitService* service, const QString& path) {
  return [service, path](QStringList arguments, std::optional<QByteArray> input,
                         bool optional) -> QCoro::Task<QByteArray> {
    GitRunOptions options;
    options.input = std::move(input);
    options.optional = optional;
    return service->run(path, std::move(arguments), std::move(options));
  };
}

// Everything parsed off the UI thread for one snapshot.
struct ParsedSnapshot {
  SnapshotStatusStep step;
  VxIgnore rules;
  BranchReferences references;
  QList<GitWorktree> worktrees;
};

// Awaits a run whose own failure a failure elsewhere outranks.
QCoro::Task<void> finishQuietly(QCoro::Task<QList<GitCommit>>& run) {
  try {
    co_await run;
  } catch (...) {
  }
}

}  // namespace

QCoro::Task<GitRepository> GitService::open(QString path) {
  if (path.isEmpty()) throw ArgumentError(QStringLiteral("Enter a repository path."), "path");
  // The three answers in one run: each git start counts while the first window waits.
  const QStringList allQuestions{QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"),
                                 QStringLiteral("--show-toplevel"), QStringLiteral("--git-dir"),
                                 QStringLiteral("--git-common-dir")};
  QByteArray replies;
  try {
    replies = co_await run(path, allQuestions);
  } catch (const GitFailure& failure) {
    if (failure.message().toLower().contains(QLatin1String("not a git repository")) &&
        QFileInfo(path).isDir()) {
      throw NotGitRepository(path);
    }
    throw;
  }
  const QList<QByteArray> lines = replies.split('\n');
  if (lines.size() == 4 && lines.last().isEmpty()) {
    co_return GitRepository{resolvedFolder(pathAnswer(lines[0])), pathAnswer(lines[1]),
                            resolvedFolder(pathAnswer(lines[2]))};
  }

  // A path that holds a line break: each answer on its own.
  const QStringList topLevel{QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"),
                             QStringLiteral("--show-toplevel")};
  const QString top = resolvedFolder(pathAnswer(co_await run(path, topLevel)));

  const QStringList gitDirQuestion{QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"),
                                   QStringLiteral("--git-dir")};
  const QStringList commonQuestion{QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"),
                                   QStringLiteral("--git-common-dir")};
  // Both questions run at once; each is awaited to its end before a failure passes on.
  auto gitDirRun = run(top, gitDirQuestion);
  auto commonRun = run(top, commonQuestion);
  auto answers = co_await awaitAll(std::move(gitDirRun), std::move(commonRun));
  const QByteArray gitDirOutput = std::move(std::get<0>(answers));
  const QByteArray commonOutput = std::move(std::get<1>(answers));
  co_return GitRepository{top, pathAnswer(gitDirOutput), resolvedFolder(pathAnswer(commonOutput))};
}

QCoro::Task<GitSnapshot> GitService::snapshot(GitRepository repository, int historyLimit) {
  auto action = [this, repository, historyLimit]() { return readSnapshot(repository, historyLimit); };
  co_return co_await exclusive(repository, std::move(action), false);
}

QCoro::Task<GitSnapshot> GitService::readSnapshot(GitRepository repository, int historyLimit) {
  snapshotCount_ += 1;
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      clock_.now().time_since_epoch());
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(sinceEpoch.count());

  const QStringList statusArguments{QStringLiteral("status"), QStringLiteral("--porcelain=v2"),
                                    QStringLiteral("--branch"), QStringLiteral("-z"),
                                    QStringLiteral("--untracked-files=all")};
  const QStringList refsArguments{QStringLiteral("for-each-ref"), kBranchReferencesFormat,
                                  QStringLiteral("refs/heads"), QStringLiteral("refs/remotes"),
                                  QStringLiteral("refs/tags")};
  const QStringList worktreeArguments{QStringLiteral("worktree"), QStringLiteral("list"),
                                      QStringLiteral("--porcelain"), QStringLiteral("-z")};
  const QStringList configArguments{QStringLiteral("config"), QStringLiteral("--null"),
                                    QStringLiteral("--get-regexp"),
                                    QStringLiteral("^remote\\..*\\.fetch$")};
  GitRunOptions optional;
  optional.optional = true;  // exit 1: no remote fetches anything

  // Rename pairing's index listing, when it is stale, runs beside the reads.
  auto listingRun = prefetchIndexListing(worktreeGit(this, repository.path), repository, indexListings_);
  // A worktree read for the first time has no history to keep: its log runs beside the reads too,
  // instead of after them (a first window waits for it).
  bool historyKept = false;
  for (const LogCacheEntry& entry : logCache_) historyKept = historyKept || entry.first == repository.path;
  std::optional<QCoro::Task<QList<GitCommit>>> history;
  if (!historyKept) {
    GitLogOptions options;
    options.limit = historyLimit;
    history.emplace(log(repository, options));
  }
  auto statusRun = run(repository.path, statusArguments);
  auto refsRun = run(repository.path, refsArguments);
  auto worktreeRun = run(repository.path, worktreeArguments);
  auto configRun = run(repository.path, configArguments, optional);
  SnapshotOutputs outputs;
  outputs.path = repository.path;
  outputs.gitDir = repository.gitDir;
  std::exception_ptr failure;
  try {
    auto read = co_await awaitAll(std::move(statusRun), std::move(refsRun), std::move(worktreeRun),
                                  std::move(configRun));
    outputs.status = std::move(std::get<0>(read));
    outputs.refs = std::move(std::get<1>(read));
    outputs.worktrees = std::move(std::get<2>(read));
    outputs.config = std::move(std::get<3>(read));
  } catch (...) {
    failure = std::current_exception();
  }
  co_await listingRun;  // never fails
  if (failure) {
    if (history) co_await finishQuietly(*history);
    std::rethrow_exception(failure);
  }

  // Parsing is linear but large repositories give large outputs: keep it off the UI thread.
  auto parse = [outputs] {
    ParsedSnapshot parsed;
    parsed.step = runSnapshotStatusStep(outputs);
    if (parsed.step.vxignoreText) parsed.rules = VxIgnore::parse(*parsed.step.vxignoreText);
    parsed.references = parseBranchReferences(outputs.refs, outputs.config);
    parsed.worktrees = parseWorktrees(outputs.worktrees);
    return parsed;
  };
  ParsedSnapshot parsed;
  try {
    parsed = co_await onWorker(std::move(parse));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (history) co_await finishQuietly(*history);
    std::rethrow_exception(failure);
  }

  QStringList refTexts;
  refTexts.reserve(parsed.references.refs.size());
  for (const GitReference& ref : parsed.references.refs) refTexts << ref.name + u':' + ref.oid;
  const QString key = parsed.step.status.head.value_or(QStringLiteral("null")) + u':' +
                      QString::number(historyLimit) + u':' + QString::fromUtf8(outputs.worktrees) +
                      u':' + refTexts.join(u'|');
  QList<GitCommit> commits;
  bool cached = false;
  for (qsizetype i = 0; i < logCache_.size(); ++i) {
    if (logCache_[i].first != repository.path) continue;
    LogCacheEntry entry = logCache_.takeAt(i);
    if (entry.second.key == key) {
      commits = entry.second.commits;
      cached = true;
    }
    break;
  }
  // History and rename pairing do not depend on each other: they run side by side.
  if (!cached && !history) {
    GitLogOptions options;
    options.limit = historyLimit;
    history.emplace(log(repository, options));
  }
  QList<GitChange> changes = co_await workingRenames(repository, parsed.step.status.changes);
  if (history) commits = co_await *history;
  logCache_.append({repository.path, LogCacheRecord{commits, key}});
  while (logCache_.size() > kMostCachedHistories) logCache_.removeFirst();

  if (!parsed.rules.isEmpty()) {
    // Thousands of changes against every rule: not on the UI thread.
    auto marking = [rules = parsed.rules, changes] { return rules.mark(changes); };
    changes = co_await onWorker(std::move(marking));
  }

  GitSnapshot snapshot;
  snapshot.time = time;
  snapshot.fingerprint = parsed.step.fingerprint;
  snapshot.branch = parsed.step.status.branch;
  snapshot.head = parsed.step.status.head;
  snapshot.changes = std::move(changes);
  snapshot.branches = std::move(parsed.references.branches);
  snapshot.commits = std::move(commits);
  snapshot.worktrees = std::move(parsed.worktrees);
  snapshot.refs = std::move(parsed.references.refs);
  snapshot.remoteHeads = std::move(parsed.references.remoteHeads);
  co_return snapshot;
}

void GitService::clearReadCaches() {
  statusCache_.clear();
  indexListings_.clear();
  logCache_.clear();
}

QCoro::Task<QList<GitChange>> GitService::workingRenames(GitRepository repository,
                                                         QList<GitChange> changes) {
  WorktreeGit git = worktreeGit(this, repository.path);
  co_return co_await pairWorkingRenames(std::move(git), std::move(repository), std::move(changes),
                                        statusCache_, indexListings_);
}

}  // namespace vexa
