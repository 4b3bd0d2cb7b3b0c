#include "vexa_chat/src/storage/store_key.h"

#include <openssl/evp.h>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/storage/keychain_secret_store.h"
#include "vexa_chat/src/storage/protected_key_source.h"
#include "vexa_chat/src/storage/settings_path.h"

namespace vexa {

// co_return of a member is written as a copy: QCoro moves from any non-const lvalue it is given.
QCoro::Task<QByteArray> FixedKeySource::loadKey() { co_return QByteArray(key_); }

QCoro::Task<QByteArray> LabelKeySource::loadKey() {
  const QByteArray label = label_.toUtf8();
  QByteArray digest(32, Qt::Uninitialized);
  unsigned int length = 0;
  if (EVP_Digest(label.constData(), static_cast<size_t>(label.size()),
                 reinterpret_cast<unsigned char*>(digest.data()), &length, EVP_sha256(),
                 nullptr) != 1) {
    throw StateError(QStringLiteral("The store key could not be derived from its label."));
  }
  co_return digest;
}

StoreKey::StoreKey(std::unique_ptr<StoreKeySource> source) : source_(std::move(source)) {}

std::shared_ptr<StoreKey> StoreKey::fixed(QByteArray key) {
  return std::make_shared<StoreKey>(std::make_unique<FixedKeySource>(std::move(key)));
}

void StoreKey::setSource(std::unique_ptr<StoreKeySource> source) {
  if (key_ || loading_) {
    throw StateError(QStringLiteral("The store key is already in use and cannot be replaced."));
  }
  source_ = std::move(source);
}

QCoro::Task<QByteArray> StoreKey::get() {
  if (key_) co_return QByteArray(*key_);
  if (loading_) {
    const OneShot<QByteArray> pending = *loading_;
    co_return co_await pending;
  }
  OneShot<QByteArray> loading;
  loading_ = loading;
  try {
    if (!source_) {
      source_ = std::make_unique<ProtectedKeySource>(settingsFolder(),
                                                     std::make_shared<KeychainSecretStore>());
    }
    QByteArray key = co_await source_->loadKey();
    if (key.size() != kStoreKeyLength) {
      throw StateError(QStringLiteral("The store key must be 32 bytes long, not %1.")
                           .arg(key.size()));
    }
    key_ = key;
    loading_.reset();
    loading.complete(key);
    co_return key;
  } catch (...) {
    loading_.reset();
    loading.fail(std::current_exception());
    throw;
  }
}

std::shared_ptr<StoreKey> processStoreKey() {
  static const auto key = std::make_shared<StoreKey>();
  return key;
}

void setProcessStoreKeySource(std::unique_ptr<StoreKeySource> source) {
  processStoreKey()->setSource(std::move(source));
}

}  // namespace vexa
