#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <optional>

#include "vexa/core/agents/rpc/agent_lines.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/base/one_shot.h"

namespace vexa {

class AgentProcess;

// A request the other side answered with an error. Its text form is "<method>: <message>".
class RpcError : public Failure {
 public:
  RpcError(QString method, std::optional<long long> code, QString message);
  const QString& method() const { return method_; }
  std::optional<long long> code() const { return code_; }
  QString kind() const override { return QStringLiteral("RpcError"); }
  QString toString() const override;

 private:
  QString method_;
  std::optional<long long> code_;
};

// A request that was not answered in time.
class RpcTimeout : public Failure {
 public:
  using Failure::Failure;
  QString kind() const override { return QStringLiteral("TimeoutException"); }
};

// The sentence a chat shows for a failed call: an RpcError's or a state error's message alone,
// any other failure's whole text.
QString describeRpcError(const std::exception_ptr& error);

// "0:00:30.000000": hours, minutes and seconds of two digits, six digits of microseconds.
QString rpcDuration(std::chrono::microseconds duration);

struct RpcNotification {
  QString method;
  Json params;
};

struct RpcRequest {
  Json id;
  QString method;
  Json params;
};

// One JSON-RPC 2.0 endpoint over a child's standard streams, one JSON object a line. It numbers
// its own requests from 1, matches answers, limits each with a time-out, and hands the child's
// requests and notifications on as signals. It ends once, on the end of the child's output, a
// line over the limit, a failed write or close, and then fails whatever still waits. Used on the
// thread that made it.
class JsonRpcPeer : public QObject {
  Q_OBJECT

 public:
  static constexpr qsizetype kMaxLine = AgentLines::kMaxLine;
  static constexpr std::chrono::seconds kTimeout{30};

  struct Options {
    // Every outgoing message carries "jsonrpc": "2.0" first.
    bool versioned = false;
    Clock* clock = nullptr;  // the system clock when absent
  };

  // Over any line channel: `writeLine` writes one line and answers false when it could not.
  // Output comes through receiveOutput and outputEnded.
  JsonRpcPeer(std::function<bool(const QString&)> writeLine, Options options);
  // Over an agent process's standard streams, subscribed at once.
  JsonRpcPeer(AgentProcess& process, Options options);

  void receiveOutput(const QByteArray& chunk);
  void outputEnded();

  // The answer's result object. Fails with RpcError, RpcTimeout, or a StateError when the peer
  // ended before (or while) waiting.
  QCoro::Task<Json> request(QString method, Json params,
                            std::chrono::milliseconds timeout = kTimeout);
  void notify(const QString& method, std::optional<Json> params = std::nullopt);
  void respond(const Json& id, Json result);
  void respondError(const Json& id, long long code, const QString& message);
  // An orderly end; reading stops.
  void close();

  bool closed() const { return done_.isCompleted(); }
  // The cause of the end, or null for an orderly end.
  OneShot<std::exception_ptr> done() const { return done_; }

 signals:
  void notified(const RpcNotification& notification);
  void requested(const RpcRequest& request);

 private:
  struct Pending {
    QString method;
    OneShot<Json> answer;
  };

  void receive(const QString& line);
  void send(Json message);
  void end(std::exception_ptr cause);

  std::function<bool(const QString&)> writeLine_;
  bool versioned_;
  Clock& clock_;
  AgentLines lines_;
  std::map<long long, Pending> pending_;  // ordered by id, which is the order of sending
  long long nextId_ = 0;
  OneShot<std::exception_ptr> done_;
  QMetaObject::Connection outputConnection_;
  QMetaObject::Connection endConnection_;
};

}  // namespace vexa
