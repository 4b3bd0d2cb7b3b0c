#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "vexa_chat/src/base/failure.h"

class QSslConfiguration;

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class Clock;

// A transfer that the server refused or that stalled ("HTTP 404", "No data for 60 seconds").
class HttpError : public Failure {
 public:
  HttpError(QString message, QUrl address) : Failure(std::move(message)), address_(std::move(address)) {}
  const QUrl& address() const { return address_; }
  QString kind() const override { return QStringLiteral("HttpException"); }

 private:
  QUrl address_;
};

// One release the update feed offers.
struct DesktopRelease {
  QString version;
  qint64 build = 0;
  QUrl url;
  qint64 length = 0;
  QString signature;  // Base64 of the 64-byte Ed25519 signature of the file

  // The file's name: the address's last path segment made safe to keep in a folder (no separators,
  // control characters or leading dots); "vexa-<version>" when nothing usable is left.
  QString fileName() const;
  bool operator==(const DesktopRelease&) const = default;
};

// The update feed: a Sparkle appcast, as far as this application reads it.
struct DesktopAppcast {
  std::optional<DesktopRelease> release;  // the newest usable release for the platform
  std::optional<qint64> critical;         // builds below it must update

  static inline const QString sparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
  // FormatError for malformed XML.
  static DesktopAppcast parse(const QString& text, const QString& os = QStringLiteral("linux"));
};

struct UpdateCheck {
  enum class Kind { upToDate, available, unknown };
  Kind kind = Kind::upToDate;
  std::optional<DesktopRelease> release;  // available
  bool critical = false;                  // available
  QString error;                          // unknown
};

// Reads an address: at most `limit` + what the last chunk brought, with each total passed to `progress`.
using HttpFetch = std::function<QCoro::Task<QByteArray>(QUrl address, std::optional<qint64> limit,
                                                        std::function<void(qint64)> progress)>;

struct HttpGetOptions {
  QString userAgent;
  // Certificates trusted besides the system's (tests' own authority).
  QList<QByteArray> extraAuthoritiesPem;
};
// A GET with its own network manager: 20 s to connect, "No data for 60 seconds", "HTTP <status>"
// for anything but 200; reading stops once more than `limit` bytes arrived.
QCoro::Task<QByteArray> httpGet(QUrl address, std::optional<qint64> limit, std::function<void(qint64)> progress,
                                HttpGetOptions options, Clock& clock);

// What the build says about updates: the feed's address and the key that signs every download.
struct UpdateSettings {
  QUrl feed;
  QByteArray publicKey;
  // Why updates are off in this build; empty when they are on.
  QString off;
  static UpdateSettings ofBuild();
};

// Checks the feed for a newer release and downloads it, checked for its exact size and signature.
// Nothing downloaded is ever run: the caller tells the user where the file is.
class DesktopUpdater {
 public:
  // ArgumentError "not 32 bytes" for "publicKey" when the key is not 32 bytes.
  DesktopUpdater(qint64 build, QByteArray publicKey, QUrl feed, HttpFetch fetch = {},
                 QString platform = QStringLiteral("linux"));

  qint64 build() const { return build_; }
  const QString& platform() const { return platform_; }
  static QString userAgent(qint64 build, const QString& platform);

  // Never fails: feed problems become UpdateCheck::Kind::unknown with the failure's text.
  QCoro::Task<UpdateCheck> check();
  // Gives the kept file's path. Nothing is written before the size and signature checks pass.
  QCoro::Task<QString> download(DesktopRelease release, QString folder, std::function<void(qint64)> progress = {});
  bool verify(const QByteArray& bytes, const QString& signature) const;
  // Fails when the kept file is no longer the one that was checked.
  void checkKept(const DesktopRelease& release, const QString& path) const;

 private:
  qint64 build_;
  QByteArray publicKey_;
  QUrl feed_;
  HttpFetch fetch_;
  QString platform_;
};

}  // namespace vexa
