#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace vexa::testing {

// A small stand-in for the model service's Messages API on 127.0.0.1, streaming server-sent
// events. What it answers depends on the last user message:
//   a tool result            -> text "Done: <result>"
//   "TOOL: <command>"        -> a Bash call of the command
//   "ASK"                    -> an AskUserQuestion call
//   "FORM"                   -> loads the test MCP server's form tool, then calls it
//   "HANG"                   -> starts a text and never finishes it
//   anything else            -> "Hello from the fake model." in three pieces
class FakeMessagesApi : public QObject {
  Q_OBJECT

 public:
  FakeMessagesApi();
  ~FakeMessagesApi() override;
  QString baseUrl() const;
  // The bodies of every request to the Messages API, oldest first.
  const QList<QByteArray>& requests() const { return requests_; }

 private:
  void serve(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const QByteArray& path, const QByteArray& body);

  QTcpServer* server_;
  QList<QByteArray> requests_;
  int messages_ = 0;
};

}  // namespace vexa::testing
