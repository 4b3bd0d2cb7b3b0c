#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "vexa_chat/src/base/one_shot.h"

namespace vexa {

inline constexpr int kStoreKeyLength = 32;

// Where the key of the encrypted stores comes from.
class StoreKeySource {
 public:
  virtual ~StoreKeySource() = default;
  // The 32-byte key; fails with a sentence that says why it cannot be had.
  virtual QCoro::Task<QByteArray> loadKey() = 0;
};

// Key bytes given as they are: a configured key, or a test's own.
class FixedKeySource : public StoreKeySource {
 public:
  explicit FixedKeySource(QByteArray key) : key_(std::move(key)) {}
  QCoro::Task<QByteArray> loadKey() override;

 private:
  QByteArray key_;
};

// The SHA-256 of a label's UTF-8 bytes. Used only when the configuration names a label: a key
// derived from a label that ships with the program would be a built-in key.
class LabelKeySource : public StoreKeySource {
 public:
  explicit LabelKeySource(QString label) : label_(std::move(label)) {}
  QCoro::Task<QByteArray> loadKey() override;

 private:
  QString label_;
};

// The key of a set of stores: loaded from its source at first use, then kept unchanged. A failed
// load is not kept, so a later use tries again (after the user unlocked the keyring, say). Belongs
// to one thread; workers get copies of the bytes.
class StoreKey {
 public:
  explicit StoreKey(std::unique_ptr<StoreKeySource> source = {});
  static std::shared_ptr<StoreKey> fixed(QByteArray key);

  QCoro::Task<QByteArray> get();
  bool isLoaded() const { return key_.has_value(); }
  // Chooses the source before the first use; a StateError once the key was asked for.
  void setSource(std::unique_ptr<StoreKeySource> source);

 private:
  std::unique_ptr<StoreKeySource> source_;
  std::optional<QByteArray> key_;
  std::optional<OneShot<QByteArray>> loading_;
};

// The key every store of the process shares. Unless setProcessStoreKeySource chose another source
// first, it comes from the platform's protected store for settingsFolder() (ProtectedKeySource).
std::shared_ptr<StoreKey> processStoreKey();
// The application calls this at start-up when its configuration names a key or a label.
void setProcessStoreKeySource(std::unique_ptr<StoreKeySource> source);

}  // namespace vexa
