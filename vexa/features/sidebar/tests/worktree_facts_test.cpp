#include <gtest/gtest.h>

#include "vexa/features/sidebar/data/worktree_health_index.h"
#include "vexa/features/sidebar/domain/worktree_facts.h"
#include "vexa_chat/src/format_bytes.h"

namespace vexa {
namespace {

SidebarWorktree tree(QString path, QString branch, bool main = false, std::optional<bool> available = true) {
  SidebarWorktree entry;
  entry.worktree.path = path;
  entry.worktree.branch = branch;
  entry.worktree.main = main;
  entry.available = available;
  return entry;
}

struct Agents : AgentStatusSource {
  QHash<QString, QList<AgentStatusItem>> items;
  QList<AgentStatusItem> itemsAt(const QString& folder) const override { return items.value(folder); }
};

struct Sizes : WorktreeSizeSource {
  QHash<QString, WorktreeSize> sizes;
  std::optional<WorktreeSize> operator[](const QString& path) const override {
    if (!sizes.contains(path)) return std::nullopt;
    return sizes.value(path);
  }
};

// An index that holds the given health values, read through its own drain.
struct HeldHealth {
  FakeClock clock;
  QHash<QString, WorktreeHealth> healths;
  std::unique_ptr<WorktreeHealthIndex> index;
  int view = 0;
  void hold(QHash<QString, WorktreeHealth> values) {
    healths = std::move(values);
    index = std::make_unique<WorktreeHealthIndex>(
        [this](QString path) -> QCoro::Task<WorktreeHealth> { co_return healths.value(path); },
        [](QString) -> QCoro::Task<std::optional<QString>> { co_return QString("/r/.git"); }, clock);
    index->track(healths.keys(), &view);
    clock.advance(Micros(0));
  }
};

WorktreeHealth health(QString path, int unpushed, std::optional<QString> settledIn = std::nullopt) {
  WorktreeHealth h;
  h.path = path;
  h.branch = path.section('/', -1);
  h.unpushed = unpushed;
  h.hasRemote = true;
  h.defaultBranch = DefaultBranch{"origin", "main"};
  h.settledIn = settledIn;
  return h;
}

TEST(WorktreeFacts, FactsStatesAndSizes) {
  HeldHealth held;
  held.hold({{"/r/main", health("/r/main", 0)},
             {"/r/onmain", health("/r/onmain", 0)},
             {"/r/ahead", health("/r/ahead", 2)},
             {"/r/settled", health("/r/settled", 2, "develop")},
             {"/r/agent", health("/r/agent", 0)}});
  Agents agents;
  AgentStatusItem waiting;
  waiting.key = "claude:1";
  waiting.folder = "/r/agent";
  waiting.view.status = AgentStatus::needsYou;
  agents.items.insert("/r/agent", {waiting});
  Sizes sizes;
  sizes.sizes.insert("/r/gone", WorktreeSize{0, false, false});
  sizes.sizes.insert("/r/ahead", WorktreeSize{1536, true, true});

  WorktreeFacts facts;
  facts.activePath = "/r/main";
  facts.health = held.index.get();
  facts.agentStatus = &agents;
  facts.sizes = &sizes;
  facts.clock = &held.clock;
  facts.openStatus = [](const QString& path) -> std::optional<int> {
    if (path == "/r/main") return 0;
    return std::nullopt;
  };
  SidebarWorktree gone = tree("/r/gone", "old");
  gone.worktree.locked = true;
  gone.available = false;

  struct Case {
    QString name;
    SidebarWorktree worktree;
    QString facts;
    WorktreeState state;
  };
  const QList<Case> cases{
      {"the open project folder, clean", tree("/r/main", "main", true), "Current \u00b7 Clean \u00b7 In main",
       WorktreeState::active},
      {"a linked, locked worktree whose folder is gone", gone, "Linked \u00b7 Locked \u00b7 Folder unavailable",
       WorktreeState::unavailable},
      {"a linked worktree on the default branch", tree("/r/onmain", "main"),
       "Default branch \u00b7 Linked \u00b7 Status not loaded \u00b7 In main", WorktreeState::done},
      {"in the default branch with unpushed commits", tree("/r/ahead", "ahead"),
       "Linked \u00b7 Status not loaded \u00b7 2 not pushed \u00b7 In main", WorktreeState::active},
      {"settled in a local branch", tree("/r/settled", "settled"),
       "Linked \u00b7 Status not loaded \u00b7 2 not pushed \u00b7 In develop", WorktreeState::done},
      {"an agent needs the user", tree("/r/agent", "agent"), "Linked \u00b7 Status not loaded \u00b7 In main",
       WorktreeState::active},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(facts.worktreeFacts(c.worktree).facts, c.facts);
    EXPECT_EQ(facts.stateOf(c.worktree), c.state);
  }
  EXPECT_EQ(facts.worktreeFacts(tree("/r/agent", "agent")).agents.size(), 1);
  EXPECT_EQ(facts.sizeOf(gone), std::nullopt);
  EXPECT_EQ(facts.sizeKey(gone), "gone");
  EXPECT_EQ(facts.sizeKey(tree("/r/onmain", "main")), "unmeasured");
  EXPECT_EQ(facts.sizeOf(tree("/r/ahead", "ahead")), formatBytes(1536) + "+");
  EXPECT_EQ(facts.totalOf({tree("/r/ahead", "ahead"), gone}), (SizeTotal{1536, true}));
  EXPECT_EQ(facts.totalOf({tree("/r/ahead", "ahead"), tree("/r/onmain", "main")}), std::nullopt);
  EXPECT_EQ(facts.totalOf({gone}), std::nullopt);

  // Without any source the facts leave out what those would add, and everything present is active.
  WorktreeFacts bare;
  EXPECT_EQ(bare.worktreeFacts(tree("/r/onmain", "main")).facts, "Linked \u00b7 Status not loaded");
  EXPECT_EQ(bare.stateOf(tree("/r/settled", "settled")), WorktreeState::active);
}

TEST(WorktreeFacts, GroupsByStateOrLocation) {
  HeldHealth held;
  held.hold({{"/r/done", health("/r/done", 0)}});
  WorktreeFacts facts;
  facts.health = held.index.get();
  ProjectProfile profile{"p1", "Project", "/r", "/r/.git"};
  const SidebarWorktrees shown{tree("/r", "main", true), tree("/r/done", "done"), tree("/r/x", "x", false, false),
                               tree("C:\\r\\.claude\\worktrees\\a", "a")};
  const auto describe = [](const QList<WorktreeGroupRow>& rows) {
    QStringList out;
    for (const WorktreeGroupRow& row : rows) {
      if (row.kind == WorktreeGroupRow::Kind::heading) {
        out << "# " + row.label + (row.open ? "" : " (folded)");
      } else {
        out << QString::number(row.depth) + " " + row.worktree->worktree.path;
      }
    }
    return out;
  };
  EXPECT_EQ(describe(facts.worktreeGroups(profile, shown, true, true)),
            (QStringList{"0 /r", "0 C:\\r\\.claude\\worktrees\\a", "# Done (folded)", "# Unavailable", "1 /r/x"}));
  EXPECT_TRUE(facts.worktreeGroups(profile, shown, true, true)[2].cleanup);
  facts.preferences = SidebarPreferences({.collapsed = {"done-open:p1", "unavailable:p1"}});
  EXPECT_EQ(describe(facts.worktreeGroups(profile, shown, false, true)),
            (QStringList{"0 /r", "0 C:\\r\\.claude\\worktrees\\a", "# Done", "1 /r/done", "# Unavailable (folded)"}));
  facts.preferences = SidebarPreferences({.collapsed = {"worktrees:by-location", "location:beside:p1"}});
  EXPECT_EQ(describe(facts.worktreeGroups(profile, shown, false, true)),
            (QStringList{"# Other worktrees (folded)", "# Claude Code worktrees", "1 C:\\r\\.claude\\worktrees\\a"}));
  EXPECT_EQ(describe(facts.worktreeGroups(profile, shown, false, false)),
            (QStringList{"0 /r", "0 /r/done", "0 /r/x", "0 C:\\r\\.claude\\worktrees\\a"}));
}

TEST(WorktreeFacts, LocationsAndAgentAges) {
  using sidebar::WorktreeLocation;
  EXPECT_EQ(sidebar::locationOf("C:\\r\\.claude\\worktrees\\a"), WorktreeLocation::claude);
  EXPECT_EQ(sidebar::locationOf("/r/.codex/worktrees/b"), WorktreeLocation::codex);
  EXPECT_EQ(sidebar::locationOf("/r/.claude/worktrees"), WorktreeLocation::beside);
  EXPECT_EQ(sidebar::locationOf("/r/.Claude/worktrees/a"), WorktreeLocation::beside);
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  EXPECT_EQ(agentAge(seconds(30)), "now");
  EXPECT_EQ(agentAge(seconds(-5)), "now");
  EXPECT_EQ(agentAge(minutes(59)), "59m");
  EXPECT_EQ(agentAge(minutes(90)), "1h");
  EXPECT_EQ(agentAge(hours(47) + minutes(59)), "47h");
  EXPECT_EQ(agentAge(hours(48)), "2d");
  EXPECT_EQ(agentAge(hours(72)), "3d");
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

TEST(WorktreeFacts, SortsProjectsBySizeWithGroupTotals) {
  Sizes sizes;
  sizes.sizes.insert("/a", WorktreeSize{10, false, true});
  sizes.sizes.insert("/b", WorktreeSize{40, false, true});
  sizes.sizes.insert("/g1", WorktreeSize{15, false, true});
  sizes.sizes.insert("/g2", WorktreeSize{15, true, true});
  WorktreeFacts facts;
  facts.sizes = &sizes;
  facts.preferences = SidebarPreferences({.projectSort = ProjectSort::size});
  QHash<QString, ProjectProfile> profiles;
  QList<WorkspaceProject> members;
  for (const QString& id : QStringList{"a", "g1", "unlisted", "b", "g2"}) {
    profiles.insert(id, ProjectProfile{id, id.toUpper(), "/" + id, ""});
    WorkspaceProject member;
    member.projectId = id;
    if (id.startsWith("g")) member.groupId = "g";
    members << member;
    if (id != "unlisted") facts.trees.insert("/" + id, {tree("/" + id, "main", true)});
  }
  const QHash<QString, ProjectGroup> groups{{"g", ProjectGroup{"g", "Group", ""}}};
  QStringList order;
  for (const WorkspaceProject& project : facts.sorted(members, groups, profiles)) order << project.projectId;
  EXPECT_EQ(order, (QStringList{"b", "g1", "g2", "a", "unlisted"}));
  EXPECT_EQ(facts.groupTotal({profiles.value("g1"), profiles.value("g2")}), (SizeTotal{30, true}));
  EXPECT_EQ(facts.groupTotal({profiles.value("g1"), profiles.value("unlisted")}), std::nullopt);
  facts.preferences = SidebarPreferences({.projectSort = ProjectSort::name});
  order.clear();
  for (const WorkspaceProject& project : facts.sorted(members, groups, profiles)) order << project.projectId;
  EXPECT_EQ(order, (QStringList{"a", "b", "g1", "g2", "unlisted"}));
}

}  // namespace
}  // namespace vexa
