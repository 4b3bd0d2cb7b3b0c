#pragma once

#include <QList>
#include <QString>
#include <memory>

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

enum class FolderEntryKind { folder, file, other };

// One entry of a folder listing. Times and sizes are 0 for entries that are not files.
struct FolderEntry {
  FolderEntryKind kind = FolderEntryKind::other;
  qint64 modified = 0;  // milliseconds since 1970-01-01 UTC, rounded down
  QString name;
  qint64 size = 0;  // bytes
  bool operator==(const FolderEntry&) const = default;
};

// Lists one folder's direct entries.
class FolderLister {
 public:
  virtual ~FolderLister() = default;
  // The folder's entries in the order the system gives them, links not followed (a link is an
  // entry of kind `other`). Files whose details cannot be read are left out. Fails with
  // FileSystemError when the folder itself cannot be listed.
  virtual QCoro::Task<QList<FolderEntry>> list(QString folder) = 0;

  static std::unique_ptr<FolderLister> create();
};

// The listing itself, on the calling thread.
QList<FolderEntry> listFolderNow(const QString& folder);

}  // namespace vexa
