#pragma once

#include <QDBusConnection>

#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/storage/protected_key_source.h"

namespace vexa {

// The desktop's Secret Service, through QtKeychain. It asks the session bus first whether
// org.freedesktop.secrets is there (running, or started on demand), and gives up on a lookup that
// gets no answer within the time-out, so a missing or stuck service never hangs the caller.
class KeychainSecretStore : public SecretStore {
 public:
  explicit KeychainSecretStore(Clock& clock = systemClock(), Millis timeout = Millis(20'000),
                               QDBusConnection bus = QDBusConnection::sessionBus());
  QCoro::Task<Lookup> read(QString name) override;
  QCoro::Task<void> write(QString name, QByteArray secret) override;

  // Whether a Secret Service answers on the bus; when not, the sentence why.
  QCoro::Task<QString> unreachableReason();

 private:
  Clock& clock_;
  Millis timeout_;
  QDBusConnection bus_;
};

}  // namespace vexa
