#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include "vexa/core/platform/desktop_updater.h"
#include "testing/test_support.h"
#include "vexa_chat/src/base/clock.h"

namespace vexa {
namespace {

bool openssl(const QString& folder, const QStringList& arguments) {
  QProcess run;
  run.setWorkingDirectory(folder);
  run.start("openssl", arguments);
  return run.waitForFinished(60'000) && run.exitCode() == 0;
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// A loopback HTTPS server with a certificate of a test authority, serving fixed answers by path.
class FeedServer {
 public:
  explicit FeedServer(const QString& folder) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(QSslCertificate(readAll(folder + "/server.pem")));
    ssl.setPrivateKey(QSslKey(readAll(folder + "/server.key"), QSsl::Rsa));
    server_.setSslConfiguration(ssl);
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          const QByteArray request = socket->readAll();
          const QByteArray path = request.split(' ').value(1);
          const auto answer = answers.value(path, {404, "missing"});
          socket->write("HTTP/1.1 " + QByteArray::number(answer.first) + " X\r\nContent-Length: " +
                        QByteArray::number(answer.second.size()) + "\r\nConnection: close\r\n\r\n" + answer.second);
          socket->disconnectFromHost();
        });
      }
    });
    server_.listen(QHostAddress::LocalHost);
  }
  QString base() const { return "https://localhost:" + QString::number(server_.serverPort()); }
  QMap<QByteArray, QPair<int, QByteArray>> answers;

 private:
  QSslServer server_;
};

struct Item {
  qint64 build;
  QString url;
  QString signature;
  qint64 length;
  QString os = "linux";
};

QString feedOf(const QList<Item>& items, int critical = 0) {
  QString text = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)";
  for (const Item& item : items) {
    text += QString(R"(<item><sparkle:version>%1</sparkle:version><sparkle:shortVersionString>1.%1</sparkle:shortVersionString>)")
                .arg(item.build);
    if (critical) text += QString(R"(<sparkle:criticalUpdate sparkle:version="%1"/>)").arg(critical);
    text += QString(R"(<enclosure url="%1" length="%2" sparkle:os="%3" sparkle:edSignature="%4"/></item>)")
                .arg(item.url.toHtmlEscaped())
                .arg(item.length)
                .arg(item.os, item.signature);
  }
  return text + "</channel></rss>";
}

struct UpdaterFixture : ::testing::Test {
  QTemporaryDir dir;
  QString keys = dir.filePath("keys");
  QByteArray payload = QByteArray("AppImage bytes ") .repeated(1000);
  QByteArray publicKey;
  QString signature;
  std::unique_ptr<FeedServer> server;
  HttpFetch fetch;

  void SetUp() override {
    QDir().mkpath(keys);
    ASSERT_TRUE(openssl(keys, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                               "-days", "2", "-subj", "/CN=Vexa Test Authority"}));
    ASSERT_TRUE(openssl(keys, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
                               "-subj", "/CN=localhost"}));
    QFile ext(keys + "/ext.cnf");
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    ext.close();
    ASSERT_TRUE(openssl(keys, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                               "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"}));
    ASSERT_TRUE(openssl(keys, {"genpkey", "-algorithm", "ed25519", "-out", "sign.key"}));
    ASSERT_TRUE(openssl(keys, {"pkey", "-in", "sign.key", "-pubout", "-outform", "DER", "-out", "sign.pub"}));
    QFile file(keys + "/payload");
    file.open(QIODevice::WriteOnly);
    file.write(payload);
    file.close();
    ASSERT_TRUE(openssl(keys, {"pkeyutl", "-sign", "-rawin", "-inkey", "sign.key", "-in", "payload", "-out", "payload.sig"}));
    publicKey = readAll(keys + "/sign.pub").right(32);
    signature = QString::fromLatin1(readAll(keys + "/payload.sig").toBase64());
    server = std::make_unique<FeedServer>(keys);
    const QByteArray authority = readAll(keys + "/ca.pem");
    fetch = [authority](QUrl address, std::optional<qint64> limit, std::function<void(qint64)> progress) {
      return httpGet(std::move(address), limit, std::move(progress),
                     HttpGetOptions{DesktopUpdater::userAgent(682, "linux"), {authority}}, systemClock());
    };
  }

  DesktopUpdater updater(qint64 build) { return DesktopUpdater(build, publicKey, QUrl(server->base() + "/feed.xml"), fetch); }
};

TEST_F(UpdaterFixture, AGoodFeedOffersTheNewestLinuxReleaseAndItsDownloadIsKept) {
  const QString url = server->base() + "/dl/vexa-1.700.AppImage";
  server->answers["/feed.xml"] = {200, feedOf({{800, url, signature, payload.size(), "macos"},
                                               {700, url, signature, payload.size()},
                                               {650, url, signature, payload.size()}}, 690)
                                           .toUtf8()};
  server->answers["/dl/vexa-1.700.AppImage"] = {200, payload};

  const UpdateCheck check = vexa::testing::waitFor(updater(682).check());
  ASSERT_EQ(check.kind, UpdateCheck::Kind::available) << check.error.toStdString();
  EXPECT_EQ(check.release->build, 700);
  EXPECT_EQ(check.release->version, "1.700");
  EXPECT_TRUE(check.critical);
  EXPECT_FALSE(vexa::testing::waitFor(updater(690).check()).critical);
  // A downgrade is never offered.
  EXPECT_EQ(vexa::testing::waitFor(updater(700).check()).kind, UpdateCheck::Kind::upToDate);
  EXPECT_EQ(vexa::testing::waitFor(updater(900).check()).kind, UpdateCheck::Kind::upToDate);

  qint64 seen = 0;
  const QString folder = dir.filePath("Downloads");
  const QString kept = vexa::testing::waitFor(updater(682).download(*check.release, folder, [&](qint64 n) { seen = n; }));
  EXPECT_EQ(kept, folder + "/vexa-1.700.AppImage");
  EXPECT_EQ(readAll(kept), payload);
  EXPECT_EQ(seen, payload.size());
  EXPECT_FALSE(QFileInfo(kept).isExecutable());
  EXPECT_NO_THROW(updater(682).checkKept(*check.release, kept));
  QFile changed(kept);
  changed.open(QIODevice::Append);
  changed.write("x");
  changed.close();
  try {
    updater(682).checkKept(*check.release, kept);
    ADD_FAILURE();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "The downloaded installer changed since it was checked; download it again.");
  }
}

TEST_F(UpdaterFixture, BadSignaturesSizesAndServersKeepNothing) {
  server->answers["/dl/file"] = {200, payload};
  QByteArray wrong = QByteArray::fromBase64(signature.toLatin1());
  wrong[5] = char(wrong[5] ^ 1);
  const QString folder = dir.filePath("Downloads");
  struct Case {
    const char* name;
    QString signature;
    qint64 length;
    QString message;
  };
  const QString badSignature = QString::fromUtf8("The download is not signed with vexa\u2019s key; it was not kept.");
  const Case cases[] = {
      {"flipped bit", QString::fromLatin1(wrong.toBase64()), payload.size(), badSignature},
      {"not base64", "!!!not base64!!!", payload.size(), badSignature},
      {"63 bytes", QString::fromLatin1(wrong.left(63).toBase64()), payload.size(), badSignature},
      {"longer than named", signature, payload.size() - 10, "The download is not the size the update names."},
      {"no size", signature, 0, "The update has no usable size."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopRelease release{"1.700", 700, QUrl(server->base() + "/dl/file"), c.length, c.signature};
    try {
      vexa::testing::waitFor(updater(682).download(release, folder));
      ADD_FAILURE();
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), c.message);
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
  }

  const UpdateCheck missing = vexa::testing::waitFor(updater(682).check());
  EXPECT_EQ(missing.kind, UpdateCheck::Kind::unknown);
  EXPECT_EQ(missing.error, "HTTP 404");
  server->answers["/feed.xml"] = {200, "<rss><item>"};
  EXPECT_EQ(vexa::testing::waitFor(updater(682).check()).kind, UpdateCheck::Kind::unknown);
}

TEST_F(UpdaterFixture, AHostileFileNameStaysInsideTheFolder) {
  server->answers["/dl/..%2F..%2F.bashrc"] = {200, payload};
  const QString folder = dir.filePath("Downloads");
  DesktopRelease release{"1.700", 700, QUrl(server->base() + "/dl/..%2F..%2F.bashrc"), payload.size(), signature};
  const QString kept = vexa::testing::waitFor(updater(682).download(release, folder));
  EXPECT_EQ(kept, folder + "/bashrc");
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"bashrc"});
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(".bashrc")));

  struct Case {
    const char* url;
    const char* name;
  };
  const Case names[] = {
      {"https://h/dl/vexa-1.2.AppImage", "vexa-1.2.AppImage"},
      {"https://h/dl/", "vexa-1.2.0"},
      {"https://h/dl/%2E%2E", "vexa-1.2.0"},
      {"https://h/a%0Ab%00c", "abc"},
      {"https://h/dl/-rf", "rf"},
  };
  for (const Case& c : names) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ((DesktopRelease{"1.2.0", 1, QUrl(c.url), 1, ""}.fileName()), c.name);
  }
}

TEST(DesktopUpdater, KeysAndBuildSettings) {
  try {
    DesktopUpdater(1, QByteArray(31, 'k'), QUrl("https://u/feed"));
    ADD_FAILURE();
  } catch (const ArgumentError& error) {
    EXPECT_EQ(error.message(), "not 32 bytes");
  }
  // This build names no feed: updates are off and say so.
  EXPECT_FALSE(UpdateSettings::ofBuild().off.isEmpty());
}

}  // namespace
}  // namespace vexa
