#include "vexa/core/platform/desktop_updater.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <openssl/evp.h>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/one_shot.h"

namespace vexa {

namespace {

constexpr qint64 kFeedLimit = 4'194'304;
constexpr qint64 kMaxLength = 1'073'741'824;

std::optional<qint64> wholeNumber(const QString& text) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}\\z"));
  const QString trimmed = text.trimmed();
  if (!digits.match(trimmed).hasMatch()) return std::nullopt;
  return trimmed.toLongLong();
}

struct ItemReading {
  int depth = 0;
  std::optional<QString> version;
  std::optional<QString> shortVersion;
  bool enclosureSeen = false;
  QXmlStreamAttributes enclosure;
};

bool isSparkle(const QXmlStreamReader& reader, QLatin1String name) {
  return reader.namespaceUri() == DesktopAppcast::sparkleNamespace && reader.name() == name;
}

bool isPlain(const QXmlStreamReader& reader, QLatin1String name) {
  return reader.namespaceUri().isEmpty() && reader.prefix().isEmpty() && reader.name() == name;
}

std::optional<DesktopRelease> usable(const ItemReading& item, const QString& os) {
  if (!item.enclosureSeen || !item.version || !item.shortVersion) return std::nullopt;
  const QXmlStreamAttributes& at = item.enclosure;
  if (at.value(DesktopAppcast::sparkleNamespace, QStringLiteral("os")) != os) return std::nullopt;
  const std::optional<qint64> build = wholeNumber(*item.version);
  if (!build) return std::nullopt;
  if (!at.hasAttribute(QString(), QStringLiteral("url")) || !at.hasAttribute(QString(), QStringLiteral("length")) ||
      !at.hasAttribute(DesktopAppcast::sparkleNamespace, QStringLiteral("edSignature"))) {
    return std::nullopt;
  }
  const QUrl url(at.value(QString(), QStringLiteral("url")).toString(), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https")) return std::nullopt;
  const std::optional<qint64> length = wholeNumber(at.value(QString(), QStringLiteral("length")).toString());
  if (!length) return std::nullopt;
  DesktopRelease release;
  release.version = *item.shortVersion;
  release.build = *build;
  release.url = url;
  release.length = *length;
  release.signature = at.value(DesktopAppcast::sparkleNamespace, QStringLiteral("edSignature")).toString();
  return release;
}

QString safeName(QString name) {
  QString kept;
  for (const QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control ||
        c.category() == QChar::Other_Format) {
      continue;
    }
    kept.append(c);
  }
  while (kept.startsWith(QLatin1Char('.')) || kept.startsWith(QLatin1Char(' ')) || kept.startsWith(QLatin1Char('-'))) {
    kept.remove(0, 1);
  }
  kept = kept.trimmed();
  if (kept.size() > 200) kept = kept.left(200);
  return kept;
}

bool syncAndClose(QFile& file) {
  const bool flushed = file.flush() && ::fsync(file.handle()) == 0;
  file.close();
  return flushed;
}

}  // namespace

QString DesktopRelease::fileName() const {
  // Only the text after the last "/" counts; an address ending in "/" names no file.
  const QString last = url.path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1);
  const QString name = safeName(last);
  if (!name.isEmpty()) return name;
  const QString fallback = safeName(QStringLiteral("vexa-") + version);
  return fallback.isEmpty() ? QStringLiteral("vexa-update") : fallback;
}

DesktopAppcast DesktopAppcast::parse(const QString& text, const QString& os) {
  QXmlStreamReader reader(text);
  DesktopAppcast result;
  std::vector<ItemReading> items;
  int depth = 0;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      ++depth;
      ItemReading* parent = (!items.empty() && items.back().depth == depth - 1) ? &items.back() : nullptr;
      if (parent && isSparkle(reader, QLatin1String("criticalUpdate"))) {
        const auto floor = wholeNumber(reader.attributes().value(sparkleNamespace, QStringLiteral("version")).toString());
        if (reader.attributes().hasAttribute(sparkleNamespace, QStringLiteral("version")) && floor &&
            (!result.critical || *floor > *result.critical)) {
          result.critical = floor;
        }
      }
      if (parent && isSparkle(reader, QLatin1String("version")) && !parent->version) {
        parent->version = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        --depth;
        continue;
      }
      if (parent && isSparkle(reader, QLatin1String("shortVersionString")) && !parent->shortVersion) {
        parent->shortVersion = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        --depth;
        continue;
      }
      if (parent && isPlain(reader, QLatin1String("enclosure")) && !parent->enclosureSeen) {
        parent->enclosureSeen = true;
        parent->enclosure = reader.attributes();
      }
      if (isPlain(reader, QLatin1String("item"))) items.push_back(ItemReading{depth});
    } else if (reader.isEndElement()) {
      if (!items.empty() && items.back().depth == depth) {
        if (auto release = usable(items.back(), os); release && (!result.release || release->build > result.release->build)) {
          result.release = release;
        }
        items.pop_back();
      }
      --depth;
    }
  }
  if (reader.hasError()) throw FormatError(QStringLiteral("The update feed is not valid XML: ") + reader.errorString());
  return result;
}

QCoro::Task<QByteArray> httpGet(QUrl address, std::optional<qint64> limit, std::function<void(qint64)> progress,
                                HttpGetOptions options, Clock& clock) {
  auto manager = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request(address);
  request.setHeader(QNetworkRequest::UserAgentHeader, options.userAgent);
  if (!options.extraAuthoritiesPem.isEmpty()) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> authorities = ssl.caCertificates();
    for (const QByteArray& pem : options.extraAuthoritiesPem) authorities += QSslCertificate::fromData(pem, QSsl::Pem);
    ssl.setCaCertificates(authorities);
    request.setSslConfiguration(ssl);
  }
  QPointer<QNetworkReply> reply = manager->get(request);
  QByteArray body;
  OneShot<> done;
  std::exception_ptr failure;
  auto fail = [&](std::exception_ptr error) {
    if (done.isCompleted()) return;
    failure = error;
    done.complete();
  };
  auto connecting = clock.makeTimer(false, [&] {
    fail(std::make_exception_ptr(HttpError(QStringLiteral("Could not connect within 20 seconds"), address)));
  });
  auto quiet = clock.makeTimer(false, [&] {
    fail(std::make_exception_ptr(HttpError(QStringLiteral("No data for 60 seconds"), address)));
  });
  connecting->start(Millis(20'000));
  quiet->start(Millis(60'000));
  bool statusChecked = false;
  auto checkStatus = [&]() -> bool {
    if (statusChecked) return true;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return false;
    statusChecked = true;
    connecting->stop();
    if (status.toInt() != 200) {
      fail(std::make_exception_ptr(HttpError(QStringLiteral("HTTP ") + QString::number(status.toInt()), address)));
      return false;
    }
    return true;
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] { checkStatus(); });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
    if (done.isCompleted() || !checkStatus()) return;
    quiet->start(Millis(60'000));
    body += reply->readAll();
    if (progress) progress(body.size());
    if (limit && body.size() > *limit) done.complete();
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [&] {
    if (done.isCompleted()) return;
    if (!checkStatus() || reply->error() != QNetworkReply::NoError) {
      fail(std::make_exception_ptr(HttpError(reply->errorString(), address)));
      return;
    }
    body += reply->readAll();
    if (progress && !body.isEmpty()) progress(body.size());
    done.complete();
  });
  co_await done;
  connecting->stop();
  quiet->stop();
  if (reply) {
    reply->disconnect();
    if (!reply->isFinished()) reply->abort();
    reply->deleteLater();
  }
  if (failure) std::rethrow_exception(failure);
  co_return QByteArray(body);
}

UpdateSettings UpdateSettings::ofBuild() {
  UpdateSettings settings;
#ifdef VEXA_UPDATE_FEED
  settings.feed = QUrl(QStringLiteral(VEXA_UPDATE_FEED));
#endif
#ifdef VEXA_UPDATE_PUBLIC_KEY
  settings.publicKey = QByteArray::fromBase64(QByteArrayLiteral(VEXA_UPDATE_PUBLIC_KEY));
#endif
  if (settings.feed.isEmpty() || settings.publicKey.isEmpty()) {
    settings.off = QStringLiteral("Updates are off: this build names no update feed and key.");
  } else if (settings.feed.scheme() != QLatin1String("https") || settings.publicKey.size() != 32) {
    settings.off = QStringLiteral("Updates are off: this build's update feed is not https or its key is not 32 bytes.");
  }
  return settings;
}

DesktopUpdater::DesktopUpdater(qint64 build, QByteArray publicKey, QUrl feed, HttpFetch fetch, QString platform)
    : build_(build), publicKey_(std::move(publicKey)), feed_(std::move(feed)), fetch_(std::move(fetch)),
      platform_(std::move(platform)) {
  if (publicKey_.size() != 32) {
    throw ArgumentError(QStringLiteral("not 32 bytes"), QStringLiteral("publicKey"), QString::number(publicKey_.size()));
  }
  if (!fetch_) {
    const QString agent = userAgent(build_, platform_);
    fetch_ = [agent](QUrl address, std::optional<qint64> limit, std::function<void(qint64)> progress) {
      return httpGet(std::move(address), limit, std::move(progress), HttpGetOptions{agent, {}}, systemClock());
    };
  }
}

QString DesktopUpdater::userAgent(qint64 build, const QString& platform) {
  return QStringLiteral("vexa/") + QString::number(build) + QStringLiteral(" (") + platform + QLatin1Char(')');
}

QCoro::Task<UpdateCheck> DesktopUpdater::check() {
  UpdateCheck answer;
  try {
    const QByteArray bytes = co_await fetch_(feed_, kFeedLimit, {});
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw FormatError(QStringLiteral("The update feed is not valid UTF-8."));
    const DesktopAppcast feed = DesktopAppcast::parse(text, platform_);
    if (feed.release && build_ < feed.release->build) {
      answer.kind = UpdateCheck::Kind::available;
      answer.release = feed.release;
      answer.critical = feed.critical && build_ < *feed.critical;
    }
  } catch (const Failure& failure) {
    answer = UpdateCheck{UpdateCheck::Kind::unknown, std::nullopt, false, failure.message()};
  } catch (const std::exception& other) {
    answer = UpdateCheck{UpdateCheck::Kind::unknown, std::nullopt, false, QString::fromLocal8Bit(other.what())};
  }
  co_return answer;
}

bool DesktopUpdater::verify(const QByteArray& bytes, const QString& signature) const {
  static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]*={0,2}\\z"));
  const QString text = signature.trimmed();
  if (!base64.match(text).hasMatch() || text.size() % 4 != 0) return false;
  const QByteArray decoded = QByteArray::fromBase64(text.toLatin1());
  if (decoded.size() != 64) return false;
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                              reinterpret_cast<const unsigned char*>(publicKey_.constData()), 32);
  if (!key) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool valid = false;
  if (context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1) {
    valid = EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(decoded.constData()), 64,
                             reinterpret_cast<const unsigned char*>(bytes.constData()),
                             static_cast<size_t>(bytes.size())) == 1;
  }
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return valid;
}

QCoro::Task<QString> DesktopUpdater::download(DesktopRelease release, QString folder, std::function<void(qint64)> progress) {
  if (release.length < 1 || release.length > kMaxLength) throw StateError(QStringLiteral("The update has no usable size."));
  const QByteArray bytes = co_await fetch_(release.url, release.length + 1, progress);
  if (bytes.size() != release.length) throw StateError(QStringLiteral("The download is not the size the update names."));
  if (!verify(bytes, release.signature)) {
    throw StateError(QStringLiteral("The download is not signed with vexa\u2019s key; it was not kept."));
  }
  if (!QDir().mkpath(folder)) throw FileSystemError(QStringLiteral("Could not make the download folder"), folder);
  const QString path = QDir(folder).filePath(release.fileName());
  QFile part(path + QStringLiteral(".part"));
  if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw FileSystemError(QStringLiteral("Could not write the download"), part.fileName());
  }
  const bool written = part.write(bytes) == bytes.size() && syncAndClose(part);
  if (!written || ::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
    throw FileSystemError(QStringLiteral("Could not write the download"), path, errno);
  }
  co_return path;
}

void DesktopUpdater::checkKept(const DesktopRelease& release, const QString& path) const {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw FileSystemError(file.errorString(), path);
  const QByteArray bytes = file.size() == release.length ? file.readAll() : QByteArray();
  if (file.size() != release.length || !verify(bytes, release.signature)) {
    throw StateError(QStringLiteral("The downloaded installer changed since it was checked; download it again."));
  }
}

}  // namespace vexa
