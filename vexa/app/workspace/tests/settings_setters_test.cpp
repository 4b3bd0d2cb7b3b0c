#include "git_workspace_test_support.h"

using namespace vexa;
using vexa::testing::WorkspaceFixture;

namespace {

CustomPalette palette(const QString& name) {
  PaletteArgb colors;
  colors.fill(0xff336699u);
  return CustomPalette{name, CustomPaletteColors(colors), CustomPaletteColors(colors)};
}

// Whether the call failed with an argument error on that name.
template <typename Task>
bool refusesArgument(Task task, const QString& name) {
  try {
    vexa::testing::waitFor(std::move(task));
  } catch (const ArgumentError& error) {
    return error.name() == name;
  }
  return false;
}

template <typename Task>
QString stateError(Task task) {
  try {
    vexa::testing::waitFor(std::move(task));
  } catch (const StateError& error) {
    return error.message();
  }
  return {};
}

struct AgentRecord {
  QString name;
  std::optional<QString> agent;
  std::optional<QString> acp;
  std::optional<QString> login;
};

}  // namespace

using SettingsSetters = WorkspaceFixture;

TEST_F(SettingsSetters, ChecksAndLimits) {
  auto& workspace = loaded();
  EXPECT_TRUE(refusesArgument(workspace.setOrchestratorWorkers(0), "count"));
  EXPECT_TRUE(refusesArgument(workspace.setOrchestratorWorkers(9), "count"));
  vexa::testing::waitFor(workspace.setOrchestratorWorkers(1));
  vexa::testing::waitFor(workspace.setOrchestratorWorkers(8));
  EXPECT_EQ(workspace.settings().orchestratorWorkers, 8);
  EXPECT_TRUE(refusesArgument(workspace.setWorkChatsFolder("relative/path"), "path"));
  vexa::testing::waitFor(workspace.setWorkChatsFolder(""));
  vexa::testing::waitFor(workspace.setWorkChatsFolder("/" + QString(5000, 'w')));
  EXPECT_EQ(workspace.writes, 4);

  // Equal values write nothing where the setter says so.
  vexa::testing::waitFor(workspace.setGettingStarted(false));
  vexa::testing::waitFor(workspace.setTheme(ThemePreference::dark));
  vexa::testing::waitFor(workspace.setPalettes(std::nullopt, std::nullopt));
  EXPECT_EQ(workspace.writes, 4);

  vexa::testing::waitFor(workspace.setPalettes(QString("Capitals"), QString(65, 'a')));
  EXPECT_EQ(workspace.settings().lightPalette, "vexa");
  EXPECT_EQ(workspace.settings().darkPalette, "vexa");
  vexa::testing::waitFor(workspace.setPalettesLinked(false, "forest"));
  EXPECT_FALSE(workspace.settings().palettesLinked);
  vexa::testing::waitFor(workspace.setPalettesLinked(true, "forest"));
  EXPECT_EQ(workspace.settings().lightPalette, "forest");
  EXPECT_EQ(workspace.settings().darkPalette, "forest");
}

TEST_F(SettingsSetters, TextScaleSteps) {
  struct Case {
    std::optional<double> stored;
    double current;
    int direction;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {1.03, 1.0, +1, 1.05}, {std::nullopt, 1.0, +1, 1.05}, {1.05, 1.0, -1, 1.0},
      {2.0, 1.0, +1, 2.0},   {0.8, 1.0, -1, 0.8},           {std::nullopt, 1.97, -1, 1.95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    auto& workspace = loaded();
    vexa::testing::waitFor(workspace.setTextScale(c.stored));
    vexa::testing::waitFor(workspace.stepTextScale(c.direction, c.current));
    ASSERT_TRUE(workspace.settings().textScale);
    EXPECT_NEAR(*workspace.settings().textScale, *c.expected, 1e-9) << c.current << " " << c.direction;
  }
}

TEST_F(SettingsSetters, CustomPalettes) {
  Json document = PreferencesDocument().toJson();
  Json stored = Json::array();
  for (int i = 0; i < 98; ++i) {
    stored.push_back(SavedCustomPalette{"custom-" + QString::number(i), palette("P" + QString::number(i))}.toJson());
  }
  stored.push_back(Json::parse(R"({"id":"broken"})"));
  document["customPalettes"] = stored;
  writeDocument(document);
  auto& workspace = loaded();
  ASSERT_FALSE(workspace.readOnly()) << workspace.notice().value_or("").toStdString();
  EXPECT_EQ(workspace.customPalettes().size(), 98);

  const SavedCustomPalette made = vexa::testing::waitFor(workspace.saveCustomPalette(palette("New"), std::nullopt, true, true));
  EXPECT_TRUE(made.id.startsWith("custom-"));
  EXPECT_EQ(workspace.settings().lightPalette, made.id);
  EXPECT_EQ(stateError(workspace.saveCustomPalette(palette("Too many"))), "vexa keeps at most 100 palettes.");
  vexa::testing::waitFor(workspace.saveCustomPalette(palette("Renamed"), QString("custom-3")));
  EXPECT_EQ(workspace.customPalette("custom-3")->palette.name, "Renamed");
  EXPECT_EQ(stateError(workspace.saveCustomPalette(palette("Gone"), QString("custom-999"))),
            "That palette was deleted.");

  vexa::testing::waitFor(workspace.deleteCustomPalette(made.id));
  EXPECT_EQ(workspace.settings().lightPalette, "vexa");
  EXPECT_EQ(workspace.settings().darkPalette, "vexa");
  EXPECT_FALSE(workspace.customPalette(made.id));
  const Json written = loaded().preferences()["customPalettes"];
  ASSERT_EQ(written.size(), 99u);
  EXPECT_EQ(written.back(), Json::parse(R"({"id":"broken"})"));  // unreadable entries stay, last
}

TEST_F(SettingsSetters, ReadOnlyStoreStillFollowsAppearance) {
  Json document = PreferencesDocument().toJson();
  document["schemaVersion"] = 3;
  writeDocument(document);
  auto& workspace = loaded();
  ASSERT_TRUE(workspace.readOnly());
  vexa::testing::waitFor(workspace.setTheme(ThemePreference::system));
  EXPECT_EQ(workspace.settings().theme, "system");
  EXPECT_THROW(vexa::testing::waitFor(workspace.setDiffSplit(true)), StateError);
  EXPECT_FALSE(workspace.settings().diffSplit);
  EXPECT_EQ(workspace.writes, 0);
}

TEST_F(SettingsSetters, PermissionModeLookupOrder) {
  auto& workspace = loaded();
  const QString repo = repository("proj");
  vexa::testing::waitFor(workspace.open(repo, "work"));
  const QString project = workspace.projectForPath(repo)->id;
  const auto claude = AgentProvider::claudeCode;
  const auto codex = AgentProvider::codex;

  EXPECT_EQ(workspace.chatPermissionModeFor(repo), std::nullopt);
  vexa::testing::waitFor(workspace.setChatPermissionMode(ChatPermissionMode::acceptEdits));
  EXPECT_EQ(workspace.chatPermissionModeFor(repo), ChatPermissionMode::acceptEdits);
  vexa::testing::waitFor(workspace.setWorkspaceChatPermissionMode("work", ChatPermissionMode::plan));
  EXPECT_EQ(workspace.chatPermissionModeFor(repo), ChatPermissionMode::plan);
  vexa::testing::waitFor(workspace.setWorkspaceChatPermissionMode("default", ChatPermissionMode::automatic));
  EXPECT_EQ(workspace.chatPermissionModeFor(repo, claude, QString("default")), ChatPermissionMode::automatic);
  // A Codex mode names its own agent, whatever provider the caller gave.
  vexa::testing::waitFor(workspace.setProjectChatPermissionMode(project, ChatPermissionMode::codexAsk, claude));
  EXPECT_EQ(workspace.chatPermissionModeFor(repo, codex), ChatPermissionMode::codexAsk);
  vexa::testing::waitFor(workspace.setProjectChatPermissionMode(project, ChatPermissionMode::manual));
  EXPECT_EQ(workspace.chatPermissionModeFor(repo), ChatPermissionMode::manual);
  vexa::testing::waitFor(workspace.setWorkspaceChatPermissionMode("work", ChatPermissionMode::codexFullAccess));

  // The work folder ignores everything else.
  EXPECT_EQ(workspace.chatPermissionModeFor(root + "/Work"), ChatPermissionMode::manual);
  EXPECT_EQ(workspace.chatPermissionModeFor(root + "/Work", codex), ChatPermissionMode::codexAsk);
  vexa::testing::waitFor(workspace.setWorkChatPermissionMode(ChatPermissionMode::plan));
  EXPECT_EQ(workspace.chatPermissionModeFor(root + "/Work"), ChatPermissionMode::plan);

  // The Claude Code default clears its workspace modes only.
  vexa::testing::waitFor(workspace.setChatPermissionMode(ChatPermissionMode::automatic));
  EXPECT_TRUE(workspace.settings().workspaceChatPermissionModes.isEmpty());
  EXPECT_EQ(workspace.settings().workspaceCodexPermissionModes.size(), 1);
  EXPECT_EQ(workspace.settings().projectChatPermissionModes.size(), 1);
  EXPECT_TRUE(refusesArgument(workspace.setProjectChatPermissionMode(project, ChatPermissionMode::bypass), "mode"));
  EXPECT_EQ(loaded().settings(), workspace.settings());
}

TEST_F(SettingsSetters, PermissionModeLimits) {
  Json document = PreferencesDocument().toJson();
  Json modes = Json::object();
  for (int i = 0; i < 100; ++i) modes[("w" + std::to_string(i))] = "plan";
  document["workspaceChatPermissionModes"] = modes;
  writeDocument(document);
  auto& workspace = loaded();
  ASSERT_EQ(workspace.settings().workspaceChatPermissionModes.size(), 100);
  EXPECT_EQ(stateError(workspace.setWorkspaceChatPermissionMode("w100", ChatPermissionMode::plan)),
            "Too many workspaces with a permission mode.");
  vexa::testing::waitFor(workspace.setWorkspaceChatPermissionMode("w0", std::nullopt));
  EXPECT_EQ(workspace.settings().workspaceChatPermissionModes.size(), 99);
}

TEST_F(SettingsSetters, AgentsModelsChoicesAndQuietServers) {
  auto& workspace = loaded();
  try {
    vexa::testing::waitFor(workspace.setChatAgent(QString("claude"), QString("acp-1")));
    ADD_FAILURE();
  } catch (const ArgumentError& error) {
    EXPECT_EQ(error.message(), "Name the agent.");
  }
  EXPECT_THROW(vexa::testing::waitFor(workspace.setChatAgent(std::nullopt)), ArgumentError);
  vexa::testing::waitFor(workspace.setChatAgent(std::nullopt, QString("acp-1"), false, QString("login")));
  EXPECT_EQ(workspace.settings().chatAgent, (ChatAgentChoice{QString("acp-1"), std::nullopt, std::nullopt}));
  vexa::testing::waitFor(workspace.setChatAgent(QString("codex"), std::nullopt, true, QString("me")));
  EXPECT_EQ(workspace.settings().conflictChatAgent, (ChatAgentChoice{std::nullopt, QString("codex"), QString("me")}));

  vexa::testing::waitFor(workspace.setChatModel("claude", QString("high"), QString(201, 'm')));
  EXPECT_EQ(workspace.settings().chatModels.value(0).second, (ModelChoice{std::nullopt, QString("high")}));
  vexa::testing::waitFor(workspace.setChatModel("claude", std::nullopt, std::nullopt));
  EXPECT_TRUE(workspace.settings().chatModels.isEmpty());
  vexa::testing::waitFor(workspace.setChatModel("claude", std::nullopt, std::nullopt, true));
  EXPECT_EQ(workspace.settings().conflictChatModels.size(), 1);

  vexa::testing::waitFor(workspace.setChatChoices(NewChatChoices{true, {}, {}, {}, {}, false}));
  const int writes = workspace.writes;
  vexa::testing::waitFor(workspace.setChatChoices(NewChatChoices{true, {}, {}, {}, {}, {}}));
  EXPECT_EQ(workspace.writes, writes);
  EXPECT_EQ(workspace.settings().chatChoices.plan, false);

  for (int i = 0; i < 64; ++i) {
    vexa::testing::waitFor(workspace.setQuietMcpServer("claude:own", "s" + QString::number(i), true));
  }
  EXPECT_EQ(stateError(workspace.setQuietMcpServer("claude:own", "s64", true)),
            "Too many MCP servers not to warn about.");
  vexa::testing::waitFor(workspace.setQuietMcpServer("codex:1", "only", true));
  vexa::testing::waitFor(workspace.setQuietMcpServer("codex:1", "only", false));
  EXPECT_EQ(workspace.settings().quietMcpServers.size(), 1);
  EXPECT_EQ(loaded().settings(), workspace.settings());
}

TEST_F(SettingsSetters, GrantListsAreCountedAndKept) {
  auto& workspace = loaded();
  QList<ComputerUseGrant> grants;
  for (int i = 0; i < 20; ++i) {
    grants.append({"g" + QString::number(i), "Agent", "read", WallTime(std::chrono::seconds(1'700'000'000))});
  }
  vexa::testing::waitFor(workspace.setComputerUseGrants(grants));
  grants.append(grants.first());
  EXPECT_EQ(stateError(workspace.setComputerUseGrants(grants)),
            "vexa keeps at most 20 outside agents with computer use.");
  QList<OutsideAgentGrant> agents(21, OutsideAgentGrant{"a", "Agent", "plan", {}});
  EXPECT_EQ(stateError(workspace.setOutsideAgents(agents)), "vexa keeps at most 20 outside agents.");
  const Json stored = loaded().preferences()["computerUseGrants"];
  ASSERT_EQ(stored.size(), 20u);
  EXPECT_EQ(stored[0], Json::parse(R"({"id":"g0","name":"Agent","mode":"read","created":"2023-11-14T22:13:20.000Z"})"));
}

TEST_F(SettingsSetters, ChangesViewIsSavedQuietlyAndOnlyWhenItDiffers) {
  auto& workspace = loaded();
  int notified = 0;
  QObject::connect(&workspace, &GitWorkspace::workspaceChanged, [&notified] { ++notified; });
  const Json view = Json::parse(R"({"tree": true, "group": "staged", "kinds": ["added"]})");
  vexa::testing::waitFor(workspace.setChangesView(view));
  vexa::testing::waitFor(workspace.setChangesView(view));
  EXPECT_EQ(workspace.writes, 1);
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(loaded().settings().kept["changesView"], view);

  // A failed write keeps the old view.
  workspace.failNext = 1;
  EXPECT_THROW(vexa::testing::waitFor(workspace.setChangesView(Json::object())), FileSystemError);
  EXPECT_EQ(workspace.settings().kept["changesView"], view);
}
