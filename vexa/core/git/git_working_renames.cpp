#include "vexa/core/git/git_working_renames.h"

#include <QCoroTask>
#include <QSet>
#include <utility>
#include <vector>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/worker.h"

namespace vexa {

namespace {

constexpr qsizetype kBatch = 128;
constexpr qint64 kLargestPairedBlob = 33'554'432;

QList<QStringList> batches(const QStringList& paths) {
  QList<QStringList> out;
  for (qsizetype i = 0; i < paths.size(); i += kBatch) out << paths.mid(i, kBatch);
  return out;
}

QList<FileStat> statAll(const QStringList& files) {
  QList<FileStat> stats;
  stats.reserve(files.size());
  for (const QString& file : files) stats << FileStat::of(file);
  return stats;
}

// Steps 3 to 9: none when nothing pairs. Failures of git and of the file system pass on.
QCoro::Task<std::optional<QList<GitChange>>> findPairs(WorktreeGit git, GitRepository repository,
                                                       QList<GitChange> changes, QList<qsizetype> deleted,
                                                       QList<qsizetype> added, StatusCache& cache) {
  const QString prefix = repository.path + QChar(u'\0');
  QHash<QString, qsizetype> deletedByPath;
  for (qsizetype i : deleted) deletedByPath.insert(changes[i].path, i);
  // 3. The index versions of the deleted files, grouped by blob.
  QStringList deletedPaths;
  for (qsizetype i : deleted) deletedPaths << changes[i].path;
  QStringList objectOrder;
  QHash<QString, QList<qsizetype>> deletedByObject;
  for (const QStringList& batch : batches(deletedPaths)) {
    QStringList arguments{QStringLiteral("ls-files"), QStringLiteral("--stage"),
                          QStringLiteral("-z"), QStringLiteral("--")};
    arguments += batch;
    const QByteArray output = co_await git(arguments, std::nullopt, false);
    const QString text = QString::fromUtf8(output);
    for (const QString& entry : text.split(QChar(u'\0'), Qt::SkipEmptyParts)) {
      const qsizetype tab = entry.indexOf(u'\t');
      if (tab < 0) continue;
      const QString path = entry.mid(tab + 1);
      const auto found = deletedByPath.constFind(path);
      if (found == deletedByPath.constEnd()) continue;
      const QStringList fields = entry.left(tab).split(u' ');
      if (fields.size() != 3 || fields[2] != QLatin1String("0")) continue;
      if (fields[0] != QLatin1String("100644") && fields[0] != QLatin1String("100755")) continue;
      if (!deletedByObject.contains(fields[1])) objectOrder << fields[1];
      deletedByObject[fields[1]] << *found;
    }
  }

  // 4. Only a blob that exactly one deleted file had can pair.
  QStringList candidates;
  for (const QString& object : objectOrder) {
    if (deletedByObject[object].size() == 1) candidates << object;
  }
  if (candidates.isEmpty()) co_return std::nullopt;

  // 5. Their sizes: an untracked file of another size cannot match.
  const QByteArray input = candidates.join(u'\n').toUtf8() + '\n';
  const QStringList check{QStringLiteral("cat-file"), QStringLiteral("--batch-check")};
  const QByteArray types = co_await git(check, input, false);
  QSet<qint64> wantedSizes;
  for (const QByteArray& line : types.split('\n')) {
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || parts[1] != "blob") continue;
    bool ok = false;
    const qint64 size = parts[2].toLongLong(&ok);
    if (ok && size <= kLargestPairedBlob) wantedSizes.insert(size);
  }
  if (wantedSizes.isEmpty()) co_return std::nullopt;

  // 6. Stat the untracked files off the UI thread; reuse hashes whose file has not changed.
  QStringList files;
  for (qsizetype i : added) files << repository.path + u'/' + changes[i].path;
  auto statWork = [files] { return statAll(files); };
  const QList<FileStat> stats = co_await onWorker(std::move(statWork));
  QHash<QString, QList<qsizetype>> addedByHash;
  QList<std::pair<qsizetype, FileStat>> queued;
  for (qsizetype n = 0; n < added.size(); ++n) {
    const FileStat& stat = stats[n];
    if (stat.type != FileStat::Type::file || !wantedSizes.contains(stat.size)) continue;
    const qsizetype index = added[n];
    const auto cached = cache.constFind(prefix + changes[index].path);
    if (cached != cache.constEnd() && cached->stat == stat) {
      addedByHash[cached->hash] << index;
    } else {
      queued << std::pair(index, stat);
    }
  }

  // 7. Hash what is new; a file that changed while it was hashed is left out.
  for (qsizetype start = 0; start < queued.size(); start += kBatch) {
    const auto batch = queued.mid(start, kBatch);
    QStringList paths;
    for (const auto& item : batch) paths << changes[item.first].path;
    QStringList arguments{QStringLiteral("hash-object"), QStringLiteral("--no-filters"),
                          QStringLiteral("--")};
    arguments += paths;
    const QByteArray output = co_await git(arguments, std::nullopt, true);
    const QByteArray trimmed = output.trimmed();
    // A failed run gives no output; it must not leave empty hashes in the cache.
    if (trimmed.isEmpty()) continue;
    const QList<QByteArray> lines = trimmed.split('\n');
    if (lines.size() != batch.size()) continue;
    QStringList batchFiles;
    for (const QString& path : paths) batchFiles << repository.path + u'/' + path;
    auto freshWork = [batchFiles] { return statAll(batchFiles); };
    const QList<FileStat> fresh = co_await onWorker(std::move(freshWork));
    for (qsizetype k = 0; k < batch.size(); ++k) {
      if (fresh[k] != batch[k].second) continue;
      const QString hash = QString::fromLatin1(lines[k].trimmed());
      cache.insert(prefix + paths[k], StatusCacheEntry{hash, fresh[k]});
      addedByHash[hash] << batch[k].first;
    }
  }

  // 8. Pairs where both sides are unique.
  QHash<QString, GitChange> renames;  // by the deleted change's id
  QSet<QString> absorbed;             // ids of the untracked changes that became renames
  for (const QString& candidate : candidates) {
    const auto files = addedByHash.constFind(candidate);
    if (files == addedByHash.constEnd() || files->size() != 1) continue;
    const GitChange& gone = changes[deletedByObject[candidate].first()];
    const GitChange& found = changes[files->first()];
    GitChange rename;
    rename.path = found.path;
    rename.oldPath = gone.path;
    rename.scope = ChangeScope::unstaged;
    rename.status = QStringLiteral("R");
    rename.beforeRef = QStringLiteral(":");
    renames.insert(gone.id(), rename);
    absorbed.insert(found.id());
  }
  if (renames.isEmpty()) co_return std::nullopt;

  // 9. The renames take the deleted entries' places.
  QList<GitChange> result;
  result.reserve(changes.size() - absorbed.size());
  for (const GitChange& change : changes) {
    if (absorbed.contains(change.id())) continue;
    const auto rename = renames.constFind(change.id());
    result << (rename == renames.constEnd() ? change : *rename);
  }
  co_return result;
}

}  // namespace

QCoro::Task<QList<GitChange>> pairWorkingRenames(WorktreeGit git, GitRepository repository,
                                                 QList<GitChange> changes, StatusCache& cache) {
  const QString prefix = repository.path + QChar(u'\0');

  // 1. Forget files of this worktree that are no longer untracked.
  QSet<QString> untracked;
  for (const GitChange& change : changes) {
    if (change.scope == ChangeScope::untracked) untracked.insert(change.path);
  }
  for (auto it = cache.begin(); it != cache.end();) {
    if (it.key().startsWith(prefix) && !untracked.contains(it.key().mid(prefix.size()))) {
      it = cache.erase(it);
    } else {
      ++it;
    }
  }

  // 2. Both sides of a pair must be free of staged and conflict changes.
  QSet<QString> held;
  for (const GitChange& change : changes) {
    if (change.scope == ChangeScope::staged || change.scope == ChangeScope::conflict) {
      held.insert(change.path);
      if (change.oldPath) held.insert(*change.oldPath);
    }
  }
  QList<qsizetype> deleted;
  QList<qsizetype> added;
  for (qsizetype i = 0; i < changes.size(); ++i) {
    const GitChange& change = changes[i];
    if (held.contains(change.path)) continue;
    if (change.scope == ChangeScope::unstaged && change.status == QLatin1String("D") &&
        !change.oldPath) {
      deleted << i;
    } else if (change.scope == ChangeScope::untracked) {
      added << i;
    }
  }
  if (deleted.isEmpty() || added.isEmpty()) co_return changes;

  // Steps 3 to 9 give none when nothing pairs; a failure on the way leaves the changes as they are.
  std::optional<QList<GitChange>> paired;
  try {
    std::optional<QList<GitChange>> found =
        co_await findPairs(std::move(git), repository, changes, deleted, added, cache);
    paired = std::move(found);
  } catch (const Failure&) {
    paired.reset();
  }
  co_return paired ? std::move(*paired) : changes;
}

}  // namespace vexa
