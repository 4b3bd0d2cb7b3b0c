#include <gtest/gtest.h>

#include "testing/test_support.h"
#include "vexa/core/git/git_service.h"
#include <QCoreApplication>
#include <QMouseEvent>

#include "vexa/features/sidebar/presentation/branch_list.h"
#include "vexa/features/sidebar/presentation/tree_row_list.h"
#include "vexa/features/sidebar/tests/sidebar_fixture.h"

namespace vexa {
namespace {

QStringList texts(const QList<TreeRow>& rows, TreeRow::Kind kind) {
  QStringList out;
  for (const TreeRow& row : rows)
    if (row.kind == kind) out << row.label;
  return out;
}

qsizetype branchRows(const QList<TreeRow>& rows) {
  return std::count_if(rows.begin(), rows.end(), [](const TreeRow& r) { return r.kind == TreeRow::Kind::branch; });
}

QStringList shape(const QList<TreeRowAction>& actions) {
  QStringList out;
  for (const TreeRowAction& a : actions) {
    if (a.divider) continue;
    out << a.label + (a.enabled ? "" : " (off)");
  }
  return out;
}

GitBranch local(const QString& name, bool current = false) {
  GitBranch branch;
  branch.name = name;
  branch.current = current;
  branch.oid = "abc123";
  return branch;
}

TEST(BranchList, ARealProjectsBranchesAreGroupedAndCut) {
  testing::AgentsProject project;
  // The fixture's fork and mirror refs belong to remotes once these are configured.
  testing::git(project.project, {"remote", "add", "fork", project.bare});
  testing::git(project.project, {"remote", "add", "mirror", project.bare});
  GitService service;
  const GitSnapshot snapshot = testing::waitFor(
      service.snapshot(GitRepository{project.project, project.commonDir, project.commonDir}));
  auto input = std::make_shared<BranchListInput>();
  input->snapshot = snapshot;
  input->path = project.project;
  auto handlers = std::make_shared<const BranchListHandlers>();
  QList<TreeRow> rows = branchListRows(input, handlers);
  const QStringList headings = texts(rows, TreeRow::Kind::heading);
  // 250 topics, side and main are yours; claude/alpha, claude/old and codex/beta the agents'.
  ASSERT_GE(headings.size(), 5) << headings.join(" | ").toStdString() << " notes: " << texts(rows, TreeRow::Kind::note).join(" | ").toStdString();
  EXPECT_EQ(headings[0], "YOURS · 252");
  EXPECT_EQ(headings[1], "AGENTS’ · 3");
  EXPECT_EQ(headings[2], "REMOTES · 451");
  EXPECT_EQ(headings[3], "fork");
  EXPECT_EQ(headings[4], "mirror");
  EXPECT_EQ(headings.size(), 5) << "the third remote is cut before its heading";
  EXPECT_EQ(texts(rows, TreeRow::Kind::note), (QStringList{"52 more · refine the search", "251 more · refine the search"}));
  // 200 of yours, 3 agents', 200 remote rows.
  EXPECT_EQ(branchRows(rows), 403);

  // An agent's branch checked out in a linked worktree: the menu opens that worktree and
  // neither renames nor deletes it.
  const auto alpha = std::find_if(rows.begin(), rows.end(), [](const TreeRow& r) { return r.key == "branch-refs/heads/claude/alpha"; });
  ASSERT_NE(alpha, rows.end());
  EXPECT_EQ(*alpha->subtitle, "In alpha · No upstream");
  const QStringList menu = shape(alpha->actions);
  EXPECT_EQ(menu.mid(0, 3), (QStringList{"Open owning worktree", "Switch to claude/alpha here…", "Show its chats"}));
  EXPECT_FALSE(menu.contains("Rename…"));
  EXPECT_FALSE(menu.contains("Delete…"));
  EXPECT_EQ(alpha->quick->tooltip, "Open worktree: " + project.claude);
  const auto topic = std::find_if(rows.begin(), rows.end(), [](const TreeRow& r) { return r.key == "branch-refs/heads/topic/0"; });
  ASSERT_NE(topic, rows.end());
  EXPECT_EQ(topic->quick->tooltip, "Switch to topic/0…");
  const auto old = std::find_if(rows.begin(), rows.end(), [](const TreeRow& r) { return r.key == "branch-refs/heads/claude/old"; });
  ASSERT_NE(old, rows.end());
  EXPECT_TRUE(old->subtitle->startsWith("Prunable worktree"));
  EXPECT_EQ(shape(old->actions).mid(0, 2), (QStringList{"Open owning worktree", "Show its chats"}));

  // With a query the headings count what matches of the totals.
  input->query = " TOPIC/1 ";
  rows = branchListRows(input, handlers);
  EXPECT_EQ(texts(rows, TreeRow::Kind::heading).mid(0, 3),
            (QStringList{"YOURS · 111 of 252", "AGENTS’ · 0 of 3", "REMOTES · 0 of 451"}));
  EXPECT_EQ(texts(rows, TreeRow::Kind::note).mid(0, 1), QStringList{"None match"});
}

TEST(BranchList, LocalOnlyDetachedAndStacked) {
  auto input = std::make_shared<BranchListInput>();
  input->snapshot.branch = "Detached HEAD at abc123";
  input->snapshot.branches = {local("b"), local("a"), local("Z")};
  auto handlers = std::make_shared<const BranchListHandlers>();
  QList<TreeRow> rows = branchListRows(input, handlers);
  EXPECT_EQ(texts(rows, TreeRow::Kind::heading), (QStringList{"LOCAL · 3", "REMOTES · 0"}));
  EXPECT_EQ(texts(rows, TreeRow::Kind::branch), (QStringList{"Z", "a", "b"}));
  EXPECT_EQ(texts(rows, TreeRow::Kind::note), QStringList{"No remote-tracking branches"});
  const QStringList menu = shape(rows[1].actions);
  EXPECT_TRUE(menu.contains("Merge Z (switch to a branch first) (off)"));
  EXPECT_TRUE(menu.contains("Rebase onto Z (switch to a branch first) (off)"));
  EXPECT_FALSE(menu.join(",").contains(" into Z"));

  // Ten branches stacked in a chain, and two on each other.
  QList<GitBranch> chain;
  QMap<QString, StackStatus> stacks;
  for (int i = 0; i < 10; ++i) {
    chain << local(QString("s%1").arg(i));
    if (i > 0) stacks[QString("refs/heads/s%1").arg(i)].link.parent = QString("refs/heads/s%1").arg(i - 1);
  }
  chain << local("x") << local("y");
  stacks["refs/heads/x"].link.parent = "refs/heads/y";
  stacks["refs/heads/y"].link.parent = "refs/heads/x";
  QList<int> depths;
  QStringList order;
  for (const auto& [branch, depth] : stackedBranches(chain, stacks)) {
    order << branch.name;
    depths << depth;
  }
  EXPECT_EQ(order, (QStringList{"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "x", "y"}));
  EXPECT_EQ(depths, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 0, 1}));
}

TEST(BranchList, TheDefaultBranchHeldElsewhereIsTakenBackHere) {
  auto input = std::make_shared<BranchListInput>();
  input->path = "/r";
  input->defaultBranch = "main";
  input->snapshot.branch = "dev";
  input->snapshot.branches = {local("dev", true), local("main")};
  input->snapshot.worktrees = {GitWorktree{.path = "/r", .branch = "dev", .ref = "refs/heads/dev", .main = true},
                               GitWorktree{.path = "/r/wt", .branch = "main", .ref = "refs/heads/main"}};
  input->busy = true;
  QStringList calls;
  auto handlers = std::make_shared<BranchListHandlers>();
  handlers->onSwitch = [&](const GitBranch& b) { calls << "switch " + b.name; };
  handlers->onOpenWorktree = [&](const QString& path) { calls << "open " + path; };
  const QList<TreeRow> rows = branchListRows(input, handlers);
  const TreeRow& main = rows[2];
  ASSERT_EQ(main.key, "branch-refs/heads/main");
  EXPECT_EQ(main.quick->tooltip, "Switch to main here… (wt lets go of it)");
  // While busy the button stays (an owner holds the branch) but the switch waits.
  EXPECT_TRUE(main.quick->enabled);
  main.quick->run();
  EXPECT_TRUE(calls.isEmpty());
  input->busy = false;
  main.quick->run();
  EXPECT_EQ(calls, QStringList{"switch main"});

  // Clicking the quick button in the list runs it instead of inspecting.
  TreeRowList list;
  list.resize(300, 300);
  list.setRows(rows);
  list.show();
  QCoreApplication::processEvents();
  const QRect rect = list.visualRect(list.rowModel()->index(2));
  const QPointF at = TreeRowDelegate::quickRect(rect, Qt::LeftToRight).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, list.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(list.viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, list.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
  QCoreApplication::sendEvent(list.viewport(), &release);
  EXPECT_EQ(calls, (QStringList{"switch main", "switch main"}));
}

TEST(BranchList, ChoicesAreCheckedAgain) {
  BranchListInput input;
  input.snapshot.branch = "main";
  input.snapshot.branches = {local("main", true), local("feature")};
  input.prefixes = {"bot/"};
  QStringList calls;
  BranchListHandlers handlers;
  handlers.onSwitch = [&](const GitBranch& b) { calls << "switch " + b.name; };
  handlers.onDelete = [&](const GitBranch& b) { calls << "delete " + b.name; };
  handlers.onPrefixes = [&](const QStringList& p) { calls << "prefixes " + p.join(","); };
  handlers.copy = [&](const QString& t) { calls << "copy " + t; };
  const GitBranch feature = input.snapshot.branches[1];
  const GitBranch main = input.snapshot.branches[0];
  branchChosen(BranchAction::switchBranch, input, feature, std::nullopt, handlers);
  branchChosen(BranchAction::remove, input, main, std::nullopt, handlers);  // current: never deleted
  branchChosen(BranchAction::countAgents, input, local("wip/x"), std::nullopt, handlers);
  branchChosen(BranchAction::uncountAgents, input, local("bot/y"), std::nullopt, handlers);
  branchChosen(BranchAction::uncountAgents, input, local("claude/y"), std::nullopt, handlers);  // built in
  input.busy = true;
  branchChosen(BranchAction::switchBranch, input, feature, std::nullopt, handlers);
  branchChosen(BranchAction::remove, input, feature, std::nullopt, handlers);
  branchChosen(BranchAction::copyRef, input, feature, std::nullopt, handlers);
  EXPECT_EQ(calls, (QStringList{"switch feature", "prefixes bot/,wip/", "prefixes ", "copy refs/heads/feature"}));
}

}  // namespace
}  // namespace vexa
