#include "vexa/core/git/worktree_files.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vexa {

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
    }
  }
};

}  // namespace

namespace worktree_files_detail {

int openBeneathByWalk(int folderFd, const QString& relative, int flags) {
  QStringList segments = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  segments.removeAll(QStringLiteral("."));
  if (relative.startsWith(QLatin1Char('/')) || segments.contains(QStringLiteral(".."))) {
    errno = EXDEV;
    return -1;
  }
  if (segments.isEmpty()) {
    errno = ENOENT;
    return -1;
  }
  Fd current;
  int at = folderFd;
  for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
    // O_PATH | O_NOFOLLOW opens a link itself, which O_DIRECTORY then refuses.
    const int next = ::openat(at, QFile::encodeName(segments[i]).constData(),
                              O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      if (errno == ENOTDIR) errno = ELOOP;
      return -1;
    }
    Fd previous{current.fd};
    current.fd = next;
    at = next;
  }
  return ::openat(at, QFile::encodeName(segments.last()).constData(), flags | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace worktree_files_detail

int openBeneath(const QString& folder, const QString& relative, int flags) {
  Fd root{::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  if (root.fd < 0) return -1;
  open_how how{};
  how.flags = std::uint64_t(flags | O_NOFOLLOW | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const QByteArray path = QFile::encodeName(relative);
  // EAGAIN: a rename elsewhere raced the lookup; the kernel asks to try again.
  int fd = -1;
  for (int attempt = 0; attempt < 8; ++attempt) {
    fd = int(::syscall(SYS_openat2, root.fd, path.constData(), &how, sizeof how));
    if (fd >= 0 || errno != EAGAIN) break;
  }
  // Kernels before 5.6, and sandboxes that filter the call, answer ENOSYS or EPERM.
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
    return worktree_files_detail::openBeneathByWalk(root.fd, relative, flags);
  }
  return fd;
}

}  // namespace vexa
