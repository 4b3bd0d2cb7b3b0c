#include "vexa_chat/src/storage/protected_key_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "vexa_chat/src/base/atomic_file.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/tokens.h"
#include "vexa_chat/src/base/worker.h"
#include "vexa_chat/src/storage/secure_file.h"

namespace vexa {
namespace {

// The key file's bytes, or absent when there is none. As ssh treats a private key, a file that
// another user owns or that others may read is refused: its key may be known, so it opens nothing.
std::optional<QByteArray> readKeyFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT) return std::nullopt;
  QFile file;
  if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    throw StateError(QStringLiteral("The store key file %1 cannot be read: %2.").arg(path, osErrorText(error)));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    throw StateError(QStringLiteral("The key file %1 is readable by others or not yours; fix its permissions "
                                    "(chmod 600) to open your data.")
                         .arg(path));
  }
  const QByteArray key = file.read(kStoreKeyLength + 1);
  if (key.size() != kStoreKeyLength) {
    throw StateError(
        QStringLiteral("The store key file %1 is damaged: it must hold exactly 32 bytes.").arg(path));
  }
  return key;
}

// Makes the key file unless another process made one first; answers the key in the file.
QByteArray createKeyFile(const QString& path, const QByteArray& key) {
  const QString folder = QFileInfo(path).absolutePath();
  makeFolders(folder, 0700);
  const QString temp = uniqueTempPath(path);
  writeFileSynced(temp, key, 0600);
  // link() never replaces: of two processes making a key at once, the first one wins.
  const int linked = ::link(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData());
  const int error = errno;
  ::unlink(QFile::encodeName(temp).constData());
  if (linked != 0) {
    if (error == EEXIST) {
      if (auto winner = readKeyFile(path)) return *winner;
    }
    throw FileSystemError(QStringLiteral("Cannot create the store key file"), path, error);
  }
  syncFolder(folder);
  return key;
}

// Held while a process makes the folder's key: an open-file-description lock on "store.key.lock".
class CreationLock {
 public:
  explicit CreationLock(int fd) : fd_(fd) {}
  ~CreationLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  CreationLock(const CreationLock&) = delete;
  CreationLock& operator=(const CreationLock&) = delete;

 private:
  int fd_;
};

// Waits (on a worker) until this process holds the lock. A file system that cannot lock leaves the
// creation unlocked, as before.
QCoro::Task<std::shared_ptr<CreationLock>> takeCreationLock(QString folder) {
  makeFolders(folder, 0700);
  auto take = [path = folder + QStringLiteral("/store.key.lock")]() {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throwFileSystemError(QStringLiteral("Cannot open the store key lock"), path);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (::fcntl(fd, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) {
    }
    return std::make_shared<CreationLock>(fd);
  };
  co_return co_await onWorker(std::move(take));
}

}  // namespace

bool containsEncryptedStores(const QString& folder) {
  const QByteArray prefix = QByteArray(kSecureFilePrefix);
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly) && file.read(prefix.size()) == prefix) return true;
  }
  return false;
}

ProtectedKeySource::ProtectedKeySource(QString settingsFolder, std::shared_ptr<SecretStore> secrets)
    : folder_(QDir::cleanPath(QFileInfo(settingsFolder).absoluteFilePath())),
      secrets_(std::move(secrets)) {}

QString ProtectedKeySource::keyFilePath() const { return folder_ + QStringLiteral("/store.key"); }

QString ProtectedKeySource::secretName() const { return QStringLiteral("store-key:") + folder_; }

QCoro::Task<std::optional<QByteArray>> ProtectedKeySource::findKey(SecretStore::Lookup& lookup, bool ask) {
  if (auto key = readKeyFile(keyFilePath())) co_return key;
  if (!ask) co_return std::nullopt;
  lookup = co_await secrets_->read(secretName());
  if (lookup.found != SecretStore::Found::yes) co_return std::nullopt;
  if (lookup.secret.size() != kStoreKeyLength) {
    throw StateError(QStringLiteral("The store key kept in the Secret Service is damaged: it must be 32 bytes long."));
  }
  co_return QByteArray(lookup.secret);
}

QCoro::Task<QByteArray> ProtectedKeySource::loadKey() {
  const QString keyFile = keyFilePath();
  const QString name = secretName();
  SecretStore::Lookup lookup;
  std::optional<QByteArray> found = co_await findKey(lookup, true);
  if (found) co_return *found;

  // Two processes starting together must agree on one key: whoever makes it holds the folder's
  // lock, and the other looks again once it has the lock (in the Secret Service only when it
  // answered: an unreachable one is not waited for twice).
  const std::shared_ptr<CreationLock> lock = co_await takeCreationLock(folder_);
  found = co_await findKey(lookup, lookup.found != SecretStore::Found::unreachable);
  if (found) co_return *found;

  // A new key would make every existing store unreadable: refuse while any exists.
  if (containsEncryptedStores(folder_)) {
    const QString where =
        lookup.found == SecretStore::Found::no
            ? QStringLiteral("The Secret Service has no key for them")
            : QStringLiteral("The Secret Service cannot be reached (%1)").arg(lookup.problem);
    throw StateError(
        QStringLiteral("The key of the encrypted stores in %1 cannot be found. %2, and there is "
                       "no key file at %3. No new key is made while these stores exist.")
            .arg(folder_, where, keyFile));
  }

  const QByteArray key = randomBytes(kStoreKeyLength);
  if (lookup.found == SecretStore::Found::no) {
    try {
      co_await secrets_->write(name, key);
      co_return key;
    } catch (const Failure&) {
      // Not kept there: the key file below becomes the key, and is found first from now on.
    }
  }
  co_return createKeyFile(keyFile, key);
}

}  // namespace vexa
