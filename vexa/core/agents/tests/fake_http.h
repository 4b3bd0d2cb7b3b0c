#pragma once

#include <QByteArray>

class QTcpSocket;

namespace vexa::testing {

// Adds what arrived on the socket to the request it holds; true with the path and body once one
// whole request (headers and Content-Length body) is there, which is then taken off.
bool takeHttpRequest(QTcpSocket* socket, QByteArray* path, QByteArray* body);

}  // namespace vexa::testing
