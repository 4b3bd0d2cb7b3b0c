#include "vexa_providers/src/remote_repositories.h"

#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include "vexa_providers/src/ci_failure.h"
#include "vexa_providers/src/http_ci_transport.h"

namespace vexa {

namespace {

QString unsupported(CiProvider provider) { return label(provider) + QStringLiteral(" returned an unsupported response."); }

// The id as decimal text without a leading zero, or empty.
QString decimalId(const Json& value) {
  static const QRegularExpression pattern(QStringLiteral("^[1-9][0-9]*\\z"));
  QString text;
  if (value.is_number_unsigned()) text = QString::number(value.get<quint64>());
  else if (value.is_number_integer()) text = QString::number(value.get<qint64>());
  else if (value.is_string()) text = QString::fromStdString(value.get<std::string>());
  return pattern.match(text).hasMatch() ? text : QString();
}

ProviderAccount accountOf(CiProvider provider, const QByteArray& bytes) {
  const Json body = Json::parse(bytes.toStdString(), nullptr, false);
  if (body.is_discarded() || !body.is_object()) throw CiFailure(unsupported(provider));
  const auto id = body.find("id");
  const auto login = body.find(provider == CiProvider::github ? "login" : "username");
  ProviderAccount account;
  if (id != body.end()) account.id = decimalId(*id);
  if (login != body.end() && login->is_string()) account.login = QString::fromStdString(login->get<std::string>());
  if (account.id.isEmpty() || account.login.isEmpty()) throw CiFailure(unsupported(provider));
  return account;
}

CiFailure anotherAccount(CiProvider provider) {
  return CiFailure(QStringLiteral("The saved token now belongs to another ") + label(provider) +
                       QStringLiteral(" account. Connect this account again."),
                   {.reconnect = true});
}

}  // namespace

RemoteRepositories::RemoteRepositories(CiProvider provider, const QString& host, QString token, Clock& clock)
    : provider_(provider),
      host_(CiRemote::normalizeHost(host)),
      token_(std::move(token)),
      transport_(std::make_unique<HttpCiTransport>(HttpCiTransport::Options{.provider = provider}, clock)) {}

RemoteRepositories::~RemoteRepositories() { close(); }

void RemoteRepositories::close() {
  closed_ = true;
  transport_->close();
}

void RemoteRepositories::cancelPending() { transport_->cancelPending(); }

QString RemoteRepositories::hostName() const { return QUrl(host_).host(); }

QUrl RemoteRepositories::api(const QStringList& route) const {
  QUrl base(host_);
  if (provider_ == CiProvider::github) {
    const QString name = base.host();
    if (name == CiRemote::publicGitHubApiHost) {
      throw CiFailure(QStringLiteral("Enter ") + CiRemote::publicGitHubHost + QStringLiteral(" as the GitHub host, not ") +
                      CiRemote::publicGitHubApiHost + QStringLiteral("."));
    }
    if (name == QLatin1String("ghe.com") || name.endsWith(QLatin1String(".ghe.com"))) {
      throw CiFailure(QStringLiteral("GitHub Enterprise Cloud with data residency is not supported yet."));
    }
    if (name == CiRemote::publicGitHubHost && base.port() == -1) {
      base = QUrl(QStringLiteral("https://") + CiRemote::publicGitHubApiHost);
    } else {
      base.setPath(QStringLiteral("/api/v3"));
    }
  } else {
    base.setPath(QStringLiteral("/api/v4"));
  }
  QString path = base.path();
  for (const QString& segment : route) {
    path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
  }
  base.setPath(path, QUrl::TolerantMode);
  return base;
}

QCoro::Task<CiResponse> RemoteRepositories::read(QStringList route) {
  const QUrl address = api(route);
  std::optional<CiFailure> rejected;
  try {
    CiResponse response = co_await transport_->get(address, token_, HttpCiTransport::kReadCap);
    co_return response;
  } catch (const CiFailure& failure) {
    if (failure.status() != 401 || !renew_ || closed_) throw;
    rejected = failure;
  }
  // One renewal, then one retry.
  std::optional<QString> renewed = co_await renew_(token_);
  if (!renewed || closed_) throw *rejected;
  token_ = *renewed;
  CiResponse retried = co_await transport_->get(address, token_, HttpCiTransport::kReadCap);
  co_return retried;
}

QCoro::Task<ProviderAccount> RemoteRepositories::account() {
  QStringList route;
  route << QStringLiteral("user");
  const CiResponse response = co_await read(std::move(route));
  co_return accountOf(provider_, response.bytes);
}

QCoro::Task<QString> RemoteRepositories::verify(QString expectedId) {
  const ProviderAccount found = co_await account();
  if (found.id != expectedId) throw anotherAccount(provider_);
  co_return found.login;
}

std::optional<QString> RemoteRepositories::checkedSshUrl(const QString& value) {
  static const QRegularExpression scp(
      QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*@[A-Za-z0-9][A-Za-z0-9.-]*:[A-Za-z0-9._~/][A-Za-z0-9._~/-]*\\z"));
  static const QRegularExpression ssh(
      QStringLiteral("^ssh://[A-Za-z0-9_][A-Za-z0-9._-]*@[A-Za-z0-9][A-Za-z0-9.-]*(:[0-9]+)?/[A-Za-z0-9._~/-]+\\z"));
  if (value.startsWith(QLatin1Char('-'))) return std::nullopt;
  if (!scp.match(value).hasMatch() && !ssh.match(value).hasMatch()) return std::nullopt;
  return value;
}

std::optional<QString> RemoteRepositories::checkedHttpsUrl(const QString& value, const QUrl& expected) {
  for (const QChar c : value) {
    if (c.unicode() < 0x20 || c.isSpace()) return std::nullopt;
  }
  const QUrl url(value, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https")) return std::nullopt;
  if (url.host().toLower() != expected.host().toLower() || url.port(443) != expected.port(443)) return std::nullopt;
  if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) return std::nullopt;
  return value;
}

}  // namespace vexa
