// Recovery-copy storage, retention and the repository size limit.
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>

#include "vexa/app/workspace/git_workspace.h"
#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

bool existsNoFollow(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool isFolderNoFollow(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Links resolved where the path exists, else its clean absolute form.
QString realPath(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}

// The storage folder as it will be used: the nearest existing folder with links resolved, then the
// names that do not exist yet. Nothing is made here.
QString storageFolder(const QString& text) {
  if (!QDir::isAbsolutePath(text)) throw FormatError(QStringLiteral("Choose an absolute storage folder."));
  QString folder = QDir::cleanPath(text);
  if (existsNoFollow(folder) && !isFolderNoFollow(folder)) {
    throw FormatError(QStringLiteral("Storage must be a real folder."));
  }
  QStringList missing;
  while (!QFileInfo(folder).isDir()) {
    const QString name = QFileInfo(folder).fileName();
    const QString parent = QFileInfo(folder).path();
    if (name.isEmpty() || parent == folder) throw FormatError(QStringLiteral("Storage parent is unavailable."));
    missing.prepend(name);
    folder = parent;
  }
  QString result = QFileInfo(folder).canonicalFilePath();
  for (const QString& name : missing) result += (result.endsWith(QLatin1Char('/')) ? "" : "/") + name;
  return result;
}

}  // namespace

QCoro::Task<void> GitWorkspace::setBackupsEnabled(bool enabled) {
  Edit edit = [enabled](PreferencesDocument& document) {
    document.backupsEnabled = enabled;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setSizeLimit(qint64 bytes) {
  if (bytes != 10485760 && bytes != 26214400 && bytes != 52428800 && bytes != 104857600) {
    throw ArgumentError(QStringLiteral("Invalid argument"), QStringLiteral("bytes"), QString::number(bytes));
  }
  Edit edit = [bytes](PreferencesDocument& document) {
    document.sizeLimit = bytes;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setBackupStorage(qint64 keepCount, qint64 keepDays, QString path) {
  std::function<QCoro::Task<void>()> action = [this, keepCount, keepDays, path]() -> QCoro::Task<void> {
    const QString text = path.trimmed();
    if (keepCount < 0 || keepCount > 10000 || keepDays < 0 || keepDays > 3650) {
      throw FormatError(QStringLiteral("Use 0–10,000 copies and 0–3,650 days; zero disables that limit."));
    }
    std::optional<QString> storage;
    if (!text.isEmpty()) {
      storage = storageFolder(text);
      QStringList folders;
      for (const ProjectProfile& project : prefs_.projects) folders << project.path;
      for (const OpenModel& open : repositories_) folders << open.path;
      for (const WorkspaceProfile& workspace : prefs_.workspaces) {
        for (const WorkspaceProject& member : workspace.projects) folders << member.path;
      }
      for (const QString& folder : folders) {
        const QString real = realPath(folder);
        if (*storage == real || LocalPaths::within(real, *storage)) {
          throw FormatError(QStringLiteral("Choose a storage folder outside repository working folders."));
        }
      }
    }
    QStringList previous;
    QStringList candidates = prefs_.backupPreviousPaths;
    if (prefs_.backupStoragePath) candidates << *prefs_.backupStoragePath;
    for (const QString& candidate : candidates) {
      if (!previous.contains(candidate) && candidate != storage) previous << candidate;
    }
    Edit edit = [storage, keepCount, keepDays, previous](PreferencesDocument& document) {
      document.backupStoragePath = storage;
      document.backupKeepCount = keepCount;
      document.backupKeepDays = keepDays;
      document.backupPreviousPaths = previous;
      return true;
    };
    PreferencesDocument draft = prefs_;
    edit(draft);
    co_await writePreferencesChecked(draft.toJson());
    edit(prefs_);
    emit workspaceChanged();
  };
  co_await queuePreferences<void>(std::move(action));
}

}  // namespace vexa
