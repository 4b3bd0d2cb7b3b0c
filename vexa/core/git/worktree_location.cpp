#include "vexa/core/git/worktree_location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/base/worker.h"

namespace vexa {

namespace {

// The folder with every link resolved; none when it does not exist.
std::optional<QString> resolved(const QString& folder) {
  const QString real = QFileInfo(folder).canonicalFilePath();
  if (real.isEmpty()) return std::nullopt;
  return real;
}

// The whole file as UTF-8; none when it cannot be read or is not UTF-8.
std::optional<QString> utf8File(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<WorktreeLocation> WorktreeLocation::find(const QString& path, int maxDepth) {
  QString current = LocalPaths::context().isAbsolute(path) ? path : QDir::current().absoluteFilePath(path);
  for (int depth = 0; depth <= maxDepth; ++depth) {
    const QString entry = current + QStringLiteral("/.git");
    const QFileInfo info(entry);
    if (!info.isSymLink() && info.isDir()) {
      const std::optional<QString> common = resolved(entry);
      if (!common) return std::nullopt;
      return WorktreeLocation{current, *common};
    }
    if (!info.isSymLink() && info.isFile()) {
      const std::optional<QString> text = utf8File(entry);
      if (!text) return std::nullopt;
      const QString link = text->trimmed();
      const QLatin1String marker("gitdir:");
      if (!link.startsWith(marker)) return std::nullopt;
      QString gitDir = LocalPaths::native(link.mid(marker.size()).trimmed());
      if (!LocalPaths::context().isAbsolute(gitDir)) gitDir = current + QLatin1Char('/') + gitDir;
      const QString commonFile = gitDir + QStringLiteral("/commondir");
      if (QFileInfo::exists(commonFile)) {
        const std::optional<QString> named = utf8File(commonFile);
        if (!named) return std::nullopt;
        const QString common = LocalPaths::native(named->trimmed());
        gitDir = LocalPaths::context().isAbsolute(common) ? common : gitDir + QLatin1Char('/') + common;
      }
      const std::optional<QString> common = resolved(gitDir);
      if (!common) return std::nullopt;
      return WorktreeLocation{current, *common};
    }
    const QString parent = LocalPaths::context().parent(current);
    if (parent == current || parent.isEmpty()) break;
    current = parent;
  }
  return std::nullopt;
}

QCoro::Task<std::optional<WorktreeLocation>> WorktreeLocation::of(QString path, int maxDepth) {
  // A stale network mount must not hold up the UI thread.
  auto walk = [path, maxDepth] { return find(path, maxDepth); };
  return onWorker(std::move(walk));
}

}  // namespace vexa
