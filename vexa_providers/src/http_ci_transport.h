#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>

#include "vexa_chat/src/base/clock.h"
#include "vexa_providers/src/ci_remote.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace vexa {

using Json = nlohmann::ordered_json;

// One successful reply; decoding its bytes is the client's work.
struct CiResponse {
  QByteArray bytes;
  // "x-next-page" read as an integer (GitLab pagination).
  std::optional<qint64> nextPage;
  // The body was cut at the cap (only when the caller asked for truncation).
  bool truncated = false;
  // Set only for an accepted download redirect; bytes are then empty.
  std::optional<QUrl> location;
  // The raw "link" header (GitHub pagination).
  std::optional<QString> link;
};

// Reading through a code host.
class CiTransport {
 public:
  virtual ~CiTransport() = default;
  virtual QCoro::Task<CiResponse> get(QUrl uri, QString token, qint64 cap, bool truncate = false) = 0;
};

// Writing through a code host.
class CiWriteTransport {
 public:
  virtual ~CiWriteTransport() = default;
  virtual QCoro::Task<CiResponse> request(QUrl uri, QString token, qint64 cap, QString method,
                                          std::optional<Json> body = std::nullopt) = 0;
};

struct CiTransportOptions {
  CiProvider provider = CiProvider::gitlab;
  // Pre-signed download locations: no credentials, no GitHub headers, text/plain, no redirect.
  bool logDownload = false;
};

// The single HTTPS request path of every code-host client: fixed headers of its host, a 15 s
// connect limit and a 30 s whole-request watchdog, no redirects followed (except accepted download
// locations, handed back), every non-success status a CiFailure with one whole sentence, and the
// body read under the caller's cap. Lives on the UI thread.
class HttpCiTransport : public QObject, public CiTransport, public CiWriteTransport {
  Q_OBJECT

 public:
  static constexpr qint64 kReadCap = 4 * 1024 * 1024;

  using Options = CiTransportOptions;

  explicit HttpCiTransport(Options options = {}, Clock& clock = systemClock(), QObject* parent = nullptr);
  ~HttpCiTransport() override;

  QCoro::Task<CiResponse> get(QUrl uri, QString token, qint64 cap, bool truncate = false) override;
  QCoro::Task<CiResponse> request(QUrl uri, QString token, qint64 cap, QString method,
                                  std::optional<Json> body = std::nullopt) override;

  // Aborts every request in flight; the transport stays open.
  void cancelPending();
  // Final: later requests fail with "Request canceled." before connecting.
  void close();
  bool closed() const { return closed_; }
  // "GitHub" or "GitLab".
  QString label() const;
  CiProvider provider() const { return options_.provider; }

 private:
  struct Exchange;
  // The reply, or the failure its status or the exchange's end calls for.
  CiResponse outcome(Exchange& exchange, const QUrl& uri, const QString& method, bool truncate) const;
  QCoro::Task<CiResponse> send(QUrl uri, QString token, qint64 cap, QString method, std::optional<QByteArray> body,
                               bool truncate);

  Options options_;
  Clock& clock_;
  QNetworkAccessManager* manager_;
  QSet<QNetworkReply*> inFlight_;
  int generation_ = 0;
  bool closed_ = false;
};

// The rate-limit moment from a reply's headers (empty values: absent headers).
WallTime ciRetryAt(const QByteArray& retryAfter, const QByteArray& rateLimitReset, WallTime now);

}  // namespace vexa
