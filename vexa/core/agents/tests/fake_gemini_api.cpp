#include "vexa/core/agents/tests/fake_gemini_api.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include "vexa/core/agents/tests/fake_http.h"
#include "vexa_chat/src/base/json.h"

namespace vexa::testing {

namespace {

Json candidate(Json parts, bool last) {
  Json one{{"content", {{"role", "model"}, {"parts", std::move(parts)}}}, {"index", 0}};
  if (last) one["finishReason"] = "STOP";
  Json response{{"candidates", Json::array({one})}};
  if (last) response["usageMetadata"] = Json{{"promptTokenCount", 5}, {"candidatesTokenCount", 5}, {"totalTokenCount", 10}};
  return response;
}

QByteArray sseEvent(const Json& data) { return "data: " + dumpJson(data) + "\r\n\r\n"; }

}  // namespace

FakeGeminiApi::FakeGeminiApi() : server_(new QTcpServer(this)) {
  serveHttp(server_, [this](QTcpSocket* socket, const QByteArray& path, const QByteArray& body) {
    answer(socket, path, body);
  });
}

FakeGeminiApi::~FakeGeminiApi() = default;

QString FakeGeminiApi::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_->serverPort()); }

void FakeGeminiApi::answer(QTcpSocket* socket, const QByteArray& path, const QByteArray& body) {
  paths_.append(path);
  QByteArray reply;
  QByteArray type = "application/json";
  if (path.contains(":streamGenerateContent")) {
    type = "text/event-stream";
    // Only the last turn of the conversation counts.
    const Json request = Json::parse(body.cbegin(), body.cend(), nullptr, false);
    Json last;
    if (request.is_object() && request.contains("contents") && request["contents"].is_array() &&
        !request["contents"].empty()) {
      last = request["contents"].back();
    }
    const QString lastText = QString::fromUtf8(dumpJson(last));
    static const QRegularExpression run(QStringLiteral("RUN: ([^\"\\\\]+)"));
    const auto match = run.match(lastText);
    if (lastText.contains(QLatin1String("functionResponse"))) {
      reply = sseEvent(candidate(Json::array({Json{{"text", "Done."}}}), true));
    } else if (match.hasMatch()) {
      const Json call{{"functionCall",
                       {{"name", "run_shell_command"},
                        {"args", {{"command", toStd(match.captured(1).trimmed())}, {"description", "The test asks"}}}}}};
      reply = sseEvent(candidate(Json::array({call}), true));
    } else {
      reply = sseEvent(candidate(Json::array({Json{{"text", "Hello from "}}}), false)) +
              sseEvent(candidate(Json::array({Json{{"text", "the fake Gemini."}}}), true));
    }
  } else if (path.contains(":countTokens")) {
    reply = dumpJson(Json{{"totalTokens", 5}});
  } else if (path.contains(":generateContent")) {
    const Json choice{{"reasoning", "simple"}, {"model_choice", "flash"}};
    reply = dumpJson(candidate(Json::array({Json{{"text", dumpJson(choice).toStdString()}}}), true));
  } else {
    socket->write("HTTP/1.1 404 Not Found\r\ncontent-length: 0\r\n\r\n");
    return;
  }
  socket->write("HTTP/1.1 200 OK\r\ncontent-type: " + type + "\r\ncontent-length: " + QByteArray::number(reply.size()) +
                "\r\n\r\n" + reply);
}

}  // namespace vexa::testing
