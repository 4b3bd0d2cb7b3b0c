#include "vexa_providers/src/http_ci_transport.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/base/one_shot.h"
#include "vexa_providers/src/ci_failure.h"

namespace vexa {

namespace {

constexpr Millis kConnectLimit{15'000};
constexpr Millis kWatchdog{30'000};

bool isSuccess(int status) { return status == 200 || status == 201 || status == 202 || status == 204; }

// Proxies as the environment names them (http_proxy, https_proxy, no_proxy); this machine's own
// addresses are always reached directly.
class EnvironmentProxies : public QNetworkProxyFactory {
 public:
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    const QString host = query.peerHostName();
    if (host == QLatin1String("localhost") || QHostAddress(host).isLoopback()) return {QNetworkProxy::NoProxy};
    return systemProxyForQuery(query);
  }
};

}  // namespace

// What one request learnt while it ran.
struct HttpCiTransport::Exchange {
  std::optional<int> status;
  QByteArray retryAfter;
  bool hasRetryAfter = false;
  QByteArray rateLimitRemaining;
  QByteArray rateLimitReset;
  QByteArray location;
  std::optional<QByteArray> nextPage;
  std::optional<QByteArray> link;
  QByteArray body;
  bool truncated = false;
  bool overCap = false;
  bool stopped = false;
  bool networkError = false;
  OneShot<> finished;
};

WallTime ciRetryAt(const QByteArray& retryAfter, const QByteArray& rateLimitReset, WallTime now) {
  std::optional<WallTime> at;
  bool isNumber = false;
  const qint64 seconds = retryAfter.trimmed().toLongLong(&isNumber);
  if (!retryAfter.isEmpty() && isNumber) {
    at = now + std::chrono::seconds(std::clamp<qint64>(seconds, 0, 86'400));
  } else if (!retryAfter.isEmpty()) {
    // An HTTP date: "Wed, 21 Oct 2037 07:28:00 GMT".
    QString text = QString::fromLatin1(retryAfter).trimmed();
    QDateTime date;
    if (text.endsWith(QLatin1String(" GMT"))) {
      text.chop(4);
      date = QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
      date.setTimeZone(QTimeZone::utc());
    }
    if (date.isValid()) at = WallTime(std::chrono::milliseconds(date.toMSecsSinceEpoch()));
  } else {
    bool resetIsNumber = false;
    const qint64 reset = rateLimitReset.trimmed().toLongLong(&resetIsNumber);
    if (resetIsNumber) at = WallTime(std::chrono::seconds(reset));
  }
  if (!at || *at <= now) at = now + std::chrono::seconds(60);
  return *at;
}

HttpCiTransport::HttpCiTransport(Options options, Clock& clock, QObject* parent)
    : QObject(parent), options_(options), clock_(clock), manager_(new QNetworkAccessManager(this)) {
  manager_->setProxyFactory(new EnvironmentProxies);
}

HttpCiTransport::~HttpCiTransport() { close(); }

QString HttpCiTransport::label() const { return vexa::label(options_.provider); }

QCoro::Task<CiResponse> HttpCiTransport::get(QUrl uri, QString token, qint64 cap, bool truncate) {
  return send(std::move(uri), std::move(token), cap, QStringLiteral("GET"), std::nullopt, truncate);
}

QCoro::Task<CiResponse> HttpCiTransport::request(QUrl uri, QString token, qint64 cap, QString method,
                                                 std::optional<Json> body) {
  std::optional<QByteArray> bytes;
  if (body) bytes = QByteArray::fromStdString(body->dump());
  return send(std::move(uri), std::move(token), cap, std::move(method), std::move(bytes), false);
}

void HttpCiTransport::cancelPending() {
  ++generation_;
  const QSet<QNetworkReply*> replies = inFlight_;
  for (QNetworkReply* reply : replies) reply->abort();
}

void HttpCiTransport::close() {
  if (closed_) return;
  closed_ = true;
  cancelPending();
  manager_->clearConnectionCache();
}

CiResponse HttpCiTransport::outcome(Exchange& exchange, const QUrl& uri, const QString& method, bool truncate) const {
  const QString host = label();
  const bool github = options_.provider == CiProvider::github;
  if (exchange.overCap) {
    throw CiFailure(QStringLiteral("Response exceeds the preview limit. Narrow the filter or open ") + host +
                    QStringLiteral("."));
  }
  if (exchange.status && !isSuccess(*exchange.status)) {
    const int status = *exchange.status;
    const QString path = uri.path();
    const bool download =
        (path.endsWith(QLatin1String("/logs")) && github && truncate) ||
        (path.endsWith(QLatin1String("/zip")) && path.contains(QLatin1String("/actions/artifacts/"))) ||
        (path.endsWith(QLatin1String("/artifacts")) && path.contains(QLatin1String("/jobs/")));
    if (status == 302 && method == QLatin1String("GET") && !options_.logDownload && download) {
      const QUrl location(QString::fromUtf8(exchange.location), QUrl::StrictMode);
      if (location.isValid() && location.scheme() == QLatin1String("https") && !location.host().isEmpty() &&
          location.userInfo().isEmpty() && !location.hasFragment()) {
        CiResponse response;
        response.location = location;
        return response;
      }
      throw CiFailure(QStringLiteral("GitHub returned an invalid log download link."));
    }
    const CiFailure::Flags withStatus{.status = status};
    if (options_.logDownload && (status == 401 || status == 403 || status == 404 || status == 410)) {
      throw CiFailure(QStringLiteral("Log download expired or unavailable. Refresh the log to request a new link."));
    }
    if (status == 429 ||
        (status == 403 && (exchange.hasRetryAfter || exchange.rateLimitRemaining.trimmed() == "0"))) {
      const WallTime retryAt = ciRetryAt(exchange.hasRetryAfter ? exchange.retryAfter : QByteArray(),
                                         exchange.rateLimitReset, clock_.now());
      throw CiFailure(host + QStringLiteral(" rate limit reached. Try again later."), {.retryAt = retryAt});
    }
    if (status == 401) {
      throw CiFailure(QStringLiteral("Authentication expired or invalid. Reconnect to ") + host + QStringLiteral("."),
                      {.reconnect = true, .status = status});
    }
    if (status == 403) {
      throw CiFailure(host + QStringLiteral(" denied access. Check token permissions, project membership and "
                                            "organization approval or SSO."),
                      {.reconnect = true, .status = status});
    }
    if (status == 404) {
      throw CiFailure(
          QStringLiteral("Unavailable: removed, no access, or not created yet. Open ") + host + QStringLiteral(" for details."),
          withStatus);
    }
    if (status >= 300 && status <= 399) {
      throw CiFailure(host + QStringLiteral(" redirected this request. Confirm the canonical host; credentials were "
                                            "not forwarded."),
                      withStatus);
    }
    if (status == 400 || status == 405 || status == 409 || status == 412 || status == 422) {
      throw CiFailure(host + QStringLiteral(" rejected the action (HTTP ") + QString::number(status) +
                          QStringLiteral("). Refresh the request and check permissions, diff version and merge "
                                         "requirements."),
                      withStatus);
    }
    throw CiFailure(host + QStringLiteral(" is unavailable (HTTP ") + QString::number(status) +
                        QStringLiteral("). Try again later."),
                    {.uncertain = method != QLatin1String("GET") && status >= 500, .status = status});
  }
  const bool failed = !exchange.status || (exchange.stopped && !exchange.truncated) ||
                      (exchange.networkError && !exchange.truncated);
  if (failed) {
    if (method == QLatin1String("GET")) {
      throw CiFailure(QStringLiteral("Cannot reach ") + host +
                      QStringLiteral(". Check your connection and HTTPS host, then refresh."));
    }
    throw CiFailure(QStringLiteral("The write outcome is unknown. Refresh ") + host +
                        QStringLiteral(" before retrying to avoid sending the same action twice."),
                    {.uncertain = true});
  }
  CiResponse response;
  response.bytes = std::move(exchange.body);
  response.truncated = exchange.truncated;
  if (exchange.nextPage) {
    bool isNumber = false;
    const qint64 page = exchange.nextPage->trimmed().toLongLong(&isNumber);
    if (isNumber) response.nextPage = page;
  }
  if (exchange.link) response.link = QString::fromLatin1(*exchange.link);
  return response;
}

QCoro::Task<CiResponse> HttpCiTransport::send(QUrl uri, QString token, qint64 cap, QString method,
                                              std::optional<QByteArray> body, bool truncate) {
  if (closed_) throw CiFailure(QStringLiteral("Request canceled."));
  static const QStringList methods = {QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"),
                                      QStringLiteral("PATCH"), QStringLiteral("DELETE")};
  if (!methods.contains(method)) throw CiFailure(QStringLiteral("Unsupported request method."));
  const bool github = options_.provider == CiProvider::github;

  QNetworkRequest request(uri);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (!options_.logDownload && !token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  if (github && !options_.logDownload) {
    const bool publicApi = uri.host().toLower() == CiRemote::publicGitHubApiHost;
    request.setRawHeader("X-GitHub-Api-Version", publicApi ? "2026-03-10" : "2022-11-28");
    request.setRawHeader("User-Agent", "vexa");
  }
  QByteArray accept = github ? "application/vnd.github+json" : "application/json";
  if (options_.logDownload || (!github && truncate)) accept = "text/plain";
  request.setRawHeader("Accept", accept);
  if (body) request.setRawHeader("Content-Type", "application/json; charset=utf-8");

  auto exchange = std::make_shared<Exchange>();
  QNetworkReply* reply = manager_->sendCustomRequest(request, method.toLatin1(), body.value_or(QByteArray()));
  inFlight_.insert(reply);
  QPointer<QNetworkReply> guarded(reply);

  auto stop = [exchange, guarded] {
    exchange->stopped = true;
    if (guarded) guarded->abort();
  };
  auto head = [exchange, guarded] {
    if (exchange->status || !guarded) return;
    const QVariant status = guarded->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return;
    exchange->status = status.toInt();
    exchange->hasRetryAfter = guarded->hasRawHeader("retry-after");
    exchange->retryAfter = guarded->rawHeader("retry-after");
    exchange->rateLimitRemaining = guarded->rawHeader("x-ratelimit-remaining");
    exchange->rateLimitReset = guarded->rawHeader("x-ratelimit-reset");
    exchange->location = guarded->rawHeader("location");
    if (guarded->hasRawHeader("x-next-page")) exchange->nextPage = guarded->rawHeader("x-next-page");
    if (guarded->hasRawHeader("link")) exchange->link = guarded->rawHeader("link");
    // A failed reply's body is never read. Aborting inside this signal confuses the reply.
    if (!isSuccess(*exchange->status)) {
      QMetaObject::invokeMethod(
          guarded, [guarded] { if (guarded) guarded->abort(); }, Qt::QueuedConnection);
    }
  };
  auto consume = [exchange, guarded, head, cap, truncate] {
    head();
    if (!guarded || !exchange->status || !isSuccess(*exchange->status)) return;
    if (exchange->truncated || exchange->overCap) return;
    const QByteArray chunk = guarded->readAll();
    if (exchange->body.size() + chunk.size() <= cap) {
      exchange->body += chunk;
      return;
    }
    if (truncate) {
      exchange->body += chunk.left(cap - exchange->body.size());
      exchange->truncated = true;
    } else {
      exchange->overCap = true;
    }
    guarded->abort();
  };
  connect(reply, &QNetworkReply::metaDataChanged, reply, head);
  connect(reply, &QNetworkReply::readyRead, reply, consume);
  connect(reply, &QNetworkReply::finished, reply, [exchange, consume, guarded] {
    consume();
    if (guarded && guarded->error() != QNetworkReply::NoError) exchange->networkError = true;
    exchange->finished.complete();
  });
  std::unique_ptr<ClockTimer> connectLimit = clock_.makeTimer(false, [exchange, stop] {
    if (!exchange->status) stop();
  });
  connectLimit->start(kConnectLimit);
  std::unique_ptr<ClockTimer> watchdog = clock_.makeTimer(false, stop);
  watchdog->start(kWatchdog);

  OneShot<> finished = exchange->finished;
  co_await finished;
  connectLimit->stop();
  watchdog->stop();
  inFlight_.remove(reply);
  if (guarded) guarded->deleteLater();

  CiResponse response = outcome(*exchange, uri, method, truncate);
  co_return response;
}

}  // namespace vexa
