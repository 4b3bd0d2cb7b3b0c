#pragma once

// A code host on 127.0.0.1 that speaks HTTPS with a certificate of a test CA the process trusts
// while the host lives. Answers are scripted by path; every request is recorded.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "testing/test_support.h"

namespace vexa::testing {

// A CA and a server certificate for 127.0.0.1 and localhost signed by it (made by openssl).
struct TestCertificates {
  QTemporaryDir dir;
  QSslCertificate ca;
  QSslCertificate server;
  QSslKey serverKey;

  TestCertificates() {
    const QString d = dir.path();
    writeFile(d + "/server.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    runOrFail("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                          "-days", "2", "-subj", "/CN=Vexa Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                          "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-keyout", d + "/ca.key", "-out",
                          d + "/ca.crt"});
    runOrFail("openssl", {"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                          "-subj", "/CN=127.0.0.1", "-keyout", d + "/server.key", "-out", d + "/server.csr"});
    runOrFail("openssl", {"x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.crt", "-CAkey", d + "/ca.key",
                          "-CAcreateserial", "-days", "2", "-extfile", d + "/server.ext", "-out", d + "/server.crt"});
    ca = QSslCertificate::fromPath(d + "/ca.crt").value(0);
    server = QSslCertificate::fromPath(d + "/server.crt").value(0);
    QFile key(d + "/server.key");
    key.open(QIODevice::ReadOnly);
    serverKey = QSslKey(key.readAll(), QSsl::Ec);
  }
};

class FakeCodeHost {
 public:
  struct Answer {
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    bool stall = false;  // never answers
  };
  struct Request {
    QByteArray method;
    QByteArray path;  // with the query
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
  };

  // With trusted false the process does not trust the host's CA.
  explicit FakeCodeHost(bool trusted = true) : previous_(QSslConfiguration::defaultConfiguration()) {
    static TestCertificates made;
    TestCertificates* certificates = &made;
    if (trusted) {
      QSslConfiguration client = previous_;
      client.addCaCertificate(certificates->ca);
      QSslConfiguration::setDefaultConfiguration(client);
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificates->server);
    configuration.setPrivateKey(certificates->serverKey);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(configuration);
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] { accept(); });
  }
  ~FakeCodeHost() {
    server_.close();
    for (const QPointer<QSslSocket>& socket : sockets_) {
      if (socket) socket->abort();
    }
    QSslConfiguration::setDefaultConfiguration(previous_);
  }

  QString origin() const { return "https://127.0.0.1:" + QString::number(server_.serverPort()); }
  QString url(const QString& path) const { return origin() + path; }
  void answer(const QByteArray& path, Answer answer) { answers_[path] = std::move(answer); }
  void answerJson(const QByteArray& path, const QByteArray& json, int status = 200) {
    answer(path, Answer{.status = status, .body = json, .headers = {{"Content-Type", "application/json"}}});
  }
  const QList<Request>& requests() const { return requests_; }

 private:
  void accept() {
    while (QTcpSocket* next = server_.nextPendingConnection()) {
      auto* socket = qobject_cast<QSslSocket*>(next);
      sockets_.append(socket);
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        Request request;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
          const qsizetype colon = lines[i].indexOf(':');
          if (colon > 0) request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        const qsizetype length = request.headers.value("content-length").toLongLong();
        if (buffer->size() < end + 4 + length) return;
        request.body = buffer->mid(end + 4, length);
        buffer->clear();
        requests_.append(request);
        QByteArray route = request.path;
        if (const qsizetype query = route.indexOf('?'); query >= 0) route.truncate(query);
        const Answer answer = answers_.value(request.path, answers_.value(route, Answer{.status = 404}));
        if (answer.stall) return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n";
        for (const auto& [name, value] : answer.headers) reply += name + ": " + value + "\r\n";
        reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
        reply += answer.body;
        socket->write(reply);
        socket->disconnectFromHost();
      });
      QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    }
  }

  QSslConfiguration previous_;
  QSslServer server_;
  QHash<QByteArray, Answer> answers_;
  QList<Request> requests_;
  QList<QPointer<QSslSocket>> sockets_;
};

}  // namespace vexa::testing
