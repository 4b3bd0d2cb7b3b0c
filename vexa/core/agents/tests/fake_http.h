#pragma once

#include <QByteArray>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace vexa::testing {

// Adds what arrived on the socket to the request it holds; true with the path and body once one
// whole request (headers and Content-Length body) is there, which is then taken off.
bool takeHttpRequest(QTcpSocket* socket, QByteArray* path, QByteArray* body);

// Listens on 127.0.0.1 (any free port) and hands every whole request of every connection to `answer`.
void serveHttp(QTcpServer* server, std::function<void(QTcpSocket*, const QByteArray& path, const QByteArray& body)> answer);

}  // namespace vexa::testing
