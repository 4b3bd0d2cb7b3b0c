#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "vexa_chat/src/base/clock.h"
#include "vexa_providers/src/ci_remote.h"

namespace vexa {

class HttpCiTransport;
struct CiResponse;

// The account a token belongs to.
struct ProviderAccount {
  QString id;  // decimal, no leading zero
  QString login;
  bool operator==(const ProviderAccount&) const = default;
};

// What a signed-in GitHub or GitLab account reaches, bound to an account and a host: whose token
// it is (`account`, `verify`) and the clone addresses a host gives (`checkedSshUrl`,
// `checkedHttpsUrl`). Owns its transport; lives on the UI thread.
class RemoteRepositories {
 public:
  using Renew = std::function<QCoro::Task<std::optional<QString>>(QString rejected)>;

  // The host is normalised (CiRemote::normalizeHost, which may fail).
  RemoteRepositories(CiProvider provider, const QString& host, QString token, Clock& clock = systemClock());
  ~RemoteRepositories();

  QCoro::Task<ProviderAccount> account();
  // The account's login while the token still belongs to the expected account id.
  QCoro::Task<QString> verify(QString expectedId);
  // Called with a token the host rejected; answers a new one or none.
  void renewToken(Renew renew) { renew_ = std::move(renew); }
  void close();
  void cancelPending();
  QString hostName() const;
  const QString& host() const { return host_; }

  static std::optional<QString> checkedSshUrl(const QString& value);
  static std::optional<QString> checkedHttpsUrl(const QString& value, const QUrl& expected);

 private:
  QUrl api(const QStringList& route) const;
  QCoro::Task<CiResponse> read(QStringList route);

  CiProvider provider_;
  QString host_;
  QString token_;
  Renew renew_;
  std::unique_ptr<HttpCiTransport> transport_;
  bool closed_ = false;
};

}  // namespace vexa
