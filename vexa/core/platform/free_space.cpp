#include "vexa/core/platform/free_space.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <limits>
#include <sys/statvfs.h>

#include "vexa_chat/src/base/worker.h"

namespace vexa {
namespace {

std::optional<qint64> freeSpaceOf(const QString& path) {
  if (path.isEmpty() || path.contains(QChar(u'\0')) || !QDir::isAbsolutePath(path)) {
    return std::nullopt;
  }
  QString place = QDir::cleanPath(path);
  for (;;) {
    struct statvfs info {};
    int result;
    do {
      result = ::statvfs(QFile::encodeName(place).constData(), &info);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
      const unsigned long long bytes =
          static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
      return static_cast<qint64>(
          std::min<unsigned long long>(bytes, std::numeric_limits<qint64>::max()));
    }
    // Only a missing path is measured on its parent; anything else cannot be told.
    if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
    const QString parent = QFileInfo(place).path();
    if (parent == place) return std::nullopt;
    place = parent;
  }
}

}  // namespace

QCoro::Task<std::optional<qint64>> readFreeSpace(QString path) {
  // Named, not a temporary: g++ 12 destroys a lambda temporary passed to a coroutine inside
  // co_await twice.
  auto measure = [path] { return freeSpaceOf(path); };
  const std::optional<qint64> bytes = co_await onWorker(std::move(measure));
  co_return bytes;
}

}  // namespace vexa
