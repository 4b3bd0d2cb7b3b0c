#include "vexa/core/platform/atomic_directory_exchange.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#include "vexa_chat/src/base/failure.h"

namespace vexa {
namespace {

// The longest path the move takes, as other platforms' long-path limit, so a path that works
// on one works on all.
constexpr qsizetype kMaxPathUnits = 32'767;

QByteArray nativePath(const QString& path) {
  if (path.contains(QChar(u'\0')) || path.size() > kMaxPathUnits) {
    throw FormatError(QStringLiteral("Invalid path."));
  }
  return QFile::encodeName(path);
}

int renameWith(const QString& from, const QString& to, unsigned int flags) {
  const QByteArray source = nativePath(from);
  const QByteArray destination = nativePath(to);
  int result;
  do {
    result = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), flags);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

}  // namespace

void AtomicDirectoryExchange::moveNew(const QString& source, const QString& destination) {
  if (const int error = renameWith(source, destination, RENAME_NOREPLACE)) {
    throw FileSystemError(
        QStringLiteral("Destination exists or the filesystem refused the move."), QString(), error);
  }
}

void AtomicDirectoryExchange::exchange(const QString& first, const QString& second) {
  if (const int error = renameWith(first, second, RENAME_EXCHANGE)) {
    throw FileSystemError(QStringLiteral("The filesystem refused to exchange the folders."),
                          QString(), error);
  }
}

}  // namespace vexa
