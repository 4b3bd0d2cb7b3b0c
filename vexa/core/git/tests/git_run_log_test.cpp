#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLoggingCategory>

#include "vexa/core/git/git_log.h"
#include "vexa/core/git/tests/git_test_repo.h"

namespace vexa {
namespace {

QStringList* captured = nullptr;

void capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
  if (captured && context.category && QLatin1String(context.category) == QLatin1String("vexa.git")) {
    captured->append(message);
  }
}

// Collects what "vexa.git" logs while it lives, with the given logging rules.
struct GitLogLines {
  QStringList lines;
  QtMessageHandler previous;
  explicit GitLogLines(const QString& rules) {
    QLoggingCategory::setFilterRules(rules);
    captured = &lines;
    previous = qInstallMessageHandler(capture);
  }
  ~GitLogLines() {
    qInstallMessageHandler(previous);
    captured = nullptr;
    QLoggingCategory::setFilterRules(QString());
  }
};

TEST(GitRunLog, OffByDefault) {
  testing::GitTestRepo repo;
  GitLogLines log{QString()};
  testing::waitFor(repo.service.run(repo.path(), {"status"}));
  EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
}

TEST(GitRunLog, OneLinePerRunWithSecretsAndUserNamesScrubbed) {
  testing::GitTestRepo repo;
  testing::ScopedEnv home("HOME", QFileInfo(repo.path()).path());
  GitLogLines log{"vexa.git.debug=true"};
  testing::waitFor(repo.service.run(repo.path(), {"status"}));
  // Nothing listens on the discard port, so git fails at once without leaving the machine.
  const QStringList remote{"-c",
                           "credential.https://127.0.0.1.username=alice",
                           "-c",
                           "http.extraHeader=Authorization: Basic YWxpY2U6c2VjcmV0",
                           "ls-remote",
                           "https://alice:ghp_abcdefghijklmnopqrstuvwxyz0123@127.0.0.1:9/r.git",
                           "alice@127.0.0.1:r.git"};
  EXPECT_THROW(testing::waitFor(repo.service.run(repo.path(), remote)), GitFailure);

  ASSERT_EQ(log.lines.size(), 2) << log.lines.join('\n').toStdString();
  const QString folder = "(in ~/" + QFileInfo(repo.path()).fileName() + ")";
  EXPECT_TRUE(log.lines[0].startsWith("git --no-pager --literal-pathspecs status " + folder + " exit 0 in "))
      << log.lines[0].toStdString();
  EXPECT_TRUE(log.lines[0].endsWith(" ms"));
  const QString& failed = log.lines[1];
  EXPECT_TRUE(failed.contains("ls-remote https://127.0.0.1:9/r.git [user]@127.0.0.1:r.git " + folder +
                              " exit 128 in "))
      << failed.toStdString();
  EXPECT_TRUE(failed.contains("credential.https://127.0.0.1.username=[user]")) << failed.toStdString();
  EXPECT_TRUE(failed.contains("http.extraHeader=[token]")) << failed.toStdString();
  for (const char* secret : {"alice", "ghp_", "YWxpY2U6c2VjcmV0"}) {
    EXPECT_FALSE(failed.contains(secret)) << secret;
  }
}

}  // namespace
}  // namespace vexa
