#include <gtest/gtest.h>

#include "testing/test_support.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QVBoxLayout>

#include "vexa/features/sidebar/domain/worktree_facts.h"
#include "vexa/features/sidebar/presentation/branch_list.h"
#include "vexa/features/sidebar/presentation/project_rows.h"
#include "vexa/features/sidebar/presentation/tree_row_list.h"
#include "vexa_ui/src/theme/app_theme.h"
#include "vexa_ui/src/theme/theme_data.h"

namespace vexa {
namespace {

using vexa::testing::galleryFolder;

// A sidebar as a user sees it: the summary, a group with a project, the open project, its Done
// heading and worktrees with agents under one of them.
QList<TreeRow> sampleRows(bool narrow, WallTime now) {
  WorkspaceSidebarHandlers plain;
  plain.onOpenPath = [](const QString&) {};
  const auto handlers = std::make_shared<const WorkspaceSidebarHandlers>(plain);
  QList<TreeRow> rows;
  AgentStatusView working{.status = AgentStatus::working};
  AgentStatusView waiting{.status = AgentStatus::needsYou};
  const AgentStatusCounts counts = AgentStatusCounts::of({working, waiting});
  rows << allProjectsRow(QString("1.4 GB"), counts, narrow, plain, [] {});
  GroupRowInput group;
  group.group = ProjectGroup{"g", "Clients", "/src/clients"};
  group.members = 1;
  group.narrow = narrow;
  group.toggle = [] {};
  rows << groupTreeRow(group, handlers);
  ProjectRowInput client;
  client.profile = ProjectProfile{"c", "acme-portal", "/src/clients/acme-portal", ""};
  client.group = group.group;
  client.total = "312 MB";
  client.narrow = narrow;
  client.line = LineNudge{false, true, [](int) {}};
  rows << projectTreeRow(client, handlers);
  ProjectRowInput open;
  open.profile = ProjectProfile{"v", "vexa <main>", "/src/vexa", ""};
  open.current = open.selected = true;
  open.total = "1.1 GB";
  open.counts = counts;
  open.narrow = narrow;
  rows << projectTreeRow(open, handlers);

  WorktreeRowInput folder;
  folder.tree.worktree = GitWorktree{.path = "/src/vexa", .branch = "main", .main = true};
  folder.tree.available = true;
  folder.projectOpenHere = folder.current = true;
  folder.facts = "Current · Clean · In main";
  folder.size = "804 MB";
  folder.narrow = narrow;
  rows << worktreeTreeRow(folder, handlers);
  WorktreeRowInput linked = folder;
  linked.tree.worktree = GitWorktree{.path = "/src/vexa/.claude/worktrees/sidebar", .branch = "claude/sidebar-rows-and-a-long-name"};
  linked.current = false;
  linked.facts = "Linked · 3 changed · 2 not pushed";
  linked.size = "96 MB";
  for (int i = 0; i < 4; ++i) {
    AgentStatusItem agent;
    agent.key = QString::number(i);
    agent.provider = i % 2 ? "codex" : "claude";
    agent.title = QString("Sidebar task %1").arg(i + 1);
    agent.view.status = i == 0 ? AgentStatus::needsYou : AgentStatus::working;
    agent.view.unread = i == 0;
    agent.changedAt = now - std::chrono::minutes(7 * i);
    linked.agents << agent;
  }
  rows << worktreeRows(linked, handlers, now);
  WorktreeGroupRow done;
  done.kind = WorktreeGroupRow::Kind::heading;
  done.label = "Done";
  done.key = "done";
  done.detail = "every commit in the default branch, nothing of its own";
  done.count = 2;
  done.open = false;
  rows << stateHeadingRow(done, QString("40 MB"), narrow, [] {}, [] {});

  // The open repository's branches: the current one, an agent's held by its worktree, a remote.
  auto branches = std::make_shared<BranchListInput>();
  branches->path = "/src/vexa";
  branches->snapshot.branch = "main";
  GitBranch main{.name = "main", .current = true, .oid = "1", .upstream = "origin/main"};
  GitBranch agent{.name = "claude/sidebar-rows-and-a-long-name", .oid = "2"};
  GitBranch remote{.name = "origin/main", .remote = true, .oid = "1", .remoteName = "origin"};
  branches->snapshot.branches = {main, agent, remote};
  branches->snapshot.worktrees = {linked.tree.worktree};
  branches->snapshot.worktrees[0].ref = "refs/heads/claude/sidebar-rows-and-a-long-name";
  branches->inspected = "refs/heads/main";
  rows << branchListRows(branches, std::make_shared<const BranchListHandlers>());
  return rows;
}

TEST(SidebarRowsGallery, NarrowAndWideInLightAndDark) {
  const WallTime now(std::chrono::seconds(1'700'000'000));
  for (const int width : {259, 300}) {
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(QString("%1 %2").arg(width).arg(dark).toStdString());
      QWidget window;
      setWidgetTheme(&window, buildAppTheme(dark, AppThemeContrast::standard, std::nullopt));
      auto* layout = new QVBoxLayout(&window);
      layout->setContentsMargins(0, 0, 0, 0);
      auto* list = new TreeRowList(&window);
      layout->addWidget(list);
      QPalette palette = list->palette();
      palette.setColor(QPalette::Base, themeOf(&window)->scheme.surface.toQColor());
      list->setPalette(palette);
      const QList<TreeRow> rows = sampleRows(width < 260, now);
      list->setRows(rows);
      window.resize(width, 760);
      window.show();
      QCoreApplication::processEvents();
      // Every row fits the height given to it, and nothing scrolls sideways.
      EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
      EXPECT_EQ(list->visualRect(list->rowModel()->index(4)).height(), int(TreeRowDelegate::kTwoLineHeight));
      const QString name =
          QStringLiteral("/sidebar-rows-%1-%2.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")).arg(width);
      EXPECT_TRUE(window.grab().toImage().save(galleryFolder() + name));
    }
  }
}

}  // namespace
}  // namespace vexa
