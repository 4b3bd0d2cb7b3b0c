#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/one_shot.h"

namespace vexa {

class SecureFile;
class StoreKey;

// Where code-host secrets are kept, by connection id (an account's id).
class CiTokenVault {
 public:
  virtual ~CiTokenVault() = default;
  // None when the id has nothing stored.
  virtual QCoro::Task<std::optional<QString>> read(QString id) = 0;
  virtual QCoro::Task<void> write(QString id, QString value) = 0;
  // An id without a stored value is no error.
  virtual QCoro::Task<void> remove(QString id) = 0;
};

// One encrypted file per connection in the "ci-tokens" folder beside the settings file: "<id>.secure",
// purpose "ci-token:<id>", so a file copied to another id's name does not decrypt there. Writes of
// one id run one after another.
class DesktopCiTokenVault : public CiTokenVault {
 public:
  static constexpr int kMaxValueBytes = 8192;

  // Without a key the process's store key is used.
  explicit DesktopCiTokenVault(QString folder, std::shared_ptr<StoreKey> key = {});
  ~DesktopCiTokenVault() override;

  QCoro::Task<std::optional<QString>> read(QString id) override;
  QCoro::Task<void> write(QString id, QString value) override;
  QCoro::Task<void> remove(QString id) override;
  const QString& folder() const { return folder_; }

 private:
  // Checks the id ("Invalid CI connection identifier.") and answers its one store.
  SecureFile& file(const QString& id);

  QString folder_;
  std::shared_ptr<StoreKey> key_;
  QHash<QString, std::shared_ptr<SecureFile>> files_;
};

// What a refresh of a browser sign-in answers: the new access token and the value to store.
struct OAuthRefreshed {
  QString access;
  QString stored;
};
// Asks the host for new tokens with the refresh-token grant (client id, host, refresh token).
using OAuthRefresh = std::function<QCoro::Task<OAuthRefreshed>(QString client, QString host, QString refresh)>;

// The only way the rest of the application gets a usable code-host token: hands out the stored
// access token, refreshes a browser sign-in that is due on the way, runs at most one lookup per
// connection at a time, and counts every change the user makes to a connection's secret.
class CiCredentials : public QObject {
  Q_OBJECT

 public:
  // Without a vault nothing is stored: lookups answer none and changes fail.
  explicit CiCredentials(std::shared_ptr<CiTokenVault> vault = {}, Clock& clock = systemClock(),
                         OAuthRefresh refresh = {});

  // The token to use, or none when nothing is stored; `rejected` is the token the host just refused.
  virtual QCoro::Task<std::optional<QString>> accessToken(QString id, std::optional<QString> rejected = std::nullopt);
  // Stores through the vault, then counts a change.
  virtual QCoro::Task<void> write(QString id, QString value);
  // Deletes through the vault, then counts a change.
  virtual QCoro::Task<void> remove(QString id);
  // How often the user changed the id's secret in this run.
  int revision(const QString& id) const { return revisions_.value(id); }
  // The vault behind the credentials; none without one.
  CiTokenVault* vault() const { return vault_.get(); }
  virtual void dispose() {}

 signals:
  void changed(const QString& id);

 private:
  QCoro::Task<std::optional<QString>> resolve(QString id, std::optional<QString> rejected);
  void counted(const QString& id);

  std::shared_ptr<CiTokenVault> vault_;
  Clock& clock_;
  OAuthRefresh refresh_;
  QHash<QString, OneShot<std::optional<QString>>> inFlight_;
  QHash<QString, int> revisions_;
};

}  // namespace vexa
