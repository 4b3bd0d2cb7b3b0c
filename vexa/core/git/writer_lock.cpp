#include "vexa/core/git/writer_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

struct flock wholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however long it grows
  lock.l_pid = 0;  // required for open-file-description locks
  return lock;
}

}  // namespace

WriterLockFile::WriterLockFile(const QString& path) : path_(path) {
  const QByteArray native = path.toLocal8Bit();
  do {
    fd_ = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throwFileSystemError(QStringLiteral("Cannot open the writer lock file"), path);
}

WriterLockFile::~WriterLockFile() {
  if (fd_ >= 0) ::close(fd_);
}

void WriterLockFile::tryLock() {
  struct flock lock = wholeFile(F_WRLCK);
  int result;
  do {
    result = ::fcntl(fd_, F_OFD_SETLK, &lock);
  } while (result < 0 && errno == EINTR);
  if (result < 0) throwFileSystemError(QStringLiteral("Cannot lock the writer lock file"), path_);
}

void WriterLockFile::release() {
  struct flock lock = wholeFile(F_UNLCK);
  ::fcntl(fd_, F_OFD_SETLK, &lock);
}

bool WriterLockFile::busy(int osError) { return osError == EAGAIN || osError == EACCES; }

}  // namespace vexa
