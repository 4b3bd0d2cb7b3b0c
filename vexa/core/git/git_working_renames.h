#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "vexa/core/git/git_records.h"
#include "vexa/core/git/git_snapshot_step.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

// The blob id of an untracked file and the stat it had when it was hashed.
struct StatusCacheEntry {
  QString hash;
  FileStat stat;
  bool operator==(const StatusCacheEntry&) const = default;
};
// Keyed "<worktree path><NUL><relative path>"; lives as long as the git service.
using StatusCache = QHash<QString, StatusCacheEntry>;

// A worktree's index entries as one `git ls-files --stage -z` listed them, kept while the index
// file is unchanged, with the sizes cat-file gave for its blobs.
struct IndexListing {
  QByteArray stamp;    // device, inode, size and times of the index file
  QByteArray entries;  // the listing as git wrote it
  QHash<QString, qint64> blobSizes;  // by object id; -1 for an object that cannot pair
};
// Keyed by worktree path; lives as long as the git service.
using IndexListings = QHash<QString, IndexListing>;

// Runs one git command in the worktree, with standard input when given; `optional` turns a failing
// exit into empty output. Failures are Failure subclasses.
using WorktreeGit = std::function<QCoro::Task<QByteArray>(
    QStringList arguments, std::optional<QByteArray> input, bool optional)>;

// Lists the worktree's index into `listings` when the kept listing is stale. Only a worktree whose
// last pairing needed a listing (or that was never read) gets one: the snapshot starts it beside
// its own reads, so a first read does not wait for it afterwards. Failures are left to pairing.
QCoro::Task<void> prefetchIndexListing(WorktreeGit git, GitRepository repository, IndexListings& listings);

// Replaces each deleted tracked file that has exactly one untracked file of the same content with one
// unstaged rename. Never fails for git or file-system reasons: the changes then come back unpaired.
// The index is listed once and the listing kept while the index file is unchanged; untracked files
// are hashed by a few `hash-object --stdin-paths` runs side by side.
QCoro::Task<QList<GitChange>> pairWorkingRenames(WorktreeGit git, GitRepository repository,
                                                 QList<GitChange> changes, StatusCache& cache,
                                                 IndexListings& listings);

}  // namespace vexa
