#include "vexa/core/agents/tests/fake_http.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariant>

namespace vexa::testing {

bool takeHttpRequest(QTcpSocket* socket, QByteArray* path, QByteArray* body) {
  QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
  socket->setProperty("buffer", buffer);
  const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
  if (headerEnd < 0) return false;
  const QByteArray head = buffer.left(headerEnd);
  qsizetype length = 0;
  for (const QByteArray& line : head.split('\n')) {
    if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
  }
  if (buffer.size() < headerEnd + 4 + length) return false;
  *body = buffer.mid(headerEnd + 4, length);
  socket->setProperty("buffer", buffer.mid(headerEnd + 4 + length));
  *path = head.split(' ').value(1);
  return true;
}

void serveHttp(QTcpServer* server, std::function<void(QTcpSocket*, const QByteArray&, const QByteArray&)> answer) {
  server->listen(QHostAddress::LocalHost, 0);
  QObject::connect(server, &QTcpServer::newConnection, server, [server, answer] {
    while (QTcpSocket* socket = server->nextPendingConnection()) {
      QObject::connect(socket, &QTcpSocket::readyRead, server, [socket, answer] {
        QByteArray path;
        QByteArray body;
        if (takeHttpRequest(socket, &path, &body)) answer(socket, path, body);
      });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

}  // namespace vexa::testing
