#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "testing/test_support.h"
#include "vexa_providers/src/ci_failure.h"
#include "vexa_providers/src/http_ci_transport.h"
#include "vexa_providers/tests/fake_code_host.h"

using namespace vexa;
using vexa::testing::FakeCodeHost;

namespace {

// The failure a call ended with; fails the test when it succeeded.
template <typename Task>
CiFailure failureOf(Task&& task) {
  try {
    vexa::testing::waitFor(std::forward<Task>(task));
  } catch (const CiFailure& failure) {
    return failure;
  }
  ADD_FAILURE() << "the call succeeded";
  return CiFailure(QString());
}

}  // namespace

TEST(HttpCiTransport, SendsTheHostsHeadersAndReadsTheBody) {
  FakeCodeHost host;
  host.answer("/api/v3/user", {.status = 200, .body = "{}", .headers = {{"x-next-page", "3"}, {"link", "<a>; rel=\"next\""}}});
  HttpCiTransport github({.provider = CiProvider::github});
  const CiResponse response = vexa::testing::waitFor(github.get(QUrl(host.url("/api/v3/user")), "secret", 1024));
  EXPECT_EQ(response.bytes, "{}");
  EXPECT_EQ(response.nextPage, 3);
  EXPECT_EQ(response.link, QString("<a>; rel=\"next\""));
  const auto& sent = host.requests().at(0).headers;
  EXPECT_EQ(sent.value("authorization"), "Bearer secret");
  EXPECT_EQ(sent.value("accept"), "application/vnd.github+json");
  EXPECT_EQ(sent.value("user-agent"), "vexa");
  EXPECT_EQ(sent.value("x-github-api-version"), "2022-11-28");

  HttpCiTransport gitlab;
  Json body = Json::object({{"name", "x"}});
  vexa::testing::waitFor(gitlab.request(QUrl(host.url("/api/v3/user")), "", 1024, "POST", body));
  const auto& posted = host.requests().at(1);
  EXPECT_FALSE(posted.headers.contains("authorization")) << "an empty token sends none";
  EXPECT_EQ(posted.headers.value("accept"), "application/json");
  EXPECT_EQ(posted.headers.value("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(posted.body, "{\"name\":\"x\"}");
  EXPECT_NE(posted.headers.value("user-agent"), "vexa");
}

TEST(HttpCiTransport, StatusesBecomeTheirSentences) {
  struct Case {
    int status;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QString method;
    QString sentence;
    bool reconnect;
    bool uncertain;
    bool rateLimited;
  };
  const QList<Case> cases = {
      {401, {}, "GET", "Authentication expired or invalid. Reconnect to GitHub.", true, false, false},
      {403, {{"x-ratelimit-remaining", "1"}}, "GET",
       "GitHub denied access. Check token permissions, project membership and organization approval or SSO.", true,
       false, false},
      {403, {{"x-ratelimit-remaining", "0"}}, "GET", "GitHub rate limit reached. Try again later.", false, false, true},
      {429, {{"retry-after", "100000"}}, "GET", "GitHub rate limit reached. Try again later.", false, false, true},
      {404, {}, "GET", "Unavailable: removed, no access, or not created yet. Open GitHub for details.", false, false,
       false},
      {302, {{"location", "https://elsewhere.test/x"}}, "GET",
       "GitHub redirected this request. Confirm the canonical host; credentials were not forwarded.", false, false,
       false},
      {422, {}, "POST",
       "GitHub rejected the action (HTTP 422). Refresh the request and check permissions, diff version and merge "
       "requirements.",
       false, false, false},
      {503, {}, "GET", "GitHub is unavailable (HTTP 503). Try again later.", false, false, false},
      {503, {}, "POST", "GitHub is unavailable (HTTP 503). Try again later.", false, true, false},
      {203, {}, "GET", "GitHub is unavailable (HTTP 203). Try again later.", false, false, false},
  };
  FakeCodeHost host;
  FakeClock clock;
  HttpCiTransport transport({.provider = CiProvider::github}, clock);
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("%1 %2").arg(c.method).arg(c.status).toStdString());
    host.answer("/api/v3/repos/a/b", {.status = c.status, .body = "ignored", .headers = c.headers});
    const CiFailure failure = failureOf(transport.request(QUrl(host.url("/api/v3/repos/a/b")), "t", 1024, c.method));
    EXPECT_EQ(failure.description(), c.sentence);
    EXPECT_EQ(failure.reconnect(), c.reconnect);
    EXPECT_EQ(failure.uncertain(), c.uncertain);
    EXPECT_EQ(failure.retryAt().has_value(), c.rateLimited);
    EXPECT_EQ(failure.status().has_value(), !c.rateLimited);
    if (c.status == 429) {
      EXPECT_EQ(*failure.retryAt(), clock.now() + std::chrono::seconds(86400));
    }
  }
}

TEST(HttpCiTransport, RetryMomentsComeFromTheHeaders) {
  const WallTime now(std::chrono::seconds(1'700'000'000));
  struct Case {
    QByteArray retryAfter;
    QByteArray reset;
    WallTime expected;
  };
  const QList<Case> cases = {
      {"0", {}, now + std::chrono::seconds(60)},
      {"-5", {}, now + std::chrono::seconds(60)},
      {"100000", {}, now + std::chrono::seconds(86'400)},
      {"30", {}, now + std::chrono::seconds(30)},
      {"Wed, 21 Oct 2037 07:28:00 GMT", {}, WallTime(std::chrono::seconds(2139722880))},
      {"no date", {}, now + std::chrono::seconds(60)},
      {{}, "1700000500", WallTime(std::chrono::seconds(1'700'000'500))},
      {{}, {}, now + std::chrono::seconds(60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retryAfter.toStdString() + "|" + c.reset.toStdString());
    EXPECT_EQ(ciRetryAt(c.retryAfter, c.reset, now), c.expected);
  }
}

TEST(HttpCiTransport, TheCapEndsTheBodyOrCutsIt) {
  FakeCodeHost host;
  host.answer("/log", {.body = QByteArray(100, 'a')});
  HttpCiTransport transport;
  EXPECT_EQ(vexa::testing::waitFor(transport.get(QUrl(host.url("/log")), "t", 100)).bytes.size(), 100);
  EXPECT_EQ(failureOf(transport.get(QUrl(host.url("/log")), "t", 99)).description(),
            "Response exceeds the preview limit. Narrow the filter or open GitLab.");
  const CiResponse cut = vexa::testing::waitFor(transport.get(QUrl(host.url("/log")), "t", 99, true));
  EXPECT_EQ(cut.bytes, QByteArray(99, 'a'));
  EXPECT_TRUE(cut.truncated);
  EXPECT_EQ(host.requests().back().headers.value("accept"), "text/plain");
}

TEST(HttpCiTransport, DownloadLocationsAreCheckedBeforeTheyAreHandedBack) {
  FakeCodeHost host;
  HttpCiTransport transport({.provider = CiProvider::github});
  const QByteArray path = "/api/v3/repos/a/b/actions/artifacts/7/zip";
  host.answer(path, {.status = 302, .headers = {{"location", "https://blobs.test/file?sig=1"}}});
  const CiResponse accepted = vexa::testing::waitFor(transport.get(QUrl(host.url(path)), "t", 1024));
  EXPECT_EQ(accepted.location, QUrl("https://blobs.test/file?sig=1"));
  EXPECT_TRUE(accepted.bytes.isEmpty());
  for (const QByteArray& location : {QByteArray("http://blobs.test/f"), QByteArray("https://u:p@blobs.test/f"),
                                    QByteArray("https://blobs.test/f#x")}) {
    SCOPED_TRACE(location.toStdString());
    host.answer(path, {.status = 302, .headers = {{"location", location}}});
    EXPECT_EQ(failureOf(transport.get(QUrl(host.url(path)), "t", 1024)).description(),
              "GitHub returned an invalid log download link.");
  }
}

TEST(HttpCiTransport, NoAnswerIsCannotReachForReadsAndUnknownForWrites) {
  FakeClock clock;
  FakeCodeHost host;
  host.answer("/slow", {.stall = true});
  HttpCiTransport transport({.provider = CiProvider::github}, clock);
  auto read = transport.get(QUrl(host.url("/slow")), "t", 1024);
  auto write = transport.request(QUrl(host.url("/slow")), "t", 1024, "POST");
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return host.requests().size() == 2; }));
  clock.advance(std::chrono::seconds(31));
  EXPECT_EQ(failureOf(std::move(read)).description(),
            "Cannot reach GitHub. Check your connection and HTTPS host, then refresh.");
  const CiFailure unknown = failureOf(std::move(write));
  EXPECT_EQ(unknown.description(),
            "The write outcome is unknown. Refresh GitHub before retrying to avoid sending the same action twice.");
  EXPECT_TRUE(unknown.uncertain());

  EXPECT_EQ(failureOf(transport.request(QUrl(host.url("/x")), "t", 1024, "get")).description(),
            "Unsupported request method.");
  transport.close();
  EXPECT_EQ(failureOf(transport.get(QUrl(host.url("/x")), "t", 1024)).description(), "Request canceled.");
}

TEST(HttpCiTransport, AnUntrustedCertificateIsNeverSpokenTo) {
  FakeCodeHost host(false);
  host.answer("/user", {.body = "{}"});
  HttpCiTransport transport;
  EXPECT_EQ(failureOf(transport.get(QUrl(host.url("/user")), "t", 1024)).description(),
            "Cannot reach GitLab. Check your connection and HTTPS host, then refresh.");
  EXPECT_TRUE(host.requests().isEmpty());
}

TEST(HttpCiTransport, HostsGoThroughTheEnvironmentsProxyButThisMachineDoesNot) {
  // A proxy on loopback that records what it was asked to connect to, and refuses.
  QTcpServer proxy;
  ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost));
  QByteArray asked;
  QObject::connect(&proxy, &QTcpServer::newConnection, [&] {
    QTcpSocket* socket = proxy.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [&asked, socket] {
      asked += socket->readAll();
      socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
      socket->disconnectFromHost();
    });
  });
  vexa::testing::ScopedEnv variable("https_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.serverPort()));
  FakeCodeHost host;
  host.answer("/user", {.body = "{}"});
  HttpCiTransport transport;
  EXPECT_EQ(vexa::testing::waitFor(transport.get(QUrl(host.url("/user")), "t", 1024)).bytes, "{}");
  EXPECT_TRUE(asked.isEmpty()) << "loopback is reached directly";
  EXPECT_THROW(vexa::testing::waitFor(transport.get(QUrl("https://code.example/user"), "t", 1024)), CiFailure);
  EXPECT_TRUE(asked.startsWith("CONNECT code.example:443")) << asked.toStdString();
}
