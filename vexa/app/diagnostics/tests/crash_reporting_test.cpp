#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/test_support.h"
#include "vexa/app/diagnostics/crash_report_client.h"
#include "vexa/app/diagnostics/crash_reporting.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {
namespace {

using Rules = CrashReporting::PathRules;

TEST(CrashReportingTest, ScrubLeavesNothingSecret) {
  const QString home = QStringLiteral("/home/ann");
  const QString winHome = QStringLiteral("C:\\Users\\Ann\\");
  const QString classic = QStringLiteral("ghp_") + QString(36, u'A');
  struct Case {
    QString text;
    std::optional<QString> home;
    Rules rules;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"  failed at /home/ann/src/app.cpp\nsecond line /home/ann", home, Rules::posix,
       "failed at ~/src/app.cpp"},
      {"first\r\nsecond", home, Rules::posix, "first"},
      {"open C:/users/ANN/repo/x failed", winHome, Rules::windows, "open ~/repo/x failed"},
      {"open c:\\\\Users//ann\\repo", winHome, Rules::windows, "open ~\\repo"},
      {"/ a single-character home", QStringLiteral("/"), Rules::posix, "/ a single-character home"},
      {"no home /home/ann", std::nullopt, Rules::posix, "no home /home/ann"},
      {"clone https://ann:s3cret@github.com/o/r.git failed", home, Rules::posix,
       "clone https://github.com/o/r.git failed"},
      {"ssh+git://deploy@host.example/x", home, Rules::posix, "ssh+git://host.example/x"},
      {"GET https://h/api?access_token=abc123&page=2 and ?private_token=zz", home, Rules::posix,
       "GET https://h/api?access_token=[token]&page=2 and ?private_token=[token]"},
      {"https://h/x?TOKEN=abc def", home, Rules::posix, "https://h/x?TOKEN=[token] def"},
      {"Authorization: Bearer eyJhbGciOi.x.y rest", home, Rules::posix,
       "Authorization: [token] rest"},
      {"token " + classic + " used", home, Rules::posix, "token [token] used"},
      {"github_pat_" + QString(30, u'a') + "_b", home, Rules::posix, "[token]"},
      {"glpat-" + QString(20, u'x'), home, Rules::posix, "[token]"},
      {"key sk-proj_" + QString(24, u'Z'), home, Rules::posix, "key [token]"},
      {"xoxb-1234567890-abc", home, Rules::posix, "[token]"},
      {"ghp_short is not a token", home, Rules::posix, "ghp_short is not a token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    EXPECT_EQ(CrashReporting::scrub(c.text, c.home, c.rules), c.expected) << c.text.toStdString();
  }
  const QString longLine(301, u'x');
  EXPECT_EQ(CrashReporting::scrub(longLine, home), QString(300, u'x') + QStringLiteral("…"));
  EXPECT_EQ(CrashReporting::scrub(QString(300, u'x'), home), QString(300, u'x'));
}

CrashEvent fullEvent() {
  CrashEvent event;
  event.eventId = QString(32, u'e');
  event.timestamp = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
  event.user = Json::object({{"username", "ann"}});
  event.serverName = QStringLiteral("ann-laptop");
  event.breadcrumbs = Json::array({Json::object({{"message", "clicked"}})});
  event.request = Json::object({{"url", "https://x"}});
  event.modules = Json::object({{"libfoo", "1.0"}});
  event.device = Json::object({{"name", "ann-laptop"}, {"arch", "x86_64"}});
  CrashException exception;
  exception.type = QStringLiteral("StateError");
  exception.value = QStringLiteral("push to https://ann:pw@h/r from /home/ann/r failed\nmore");
  CrashFrame frame;
  frame.absPath = QStringLiteral("/home/ann/src/a.cpp");
  frame.fileName = QStringLiteral("/home/ann/src/a.cpp");
  frame.package = QStringLiteral("/home/ann/build/libapp.so");
  frame.instructionAddress = 0x1234;
  exception.frames = {frame};
  event.exceptions = {exception};
  return event;
}

TEST(CrashReportingTest, BeforeSendRemovesWhatNamesTheUser) {
  const CrashEvent scrubbed =
      CrashReporting::scrubEvent(fullEvent(), QStringLiteral("/home/ann"));
  EXPECT_FALSE(scrubbed.user || scrubbed.serverName || scrubbed.breadcrumbs || scrubbed.request ||
               scrubbed.modules);
  EXPECT_EQ(*scrubbed.device, Json::object({{"arch", "x86_64"}}));
  const CrashException& exception = scrubbed.exceptions.at(0);
  EXPECT_EQ(exception.value, QStringLiteral("push to https://h/r from ~/r failed"));
  EXPECT_EQ(exception.frames.at(0).absPath, QStringLiteral("~/src/a.cpp"));
  EXPECT_EQ(exception.frames.at(0).package, QStringLiteral("~/build/libapp.so"));
  EXPECT_EQ(CrashEvent::fromJson(scrubbed.toJson()), scrubbed);
  EXPECT_EQ(CrashEvent::fromJson(fullEvent().toJson()), fullEvent());
}

TEST(CrashReportingTest, OptionsKeepReportsMinimal) {
  CrashClientOptions options;
  CrashReporting::configureOptions(options);
  EXPECT_EQ(options.environment, QStringLiteral("production"));
  EXPECT_EQ(options.maxBreadcrumbs, 0);
  EXPECT_FALSE(options.beforeBreadcrumb(Json::object()));
  EXPECT_FALSE(options.autoSessionTracking || options.debugPrintBreadcrumbs ||
               options.frameTracking || options.sendModules || options.sendClientReports);
  // Nothing leaves a build that names no endpoint.
  EXPECT_TRUE(options.dsn.isEmpty() || options.dsn.startsWith(QLatin1String("https://")));
  EXPECT_TRUE(options.databasePath);
  EXPECT_TRUE(options.beforeSend(fullEvent()).user == std::nullopt);
}

TEST(CrashReportingTest, OutboxLiesBesideTheSettingsFile) {
  QTemporaryDir dir;
  qputenv("VEXA_SETTINGS", (dir.path() + QStringLiteral("/s/settings.secure")).toUtf8());
  EXPECT_EQ(CrashReporting::nativeDatabasePath(), dir.path() + QStringLiteral("/s/crash-reports"));
  qunsetenv("VEXA_SETTINGS");
}

// A step that waits until the test lets it finish, and counts its runs.
struct HeldStep {
  int runs = 0;
  bool fail = false;
  std::optional<OneShot<>> gate;
  QCoro::Task<void> run() {
    ++runs;
    if (gate) co_await *gate;
    if (fail) throw StateError(QStringLiteral("client failed"));
  }
};

TEST(CrashReportsTest, ClientRunsOnlyInReleaseWithConsent) {
  HeldStep start, close;
  CrashReports debug(false, [&] { return start.run(); }, [&] { return close.run(); });
  testing::waitFor(debug.apply(true));
  EXPECT_EQ(start.runs, 0);
  EXPECT_FALSE(debug.running());

  CrashReports release(true, [&] { return start.run(); }, [&] { return close.run(); });
  testing::waitFor(release.apply(false));
  testing::waitFor(release.apply(std::nullopt));
  EXPECT_EQ(start.runs, 0);
  testing::waitFor(release.apply(true));
  testing::waitFor(release.apply(true));
  EXPECT_EQ(start.runs, 1);
  EXPECT_TRUE(release.running());
  testing::waitFor(release.apply(false));
  EXPECT_EQ(close.runs, 1);
  EXPECT_FALSE(release.running());
}

TEST(CrashReportsTest, AppliesRunInOrderAndFailuresAreRetried) {
  HeldStep start, close;
  CrashReports reports(true, [&] { return start.run(); }, [&] { return close.run(); });
  start.gate.emplace();
  auto first = reports.apply(true);
  auto second = reports.apply(false);
  auto third = reports.apply(true);
  EXPECT_EQ(start.runs, 1);
  EXPECT_EQ(close.runs, 0);  // waits for the first
  start.gate->complete();
  testing::waitFor(std::move(third));
  EXPECT_EQ(start.runs, 2);
  EXPECT_EQ(close.runs, 1);
  EXPECT_TRUE(reports.running());

  close.fail = true;
  testing::waitFor(reports.apply(false));
  EXPECT_TRUE(reports.running());
  close.fail = false;
  testing::waitFor(reports.apply(false));
  EXPECT_FALSE(reports.running());
}

struct FakeConsent : CrashConsentStore {
  std::optional<bool> consent;
  QList<bool> stored;
  std::optional<bool> crashReports() const override { return consent; }
  void setCrashReports(bool value) override {
    consent = value;
    stored << value;
  }
};

TEST(CrashReportsTest, QuestionIsAskedOnceAndRefusesUntilAnswered) {
  auto noStep = [] { return []() -> QCoro::Task<void> { co_return; }(); };
  FakeConsent workspace;
  CrashReports debug(false, noStep, noStep);
  EXPECT_FALSE(debug.question(workspace));

  CrashReports reports(true, noStep, noStep);
  auto toast = reports.question(workspace);
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->title, QStringLiteral("Send crash reports?"));
  EXPECT_EQ(toast->actionLabel, QStringLiteral("Send reports"));
  EXPECT_EQ(workspace.stored, QList<bool>{false});
  workspace.consent.reset();
  EXPECT_FALSE(reports.question(workspace));  // once per run
  toast->action();
  EXPECT_EQ(workspace.consent, true);

  CrashReports later(true, noStep, noStep);
  EXPECT_FALSE(later.question(workspace));  // answered
}

CrashClientOptions outboxOptions(const QString& folder, const QString& home) {
  CrashClientOptions options;
  options.databasePath = folder;
  options.environment = QStringLiteral("production");
  options.beforeSend = [home](CrashEvent event) {
    return CrashReporting::scrubEvent(std::move(event), home);
  };
  return options;
}

QList<CrashEvent> reportsIn(const QString& folder) {
  QList<CrashEvent> events;
  const QDir dir(folder);
  for (const QString& name : dir.entryList({QStringLiteral("*")}, QDir::Files)) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(name.endsWith(QLatin1String(".json"))) << name.toStdString();
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    events << CrashEvent::fromJson(parseJson(file.readAll()));
  }
  return events;
}

// Runs the crash in a child process and answers how it ended.
int crashInChild(const std::function<void()>& crash) {
  const pid_t child = ::fork();
  if (child == 0) {
    crash();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// What happens when an exception leaves a function that may not throw.
void throwUncaught() {
  try {
    throw StateError(QStringLiteral("lost /home/tester/repo with ghp_") + QString(30, u'q'));
  } catch (...) {
    std::terminate();
  }
}

TEST(CrashReportClientTest, FatalSignalLeavesAReport) {
  QTemporaryDir dir;
  const int status = crashInChild([&] {
    CrashReportClient client;
    client.installHandlers(outboxOptions(dir.path(), QStringLiteral("/home/tester")));
    ::raise(SIGSEGV);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const auto events = reportsIn(dir.path());
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(events[0].exceptions.at(0).type, QStringLiteral("SIGSEGV"));
  EXPECT_EQ(events[0].exceptions.at(0).value, QStringLiteral("Fatal signal SIGSEGV"));
  EXPECT_FALSE(events[0].exceptions.at(0).frames.isEmpty());
  EXPECT_EQ(events[0].environment, QStringLiteral("production"));
  EXPECT_EQ(events[0].eventId.size(), 32);
}

TEST(CrashReportClientTest, UncaughtExceptionLeavesAScrubbedReport) {
  QTemporaryDir dir;
  const int status = crashInChild([&] {
    CrashReportClient client;
    client.installHandlers(outboxOptions(dir.path(), QStringLiteral("/home/tester")));
    throwUncaught();
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  const auto events = reportsIn(dir.path());
  ASSERT_EQ(events.size(), 1);  // the abort after the report is not a second crash
  EXPECT_EQ(events[0].exceptions.at(0).type, QStringLiteral("StateError"));
  EXPECT_EQ(events[0].exceptions.at(0).value, QStringLiteral("lost ~/repo with [token]"));
}

// A loopback HTTP endpoint that accepts every post and keeps the bodies.
class FakeReportService : public QObject {
 public:
  FakeReportService() {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
      }
    });
  }
  QString url() const {
    return QStringLiteral("http://127.0.0.1:%1/api/6/store/").arg(server_.serverPort());
  }
  QList<QByteArray> bodies;

 private:
  void read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QByteArray headers = buffer.left(end).toLower();
    const qsizetype at = headers.indexOf("content-length:");
    const int length = at < 0 ? 0 : headers.mid(at + 15, headers.indexOf("\r\n", at) - at - 15).trimmed().toInt();
    if (buffer.size() < end + 4 + length) return;
    bodies << buffer.mid(end + 4, length);
    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
  }
  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> buffers_;
};

TEST(CrashReportClientTest, StartPostsWaitingReportsScrubbed) {
  QTemporaryDir dir;
  FakeReportService service;
  CrashReportClient client;
  auto options = outboxOptions(dir.path(), QStringLiteral("/home/tester"));
  client.installHandlers(options);
  try {
    throw std::runtime_error("failed in /home/tester/x?access_token=abc");
  } catch (...) {
    ASSERT_FALSE(client.recordException(std::current_exception()).isEmpty());
  }
  client.removeHandlers();

  // Without an endpoint nothing leaves the machine.
  testing::waitFor(client.start(options));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
  testing::waitFor(client.close());

  options.dsn = service.url();
  testing::waitFor(client.start(options));
  ASSERT_EQ(service.bodies.size(), 1);
  const CrashEvent sent = CrashEvent::fromJson(parseJson(service.bodies[0]));
  EXPECT_EQ(sent.exceptions.at(0).value, QStringLiteral("failed in ~/x?access_token=[token]"));
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
  testing::waitFor(client.close());
}

}  // namespace
}  // namespace vexa
