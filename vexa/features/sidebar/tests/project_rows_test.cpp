#include <gtest/gtest.h>

#include "vexa/features/sidebar/presentation/project_rows.h"

namespace vexa {
namespace {

struct Handlers {
  QStringList calls;
  WorkspaceSidebarHandlers h;
  SidebarHandlersRef shared() const { return std::make_shared<const WorkspaceSidebarHandlers>(h); }
  Handlers() {
    auto record = [this](const QString& name) {
      return [this, name](const QString& value) { calls << name + " " + value; };
    };
    h.onOpenProject = record("open");
    h.onSelectProject = record("select");
    h.onOpenWindow = record("window");
    h.onPinProject = [this](const QString& id, bool pin) { calls << QString("pin %1 %2").arg(id).arg(pin); };
    h.onMoveToGroup = [this](const QString& id, const std::optional<QString>& group) {
      calls << "move " + id + " " + group.value_or("none");
    };
    h.onRemoveProject = record("remove");
    h.onRenameGroup = record("rename");
    h.onAddFromFolder = record("scan");
    h.onReveal = record("reveal");
    h.onUngroup = record("ungroup");
    h.copy = record("copy");
  }
};

ProjectRowInput project() {
  ProjectRowInput input;
  input.profile = ProjectProfile{"p1", "Alpha", "/src/alpha", "/src/alpha/.git"};
  input.member.projectId = "p1";
  input.member.path = "/src/alpha/wt";
  return input;
}

QStringList shape(const QList<TreeRowAction>& actions) {
  QStringList out;
  for (const TreeRowAction& a : actions) out << (a.heading ? "#" + a.label : a.id + (a.enabled ? "+" : "-"));
  return out;
}

TEST(ProjectRows, MenusFollowPinsGroupsAndLines) {
  const ProjectGroup work{"g1", "Work", "/src"};
  const ProjectGroup home{"g2", "Home", "/home"};
  struct Case {
    const char* name;
    std::function<void(ProjectRowInput&)> make;
    bool busy;
    QStringList expected;
  };
  const QList<Case> cases{
      {"no line, no groups", [](ProjectRowInput&) {}, false, {"open+", "window+", "pin+", "copy+", "remove+"}},
      {"line at the top",
       [](ProjectRowInput& i) { i.line = LineNudge{false, true, [](int) {}}; },
       false,
       {"open+", "window+", "pin+", "copy+", "up-", "down+", "remove+"}},
      {"groups, in none",
       [&](ProjectRowInput& i) { i.groups = {work, home}; },
       false,
       {"open+", "window+", "pin+", "copy+", "#Group", "group:g1+", "group:g2+", "remove+"}},
      {"in the only group",
       [&](ProjectRowInput& i) {
         i.groups = {work};
         i.group = work;
       },
       false,
       {"open+", "window+", "pin+", "copy+", "#Group", "ungrouped+", "remove+"}},
      {"pinned while busy",
       [&](ProjectRowInput& i) {
         i.pinned = true;
         i.groups = {work};
       },
       true,
       {"open+", "window+", "unpin-", "copy+", "#Group", "group:g1-", "remove-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handlers handlers;
    handlers.h.busy = c.busy;
    ProjectRowInput input = project();
    c.make(input);
    EXPECT_EQ(shape(projectActions(input, handlers.h)), c.expected);
  }
}

TEST(ProjectRows, ChoicesTapsAndTheRow) {
  Handlers handlers;
  ProjectRowInput input = project();
  input.groups = {ProjectGroup{"g1", "Work", "/src"}};
  input.pinned = true;
  input.group = input.groups.first();
  input.total = "3 MB";
  input.line = LineNudge{true, true, [&](int step) { handlers.calls << QString("nudge %1").arg(step); }};
  for (const char* id : {"open", "window", "unpin", "copy", "up", "group:g2", "ungrouped", "remove"})
    projectChosen(id, input, handlers.h);
  EXPECT_EQ(handlers.calls, (QStringList{"open /src/alpha/wt", "window /src/alpha/wt", "pin p1 0", "copy /src/alpha",
                                         "nudge -1", "move p1 g2", "move p1 none", "remove p1"}));
  // "Open preferred worktree" does nothing where the window already shows that folder.
  handlers.calls.clear();
  input.activePath = "/src/alpha/wt";
  projectChosen("open", input, handlers.h);
  EXPECT_TRUE(handlers.calls.isEmpty());

  TreeRow row = projectTreeRow(input, handlers.shared());
  EXPECT_EQ(row.key, "project-p1");
  EXPECT_EQ(row.depth, 1);
  EXPECT_EQ(*row.tooltip,
            "Alpha\n/src/alpha\nOpen its last worktree in this window\nIts worktrees take 3 MB on this computer."
            "\nPinned · in Work");
  EXPECT_EQ(row.size, QString("3 MB"));
  row.onTap();
  EXPECT_EQ(handlers.calls, (QStringList{"select p1", "open /src/alpha/wt"}));

  // A missing project is only selected; without a line it sits at the top level.
  handlers.calls.clear();
  input.missing = true;
  input.line.reset();
  input.narrow = true;
  row = projectTreeRow(input, handlers.shared());
  EXPECT_TRUE(row.tooltip->contains("Folder missing: select to locate it"));
  EXPECT_EQ(row.depth, 0);
  EXPECT_FALSE(row.onNudge);
  EXPECT_FALSE(row.size);
  row.onTap();
  EXPECT_EQ(handlers.calls, QStringList{"select p1"});
}

TEST(ProjectRows, GroupRowsFoldOnlyWhileNotSearching) {
  Handlers handlers;
  int toggled = 0;
  GroupRowInput input;
  input.group = ProjectGroup{"g1", "Work", "/src"};
  input.members = 1;
  input.open = false;
  input.toggle = [&] { ++toggled; };
  TreeRow row = groupTreeRow(input, handlers.shared());
  EXPECT_EQ(row.key, "group-g1");
  EXPECT_EQ(*row.tooltip, "Work\n/src\n1 project");
  EXPECT_EQ(row.expanded, false);
  ASSERT_TRUE(row.onTap);
  row.onTap();
  EXPECT_EQ(toggled, 1);
  input.searching = true;
  EXPECT_FALSE(groupTreeRow(input, handlers.shared()).onTap);

  EXPECT_EQ(shape(groupActions(input, handlers.h)),
            (QStringList{"rename+", "up-", "down-", "scan+", "reveal+", "copy+", "ungroup+"}));
  handlers.h.busy = true;
  for (const char* id : {"rename", "scan", "ungroup", "reveal", "copy"}) groupChosen(id, input, handlers.h);
  EXPECT_EQ(handlers.calls, (QStringList{"reveal /src", "copy /src"}));
}

TEST(ProjectRows, SummaryAgentsTellTheMostUrgentGroup) {
  AgentStatusView working{.status = AgentStatus::working};
  AgentStatusView failed{.status = AgentStatus::failed};
  const AgentStatusCounts counts = AgentStatusCounts::of({working, failed});
  EXPECT_EQ(countsTrailing(counts)->status, AgentStatus::failed);
  EXPECT_TRUE(countsLabel(counts)->startsWith("agents: "));
  EXPECT_FALSE(countsLabel(AgentStatusCounts()));
  EXPECT_FALSE(countsTrailing(std::nullopt));
}

}  // namespace
}  // namespace vexa
