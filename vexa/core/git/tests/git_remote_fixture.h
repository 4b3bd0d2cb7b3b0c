#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <utility>
#include <QTemporaryDir>
#include <QUrl>

#include "testing/test_support.h"
#include "vexa/core/git/git_records.h"

namespace vexa::testing {

// Sets a variable for the life of the object, then puts the old value back.

// A home of its own with an empty global configuration and no system one, so no credential
// helper or askpass program of the machine can answer.
class IsolatedGit {
 public:
  IsolatedGit()
      : home_("HOME", dir_.path().toUtf8()),
        xdg_("XDG_CONFIG_HOME", (dir_.path() + "/.config").toUtf8()),
        global_("GIT_CONFIG_GLOBAL", (dir_.path() + "/gitconfig").toUtf8()),
        system_("GIT_CONFIG_NOSYSTEM", "1"),
        askpass_("SSH_ASKPASS", "/bin/false") {
    QFile config(dir_.path() + "/gitconfig");
    config.open(QIODevice::WriteOnly);
    config.write("[user]\n\tname = Vexa Test\n\temail = test@vexa.invalid\n[protocol \"file\"]\n\tallow = always\n");
  }
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  vexa::testing::ScopedEnv home_;
  vexa::testing::ScopedEnv xdg_;
  vexa::testing::ScopedEnv global_;
  vexa::testing::ScopedEnv system_;
  vexa::testing::ScopedEnv askpass_;
};

inline GitRepository repositoryAt(const QString& folder) {
  const QString path = QDir(folder).canonicalPath();
  return GitRepository{path, path + "/.git", path + "/.git"};
}

inline void commitFile(const QString& folder, const QString& name, const QByteArray& content,
                       const QString& message) {
  QFile file(folder + "/" + name);
  file.open(QIODevice::WriteOnly);
  file.write(content);
  file.close();
  runOrFail("git", {"-C", folder, "add", name});
  runOrFail("git", {"-C", folder, "commit", "-q", "-m", message});
}

// A bare remote "remote.git" with one commit on main, and a clone "local" tracking it.
struct RemotePair {
  QTemporaryDir dir;
  QString bare = dir.path() + "/remote.git";
  QString seed = dir.path() + "/seed";
  QString local = dir.path() + "/local";

  RemotePair() {
    makeGitRepository(seed);
    runOrFail("git", {"clone", "-q", "--bare", seed, bare});
    runOrFail("git", {"clone", "-q", QUrl::fromLocalFile(bare).toString(), local});
    runOrFail("git", {"-C", seed, "remote", "add", "origin", bare});
  }
  // A new commit on the remote's main, made through the seed.
  void advanceRemote(const QString& name) {
    commitFile(seed, name, name.toUtf8(), "Add " + name);
    runOrFail("git", {"-C", seed, "push", "-q", "origin", "main"});
  }
  QString head(const QString& folder, const QString& rev = "HEAD") const {
    return QString::fromUtf8(runOrFail("git", {"-C", folder, "rev-parse", rev})).trimmed();
  }
};

// A self-signed certificate for 127.0.0.1 and its key, as PEM files in the folder (made by openssl).
inline std::pair<QString, QString> selfSignedCertificate(const QString& folder) {
  const QString certificate = folder + "/loopback.crt";
  const QString key = folder + "/loopback.key";
  runOrFail("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", certificate});
  return {certificate, key};
}

inline QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Serves the bare repositories below a folder over smart HTTP on 127.0.0.1 through git's own
// http-backend, run as CGI; answers 401 until the expected Basic credentials come. Given a
// certificate and key (PEM files), it speaks HTTPS.
class HttpGitServer : public QObject {
 public:
  HttpGitServer(QString root, QByteArray user, QByteArray password, const QString& certificate = {},
                const QString& key = {})
      : root_(std::move(root)), expected_("Basic " + (user + ":" + password).toBase64()) {
    if (certificate.isEmpty()) {
      server_ = std::make_unique<QTcpServer>();
    } else {
      auto tls = std::make_unique<QSslServer>();
      QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
      configuration.setLocalCertificate(QSslCertificate(fileBytes(certificate)));
      configuration.setPrivateKey(QSslKey(fileBytes(key), QSsl::Rsa));
      configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
      tls->setSslConfiguration(configuration);
      server_ = std::move(tls);
      scheme_ = "https";
    }
    server_->listen(QHostAddress::LocalHost);
    // A TLS connection is pending only once its handshake is done.
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (QTcpSocket* socket = server_->nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0) read(socket);
      }
    });
  }
  // "127.0.0.1:<port>"
  QString host() const { return QString("127.0.0.1:%1").arg(server_->serverPort()); }
  QString url(const QString& repository) const {
    return QString("%1://%2/%3").arg(scheme_, host(), repository);
  }
  int refused = 0;
  int served = 0;

 private:
  void read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    QHash<QByteArray, QByteArray> headers;
    for (int i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon > 0) headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
    }
    const qsizetype length = headers.value("content-length", "0").toLongLong();
    if (buffer.size() < end + 4 + length) return;
    const QByteArray body = buffer.mid(end + 4, length);
    const QList<QByteArray> request = lines[0].trimmed().split(' ');
    buffers_.remove(socket);
    if (headers.value("authorization") != expected_) {
      ++refused;
      socket->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"vexa\"\r\n"
                    "Content-Length: 0\r\nConnection: close\r\n\r\n");
      socket->disconnectFromHost();
      return;
    }
    ++served;
    const QUrl target(QString::fromUtf8(request.value(1)));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GIT_PROJECT_ROOT", root_);
    env.insert("GIT_HTTP_EXPORT_ALL", "1");
    env.insert("REQUEST_METHOD", QString::fromLatin1(request.value(0)));
    env.insert("PATH_INFO", target.path());
    env.insert("QUERY_STRING", target.query(QUrl::FullyEncoded));
    env.insert("CONTENT_TYPE", QString::fromLatin1(headers.value("content-type")));
    env.insert("CONTENT_LENGTH", QString::number(length));
    env.insert("REMOTE_USER", "vexa");
    env.insert("REMOTE_ADDR", "127.0.0.1");
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
      QString name = "HTTP_" + QString::fromLatin1(it.key()).toUpper().replace('-', '_');
      env.insert(name, QString::fromLatin1(it.value()));
    }
    QProcess cgi;
    cgi.setProcessEnvironment(env);
    cgi.start("/usr/lib/git-core/git-http-backend", {});
    cgi.waitForStarted();
    cgi.write(body);
    cgi.closeWriteChannel();
    cgi.waitForFinished(30000);
    const QByteArray output = cgi.readAllStandardOutput();
    const qsizetype split = output.indexOf("\r\n\r\n");
    QByteArray head = output.left(split);
    const QByteArray content = output.mid(split + 4);
    QByteArray status = "200 OK";
    QByteArray kept;
    for (const QByteArray& line : head.split('\n')) {
      const QByteArray trimmed = line.trimmed();
      if (trimmed.toLower().startsWith("status:")) {
        status = trimmed.mid(7).trimmed();
      } else if (!trimmed.isEmpty()) {
        kept += trimmed + "\r\n";
      }
    }
    socket->write("HTTP/1.1 " + status + "\r\n" + kept + "Content-Length: " + QByteArray::number(content.size()) +
                  "\r\nConnection: close\r\n\r\n" + content);
    socket->disconnectFromHost();
  }

  std::unique_ptr<QTcpServer> server_;
  QString scheme_ = "http";
  QString root_;
  QByteArray expected_;
  QHash<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace vexa::testing
