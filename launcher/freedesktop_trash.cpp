#include "launcher/freedesktop_trash.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "launcher/os_error_message.h"

namespace vexa {
namespace {

const QString kCannotKeep =
    QStringLiteral("The Trash cannot keep this item, so it was left in place");

QByteArray parentOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray child(const QByteArray& folder, const QByteArray& name) {
  return (folder == "/" ? QByteArray() : folder) + '/' + name;
}

// Makes the folder and its missing parents (0700); links to folders count as folders.
bool makeFolders(const QByteArray& path) {
  struct stat status = {};
  if (::stat(path.constData(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  if (errno != ENOENT || path == "/") return false;
  if (!makeFolders(parentOf(path))) return false;
  return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

// The device of the path, or of its nearest existing parent when it is not made yet.
std::optional<dev_t> deviceOf(QByteArray path) {
  struct stat status = {};
  while (::stat(path.constData(), &status) != 0) {
    if (path == "/") return std::nullopt;
    path = parentOf(path);
  }
  return status.st_dev;
}

// The top of the file system that holds the folder: the highest folder above it on the same device.
QByteArray mountTopOf(QByteArray folder, dev_t device) {
  while (folder != "/") {
    const QByteArray up = parentOf(folder);
    struct stat status = {};
    if (::stat(up.constData(), &status) != 0 || status.st_dev != device) break;
    folder = up;
  }
  return folder;
}

// A trash folder in a place other users may reach must be this user's own real folder.
bool isOwnTrash(const QByteArray& trash) {
  struct stat status = {};
  if (::lstat(trash.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::geteuid()) {
    return false;
  }
  for (const char* part : {"/files", "/info"}) {
    const QByteArray inner = trash + part;
    if (::mkdir(inner.constData(), 0700) != 0 && errno != EEXIST) return false;
    if (::lstat(inner.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  }
  return true;
}

std::optional<QByteArray> ownTrashAt(const QByteArray& trash) {
  if (::mkdir(trash.constData(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!isOwnTrash(trash)) return std::nullopt;
  return trash;
}

// Names in files/ keep room for a counter and the ".trashinfo" suffix within NAME_MAX; a cut
// never splits a UTF-8 sequence.
QByteArray fittedName(const QByteArray& name) {
  constexpr qsizetype kLongest = NAME_MAX - 10 - 6;
  if (name.size() <= kLongest) return name;
  qsizetype length = kLongest;
  while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  return name.left(length);
}

int renameNoReplace(const QByteArray& from, const QByteArray& to) {
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // File systems without RENAME_NOREPLACE: look first, then rename.
  struct stat status = {};
  if (::lstat(to.constData(), &status) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.constData(), to.constData());
}

bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.constData() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += written;
  }
  return ::fsync(fd) == 0;
}

// Reserves a name with its .trashinfo record (created exclusively), then renames the item beside
// it; a name taken in either folder moves on to the next one.
std::optional<QString> placeInTrash(const QByteArray& source, const QByteArray& name,
                                    const QByteArray& trash, const QByteArray& recordedPath,
                                    QString* error) {
  const QString didNotTake = QStringLiteral("The Trash did not take this item");
  const QByteArray record =
      "[Trash Info]\nPath=" + recordedPath.toPercentEncoding("/") + "\nDeletionDate=" +
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss")).toLatin1() +
      '\n';
  const QByteArray base = fittedName(name);
  for (int attempt = 1; attempt <= 10000; ++attempt) {
    const QByteArray candidate =
        attempt == 1 ? base : base + '.' + QByteArray::number(attempt);
    const QByteArray info = trash + "/info/" + candidate + ".trashinfo";
    const int fd =
        ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      *error = osErrorMessage(didNotTake, errno);
      return std::nullopt;
    }
    const bool written = writeAll(fd, record);
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
      const int failure = written ? errno : writeError;
      ::unlink(info.constData());
      *error = osErrorMessage(didNotTake, failure);
      return std::nullopt;
    }
    const QByteArray target = trash + "/files/" + candidate;
    if (renameNoReplace(source, target) == 0) return QFile::decodeName(target);
    const int moveError = errno;
    ::unlink(info.constData());
    if (moveError == EEXIST) continue;
    *error = moveError == EXDEV ? kCannotKeep : osErrorMessage(didNotTake, moveError);
    return std::nullopt;
  }
  *error = osErrorMessage(didNotTake, EEXIST);
  return std::nullopt;
}

}  // namespace

QString homeTrashFolder() {
  const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (dataHome.startsWith(QLatin1Char('/'))) return dataHome + QStringLiteral("/Trash");
  QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty()) {
    if (const passwd* user = ::getpwuid(::geteuid())) home = QFile::decodeName(user->pw_dir);
  }
  return home + QStringLiteral("/.local/share/Trash");
}

std::optional<QString> topFolderTrash(const QString& topFolder) {
  const QByteArray top = QFile::encodeName(topFolder);
  const QByteArray uid = QByteArray::number(::geteuid());
  const QByteArray shared = child(top, ".Trash");
  struct stat status = {};
  // The shared folder is trusted only as a real folder with the sticky bit: then nobody else can
  // take over this user's folder inside it.
  if (::lstat(shared.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
      (status.st_mode & S_ISVTX)) {
    if (auto own = ownTrashAt(shared + '/' + uid)) return QFile::decodeName(*own);
  }
  if (auto own = ownTrashAt(child(top, ".Trash-" + uid))) return QFile::decodeName(*own);
  return std::nullopt;
}

std::optional<QString> moveToTrash(const QString& path, QString* error) {
  QString ignored;
  if (!error) error = &ignored;
  const QByteArray item = QFile::encodeName(path);
  const QByteArray name = item.mid(item.lastIndexOf('/') + 1);
  if (name.isEmpty() || name == "." || name == "..") {
    *error = kCannotKeep;
    return std::nullopt;
  }
  struct stat status = {};
  if (::lstat(item.constData(), &status) != 0) {
    *error = osErrorMessage(QStringLiteral("The item was not found"), errno);
    return std::nullopt;
  }
  // The item's folder without links, so that its file system's top is found above the real place.
  char* real = ::realpath(parentOf(item).constData(), nullptr);
  if (!real) {
    *error = osErrorMessage(QStringLiteral("The item was not found"), errno);
    return std::nullopt;
  }
  const QByteArray folder(real);
  std::free(real);
  const QByteArray source = child(folder, name);
  struct stat folderStatus = {};
  if (::stat(folder.constData(), &folderStatus) != 0) {
    *error = osErrorMessage(QStringLiteral("The item was not found"), errno);
    return std::nullopt;
  }

  const QByteArray home = QFile::encodeName(homeTrashFolder());
  if (deviceOf(home) == folderStatus.st_dev) {
    if (!makeFolders(home + "/files") || !makeFolders(home + "/info")) {
      *error = osErrorMessage(QStringLiteral("The Trash is unavailable"), errno);
      return std::nullopt;
    }
    return placeInTrash(source, name, home, source, error);
  }

  const QByteArray top = mountTopOf(folder, folderStatus.st_dev);
  const std::optional<QString> trash = topFolderTrash(QFile::decodeName(top));
  if (!trash) {
    *error = kCannotKeep;
    return std::nullopt;
  }
  // A trash at a file system's top records the place relative to that top.
  const QByteArray relative = source.mid(top == "/" ? 1 : top.size() + 1);
  return placeInTrash(source, name, QFile::encodeName(*trash), relative, error);
}

}  // namespace vexa
