#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/agents/acp/acp_agents.h"

namespace vexa {
namespace {

void makeFile(const QString& path, bool executable) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("#!/bin/sh\n");
  file.close();
  QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
  if (executable) permissions |= QFile::ExeOwner;
  file.setPermissions(permissions);
}

TEST(AcpAgentsTest, TheTable) {
  const QList<AcpAgent>& known = AcpAgent::known();
  ASSERT_EQ(known.size(), 16);
  EXPECT_EQ(known[0], (AcpAgent{"gemini", "Gemini CLI", "gemini", {"--acp"}}));
  EXPECT_EQ(known[3].arguments, (QStringList{"agent", "stdio"}));
  EXPECT_EQ(known[5].label, QStringLiteral("goose"));
  EXPECT_TRUE(known[12].arguments.isEmpty());
  EXPECT_EQ(known[13].command, QStringLiteral("amp-acp"));
}

TEST(AcpAgentsTest, FoldersAndTheStartPath) {
  EXPECT_EQ(AcpAgent::folders(QStringLiteral("/h"), QStringLiteral("/a::/b:/a")),
            (QStringList{"/a", "/b", "/a", "/h/.local/bin", "/opt/homebrew/bin", "/usr/local/bin", "/h/.bun/bin",
                         "/h/.npm-global/bin", "/h/.cargo/bin", "/h/.grok/bin", "/h/.opencode/bin"}));
  EXPECT_EQ(AcpAgent::folders(QString(), std::nullopt).first(), QStringLiteral("/.local/bin"));
  EXPECT_EQ(AcpAgent::pathFor(QStringLiteral("/usr/local/bin/kilo"), QStringLiteral("/h"), QStringLiteral("/x:/usr/local/bin")),
            QStringLiteral("/usr/local/bin:/h/.local/bin:/opt/homebrew/bin:/h/.bun/bin:/h/.npm-global/bin:"
                           "/h/.cargo/bin:/h/.grok/bin:/h/.opencode/bin:/x"));
}

TEST(AcpAgentsTest, InstalledAgentsInTableAndFolderOrder) {
  QTemporaryDir root;
  const QString a = root.filePath(QStringLiteral("a"));
  const QString b = root.filePath(QStringLiteral("b"));
  makeFile(b + "/gemini", true);
  makeFile(a + "/gemini", true);
  makeFile(a + "/kimi", false);               // not executable
  QDir().mkpath(a + "/goose");                // a folder
  makeFile(b + "/goose-real", true);
  QFile::link(b + "/goose-real", b + "/goose");  // a link to a file counts
  makeFile(a + "/opencode", true);
  const auto found = testing::waitFor(AcpAgent::installed({b, a, b, root.filePath(QStringLiteral("missing"))}));
  ASSERT_EQ(found.size(), 3);
  EXPECT_EQ(found[0].agent.id, QStringLiteral("gemini"));
  EXPECT_EQ(found[0].executable, b + "/gemini");
  EXPECT_EQ(found[1].agent.id, QStringLiteral("opencode"));
  EXPECT_EQ(found[2].agent.id, QStringLiteral("goose"));
  EXPECT_EQ(found[2].executable, b + "/goose");
  EXPECT_TRUE(testing::waitFor(AcpAgent::installed({root.filePath(QStringLiteral("missing"))})).isEmpty());
}

}  // namespace
}  // namespace vexa
