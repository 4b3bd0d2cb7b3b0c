#include "vexa/core/agents/tests/fake_responses_api.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include "vexa/core/agents/tests/fake_http.h"
#include "vexa_chat/src/base/json.h"

namespace vexa::testing {

namespace {

QByteArray sse(const char* name, Json data) {
  Json typed = Json::object();
  typed["type"] = name;
  for (auto& [key, value] : data.items()) typed[key] = value;
  return QByteArray("event: ") + name + "\ndata: " + dumpJson(typed) + "\n\n";
}

QByteArray textItem(const std::string& id, const QStringList& pieces, bool finish) {
  QByteArray out = sse("response.output_item.added",
                         Json{{"output_index", 0},
                              {"item", {{"type", "message"}, {"id", id}, {"role", "assistant"},
                                        {"status", "in_progress"}, {"content", Json::array()}}}});
  for (const QString& piece : pieces) {
    out += sse("response.output_text.delta",
                 Json{{"item_id", id}, {"output_index", 0}, {"content_index", 0}, {"delta", toStd(piece)}});
  }
  if (finish) {
    out += sse("response.output_item.done",
                 Json{{"output_index", 0},
                      {"item", {{"type", "message"}, {"id", id}, {"role", "assistant"}, {"status", "completed"},
                                {"content", Json::array({Json{{"type", "output_text"}, {"text", toStd(pieces.join(QString()))}}})}}}});
  }
  return out;
}

}  // namespace

FakeResponsesApi::FakeResponsesApi() : server_(new QTcpServer(this)) {
  serveHttp(server_, [this](QTcpSocket* socket, const QByteArray& path, const QByteArray& body) {
    answer(socket, path, body);
  });
}

FakeResponsesApi::~FakeResponsesApi() = default;

QString FakeResponsesApi::baseUrl() const {
  return QStringLiteral("http://127.0.0.1:%1/v1").arg(server_->serverPort());
}

void FakeResponsesApi::answer(QTcpSocket* socket, const QByteArray& path, const QByteArray& body) {
  if (!path.startsWith("/v1/responses")) {
    socket->write("HTTP/1.1 404 Not Found\r\ncontent-length: 0\r\n\r\n");
    return;
  }
  requests_.append(body);
  const int n = ++responses_;
  const Json request = Json::parse(body.cbegin(), body.cend(), nullptr, false);
  Json last;
  if (request.is_object() && request.contains("input") && request["input"].is_array() && !request["input"].empty()) {
    last = request["input"].back();
  }
  const std::string id = "resp_" + std::to_string(n);
  QByteArray events = sse("response.created", Json{{"response", {{"id", id}}}});
  bool finish = true;
  if (last.is_object() && last.value("type", "") == "function_call_output") {
    const Json& output = last["output"];
    const QString said = output.is_string() ? fromStd(output.get<std::string>()) : dumpJsonText(output);
    events += textItem("msg_" + std::to_string(n), {QStringLiteral("Done: "), said}, true);
  } else {
    QString said;
    if (last.is_object() && last.contains("content") && last["content"].is_array() && !last["content"].empty()) {
      said = fromStd(last["content"].back().value("text", ""));
    }
    if (said.startsWith(QLatin1String("RUN: "))) {
      const Json arguments{{"cmd", toStd(said.mid(5))},
                           {"sandbox_permissions", "require_escalated"},
                           {"justification", "The test asks to run it"}};
      const Json item{{"type", "function_call"}, {"id", "fc_" + std::to_string(n)},
                      {"call_id", "call_" + std::to_string(n)}, {"name", "exec_command"},
                      {"arguments", dumpJson(arguments).toStdString()}, {"status", "completed"}};
      events += sse("response.output_item.added", Json{{"output_index", 0}, {"item", item}});
      events += sse("response.output_item.done", Json{{"output_index", 0}, {"item", item}});
    } else if (said.contains(QLatin1String("HANG"))) {
      events += textItem("msg_" + std::to_string(n), {QStringLiteral("Thinking about it")}, false);
      finish = false;
    } else {
      events += textItem("msg_" + std::to_string(n),
                         {QStringLiteral("Hello "), QStringLiteral("from the "), QStringLiteral("fake model.")}, true);
    }
  }
  if (finish) {
    const Json usage{{"input_tokens", 10}, {"input_tokens_details", {{"cached_tokens", 0}}}, {"output_tokens", 5},
                     {"output_tokens_details", {{"reasoning_tokens", 0}}}, {"total_tokens", 15}};
    events += sse("response.completed", Json{{"response", {{"id", id}, {"usage", usage}}}});
  }
  socket->write("HTTP/1.1 200 OK\r\ncontent-type: text/event-stream\r\ncache-control: no-cache\r\n" +
                QByteArray(finish ? "connection: close\r\n" : "") + "\r\n" + events);
  if (finish) socket->disconnectFromHost();
}

}  // namespace vexa::testing
