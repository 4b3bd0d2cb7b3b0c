#include "vexa/core/git/git_working_renames.h"

#include <sys/stat.h>

#include <QCoroTask>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <utility>
#include <vector>

#include "vexa_chat/src/base/await_all.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/worker.h"

namespace vexa {

namespace {

constexpr qsizetype kBatch = 128;
// Hashing runs side by side, each given at least kBatch files.
constexpr qsizetype kHashRuns = 4;
// Workers that stat the untracked files at once.
constexpr qsizetype kStatRuns = 4;
constexpr qint64 kLargestPairedBlob = 33'554'432;
// Index listings kept at once (one per worktree with deleted files).
constexpr qsizetype kMostListings = 16;

// What identifies one version of the index file; empty when it cannot be read (never reused).
QByteArray indexStamp(const QString& gitDir) {
  struct stat info {};
  if (::stat(QFile::encodeName(gitDir + QStringLiteral("/index")).constData(), &info) != 0) return {};
  QByteArray stamp;
  for (const qint64 value : {qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size),
                             qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec),
                             qint64(info.st_ctim.tv_sec), qint64(info.st_ctim.tv_nsec)}) {
    stamp += QByteArray::number(value) + ' ';
  }
  return stamp;
}

// One line of hash-object's --stdin-paths input: a path that a line cannot hold as it is goes in
// C quotes, which git reads back.
QByteArray pathLine(const QString& path) {
  QByteArray bytes = path.toUtf8();
  if (!bytes.startsWith('"') && !bytes.contains('\n')) return bytes + '\n';
  QByteArray quoted = "\"";
  for (const char c : bytes) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else {
      quoted += c;
    }
  }
  return quoted + "\"\n";
}

// One stage-0 entry of a regular file in the index listing: the position of its path among the
// wanted paths, its object id, and the size the index noted for the file (0 when it noted none).
struct IndexEntry {
  qsizetype position = 0;
  QString object;
  qint64 size = 0;
};

// The stage-0 entries of regular files among the wanted paths, in the listing's order. The listing
// is `ls-files --stage --debug -z`: each NUL-ended entry is followed by lines of its stat data,
// each begun by two spaces, which an entry never is.
QList<IndexEntry> indexEntriesOf(const QByteArray& listing, const QStringList& wanted) {
  QHash<QByteArray, qsizetype> positions;
  positions.reserve(wanted.size());
  for (qsizetype i = 0; i < wanted.size(); ++i) positions.insert(wanted[i].toUtf8(), i);
  QList<IndexEntry> found;
  qsizetype start = 0;
  while (start < listing.size()) {
    qsizetype end = listing.indexOf('\0', start);
    if (end < 0) end = listing.size();
    const QByteArrayView entry(listing.constData() + start, end - start);
    start = end + 1;
    qint64 size = 0;
    while (start < listing.size() && listing[start] == ' ') {
      qsizetype lineEnd = listing.indexOf('\n', start);
      if (lineEnd < 0) lineEnd = listing.size();
      const QByteArrayView line(listing.constData() + start, lineEnd - start);
      if (line.startsWith("  size: ")) {
        QByteArrayView number = line.sliced(8);
        const qsizetype tab = number.indexOf('\t');
        if (tab >= 0) number = number.first(tab);
        size = number.toLongLong();
      }
      start = lineEnd + 1;
    }
    const qsizetype tab = entry.indexOf('\t');
    if (tab < 0) continue;
    // A key over the listing's own bytes: a copy of every path of a large index would cost more
    // than the scan.
    const QByteArrayView path = entry.sliced(tab + 1);
    const auto position = positions.constFind(QByteArray::fromRawData(path.data(), path.size()));
    if (position == positions.constEnd()) continue;
    const QList<QByteArray> parts = entry.first(tab).toByteArray().split(' ');
    if (parts.size() != 3 || parts[2] != "0") continue;
    if (parts[0] != "100644" && parts[0] != "100755") continue;
    found.append(IndexEntry{*position, QString::fromLatin1(parts[1]), size});
  }
  return found;
}

QList<FileStat> statAll(const QStringList& files) {
  QList<FileStat> stats;
  stats.reserve(files.size());
  for (const QString& file : files) stats << FileStat::of(file);
  return stats;
}

// The sizes of the objects that are blobs no larger than a pairing considers; none for no objects.
QCoro::Task<QHash<QString, qint64>> blobSizesOf(WorktreeGit git, QStringList objects) {
  QHash<QString, qint64> sizes;
  if (objects.isEmpty()) co_return sizes;
  const QByteArray input = objects.join(u'\n').toUtf8() + '\n';
  const QStringList check{QStringLiteral("cat-file"), QStringLiteral("--batch-check")};
  const QByteArray types = co_await git(check, input, false);
  for (const QByteArray& line : types.split('\n')) {
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || parts[1] != "blob") continue;
    bool ok = false;
    const qint64 size = parts[2].toLongLong(&ok);
    if (ok && size <= kLargestPairedBlob) sizes.insert(QString::fromLatin1(parts[0]), size);
  }
  co_return sizes;
}

// statAll of many files, split over a few workers: each lstat waits on the file system.
QCoro::Task<QList<FileStat>> statSideBySide(QStringList files) {
  const qsizetype parts = std::clamp<qsizetype>(files.size() / 1024, 1, kStatRuns);
  const qsizetype perPart = (files.size() + parts - 1) / parts;
  std::vector<QCoro::Task<QList<FileStat>>> running;
  for (qsizetype start = 0; start < files.size(); start += perPart) {
    running.push_back(onWorker([part = files.mid(start, perPart)] { return statAll(part); }));
  }
  QList<FileStat> stats;
  stats.reserve(files.size());
  for (auto& part : running) stats += co_await part;
  co_return stats;
}

// blobSizesOf, with none when it failed: it runs while files are hashed and is awaited in any case.
QCoro::Task<std::optional<QHash<QString, qint64>>> blobSizesOrNone(WorktreeGit git, QStringList objects) {
  try {
    QHash<QString, qint64> sizes = co_await blobSizesOf(std::move(git), std::move(objects));
    co_return sizes;
  } catch (...) {
    co_return std::nullopt;
  }
}

// Hashes the queued untracked files in a few runs side by side and notes each hash in the cache
// and in `byHash`; a file that changed while it was hashed is left out.
QCoro::Task<void> hashFiles(WorktreeGit git, QString root, QString prefix, const QList<GitChange>& changes,
                            QList<std::pair<qsizetype, FileStat>> queued, StatusCache& cache,
                            QHash<QString, QList<qsizetype>>& byHash) {
  if (queued.isEmpty()) co_return;
  const qsizetype runs = std::clamp<qsizetype>((queued.size() + kBatch - 1) / kBatch, 1, kHashRuns);
  const qsizetype perRun = (queued.size() + runs - 1) / runs;
  QList<QList<std::pair<qsizetype, FileStat>>> groups;
  std::vector<QCoro::Task<QByteArray>> hashing;
  const QStringList hashArguments{QStringLiteral("hash-object"), QStringLiteral("--no-filters"),
                                  QStringLiteral("--stdin-paths")};
  for (qsizetype start = 0; start < queued.size(); start += perRun) {
    groups << queued.mid(start, perRun);
    QByteArray input;
    for (const auto& item : groups.last()) input += pathLine(changes[item.first].path);
    hashing.push_back(git(hashArguments, input, true));
  }
  for (qsizetype g = 0; g < groups.size(); ++g) {
    const QByteArray output = co_await hashing[size_t(g)];
    const auto& batch = groups[g];
    const QByteArray trimmed = output.trimmed();
    // A failed run gives no output; it must not leave empty hashes in the cache.
    if (trimmed.isEmpty()) continue;
    const QList<QByteArray> lines = trimmed.split('\n');
    if (lines.size() != batch.size()) continue;
    QStringList batchFiles;
    for (const auto& item : batch) batchFiles << root + u'/' + changes[item.first].path;
    auto freshWork = [batchFiles] { return statAll(batchFiles); };
    const QList<FileStat> fresh = co_await onWorker(std::move(freshWork));
    for (qsizetype k = 0; k < batch.size(); ++k) {
      if (fresh[k] != batch[k].second) continue;
      const QString hash = QString::fromLatin1(lines[k].trimmed());
      cache.insert(prefix + changes[batch[k].first].path, StatusCacheEntry{hash, fresh[k]});
      byHash[hash] << batch[k].first;
    }
  }
}

// The kept listing when the index file is unchanged, else a new one (kept when the index could be
// stat'ed). Failures of git pass on.
QCoro::Task<IndexListing> currentListing(WorktreeGit git, GitRepository repository, IndexListings& listings) {
  const QByteArray stamp = indexStamp(repository.gitDir);
  IndexListing listing = listings.value(repository.path);
  if (!stamp.isEmpty() && listing.stamp == stamp) co_return listing;
  const QStringList listArguments{QStringLiteral("ls-files"), QStringLiteral("--stage"), QStringLiteral("--debug"),
                                  QStringLiteral("-z")};
  QByteArray listed = co_await git(listArguments, std::nullopt, false);
  listing = IndexListing{stamp, std::move(listed), {}};
  if (!stamp.isEmpty()) {
    while (listings.size() >= kMostListings && !listings.contains(repository.path)) listings.erase(listings.begin());
    listings.insert(repository.path, listing);
  }
  co_return listing;
}

// Steps 3 to 8: none when nothing pairs. Failures of git and of the file system pass on.
QCoro::Task<std::optional<QList<GitChange>>> findPairs(WorktreeGit git, GitRepository repository,
                                                       QList<GitChange> changes, QList<qsizetype> deleted,
                                                       QList<qsizetype> added, StatusCache& cache,
                                                       IndexListings& listings) {
  const QString prefix = repository.path + QChar(u'\0');
  // 3. The index versions of the deleted files, grouped by blob, with the sizes the index noted for
  // their files. Each listing reads the whole index, so the index is listed once and the listing
  // kept while the index file is unchanged.
  IndexListing listing = co_await currentListing(git, repository, listings);
  QStringList deletedPaths;
  for (qsizetype i : deleted) deletedPaths << std::as_const(changes)[i].path;
  auto scan = [entries = listing.entries, deletedPaths] { return indexEntriesOf(entries, deletedPaths); };
  QStringList files;
  for (qsizetype i : added) files << repository.path + u'/' + std::as_const(changes)[i].path;
  auto read = co_await awaitAll(onWorker(std::move(scan)), statSideBySide(files));
  const QList<IndexEntry> entries = std::move(std::get<0>(read));
  const QList<FileStat> stats = std::move(std::get<1>(read));
  QStringList objectOrder;
  QHash<QString, QList<qsizetype>> deletedByObject;
  QHash<QString, qint64> indexSizes;
  for (const IndexEntry& entry : entries) {
    if (!deletedByObject.contains(entry.object)) objectOrder << entry.object;
    deletedByObject[entry.object] << deleted[entry.position];
    indexSizes.insert(entry.object, entry.size);
  }

  // 4. Only a blob that exactly one deleted file had can pair.
  QStringList candidates;
  for (const QString& object : objectOrder) {
    if (deletedByObject[object].size() == 1) candidates << object;
  }
  if (candidates.isEmpty()) co_return std::nullopt;

  // 5. Their sizes: an untracked file of another size cannot match. The index noted each file's
  // size when it wrote the entry from that file, which is the blob's size for the raw bytes that
  // --no-filters hashes; an entry written without its file notes none (0), and only such blobs'
  // sizes are asked of cat-file, while the rest are hashed. Hashes of unchanged files are reused.
  QSet<qint64> notedSizes;
  QStringList unknown;
  for (const QString& candidate : candidates) {
    const qint64 noted = indexSizes.value(candidate, 0);
    if (listing.blobSizes.contains(candidate)) {
      notedSizes.insert(listing.blobSizes.value(candidate));
    } else if (noted > 0 && noted <= kLargestPairedBlob) {
      notedSizes.insert(noted);
    } else if (noted == 0) {
      unknown << candidate;
    }
  }
  QHash<QString, QList<qsizetype>> addedByHash;
  // The untracked files of the given sizes that the cache cannot answer.
  auto toHash = [&](const QSet<qint64>& sizes, const QSet<qint64>& done) {
    QList<std::pair<qsizetype, FileStat>> queued;
    for (qsizetype n = 0; n < stats.size(); ++n) {
      const FileStat& stat = stats[n];
      if (stat.type != FileStat::Type::file || !sizes.contains(stat.size) || done.contains(stat.size)) continue;
      const qsizetype index = added[n];
      const auto cached = cache.constFind(prefix + std::as_const(changes)[index].path);
      if (cached != cache.constEnd() && cached->stat == stat) {
        addedByHash[cached->hash] << index;
      } else {
        queued << std::pair(index, stat);
      }
    }
    return queued;
  };
  // cat-file answers while the files of the noted sizes are hashed; both are awaited to their end.
  QCoro::Task<std::optional<QHash<QString, qint64>>> sizing = blobSizesOrNone(git, unknown);
  QCoro::Task<void> firstRound =
      hashFiles(git, repository.path, prefix, changes, toHash(notedSizes, {}), cache, addedByHash);
  const std::optional<QHash<QString, qint64>> sizes = co_await sizing;
  co_await firstRound;
  if (!sizes) co_return std::nullopt;  // cat-file failed
  if (!unknown.isEmpty()) {
    for (const QString& object : unknown) listing.blobSizes.insert(object, sizes->value(object, -1));
    const auto kept = listings.find(repository.path);
    if (kept != listings.end() && kept->stamp == listing.stamp) kept->blobSizes = listing.blobSizes;
  }
  QSet<qint64> askedSizes;
  for (const QString& object : unknown) {
    const qint64 size = listing.blobSizes.value(object, -1);
    if (size >= 0) askedSizes.insert(size);
  }

  // 6. Files of sizes that only cat-file named are hashed after it.
  co_await hashFiles(git, repository.path, prefix, changes, toHash(askedSizes, notedSizes), cache, addedByHash);

  // 7. Pairs where both sides are unique. Entries are named by their place in `changes`: ids
  // would be built for every change of a large status.
  QHash<qsizetype, GitChange> renames;  // by the deleted change's place
  QSet<qsizetype> absorbed;             // places of the untracked changes that became renames
  for (const QString& candidate : candidates) {
    const auto files = addedByHash.constFind(candidate);
    if (files == addedByHash.constEnd() || files->size() != 1) continue;
    const qsizetype goneAt = deletedByObject[candidate].first();
    const GitChange& gone = std::as_const(changes)[goneAt];
    const GitChange& found = std::as_const(changes)[files->first()];
    GitChange rename;
    rename.path = found.path;
    rename.oldPath = gone.path;
    rename.scope = ChangeScope::unstaged;
    rename.status = QStringLiteral("R");
    rename.beforeRef = QStringLiteral(":");
    renames.insert(goneAt, rename);
    absorbed.insert(files->first());
  }
  if (renames.isEmpty()) co_return std::nullopt;

  // 8. The renames take the deleted entries' places.
  QList<GitChange> result;
  result.reserve(changes.size() - absorbed.size());
  for (qsizetype i = 0; i < changes.size(); ++i) {
    if (absorbed.contains(i)) continue;
    const auto rename = renames.constFind(i);
    result << (rename == renames.constEnd() ? std::as_const(changes)[i] : *rename);
  }
  co_return result;
}

}  // namespace

QCoro::Task<QList<GitChange>> pairWorkingRenames(WorktreeGit git, GitRepository repository,
                                                 QList<GitChange> changes, StatusCache& cache,
                                                 IndexListings& listings) {
  const QString prefix = repository.path + QChar(u'\0');

  // 1. Forget files of this worktree that are no longer untracked.
  QSet<QString> untracked;
  for (const GitChange& change : std::as_const(changes)) {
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
  for (const GitChange& change : std::as_const(changes)) {
    if (change.scope == ChangeScope::staged || change.scope == ChangeScope::conflict) {
      held.insert(change.path);
      if (change.oldPath) held.insert(*change.oldPath);
    }
  }
  QList<qsizetype> deleted;
  QList<qsizetype> added;
  for (qsizetype i = 0; i < changes.size(); ++i) {
    const GitChange& change = std::as_const(changes)[i];
    if (held.contains(change.path)) continue;
    if (change.scope == ChangeScope::unstaged && change.status == QLatin1String("D") &&
        !change.oldPath) {
      deleted << i;
    } else if (change.scope == ChangeScope::untracked) {
      added << i;
    }
  }
  // A worktree without deleted files keeps no listing, and none is fetched ahead for it.
  if (deleted.isEmpty()) listings.insert(repository.path, IndexListing{});
  if (deleted.isEmpty() || added.isEmpty()) co_return changes;

  // Steps 3 to 8 give none when nothing pairs; a failure on the way leaves the changes as they are.
  std::optional<QList<GitChange>> paired;
  try {
    std::optional<QList<GitChange>> found =
        co_await findPairs(std::move(git), repository, changes, deleted, added, cache, listings);
    paired = std::move(found);
  } catch (const Failure&) {
    paired.reset();
  }
  co_return paired ? std::move(*paired) : changes;
}

QCoro::Task<void> prefetchIndexListing(WorktreeGit git, GitRepository repository, IndexListings& listings) {
  const auto kept = listings.constFind(repository.path);
  if (kept != listings.constEnd() && kept->stamp.isEmpty()) co_return;  // not wanted
  try {
    co_await currentListing(std::move(git), std::move(repository), listings);
  } catch (const Failure&) {
    // Pairing lists the index again, and gives up there.
  }
}

}  // namespace vexa
