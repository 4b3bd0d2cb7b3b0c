// The JSON-RPC peer: numbering, matching, time-outs and the end, over a recorded channel and over
// the stand-in agent.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/agents/chat/agent_process.h"
#include "vexa/core/agents/rpc/json_rpc_peer.h"

namespace vexa {
namespace {

using testing::waitFor;
using testing::waitUntil;

struct Peer {
  QStringList written;
  FakeClock clock;
  bool writable = true;
  std::unique_ptr<JsonRpcPeer> peer;
  QList<RpcNotification> notes;
  QList<RpcRequest> asks;
  explicit Peer(bool versioned = false) {
    peer = std::make_unique<JsonRpcPeer>(
        [this](const QString& line) {
          written.append(line);
          return writable;
        },
        JsonRpcPeer::Options{versioned, &clock});
    QObject::connect(peer.get(), &JsonRpcPeer::notified, [this](const RpcNotification& n) { notes.append(n); });
    QObject::connect(peer.get(), &JsonRpcPeer::requested, [this](const RpcRequest& r) { asks.append(r); });
  }
  // What still waits fails, so no request outlives its test.
  ~Peer() { peer->close(); }
  void feed(const QByteArray& line) { peer->receiveOutput(line + "\n"); }
};

// The outcome of a request once settled: the result's text, or the failure's text form.
struct Outcome {
  std::optional<Json> result;
  std::exception_ptr error;
  bool settled = false;
};

std::shared_ptr<Outcome> track(QCoro::Task<Json> task) {
  auto outcome = std::make_shared<Outcome>();
  [](QCoro::Task<Json> task, std::shared_ptr<Outcome> outcome) -> QCoro::Task<> {
    try {
      outcome->result = co_await task;
    } catch (...) {
      outcome->error = std::current_exception();
    }
    outcome->settled = true;
  }(std::move(task), outcome);
  return outcome;
}

QString failureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Failure& failure) {
    return failure.toString();
  }
}

TEST(JsonRpcPeerTest, NumbersRequestsAndMatchesAnswers) {
  Peer p;
  auto first = track(p.peer->request(QStringLiteral("initialize"), Json{{"a", 1}}));
  auto second = track(p.peer->request(QStringLiteral("thread/start"), Json::object()));
  ASSERT_EQ(p.written.size(), 2);
  EXPECT_EQ(p.written[0], QStringLiteral(R"({"id":1,"method":"initialize","params":{"a":1}})"));
  EXPECT_EQ(parseJson(p.written[1])["id"], 2);
  p.feed(R"({"id":"2","result":{"wrong":true}})");  // a text id answers nothing
  p.feed(R"({"id":9,"result":{}})");                // nothing waits for 9
  EXPECT_FALSE(second->settled);
  p.feed(R"({"id":2,"result":{"thread":{"id":"t"}}})");
  p.feed(R"({"id":1,"result":5})");
  ASSERT_TRUE(first->settled && second->settled);
  EXPECT_EQ(*first->result, Json::object());
  EXPECT_EQ((*second->result)["thread"]["id"], "t");
  p.feed(R"({"id":1,"result":{"late":true}})");  // answered already: dropped
  EXPECT_FALSE(p.peer->closed());
}

TEST(JsonRpcPeerTest, ErrorAnswersFailTheirRequest) {
  struct Case {
    const char* answer;
    std::optional<long long> code;
    QString message;
  };
  const Case cases[] = {
      {R"({"code":-32600,"message":"bad"})", -32600, QStringLiteral("bad")},
      {R"({"code":-32600})", -32600, QStringLiteral(R"({"code":-32600})")},
      {R"({"code":"x","message":null})", std::nullopt, QStringLiteral(R"({"code":"x","message":null})")},
      // An error that is not an object still means the request failed.
      {R"("x")", std::nullopt, QStringLiteral(R"("x")")},
      {R"(null)", std::nullopt, QStringLiteral("null")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Peer p;
    auto outcome = track(p.peer->request(QStringLiteral("turn/start"), Json::object()));
    p.feed(QByteArray(R"({"id":1,"error":)") + c.answer + "}");
    ASSERT_TRUE(outcome->settled);
    ASSERT_TRUE(outcome->error);
    try {
      std::rethrow_exception(outcome->error);
    } catch (const RpcError& error) {
      EXPECT_EQ(error.method(), QStringLiteral("turn/start"));
      EXPECT_EQ(error.code(), c.code);
      EXPECT_EQ(error.message(), c.message);
      EXPECT_EQ(error.toString(), QStringLiteral("turn/start: ") + c.message);
      EXPECT_EQ(describeRpcError(outcome->error), c.message);
    }
  }
}

TEST(JsonRpcPeerTest, TellsRequestsFromNotificationsAndSkipsWhatIsNoObject) {
  Peer p;
  for (const QByteArray& line : {QByteArray(""), QByteArray("[1,2]"), QByteArray("null"), QByteArray("not json {")})
    p.feed(line);
  p.feed(R"({"id":null,"method":"turn/started","params":[1]})");
  p.feed(R"({"id":"r-1","method":"item/commandExecution/requestApproval","params":{"command":"ls"}})");
  p.feed(R"({"method":"thread/started","params":{"thread":{}}})");
  ASSERT_EQ(p.notes.size(), 2);
  EXPECT_EQ(p.notes[0].method, QStringLiteral("turn/started"));
  EXPECT_EQ(p.notes[0].params, Json::object());
  EXPECT_EQ(p.notes[1].method, QStringLiteral("thread/started"));
  ASSERT_EQ(p.asks.size(), 1);
  EXPECT_EQ(p.asks[0].id, "r-1");
  EXPECT_EQ(p.asks[0].params["command"], "ls");
  EXPECT_FALSE(p.peer->closed());
}

TEST(JsonRpcPeerTest, WritesEachShapeVersionedOrNot) {
  Peer plain;
  plain.peer->notify(QStringLiteral("initialized"));
  plain.peer->respond(Json("r-1"), Json{{"decision", "accept"}});
  plain.peer->respondError(Json(4), -32601, QStringLiteral("no such method"));
  EXPECT_EQ(plain.written, (QStringList{R"({"method":"initialized"})", R"({"id":"r-1","result":{"decision":"accept"}})",
                                        R"({"id":4,"error":{"code":-32601,"message":"no such method"}})"}));
  Peer versioned(true);
  versioned.peer->respond(Json(3), Json::object());
  versioned.peer->notify(QStringLiteral("session/cancel"), Json{{"sessionId", "s"}});
  auto ask = track(versioned.peer->request(QStringLiteral("initialize"), Json::object()));
  EXPECT_EQ(versioned.written,
            (QStringList{R"({"jsonrpc":"2.0","id":3,"result":{}})",
                         R"({"jsonrpc":"2.0","method":"session/cancel","params":{"sessionId":"s"}})",
                         R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"}));
}

TEST(JsonRpcPeerTest, TimesOutAndIgnoresTheLateAnswer) {
  Peer p;
  auto slow = track(p.peer->request(QStringLiteral("initialize"), Json::object(), std::chrono::seconds(20)));
  p.clock.advance(std::chrono::seconds(19));
  EXPECT_FALSE(slow->settled);
  p.clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(slow->settled);
  EXPECT_EQ(failureText(slow->error), QStringLiteral("TimeoutException: initialize took longer than 0:00:20.000000."));
  p.feed(R"({"id":1,"result":{}})");
  EXPECT_FALSE(p.peer->closed());
  EXPECT_EQ(rpcDuration(std::chrono::microseconds(3'725'000'042)), QStringLiteral("1:02:05.000042"));

  // Longer than one timer can count: a prompt waits 30 days.
  auto prompt = track(p.peer->request(QStringLiteral("session/prompt"), Json::object(), std::chrono::hours(24 * 30)));
  p.clock.advance(std::chrono::hours(24 * 30) - std::chrono::seconds(1));
  EXPECT_FALSE(prompt->settled);
  p.clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(prompt->settled);
  EXPECT_EQ(describeRpcError(prompt->error), QStringLiteral("TimeoutException: session/prompt took longer than 720:00:00.000000."));
}

TEST(JsonRpcPeerTest, EndingFailsWhatWaitsInOrderAndRefusesMore) {
  Peer p;
  auto a = track(p.peer->request(QStringLiteral("thread/start"), Json::object()));
  auto b = track(p.peer->request(QStringLiteral("turn/start"), Json::object()));
  p.peer->outputEnded();
  ASSERT_TRUE(a->settled && b->settled);
  EXPECT_EQ(describeRpcError(a->error), QStringLiteral("The connection closed before thread/start answered."));
  EXPECT_EQ(describeRpcError(b->error), QStringLiteral("The connection closed before turn/start answered."));
  ASSERT_TRUE(p.peer->done().isCompleted());
  EXPECT_EQ(p.peer->done().result(), nullptr);
  auto refused = track(p.peer->request(QStringLiteral("initialize"), Json::object()));
  EXPECT_EQ(describeRpcError(refused->error), QStringLiteral("The connection is closed."));
  const qsizetype before = p.written.size();
  p.peer->notify(QStringLiteral("initialized"));
  EXPECT_EQ(p.written.size(), before);

  // A failed write ends the peer with its cause.
  Peer broken;
  broken.writable = false;
  auto lost = track(broken.peer->request(QStringLiteral("initialize"), Json::object()));
  ASSERT_TRUE(lost->settled);
  EXPECT_TRUE(broken.peer->closed());
  EXPECT_TRUE(broken.peer->done().result());
}

TEST(JsonRpcPeerTest, MalformedBytesAreReplacedAndTheLineLimitEndsThePeer) {
  Peer p;
  auto ask = track(p.peer->request(QStringLiteral("model/list"), Json::object()));
  p.peer->receiveOutput(QByteArray(R"({"method":"item/agentMessage/delta","params":{"delta":"a)") + "\xff" + "b\"}}\r\n");
  ASSERT_EQ(p.notes.size(), 1);
  EXPECT_EQ(p.notes[0].params["delta"], "a\xEF\xBF\xBD" "b");
  // Exactly the limit is read (as not JSON, so skipped); one more character ends the peer.
  p.peer->receiveOutput(QByteArray(JsonRpcPeer::kMaxLine, 'a') + "\r");
  EXPECT_FALSE(p.peer->closed());
  p.peer->receiveOutput(QByteArray(JsonRpcPeer::kMaxLine + 1, 'a'));
  EXPECT_FALSE(p.peer->closed());
  p.peer->receiveOutput("\n");
  ASSERT_TRUE(p.peer->closed());
  EXPECT_EQ(describeRpcError(ask->error), QStringLiteral("A message longer than 16777216 characters arrived."));
}

// The stand-in agent: a malformed byte, a line over the limit held in pieces, an early exit.
TEST(JsonRpcPeerTest, OverTheStandInAgent) {
  struct Case {
    const char* name;
    QStringList script;
    QString failure;  // empty: the request is answered
  };
  const Case cases[] = {
      {"malformed byte", {"read", "hex 7b226964223a312c22726573756c74223a7b2278223a2261ff227d7d0a", "read"}, {}},
      {"over-long line", {"read", "big 16777217", "read"}, "A message longer than 16777216 characters arrived."},
      {"early exit", {"read", "exit 3"}, "The connection closed before initialize answered."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    QFile script(folder.filePath(QStringLiteral("script")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write((c.script.join('\n') + '\n').toUtf8());
    script.close();
    AgentProcess::Options options;
    options.workingDirectory = folder.path();
    auto process = AgentProcess::start(QStringLiteral(VEXA_AGENT_STANDIN), {}, options);
    JsonRpcPeer peer(*process, {});
    auto outcome = track(peer.request(QStringLiteral("initialize"), Json::object()));
    ASSERT_TRUE(waitUntil([&] { return outcome->settled; }));
    if (c.failure.isEmpty()) {
      ASSERT_FALSE(outcome->error);
      EXPECT_EQ((*outcome->result)["x"], "a\xEF\xBF\xBD");
      EXPECT_FALSE(peer.closed());
    } else {
      EXPECT_EQ(describeRpcError(outcome->error), c.failure);
    }
    peer.close();
    waitFor(process->end());
  }
}

}  // namespace
}  // namespace vexa
