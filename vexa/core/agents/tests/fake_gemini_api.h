#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace vexa::testing {

// A small stand-in for the Gemini API on 127.0.0.1. Streamed requests get server-sent events:
//   after a function's response     -> text "Done."
//   a prompt holding "RUN: <cmd>"    -> a run_shell_command call of the command
//   anything else                    -> "Hello from the fake Gemini." in two pieces
// Plain requests (the CLI's model router) get a choice of the small model as JSON text.
class FakeGeminiApi : public QObject {
  Q_OBJECT

 public:
  FakeGeminiApi();
  ~FakeGeminiApi() override;
  QString baseUrl() const;
  const QList<QByteArray>& paths() const { return paths_; }

 private:
  void answer(QTcpSocket* socket, const QByteArray& path, const QByteArray& body);

  QTcpServer* server_;
  QList<QByteArray> paths_;
};

}  // namespace vexa::testing
