#include "vexa_chat/src/base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/tokens.h"

namespace vexa {

QString uniqueTempPath(const QString& path) {
  return path + QLatin1Char('.') + randomHex(6) + QStringLiteral(".tmp");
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
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw FileSystemError(QStringLiteral("Write failed"), path, error);
    }
    data += written;
    left -= written;
  }
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    throw FileSystemError(QStringLiteral("Flush failed"), path, error);
  }
  if (::close(fd) != 0) throwFileSystemError(QStringLiteral("Close failed"), path);
}

void replaceFileAtomically(const QString& path, const QByteArray& bytes, int mode) {
  const QString folder = QFileInfo(path).absolutePath();
  makeFolders(folder);
  const QString temp = uniqueTempPath(path);
  try {
    writeFileSynced(temp, bytes, mode);
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
      throwFileSystemError(QStringLiteral("Cannot rename file to '") + path + QLatin1Char('\''),
                           temp);
    }
  } catch (...) {
    ::unlink(QFile::encodeName(temp).constData());
    throw;
  }
  syncFolder(folder);
}

}  // namespace vexa
