#include "vexa/core/agents/rpc/json_rpc_peer.h"

#include <QPointer>
#include <limits>
#include <utility>

#include "vexa/core/agents/chat/agent_process.h"

namespace vexa {

RpcError::RpcError(QString method, std::optional<long long> code, QString message)
    : Failure(std::move(message)), method_(std::move(method)), code_(code) {}

QString RpcError::toString() const { return method_ + QStringLiteral(": ") + message(); }

QString describeRpcError(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const RpcError& rpc) {
    return rpc.message();
  } catch (const StateError& state) {
    return state.message();
  } catch (const Failure& failure) {
    return failure.toString();
  } catch (const std::exception& other) {
    return QString::fromUtf8(other.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

QString rpcDuration(std::chrono::microseconds duration) {
  const long long total = duration.count();
  const long long micros = total % 1000000;
  const long long seconds = total / 1000000;
  return QStringLiteral("%1:%2:%3.%4")
      .arg(seconds / 3600)
      .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'))
      .arg(micros, 6, 10, QLatin1Char('0'));
}

namespace {

// A timer counts at most about 24 days: a longer wait is made of several.
OneShot<> after(Clock& clock, std::chrono::milliseconds wait) {
  constexpr std::chrono::milliseconds kLongest{std::numeric_limits<int>::max()};
  if (wait <= kLongest) return clock.after(wait);
  OneShot<> done;
  clock.after(kLongest).then([&clock, done, rest = wait - kLongest]() mutable {
    after(clock, rest).then([done]() mutable { done.complete(); });
  });
  return done;
}

}  // namespace

JsonRpcPeer::JsonRpcPeer(std::function<bool(const QString&)> writeLine, Options options)
    : writeLine_(std::move(writeLine)),
      versioned_(options.versioned),
      clock_(options.clock ? *options.clock : systemClock()),
      lines_({[this](const QString& line) { receive(line); },
              [this] {
                end(std::make_exception_ptr(
                    StateError(QStringLiteral("A message longer than 16777216 characters arrived."))));
              }}) {}

JsonRpcPeer::JsonRpcPeer(AgentProcess& process, Options options)
    : JsonRpcPeer([&process](const QString& line) { return process.writeln(line); }, options) {
  outputConnection_ = connect(&process, &AgentProcess::output, this, &JsonRpcPeer::receiveOutput);
  endConnection_ = connect(&process, &AgentProcess::outputEnded, this, &JsonRpcPeer::outputEnded);
}

void JsonRpcPeer::receiveOutput(const QByteArray& chunk) {
  if (closed()) return;
  QPointer<JsonRpcPeer> self(this);
  lines_.feed(chunk, [&] { return self && !closed(); });
}

void JsonRpcPeer::outputEnded() {
  if (closed()) return;
  QPointer<JsonRpcPeer> self(this);
  lines_.finish();
  if (self) end(nullptr);
}

void JsonRpcPeer::receive(const QString& line) {
  if (closed()) return;
  const QByteArray bytes = line.toUtf8();
  const Json message = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
  if (message.is_discarded() || !message.is_object()) return;
  static const Json none;
  const auto at = [&](const char* key) -> const Json& {
    auto it = message.find(key);
    return it == message.end() ? none : *it;
  };
  const Json& id = at("id");
  const Json& method = at("method");
  const Json& rawParams = at("params");
  const Json params = rawParams.is_object() ? rawParams : Json::object();
  if (method.is_string()) {
    if (!id.is_null()) {
      emit requested(RpcRequest{id, fromStd(method.get<std::string>()), params});
    } else {
      emit notified(RpcNotification{fromStd(method.get<std::string>()), params});
    }
    return;
  }
  if (!id.is_number_integer()) return;
  auto it = pending_.find(id.get<long long>());
  if (it == pending_.end()) return;
  Pending entry = std::move(it->second);
  pending_.erase(it);
  auto error = message.find("error");
  if (error != message.end()) {
    // An answer that carries an error of any shape failed: only an error object has a code and
    // message to show.
    if (error->is_object()) {
      const auto code = error->find("code");
      const auto text = error->find("message");
      std::optional<long long> number;
      if (code != error->end() && code->is_number_integer()) number = code->get<long long>();
      QString said = text == error->end() || text->is_null()
                         ? dumpJsonText(*error)
                         : (text->is_string() ? fromStd(text->get<std::string>()) : dumpJsonText(*text));
      entry.answer.fail(RpcError(entry.method, number, said));
    } else {
      entry.answer.fail(RpcError(entry.method, std::nullopt, dumpJsonText(*error)));
    }
    return;
  }
  const Json& result = at("result");
  entry.answer.complete(result.is_object() ? result : Json::object());
}

void JsonRpcPeer::send(Json message) {
  if (closed()) return;
  if (versioned_) {
    Json versioned = Json::object();
    versioned["jsonrpc"] = "2.0";
    for (auto& [key, value] : message.items()) versioned[key] = std::move(value);
    message = std::move(versioned);
  }
  QString line;
  try {
    line = dumpJsonText(message);
  } catch (const std::exception& error) {
    end(std::make_exception_ptr(FormatError(QString::fromUtf8(error.what()))));
    return;
  }
  if (!writeLine_ || !writeLine_(line)) {
    end(std::make_exception_ptr(StateError(QStringLiteral("The agent no longer reads its input."))));
  }
}

QCoro::Task<Json> JsonRpcPeer::request(QString method, Json params, std::chrono::milliseconds timeout) {
  if (closed()) throw StateError(QStringLiteral("The connection is closed."));
  const long long id = ++nextId_;
  OneShot<Json> answer;
  pending_.emplace(id, Pending{method, answer});
  Json message = Json::object();
  message["id"] = id;
  message["method"] = toStd(method);
  message["params"] = std::move(params);
  QPointer<JsonRpcPeer> self(this);
  after(clock_, timeout).then([self, id, answer, method, timeout]() mutable {
    if (!self) return;
    auto it = self->pending_.find(id);
    if (it == self->pending_.end() || !it->second.answer.sameAs(answer)) return;
    self->pending_.erase(it);
    answer.fail(RpcTimeout(QStringLiteral("%1 took longer than %2.")
                               .arg(method, rpcDuration(std::chrono::duration_cast<Micros>(timeout)))));
  });
  send(std::move(message));
  co_return co_await answer;
}

void JsonRpcPeer::notify(const QString& method, std::optional<Json> params) {
  Json message = Json::object();
  message["method"] = toStd(method);
  if (params) message["params"] = std::move(*params);
  send(std::move(message));
}

void JsonRpcPeer::respond(const Json& id, Json result) {
  Json message = Json::object();
  message["id"] = id;
  message["result"] = std::move(result);
  send(std::move(message));
}

void JsonRpcPeer::respondError(const Json& id, long long code, const QString& text) {
  Json message = Json::object();
  message["id"] = id;
  message["error"] = Json{{"code", code}, {"message", toStd(text)}};
  send(std::move(message));
}

void JsonRpcPeer::close() {
  end(nullptr);
  disconnect(outputConnection_);
  disconnect(endConnection_);
}

void JsonRpcPeer::end(std::exception_ptr cause) {
  if (closed()) return;
  auto pending = std::exchange(pending_, {});
  done_.complete(cause);
  for (auto& [id, entry] : pending) {
    if (cause) {
      entry.answer.fail(cause);
    } else {
      entry.answer.fail(StateError(
          QStringLiteral("The connection closed before %1 answered.").arg(entry.method)));
    }
  }
}

}  // namespace vexa
