#include "vexa_chat/src/base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/tokens.h"

namespace vexa {

namespace {

constexpr int kRandomBytes = 6;

void writeAll(int fd, const QByteArray& bytes, const QString& path) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
    if (written < 0) {
      if (errno == EINTR) continue;
      throw FileSystemError(QStringLiteral("Write failed"), path, errno);
    }
    data += written;
    left -= written;
  }
  if (::fsync(fd) != 0) throw FileSystemError(QStringLiteral("Flush failed"), path, errno);
}

// Whether the open descriptor is still the file at `path` (a cleaner may have removed it before
// its lock was taken).
bool stillAt(int fd, const QString& path) {
  struct stat open = {};
  struct stat named = {};
  return ::fstat(fd, &open) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

QString uniqueTempPath(const QString& path) {
  return path + QLatin1Char('.') + randomHex(kRandomBytes) + QStringLiteral(".tmp");
}

void removeLeftoverTempFiles(const QString& path) {
  const QFileInfo target(path);
  const QDir folder = target.absoluteDir();
  const QRegularExpression leftover(QStringLiteral("\\A") + QRegularExpression::escape(target.fileName()) +
                                    QStringLiteral("\\.[0-9a-f]{%1}\\.tmp\\z").arg(2 * kRandomBytes));
  const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
  for (const QString& name : names) {
    if (!leftover.match(name).hasMatch()) continue;
    const QString sibling = folder.filePath(name);
    // A writer holds its own; only a file nobody holds is a killed writer's.
    const FileLock lock = FileLock::tryLock(sibling, false);
    if (lock.taken() && stillAt(lock.fd(), sibling)) ::unlink(QFile::encodeName(sibling).constData());
  }
}

HeldTempFile::HeldTempFile(const QString& target, const QByteArray& bytes, int mode) : target_(target) {
  removeLeftoverTempFiles(target);
  for (int attempt = 0;; ++attempt) {
    path_ = uniqueTempPath(target);
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd < 0) {
      const int error = errno;
      path_.clear();
      throw FileSystemError(QStringLiteral("Cannot open file"), uniqueTempPath(target), error);
    }
    lock_ = FileLock::tryLockDescriptor(fd);
    // A file system that cannot lock still gets its write; a file removed before the lock was
    // taken is tried again under a new name.
    if (lock_.outcome() != FileLock::Outcome::held && stillAt(fd, path_)) break;
    lock_ = FileLock();
    if (attempt == 3) {
      path_.clear();
      throw FileSystemError(QStringLiteral("Cannot open file"), target, EAGAIN);
    }
  }
  try {
    writeAll(lock_.fd(), bytes, path_);
  } catch (...) {
    ::unlink(QFile::encodeName(path_).constData());
    throw;
  }
}

HeldTempFile::~HeldTempFile() {
  if (!renamed_ && !path_.isEmpty()) ::unlink(QFile::encodeName(path_).constData());
}

void HeldTempFile::renameOver() {
  if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target_).constData()) != 0) {
    throwFileSystemError(QStringLiteral("Cannot rename file to '") + target_ + QLatin1Char('\''), path_);
  }
  renamed_ = true;
}

void makeFolders(const QString& path, int mode) {
  if (path.isEmpty() || QFileInfo(path).isDir()) return;
  const QString parent = QFileInfo(path).absolutePath();
  if (parent != path) makeFolders(parent, mode);
  if (::mkdir(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)) != 0 &&
      errno != EEXIST) {
    throwFileSystemError(QStringLiteral("Creation failed"), path);
  }
}

void syncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void writeFileSynced(const QString& path, const QByteArray& bytes, int mode) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                        static_cast<mode_t>(mode));
  if (fd < 0) throwFileSystemError(QStringLiteral("Cannot open file"), path);
  try {
    writeAll(fd, bytes, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) throwFileSystemError(QStringLiteral("Close failed"), path);
}

void replaceFileAtomically(const QString& path, const QByteArray& bytes, int mode) {
  const QString folder = QFileInfo(path).absolutePath();
  makeFolders(folder);
  HeldTempFile temp(path, bytes, mode);
  temp.renameOver();
  syncFolder(folder);
}

}  // namespace vexa
