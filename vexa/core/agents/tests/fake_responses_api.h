#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace vexa::testing {

// A small stand-in for the model service's Responses API on 127.0.0.1, streaming server-sent
// events. What it answers depends on the last input item:
//   a function call's output  -> text "Done: <output>"
//   "RUN: <command>"          -> an exec_command call of the command, asking to run unsandboxed
//   "HANG"                    -> starts a text and never finishes it
//   anything else             -> "Hello from the fake model." in pieces
class FakeResponsesApi : public QObject {
  Q_OBJECT

 public:
  FakeResponsesApi();
  ~FakeResponsesApi() override;
  QString baseUrl() const;  // ends in "/v1"
  // The bodies of every request to the Responses API, oldest first.
  const QList<QByteArray>& requests() const { return requests_; }

 private:
  void answer(QTcpSocket* socket, const QByteArray& path, const QByteArray& body);

  QTcpServer* server_;
  QList<QByteArray> requests_;
  int responses_ = 0;
};

}  // namespace vexa::testing
