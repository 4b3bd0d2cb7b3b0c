#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "vexa/core/git/git_parsers.h"

namespace vexa {

// What lstat says of one path; links are not followed.
struct FileStat {
  enum class Type { notFound, file, other };
  Type type = Type::notFound;
  qint64 size = -1;
  qint64 modified = 0;  // microseconds since the epoch
  qint64 changed = 0;   // microseconds since the epoch
  quint32 mode = 0;
  bool operator==(const FileStat&) const = default;

  static FileStat of(const QString& path);
};

// The raw outputs of one snapshot read and where they came from.
struct SnapshotOutputs {
  QByteArray status;
  QByteArray refs;
  QByteArray worktrees;
  QByteArray config;
  QString path;    // the worktree
  QString gitDir;  // the worktree's git folder
};

struct SnapshotStatusStep {
  GitStatus status;
  std::optional<QString> vxignoreText;
  // Absent when a read cannot tell whether anything changed: an operation in progress, more than
  // 512 changed paths, or a changed path that is neither a regular file nor missing.
  std::optional<QString> fingerprint;
};

// Parses the status and builds the fingerprint. Synchronous file calls only: runs on a worker.
SnapshotStatusStep runSnapshotStatusStep(const SnapshotOutputs& outputs);

}  // namespace vexa
