#include <gtest/gtest.h>

#include "vexa/core/git/agent_branch_prefixes.h"

using namespace vexa;

TEST(AgentBranchPrefixes, Problems) {
  const QString notGit = " is not the start of a branch name Git allows.";
  struct Case {
    QString prefix;
    std::optional<QString> problem;
  };
  const Case cases[] = {
      {"agent/", std::nullopt},
      {"team/bots/", std::nullopt},
      {"agent", "A prefix ends with /, such as agent/."},
      {"", "A prefix ends with /, such as agent/."},
      {QString(64, u'a') + "/", "A prefix has at most 64 characters."},
      {QString(63, u'a') + "/", std::nullopt},
      {"team/.hidden/", "team/.hidden/" + notGit},
      {"ci/x.lock/", "ci/x.lock/" + notGit},
      {"-x/", "-x/" + notGit},
      {"a..b/", "a..b/" + notGit},
      {"a@{b/", "a@{b/" + notGit},
      {"a b/", "a b/" + notGit},
      {"a:b/", "a:b/" + notGit},
      {"a\\b/", "a\\b/" + notGit},
      {"a\x7f" "b/", "a\x7f" "b/" + notGit},
      {"a//", "a//" + notGit},
      {"/", "/" + notGit},
      {"claude/extra/", "claude/ branches always count."},
      {"codex/", "codex/ branches always count."},
      {"claudette/", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(AgentBranchPrefixes::problem(c.prefix), c.problem) << c.prefix.toStdString();
}

TEST(AgentBranchPrefixes, OwnedOfferedMatches) {
  const QStringList prefixes{"agent/", "agent/fix/"};
  EXPECT_EQ(AgentBranchPrefixes::owned("agent/fix/login", prefixes), QString("agent/fix/"));
  EXPECT_EQ(AgentBranchPrefixes::owned("agent/login", prefixes), QString("agent/"));
  EXPECT_EQ(AgentBranchPrefixes::owned("feature/login", prefixes), std::nullopt);
  EXPECT_TRUE(AgentBranchPrefixes::matches("agent/x", prefixes));
  EXPECT_FALSE(AgentBranchPrefixes::matches("agents", prefixes));

  EXPECT_EQ(AgentBranchPrefixes::offered("feature/login", {}), QString("feature/"));
  EXPECT_EQ(AgentBranchPrefixes::offered("feature/a/b", {}), QString("feature/"));
  EXPECT_EQ(AgentBranchPrefixes::offered("claude/task", {}), std::nullopt);
  EXPECT_EQ(AgentBranchPrefixes::offered("/task", {}), std::nullopt);
  EXPECT_EQ(AgentBranchPrefixes::offered("main", {}), std::nullopt);
  EXPECT_EQ(AgentBranchPrefixes::offered("agent/x", prefixes), std::nullopt);
  EXPECT_EQ(AgentBranchPrefixes::offered(".hidden/x", {}), std::nullopt);
}
