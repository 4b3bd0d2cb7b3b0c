#include "vexa/core/platform/desktop_actions.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

void showFolder(const QString& folder, const QString& path) {
  if (!QProcess::startDetached(QStringLiteral("xdg-open"), {folder})) {
    throw FileSystemError(QStringLiteral("Could not open the file manager"), path);
  }
}

}  // namespace

QCoro::Task<void> openWorkingFile(QString path) {
  const QFileInfo info(path);
  if (!info.isFile()) throw FileSystemError(QStringLiteral("Working file is unavailable"), path);
  showFolder(info.absolutePath(), path);
  co_return;
}

QCoro::Task<void> revealWorkingPath(QString path) {
  QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  while (!QFileInfo::exists(at)) {
    const QString parent = QFileInfo(at).absolutePath();
    if (parent == at) throw FileSystemError(QStringLiteral("Folder is unavailable"), path);
    at = parent;
  }
  const QFileInfo found(at);
  showFolder(found.isDir() ? found.absoluteFilePath() : found.absolutePath(), path);
  co_return;
}

}  // namespace vexa
