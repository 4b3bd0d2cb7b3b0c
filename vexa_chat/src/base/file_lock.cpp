#include "vexa_chat/src/base/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <utility>

namespace vexa {

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), outcome_(other.outcome_), error_(other.error_) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    outcome_ = other.outcome_;
    error_ = other.error_;
  }
  return *this;
}

FileLock FileLock::tryLockDescriptor(int fd) {
  FileLock lock;
  lock.fd_ = fd;
  struct flock request = {};
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  int result = 0;
  do {
    result = ::fcntl(fd, F_OFD_SETLK, &request);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    lock.outcome_ = Outcome::taken;
  } else {
    lock.error_ = errno;
    lock.outcome_ = (errno == EAGAIN || errno == EACCES) ? Outcome::held : Outcome::unsupported;
  }
  return lock;
}

FileLock FileLock::tryLock(const QString& path, bool create) {
  const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
  const int fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
  if (fd < 0) {
    FileLock failed;
    failed.error_ = errno;
    return failed;
  }
  return tryLockDescriptor(fd);
}

}  // namespace vexa
