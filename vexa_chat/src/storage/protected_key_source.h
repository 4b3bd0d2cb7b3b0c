#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "vexa_chat/src/storage/store_key.h"

namespace vexa {

// The desktop's protected store for secrets (the Secret Service on Linux).
class SecretStore {
 public:
  enum class Found { yes, no, unreachable };
  struct Lookup {
    Found found = Found::unreachable;
    QByteArray secret;
    // Why the store could not be reached, as a sentence.
    QString problem;
  };

  virtual ~SecretStore() = default;
  // Never fails: an unreachable store is an answer.
  virtual QCoro::Task<Lookup> read(QString name) = 0;
  // Fails with a sentence when the secret was not kept.
  virtual QCoro::Task<void> write(QString name, QByteArray secret) = 0;
};

// The store key of the stores in one settings folder: kept in the protected store, or, where none
// answers (a server, CI, an ssh session), as 32 random bytes in a 0600 file in that folder.
//
// Once a key exists in either place it is the one used: the key file is looked at first, then the
// protected store, and a new key is only ever made while no encrypted store exists in the folder,
// under an open-file-description lock on "store.key.lock" there, so that processes starting
// together make one key. Otherwise loading fails with a sentence that says where the key was
// looked for. A key file that others may read, or that another user owns, is refused.
class ProtectedKeySource : public StoreKeySource {
 public:
  ProtectedKeySource(QString settingsFolder, std::shared_ptr<SecretStore> secrets);
  QCoro::Task<QByteArray> loadKey() override;

  QString keyFilePath() const;
  // The protected store's entry: one per settings folder, so each folder has its own key.
  QString secretName() const;

 private:
  // The key in the key file, else (when `ask`) in the protected store, whose answer goes to `lookup`.
  QCoro::Task<std::optional<QByteArray>> findKey(SecretStore::Lookup& lookup, bool ask);

  QString folder_;
  std::shared_ptr<SecretStore> secrets_;
};

// Whether the folder (or one below it) holds an encrypted store record.
bool containsEncryptedStores(const QString& folder);

}  // namespace vexa
