#include "vexa_chat/src/storage/protected_key_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "vexa_chat/src/base/atomic_file.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/tokens.h"
#include "vexa_chat/src/storage/secure_file.h"

namespace vexa {
namespace {

// The key file's bytes, or absent when there is none.
std::optional<QByteArray> readKeyFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (!file.exists()) return std::nullopt;
    throw StateError(QStringLiteral("The store key file %1 cannot be read: %2.")
                         .arg(path, file.errorString()));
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

QCoro::Task<QByteArray> ProtectedKeySource::loadKey() {
  const QString keyFile = keyFilePath();
  if (auto key = readKeyFile(keyFile)) co_return *key;

  const QString name = secretName();
  const SecretStore::Lookup lookup = co_await secrets_->read(name);
  if (lookup.found == SecretStore::Found::yes) {
    if (lookup.secret.size() != kStoreKeyLength) {
      throw StateError(QStringLiteral(
          "The store key kept in the Secret Service is damaged: it must be 32 bytes long."));
    }
    co_return lookup.secret;
  }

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
