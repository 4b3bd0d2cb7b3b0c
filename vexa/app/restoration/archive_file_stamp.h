#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace vexa {

// A file's size and its change and modification times in microseconds since the epoch.
struct FileStamp {
  qint64 bytes = 0;
  qint64 changed = 0;
  qint64 modified = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file; none when there is none at the path.
std::optional<FileStamp> regularFileStamp(const QString& path);

}  // namespace vexa
