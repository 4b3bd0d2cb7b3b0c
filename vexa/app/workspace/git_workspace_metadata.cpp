// Export and import of the workspace catalogue as one file.
#include <fcntl.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "vexa/app/workspace/git_workspace.h"
#include "vexa_chat/src/base/atomic_file.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/worker.h"

namespace vexa {

namespace {

QByteArray readBounded(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    throw FileSystemError(QStringLiteral("Could not open the file: ") + QString::fromLocal8Bit(std::strerror(error)),
                          path, error);
  }
  QByteArray bytes;
  char buffer[65536];
  // One byte past the limit is enough to tell the file is too large.
  while (bytes.size() <= kMetadataLimit) {
    const qsizetype want = std::min<qsizetype>(sizeof buffer, kMetadataLimit + 1 - bytes.size());
    const ssize_t got = ::read(fd, buffer, std::size_t(want));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // a pipe with nothing more now
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      throw FileSystemError(QStringLiteral("Could not read the file: ") + QString::fromLocal8Bit(std::strerror(error)),
                            path, error);
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  ::close(fd);
  return bytes;
}

// A plain function, not a coroutine: g++ 12 frees a by-value parameter of a coroutine that ends
// in `co_return co_await onWorker(...)` twice.
QCoro::Task<QSet<QString>> existingFolders(const QStringList& paths) {
  // Off the UI thread: a stale network mount must not freeze a window.
  auto check = [paths] {
    QSet<QString> folders;
    for (const QString& path : paths) {
      if (QFileInfo(path).isDir()) folders.insert(path);
    }
    return folders;
  };
  return onWorker(std::move(check));
}

}  // namespace

QByteArray GitWorkspace::exportMetadata() const {
  return exportWorkspaceMetadata(prefs_, std::chrono::time_point_cast<Micros>(std::chrono::system_clock::now()));
}

QCoro::Task<QByteArray> GitWorkspace::readMetadataFile(QString path) {
  auto read = [path] { return readBounded(path); };
  return onWorker(std::move(read));
}

QCoro::Task<void> GitWorkspace::writeMetadataFile(QString path, QByteArray text) {
  auto write = [path, text] { replaceFileAtomically(path, text); };
  return onWorker(std::move(write));
}

QCoro::Task<WorkspaceImportSummary> GitWorkspace::importMetadata(QByteArray text) {
  const ImportedMetadata metadata = parseWorkspaceMetadata(text);
  const QSet<QString> folders = co_await existingFolders(metadataPaths(metadata));
  std::function<QCoro::Task<WorkspaceImportSummary>()> action =
      [this, metadata, folders]() -> QCoro::Task<WorkspaceImportSummary> {
    MetadataCatalog copies;
    for (const WorkspaceProfile& workspace : prefs_.workspaces) copies.workspaces.append(workspace.copy());
    copies.projects = prefs_.projects;
    copies.accounts = prefs_.accounts;
    copies.chatLinks = prefs_.chatLinks;
    const WorkspaceImportSummary summary = mergeWorkspaceMetadata(metadata, folders, copies);
    if (!summary.addsAnything()) co_return summary;
    PreferencesDocument draft = prefs_;
    draft.workspaces = copies.workspaces;
    draft.projects = copies.projects;
    draft.accounts = copies.accounts;
    draft.chatLinks = copies.chatLinks;
    co_await writePreferencesChecked(draft.toJson());
    MetadataCatalog live{prefs_.workspaces, prefs_.projects, prefs_.accounts, prefs_.chatLinks};
    mergeWorkspaceMetadata(metadata, folders, live);
    prefs_.workspaces = live.workspaces;
    prefs_.projects = live.projects;
    prefs_.accounts = live.accounts;
    prefs_.chatLinks = live.chatLinks;
    emit workspaceChanged();
    co_return summary;
  };
  co_return co_await queuePreferences<WorkspaceImportSummary>(std::move(action));
}

}  // namespace vexa
