#include "vexa/core/agents/tests/fake_messages_api.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include "vexa/core/agents/tests/fake_http.h"
#include "vexa_chat/src/base/json.h"

namespace vexa::testing {

namespace {

QByteArray event(const char* name, const Json& data) {
  return QByteArray("event: ") + name + "\ndata: " + dumpJson(data) + "\n\n";
}

Json messageStart(const QString& id) {
  return Json{{"type", "message_start"},
              {"message", Json{{"id", toStd(id)}, {"type", "message"}, {"role", "assistant"},
                               {"model", "claude-fake"}, {"content", Json::array()},
                               {"stop_reason", nullptr}, {"stop_sequence", nullptr},
                               {"usage", Json{{"input_tokens", 10}, {"output_tokens", 1}}}}}};
}

QByteArray textStream(const QString& id, const QStringList& pieces, bool finish) {
  QByteArray out = event("message_start", messageStart(id));
  out += event("content_block_start", Json{{"type", "content_block_start"}, {"index", 0},
                                           {"content_block", Json{{"type", "text"}, {"text", ""}}}});
  for (const QString& piece : pieces) {
    out += event("content_block_delta", Json{{"type", "content_block_delta"}, {"index", 0},
                                             {"delta", Json{{"type", "text_delta"}, {"text", toStd(piece)}}}});
  }
  if (!finish) return out;
  out += event("content_block_stop", Json{{"type", "content_block_stop"}, {"index", 0}});
  out += event("message_delta", Json{{"type", "message_delta"},
                                     {"delta", Json{{"stop_reason", "end_turn"}, {"stop_sequence", nullptr}}},
                                     {"usage", Json{{"output_tokens", 5}}}});
  out += event("message_stop", Json{{"type", "message_stop"}});
  return out;
}

QByteArray toolStream(const QString& id, const QString& toolId, const QString& name, const Json& input) {
  QByteArray out = event("message_start", messageStart(id));
  out += event("content_block_start",
               Json{{"type", "content_block_start"}, {"index", 0},
                    {"content_block", Json{{"type", "tool_use"}, {"id", toStd(toolId)}, {"name", toStd(name)},
                                           {"input", Json::object()}}}});
  out += event("content_block_delta", Json{{"type", "content_block_delta"}, {"index", 0},
                                           {"delta", Json{{"type", "input_json_delta"},
                                                          {"partial_json", input.dump()}}}});
  out += event("content_block_stop", Json{{"type", "content_block_stop"}, {"index", 0}});
  out += event("message_delta", Json{{"type", "message_delta"},
                                     {"delta", Json{{"stop_reason", "tool_use"}, {"stop_sequence", nullptr}}},
                                     {"usage", Json{{"output_tokens", 5}}}});
  out += event("message_stop", Json{{"type", "message_stop"}});
  return out;
}

QString textOfContent(const Json& content) {
  if (content.is_string()) return fromStd(content.get<std::string>());
  QString text;
  if (!content.is_array()) return text;
  for (const Json& block : content) {
    if (block.is_object() && block.value("type", "") == "text") text += fromStd(block.value("text", "")) + "\n";
  }
  return text;
}

}  // namespace

FakeMessagesApi::FakeMessagesApi() : server_(new QTcpServer(this)) {
  server_->listen(QHostAddress::LocalHost, 0);
  connect(server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

FakeMessagesApi::~FakeMessagesApi() = default;

QString FakeMessagesApi::baseUrl() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(server_->serverPort());
}

void FakeMessagesApi::serve(QTcpSocket* socket) {
  QByteArray path;
  QByteArray body;
  if (takeHttpRequest(socket, &path, &body)) answer(socket, path, body);
}

void FakeMessagesApi::answer(QTcpSocket* socket, const QByteArray& path, const QByteArray& body) {
  if (!path.startsWith("/v1/messages") || path.startsWith("/v1/messages/count_tokens")) {
    const QByteArray reply = path.startsWith("/v1/messages/count_tokens") ? QByteArray(R"({"input_tokens":10})")
                                                                          : QByteArray(R"({})");
    socket->write("HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ncontent-length: " +
                  QByteArray::number(reply.size()) + "\r\n\r\n" + reply);
    return;
  }
  requests_.append(body);
  const Json request = Json::parse(body.cbegin(), body.cend(), nullptr, false);
  const QString id = QStringLiteral("msg_fake_%1").arg(++messages_);
  const bool stream = request.is_object() && request.value("stream", false);
  QString prompt;
  QString toolResult;
  QString lastTool;
  bool hasToolResult = false;
  if (request.is_object() && request.contains("messages") && request["messages"].is_array()) {
    // The program may put other roles after the user's turn: the last user message counts.
    Json last;
    for (const Json& message : request["messages"]) {
      if (message.value("role", "") == "user") last = message;
      if (message.value("role", "") != "assistant" || !message.contains("content") ||
          !message["content"].is_array()) {
        continue;
      }
      for (const Json& block : message["content"]) {
        if (block.is_object() && block.value("type", "") == "tool_use") lastTool = fromStd(block.value("name", ""));
      }
    }
    const Json& content = last.contains("content") ? last["content"] : Json();
    prompt = textOfContent(content);
    if (content.is_array()) {
      for (const Json& block : content) {
        if (block.is_object() && block.value("type", "") == "tool_result") {
          hasToolResult = true;
          toolResult += textOfContent(block.contains("content") ? block["content"] : Json());
        }
      }
    }
  }
  if (!stream) {
    const Json reply{{"id", toStd(id)}, {"type", "message"}, {"role", "assistant"}, {"model", "claude-fake"},
                     {"content", Json::array({Json{{"type", "text"}, {"text", "Fake title"}}})},
                     {"stop_reason", "end_turn"}, {"stop_sequence", nullptr},
                     {"usage", Json{{"input_tokens", 10}, {"output_tokens", 2}}}};
    const QByteArray text = dumpJson(reply);
    socket->write("HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ncontent-length: " +
                  QByteArray::number(text.size()) + "\r\n\r\n" + text);
    return;
  }
  QByteArray events;
  bool finish = true;
  if (hasToolResult && lastTool == QLatin1String("ToolSearch")) {
    events = toolStream(id, QStringLiteral("toolu_%1").arg(messages_), QStringLiteral("mcp__forms__ask_form"),
                        Json::object());
  } else if (hasToolResult) {
    events = textStream(id, {QStringLiteral("Done: "), toolResult.left(300)}, true);
  } else if (prompt.contains(QLatin1String("TOOL: "))) {
    const QString command = prompt.mid(prompt.indexOf(QLatin1String("TOOL: ")) + 6).section(QLatin1Char('\n'), 0, 0).trimmed();
    events = toolStream(id, QStringLiteral("toolu_%1").arg(messages_), QStringLiteral("Bash"),
                        Json{{"command", toStd(command)}, {"description", "Run the asked command"}});
  } else if (prompt.contains(QLatin1String("ASK"))) {
    const Json question{{"question", "Which colour?"}, {"header", "Colour"}, {"multiSelect", false},
                        {"options", Json::array({Json{{"label", "Red"}, {"description", "warm"}},
                                                 Json{{"label", "Blue"}, {"description", "cool"}}})}};
    events = toolStream(id, QStringLiteral("toolu_%1").arg(messages_), QStringLiteral("AskUserQuestion"),
                        Json{{"questions", Json::array({question})}});
  } else if (prompt.contains(QLatin1String("FORM"))) {
    // The program loads MCP tools on demand: the model first asks for the tool's schema.
    events = toolStream(id, QStringLiteral("toolu_%1").arg(messages_), QStringLiteral("ToolSearch"),
                        Json{{"query", "select:mcp__forms__ask_form"}, {"max_results", 1}});
  } else if (prompt.contains(QLatin1String("HANG"))) {
    events = textStream(id, {QStringLiteral("Thinking about it")}, false);
    finish = false;
  } else {
    events = textStream(id, {QStringLiteral("Hello "), QStringLiteral("from the "), QStringLiteral("fake model.")}, true);
  }
  socket->write("HTTP/1.1 200 OK\r\ncontent-type: text/event-stream\r\ncache-control: no-cache\r\n" +
                QByteArray(finish ? "connection: close\r\n" : "") + "\r\n" + events);
  if (finish) socket->disconnectFromHost();
}

}  // namespace vexa::testing
