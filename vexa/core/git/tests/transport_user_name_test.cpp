#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/git/agent_branch_prefixes.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/git/tests/git_remote_fixture.h"

namespace vexa {
namespace {

using testing::IsolatedGit;

TEST(TokenUserNameTest, TheHelperIsAskedWithTheTransportsUserName) {
  IsolatedGit isolated;
  QTemporaryDir dir;
  GitService service;
  for (const auto& [given, expected] : QList<std::pair<std::optional<QString>, QString>>{
           {QString("oauth2"), "oauth2"}, {std::nullopt, "x-access-token"}, {QString("bad name\n"), "x-access-token"},
           {QString("oauth2\n"), "x-access-token"}}) {
    GitTransport token{"Lab", std::nullopt, QString("git.example.test"), QString("tok-1"), given};
    auto invocation = testing::waitFor(service.transportInvocation(token, false, true));
    GitRunOptions options;
    options.environment = invocation.environment;
    options.input = QByteArray("protocol=https\nhost=git.example.test\n\n");
    QStringList arguments = invocation.options;
    arguments << "credential" << "fill";
    EXPECT_EQ(QString::fromUtf8(testing::waitFor(service.run(dir.path(), arguments, options))),
              "protocol=https\nhost=git.example.test\nusername=" + expected + "\npassword=tok-1\n");
  }
  testing::waitFor(service.dispose());
}

// PCRE's "$" also matches before a final line feed; every check that accepts text ends at its real end.
TEST(TrailingLineFeedTest, EveryValidatingPatternRefusesIt) {
  EXPECT_TRUE(AgentBranchPrefixes::problem(QStringLiteral("agent\n/")).has_value());
  EXPECT_EQ(AgentBranchPrefixes::problem(QStringLiteral("agent/")), std::nullopt);
  EXPECT_FALSE(CommitSearch::matchesHash(QStringLiteral("abcd\n")));
  EXPECT_TRUE(CommitSearch::matchesHash(QStringLiteral("abcd")));
  GitChange picture;
  picture.path = QStringLiteral("a.png\n");
  EXPECT_FALSE(picture.isImage());

  IsolatedGit isolated;
  GitService service;
  GitTransport token{"Lab", std::nullopt, QString("git.example.test\n"), QString("tok-1"), std::nullopt};
  try {
    testing::waitFor(service.transportInvocation(token, false, true));
    ADD_FAILURE() << "a host with a line feed was accepted";
  } catch (const GitFailure& failure) {
    EXPECT_EQ(failure.message(), "The HTTPS token has no valid host to be used for.");
  }
  testing::waitFor(service.dispose());
}

}  // namespace
}  // namespace vexa
