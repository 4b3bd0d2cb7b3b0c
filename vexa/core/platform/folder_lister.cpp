#include "vexa/core/platform/folder_lister.h"

#include <QCoroTask>
#include <QFile>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/worker.h"

namespace vexa {

namespace {

class PortableLister : public FolderLister {
 public:
  QCoro::Task<QList<FolderEntry>> list(QString folder) override {
    // Named first: g++ 12 destroys the captures of a lambda made inside a co_await operand twice.
    auto work = [folder] { return listFolderNow(folder); };
    co_return co_await onWorker(std::move(work));
  }
};

qint64 floorMillis(const timespec& time) {
  // Rounded down, also before 1970.
  qint64 millis = qint64(time.tv_sec) * 1000;
  return millis + time.tv_nsec / 1'000'000;
}

}  // namespace

std::unique_ptr<FolderLister> FolderLister::create() { return std::make_unique<PortableLister>(); }

QList<FolderEntry> listFolderNow(const QString& folder) {
  const QByteArray encoded = QFile::encodeName(folder);
  DIR* dir = ::opendir(encoded.constData());
  if (!dir) throwFileSystemError(QStringLiteral("Directory listing failed"), folder);
  QList<FolderEntry> entries;
  const int dirFd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(dir);
    if (!item) {
      const int error = errno;
      ::closedir(dir);
      if (error != 0) throw FileSystemError(QStringLiteral("Directory listing failed"), folder, error);
      break;
    }
    const QByteArray raw(item->d_name);
    if (raw == "." || raw == "..") continue;
    struct stat info {};
    // A file removed (or made unreadable) since the folder was read is left out.
    if (::fstatat(dirFd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    FolderEntry entry;
    entry.name = QFile::decodeName(raw);
    if (S_ISDIR(info.st_mode)) {
      entry.kind = FolderEntryKind::folder;
    } else if (S_ISREG(info.st_mode)) {
      entry.kind = FolderEntryKind::file;
      entry.size = qint64(info.st_size);
      entry.modified = floorMillis(info.st_mtim);
    }
    entries.append(std::move(entry));
  }
  return entries;
}

}  // namespace vexa
