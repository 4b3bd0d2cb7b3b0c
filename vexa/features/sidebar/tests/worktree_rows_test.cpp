#include <gtest/gtest.h>

#include "testing/test_support.h"

#include "vexa/features/sidebar/data/worktree_health_index.h"
#include "vexa/features/sidebar/domain/worktree_facts.h"
#include "vexa/features/sidebar/presentation/worktree_rows.h"

namespace vexa {
namespace {

// Every handler present; what they were called with is recorded.
struct Handlers {
  QStringList calls;
  WorkspaceSidebarHandlers h;
  SidebarHandlersRef shared() const { return std::make_shared<const WorkspaceSidebarHandlers>(h); }
  Handlers() {
    auto record = [this](const QString& name) {
      return [this, name](const QString& path) { calls << name + " " + path; };
    };
    h.openIn = WorkspaceSidebarHandlers::OpenIn{
        {{"code", "Code"}}, [this](const OpenInApp& app, const QString& path) { calls << "open-in " + app.id + " " + path; }};
    h.onOpenPath = record("open");
    h.onOpenWindow = record("window");
    h.onReveal = record("reveal");
    h.onRemoveWorktree = record("remove");
    h.onGiveBack = [this](const QString& holder, const QString& branch) { calls << "give-back " + holder + " " + branch; };
    h.setupRecipe = WorkspaceSidebarHandlers::SetupRecipe{"deps", record("setup")};
    h.projectActions = WorkspaceSidebarHandlers::ProjectActions{
        {"Test"}, [this](const QString& path, int i) { calls << QString("action %1 %2").arg(path).arg(i); }};
    h.onInsertAction = [this](const QString& path, int i) { calls << QString("insert %1 %2").arg(path).arg(i); };
    h.onEditActions = record("edit-actions");
    h.onPrune = [this] { calls << "prune"; };
    h.onShowAgents = record("agents");
    h.onOpenChat = [this](const QString& key, const QString& folder) { calls << "chat " + key + " " + folder; };
    h.copy = record("copy");
  }
};

WorktreeRowInput linked(const QString& path = "/r/wt-a", const QString& branch = "feature") {
  WorktreeRowInput input;
  input.tree.worktree.path = path;
  input.tree.worktree.branch = branch;
  input.tree.available = true;
  input.projectOpenHere = true;
  input.facts = "Linked · Clean";
  input.size = "2 MB";
  return input;
}

// "id+" enabled, "id-" disabled, "#label" a heading; submenus as their id.
QStringList shape(const QList<TreeRowAction>& actions) {
  QStringList out;
  for (const TreeRowAction& a : actions) out << (a.heading ? "#" + a.label : a.id + (a.enabled ? "+" : "-"));
  return out;
}

TEST(WorktreeRows, MenusFollowTheWorktreesState) {
  struct Case {
    const char* name;
    std::function<void(WorktreeRowInput&)> make;
    QStringList expected;
  };
  const QList<Case> cases{
      {"linked", [](WorktreeRowInput&) {},
       {"open+", "agents+", "window+", "reveal+", "open-in+", "copy+", "remove+", "setup+", "project-action:0+",
        "actions+"}},
      {"current", [](WorktreeRowInput& i) { i.current = true; },
       {"#Current worktree", "agents+", "window+", "reveal+", "open-in+", "copy+", "remove-", "setup+",
        "project-action:0+", "actions+"}},
      {"main",
       [](WorktreeRowInput& i) {
         i.tree.worktree.main = true;
         i.tree.worktree.path = "/r";
       },
       {"open+", "agents+", "window+", "reveal+", "open-in+", "copy+", "remove-", "project-action:0+", "actions+"}},
      {"locked", [](WorktreeRowInput& i) { i.tree.worktree.locked = true; },
       {"open+", "agents+", "window+", "reveal+", "open-in+", "copy+", "remove-", "setup+", "project-action:0+",
        "actions+"}},
      {"unavailable", [](WorktreeRowInput& i) { i.tree.available = false; },
       {"open-", "agents+", "window-", "reveal-", "open-in-", "copy+", "remove-", "setup-", "project-action:0-",
        "actions+", "prune+"}},
      {"prunable", [](WorktreeRowInput& i) { i.tree.worktree.prunable = true; },
       {"open+", "agents+", "window+", "reveal+", "open-in+", "copy+", "remove+", "setup+", "project-action:0+",
        "actions+", "prune+"}},
      {"another project", [](WorktreeRowInput& i) { i.projectOpenHere = false; },
       {"open+", "agents+", "window+", "reveal+", "open-in+", "copy+"}},
  };
  Handlers handlers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorktreeRowInput input = linked();
    c.make(input);
    EXPECT_EQ(shape(worktreeActions(input, handlers.h)), c.expected);
  }
  // Without installed apps there is no "Open in".
  handlers.h.openIn->apps.clear();
  EXPECT_FALSE(shape(worktreeActions(linked(), handlers.h)).contains("open-in+"));
}

TEST(WorktreeRows, TheRowTellsNameTooltipAndTap) {
  Handlers handlers;
  WorktreeRowInput main = linked("/r", "main");
  main.tree.worktree.main = true;
  main.taken = DefaultTaken{"main", "wt-a", "/r/wt-a"};
  TreeRow row = worktreeTreeRow(main, handlers.shared());
  EXPECT_EQ(row.key, "worktree-/r");
  EXPECT_EQ(row.label, "main");
  EXPECT_EQ(*row.subtitle, "Project folder · Linked · Clean");
  EXPECT_TRUE(row.tooltip->startsWith("Project folder (Git\u2019s main worktree)\n/r\nmain\n"));
  EXPECT_TRUE(row.tooltip->contains("The default branch main is checked out in wt-a, not here."));
  EXPECT_TRUE(row.tooltip->endsWith(
      "\nTakes 2 MB on this computer: its whole folder with the Git database. Worktrees inside it count on their own rows."));
  EXPECT_EQ(row.size, QString("2 MB"));
  ASSERT_TRUE(row.onTap);
  row.onTap();
  EXPECT_EQ(handlers.calls, QStringList{"open /r"});

  WorktreeRowInput locked = linked();
  locked.tree.worktree.locked = true;
  locked.narrow = true;
  row = worktreeTreeRow(locked, handlers.shared());
  EXPECT_TRUE(row.tooltip->contains("Clean\nLocked against removal; opening remains available."));
  // Narrow: the size leads the subtitle and leaves the end.
  EXPECT_EQ(*row.subtitle, "2 MB · wt-a · Linked · Clean");
  EXPECT_FALSE(row.size);

  WorktreeRowInput gone = linked();
  gone.tree.available = false;
  EXPECT_FALSE(worktreeTreeRow(gone, handlers.shared()).onTap);
}

TEST(WorktreeRows, DefaultBranchEntriesAndTheirGuards) {
  Handlers handlers;
  WorktreeRowInput holder = linked();
  holder.defaultHeld = "main";
  WorktreeRowInput main = linked("/r", "dev");
  main.tree.worktree.main = true;
  main.taken = DefaultTaken{"main", "wt-a", "/r/wt-a"};
  EXPECT_TRUE(shape(worktreeActions(holder, handlers.h)).contains("give-back+"));
  EXPECT_EQ(worktreeActions(main, handlers.h)[6].label, "Take main back from wt-a\u2026");
  worktreeChosen("give-back", holder, handlers.h);
  worktreeChosen("take-back", main, handlers.h);
  EXPECT_EQ(handlers.calls, (QStringList{"give-back /r/wt-a main", "give-back /r/wt-a main"}));

  handlers.calls.clear();
  handlers.h.busy = true;
  EXPECT_TRUE(shape(worktreeActions(holder, handlers.h)).contains("give-back-"));
  EXPECT_TRUE(shape(worktreeActions(main, handlers.h)).contains("take-back-"));
  // A choice that arrives while busy anyway changes nothing; opening and copying still work.
  for (const char* id : {"give-back", "remove", "setup", "prune"}) worktreeChosen(id, holder, handlers.h);
  worktreeChosen("copy", holder, handlers.h);
  worktreeChosen("open", holder, handlers.h);
  EXPECT_EQ(handlers.calls, (QStringList{"copy /r/wt-a", "open /r/wt-a"}));
}

TEST(WorktreeRows, ChosenIdsAreCheckedAgain) {
  struct Case {
    const char* name;
    QString id;
    std::function<void(WorktreeRowInput&)> make;
    QStringList calls;
  };
  const QList<Case> cases{
      {"open in", "open-in:code", [](WorktreeRowInput&) {}, {"open-in code /r/wt-a"}},
      {"unknown app is handled", "open-in:vim", [](WorktreeRowInput&) {}, {}},
      {"action", "action:0", [](WorktreeRowInput&) {}, {"action /r/wt-a 0"}},
      {"insert", "insert-action:12", [](WorktreeRowInput&) {}, {"insert /r/wt-a 12"}},
      {"bad number", "insert-action:x", [](WorktreeRowInput&) {}, {}},
      {"remove current", "remove", [](WorktreeRowInput& i) { i.current = true; }, {}},
      {"remove main", "remove", [](WorktreeRowInput& i) { i.tree.worktree.main = true; }, {}},
      {"remove", "remove", [](WorktreeRowInput&) {}, {"remove /r/wt-a"}},
      {"open current", "open", [](WorktreeRowInput& i) { i.current = true; }, {}},
      {"window gone", "window", [](WorktreeRowInput& i) { i.tree.available = false; }, {}},
      {"agents", "agents", [](WorktreeRowInput&) {}, {"agents /r/wt-a"}},
      {"unknown", "nothing", [](WorktreeRowInput&) {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handlers handlers;
    WorktreeRowInput input = linked();
    c.make(input);
    worktreeChosen(c.id, input, handlers.h);
    EXPECT_EQ(handlers.calls, c.calls);
  }
}

TEST(WorktreeRows, ThreeAgentsShowThenAButtonForTheRest) {
  Handlers handlers;
  const WallTime now(std::chrono::seconds(1'700'000'000));
  WorktreeRowInput input = linked();
  for (int i = 0; i < 4; ++i) {
    AgentStatusItem agent;
    agent.key = QString("agent-%1").arg(i);
    agent.provider = "claude";
    agent.title = QString("Task %1").arg(i);
    agent.folder = "/r/wt-a";
    agent.view.status = i == 0 ? AgentStatus::needsYou : AgentStatus::working;
    agent.changedAt = now - std::chrono::minutes(5);
    input.agents << agent;
  }
  QList<TreeRow> rows = worktreeRows(input, handlers.shared(), now);
  ASSERT_EQ(rows.size(), 5);
  EXPECT_EQ(rows[0].agentsText->left(9), "4 agents:");
  EXPECT_EQ(rows[0].trailing->status, AgentStatus::needsYou);
  EXPECT_EQ(rows[1].key, "sidebar-agent-agent-0");
  EXPECT_EQ(rows[1].depth, 1);
  EXPECT_EQ(rows[1].age, "5m");
  EXPECT_EQ(rows[4].label, "All 4 in Agents");
  EXPECT_EQ(rows[4].key, "sidebar-agents-more-/r/wt-a");
  rows[1].onTap();
  rows[4].onTap();
  EXPECT_EQ(handlers.calls, (QStringList{"chat agent-0 /r/wt-a", "agents /r/wt-a"}));

  input.agents.removeLast();
  rows = worktreeRows(input, handlers.shared(), now);
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows.last().kind, TreeRow::Kind::agent);
  input.agents = {input.agents.first()};
  EXPECT_EQ(worktreeRows(input, handlers.shared(), now)[0].agentsText->left(8), "1 agent:");
}

TEST(WorktreeRows, InputsComeFromTheSidebarsFacts) {
  // The linked worktree /r/onmain has the default branch checked out.
  FakeClock clock;
  WorktreeHealth held;
  held.path = "/r/onmain";
  held.branch = "main";
  held.hasRemote = true;
  held.defaultBranch = DefaultBranch{"origin", "main"};
  WorktreeHealthIndex index([held](QString) -> QCoro::Task<WorktreeHealth> { co_return held; },
                            [](QString) -> QCoro::Task<std::optional<QString>> { co_return QString("/r/.git"); },
                            clock);
  int view = 0;
  index.track({"/r/onmain"}, &view);
  clock.advance(Micros(0));
  ASSERT_TRUE(testing::waitUntil([&] { return index.of("/r/onmain").has_value(); }));

  SidebarWorktree main;
  main.worktree = GitWorktree{.path = "/r", .branch = "develop", .main = true};
  main.available = true;
  SidebarWorktree onMain;
  onMain.worktree = GitWorktree{.path = "/r/onmain", .branch = "main", .ref = "refs/heads/main"};
  onMain.available = true;
  WorktreeFacts facts;
  facts.activePath = "/r";
  facts.health = &index;
  facts.clock = &clock;
  facts.trees.insert("/r/.git", {main, onMain});

  const WorktreeRowInput folder = worktreeRowInput(facts, main, true, 0, 300);
  EXPECT_TRUE(folder.current);
  EXPECT_FALSE(folder.narrow);
  EXPECT_EQ(folder.taken, (DefaultTaken{"main", "onmain", "/r/onmain"}));
  EXPECT_FALSE(worktreeRowInput(facts, main, false, 0, 300).taken);

  const WorktreeRowInput holder = worktreeRowInput(facts, onMain, true, 1, 259);
  EXPECT_TRUE(holder.narrow);
  EXPECT_FALSE(holder.current);
  EXPECT_EQ(holder.defaultHeld, QString("main"));
  EXPECT_FALSE(holder.taken);
  Handlers handlers;
  EXPECT_TRUE(shape(worktreeActions(holder, handlers.h)).contains("give-back+"));
  EXPECT_TRUE(shape(worktreeActions(folder, handlers.h)).contains("take-back+"));
}

TEST(WorktreeRows, HeadingsAndTheAllWorktreesSummary) {
  WorktreeGroupRow done;
  done.kind = WorktreeGroupRow::Kind::heading;
  done.label = "Done";
  done.key = "done";
  done.detail = "every commit in the default branch, nothing of its own";
  done.open = false;
  done.count = 1;
  int toggled = 0;
  int cleaned = 0;
  TreeRow row = stateHeadingRow(done, QString("4 MB"), false, [&] { ++toggled; }, [&] { ++cleaned; });
  EXPECT_EQ(row.key, "worktree-group-done");
  EXPECT_EQ(*row.subtitle, "1 worktree · every commit in the default branch, nothing of its own");
  EXPECT_EQ(*row.tooltip,
            "Done: 1 worktree, every commit in the default branch, nothing of its own\nThey take 4 MB on this "
            "computer.\nThe Cleanup tab removes them with their merged branches.");
  EXPECT_EQ(row.expanded, false);
  EXPECT_EQ(row.actions.size(), 1);
  row.onTap();
  row.onAction("cleanup");
  EXPECT_EQ(toggled + cleaned, 2);
  // Another project's Done group offers no cleanup; a narrow sidebar shows no size.
  row = stateHeadingRow(done, QString("4 MB"), true, [] {}, {});
  EXPECT_TRUE(row.actions.isEmpty());
  EXPECT_FALSE(row.size);

  Handlers handlers;
  int shown = 0;
  handlers.h.onShowProjectAgents = [&] { ++shown; };
  AgentStatusView ready{.status = AgentStatus::ready};
  const AgentStatusCounts counts = AgentStatusCounts::of({ready});
  row = allWorktreesRow("Alpha", false, std::nullopt, counts, false, handlers.h);
  EXPECT_EQ(*row.tooltip, "Every worktree of Alpha\nOpen Alpha to show their agents in Agents");
  EXPECT_EQ(*row.hint, "Open Alpha to show them in Agents");
  EXPECT_FALSE(row.onTap);
  EXPECT_EQ(row.trailing->status, AgentStatus::ready);
  row = allWorktreesRow("Alpha", true, QString("9 MB"), counts, false, handlers.h);
  EXPECT_TRUE(row.tooltip->endsWith("Shows their agents in Agents\nThey take 9 MB on this computer."));
  EXPECT_EQ(row.size, QString("9 MB"));
  row.onTap();
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace vexa
