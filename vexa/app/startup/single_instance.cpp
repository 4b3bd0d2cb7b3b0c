#include "vexa/app/startup/single_instance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "vexa_chat/src/base/atomic_file.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/one_shot.h"
#include "vexa_chat/src/base/tokens.h"

namespace vexa {

namespace {

// sockaddr_un holds 108 bytes with the final NUL.
constexpr qsizetype kSocketPathBytes = 107;
constexpr int kConnectAttempts = 300;
constexpr auto kConnectPause = std::chrono::milliseconds(100);
constexpr auto kReplyLimit = std::chrono::seconds(30);
constexpr qsizetype kRequestLimit = 64 * 1024;

const QByteArray kAccepted = QByteArrayLiteral("ok\n");

// Only this user's own processes may hand requests over.
bool peerIsThisUser(QLocalSocket* socket) {
  struct ucred credentials = {};
  socklen_t size = sizeof credentials;
  if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return false;
  }
  return credentials.uid == ::getuid();
}

}  // namespace

SingleInstance::SingleInstance(QString settingsFolder, QObject* parent)
    : QObject(parent), folder_(std::move(settingsFolder)), socketPath_(socketPathFor(folder_)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

QString SingleInstance::socketPathFor(const QString& settingsFolder) {
  const QString beside = QDir(settingsFolder).filePath(QStringLiteral("vexa.socket"));
  if (QFile::encodeName(beside).size() <= kSocketPathBytes) return beside;
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.isEmpty()) runtime = QDir::tempPath();
  const QString hash = sha256Hex(QFile::encodeName(QDir::cleanPath(settingsFolder))).left(32);
  return QDir(runtime).filePath(QStringLiteral("vexa-") + hash + QStringLiteral(".socket"));
}

bool SingleInstance::claim() {
  makeFolders(folder_);
  lock_ = FileLock::tryLock(QDir(folder_).filePath(QStringLiteral("vexa.lock")), true);
  if (lock_.outcome() == FileLock::Outcome::held) return false;
  if (!lock_.taken()) return true;
  // The lock is ours, so a socket left at the path is a killed copy's.
  QLocalServer::removeServer(socketPath_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
  if (!server_->listen(socketPath_)) {
    delete server_;
    server_ = nullptr;
  }
  return true;
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsThisUser(socket)) {
      socket->abort();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    read(socket);
  }
}

void SingleInstance::read(QLocalSocket* socket) {
  if (!socket->canReadLine()) {
    if (socket->bytesAvailable() > kRequestLimit) socket->abort();
    return;
  }
  const QByteArray line = socket->readLine(kRequestLimit);
  const QJsonObject request = QJsonDocument::fromJson(line).object();
  const QJsonValue path = request.value(QStringLiteral("open"));
  if (!path.isUndefined() && !(path.isString() && QDir::isAbsolutePath(path.toString()))) {
    socket->abort();
    return;
  }
  socket->write(kAccepted);
  socket->flush();
  socket->disconnectFromServer();
  Q_EMIT requested(path.isString() ? path.toString() : QString());
}

namespace {

enum class HandOver { taken, unreachable, refused };

// One attempt: connects, hands the request over and answers whether the first copy took it.
// Nothing here blocks, so the first copy may even run on this thread.
QCoro::Task<HandOver> handOver(QString socketPath, QByteArray line, Clock& clock) {
  QLocalSocket socket;
  OneShot<bool> taken;
  QByteArray reply;
  bool connected = false;
  QObject::connect(&socket, &QLocalSocket::connected, [&socket, &connected, line] {
    connected = true;
    socket.write(line);
  });
  QObject::connect(&socket, &QLocalSocket::readyRead, [&socket, &reply, taken]() mutable {
    reply += socket.readAll();
    if (reply.endsWith('\n')) taken.complete(reply == kAccepted);
  });
  QObject::connect(&socket, &QLocalSocket::disconnected, [taken]() mutable { taken.complete(false); });
  QObject::connect(&socket, &QLocalSocket::errorOccurred, [taken]() mutable { taken.complete(false); });
  std::unique_ptr<ClockTimer> limit = clock.makeTimer(false, [taken]() mutable { taken.complete(false); });
  limit->start(kReplyLimit);
  socket.connectToServer(socketPath);
  const bool accepted = co_await taken;
  socket.disconnect();
  socket.abort();
  if (accepted) co_return HandOver::taken;
  co_return connected ? HandOver::refused : HandOver::unreachable;
}

}  // namespace

QCoro::Task<void> SingleInstance::send(std::optional<QString> path, Clock& clock) {
  QJsonObject request;
  if (path) request.insert(QStringLiteral("open"), *path);
  const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    // The first copy may still be starting: it holds the lock before it listens.
    const HandOver outcome = co_await handOver(socketPath_, line, clock);
    if (outcome == HandOver::taken) co_return;
    if (outcome == HandOver::refused) break;
    co_await clock.after(kConnectPause);
  }
  throw StateError(QStringLiteral("Vexa already runs for the settings in ") + folder_ +
                   QStringLiteral(", but it did not answer."));
}

}  // namespace vexa
