#include <gtest/gtest.h>

#include "vexa/app/workspace/tests/git_workspace_test_support.h"
#include "vexa/features/sidebar/domain/workspace_folders.h"

namespace vexa {
namespace {

using testing::waitFor;

class WorkspaceFoldersTest : public testing::WorkspaceFixture {};

TEST_F(WorkspaceFoldersTest, ProjectsTheirFoldersWorktreesAndSharedGitData) {
  GitWorkspace& workspace = loaded();
  const QString id = workspace.fallbackWorkspaceId();
  const QString project = repository("project");
  testing::git(project, {"worktree", "add", "-q", "-b", "claude/a", root + "/elsewhere"});
  waitFor(workspace.open(project, id));
  const QString commonDir = workspace.repositoryModel(project)->repository().commonDir;
  QString other = id == "work" ? QString("default") : QString("work");

  const WorkspaceFolders mine(workspace, id, [&](const QString& path) -> std::optional<QString> {
    if (path.startsWith(root + "/shares")) return commonDir;
    return std::nullopt;
  });
  struct Case {
    QString path;
    bool inside;
  };
  const QList<Case> cases{{project, true},
                          {project + "/src/deep", true},
                          {project + "-sibling", false},
                          {root + "/elsewhere", true},  // a worktree the open model lists
                          {root + "/shares/clone", true},
                          {root + "/unrelated", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(mine.contains(c.path), c.inside);
  }
  EXPECT_FALSE(WorkspaceFolders(workspace, other).contains(project));
  EXPECT_TRUE(WorkspaceFolders(workspace, std::nullopt).contains(project + "/x"));
  EXPECT_FALSE(WorkspaceFolders(workspace, QString("no-such-workspace")).contains(project));
}

}  // namespace
}  // namespace vexa
