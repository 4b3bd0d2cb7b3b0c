#include "launcher/open_file_users.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>

#include "launcher/os_error_message.h"

namespace vexa {
namespace {

// A /proc entry name that is a process or descriptor number.
std::optional<qint64> numberOf(const char* name) {
  if (!*name) return std::nullopt;
  qint64 value = 0;
  for (const char* c = name; *c; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    value = value * 10 + (*c - '0');
  }
  return value;
}

bool holdsFile(int fdFolder, const struct stat& file) {
  DIR* descriptors = ::fdopendir(fdFolder);
  if (!descriptors) {
    ::close(fdFolder);
    return false;
  }
  bool holds = false;
  while (const dirent* entry = ::readdir(descriptors)) {
    if (!numberOf(entry->d_name)) continue;
    struct stat open = {};
    // Following the descriptor's link reaches the open file itself, whatever its name is now.
    if (::fstatat(fdFolder, entry->d_name, &open, 0) == 0 && open.st_dev == file.st_dev &&
        open.st_ino == file.st_ino) {
      holds = true;
      break;
    }
  }
  ::closedir(descriptors);
  return holds;
}

}  // namespace

std::optional<QList<qint64>> processesUsingFile(const QString& path, QString* error) {
  const QByteArray target = QFile::encodeName(path);
  struct stat file = {};
  if (::stat(target.constData(), &file) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return QList<qint64>();
    if (error) *error = osErrorMessage(QStringLiteral("Could not list who uses the file"), errno);
    return std::nullopt;
  }

  DIR* processes = ::opendir("/proc");
  if (!processes) {
    if (error) *error = osErrorMessage(QStringLiteral("The process table is unavailable"), errno);
    return std::nullopt;
  }
  QList<qint64> holders;
  while (const dirent* entry = ::readdir(processes)) {
    const std::optional<qint64> pid = numberOf(entry->d_name);
    if (!pid) continue;
    const QByteArray fdFolder = QByteArray(entry->d_name) + "/fd";
    // Fails for processes that ended meanwhile and for those this user may not inspect.
    const int fds =
        ::openat(::dirfd(processes), fdFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fds < 0) continue;
    if (holdsFile(fds, file)) holders << *pid;
  }
  ::closedir(processes);
  std::sort(holders.begin(), holders.end());
  return holders;
}

}  // namespace vexa
