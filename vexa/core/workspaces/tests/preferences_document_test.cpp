#include <gtest/gtest.h>

#include "vexa/core/workspaces/preferences_document.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/tokens.h"

using namespace vexa;

namespace {

Json parse(const char* text) { return parseJson(QString::fromUtf8(text)); }

// A valid version 2 document with one workspace, one project and one account.
Json catalogue() {
  return parse(R"({
    "schemaVersion": 2,
    "lastWorkspaceId": "w1",
    "workspaces": [{"id": "w1", "name": "One", "color": 1, "projects": [{"projectId": "p1", "path": "/r/p1"}],
                    "accountIds": ["a1"]},
                   {"id": "w2", "name": "Two", "color": 2, "projects": [], "accountIds": []}],
    "projects": [{"id": "p1", "name": "p1", "path": "/r/p1", "commonDir": "/r/p1/.git"}],
    "accounts": [{"id": "a1", "label": "Me", "provider": "git"}]
  })");
}

Json with(Json document, const char* key, Json value) {
  document[key] = std::move(value);
  return document;
}

QString refusal(const Json& document) {
  try {
    PreferencesDocument::fromJson(document);
  } catch (const FormatError& error) {
    return error.message();
  }
  return "read";
}

const char* const writingOrder[] = {
    "schemaVersion", "lastWorkspaceId", "workspaces", "projects", "accounts", "recent", "savedFolders",
    "hiddenSuggestions", "historyBranches", "agentBranchPrefixes", "jumpPicks", "worktreeSubmodules",
    "worktreeRecipes", "trustedRecipes", "projectActions", "settleRecipes", "trustedSettle", "theme", "dark",
    "lightPalette", "darkPalette", "palettesLinked", "customPalettes", "contrast", "textScale",
    "imageNearDivider", "diffSplit", "changesView", "imageDisplay", "imageHighlightColor",
    "imageHighlightIntensity", "sizeLimit", "backupsEnabled", "backupStoragePath", "backupKeepCount",
    "backupKeepDays", "mergeTools", "agentWrites", "claudeLiveStatus", "chatNotifications", "gettingStarted",
    "notifySettings", "crashReports", "settleIdleChats", "computerUseChats", "orchestratorGroups",
    "flowApprovals", "flowTriggers", "requestLinks", "issueLinks", "stackLinks", "mergeTargets",
    "chatPlacements", "orchestratorWorkers", "outsideAgents", "computerUseGrants", "allowances",
    "previewStores", "previewTabs", "chatPermissionMode", "projectChatPermissionModes",
    "workspaceChatPermissionModes", "codexPermissionMode", "projectCodexPermissionModes",
    "workspaceCodexPermissionModes", "quietMcpServers", "reasoningHidden", "taskSchedules", "draftAgent",
    "agentCredit", "limitResetClock", "resumeAtReset", "limitReminders", "draftPrompts", "chatModels",
    "chatAgent", "conflictChatModels", "conflictChatAgent", "chatChoices", "draftModels",
    "replyReviewChoice", "replyReviews", "chatReplySuggestions", "workChatsFolder", "workChatPermissionMode",
    "workCodexPermissionMode", "agentsInApp", "shellIntegration", "keepTerminalScrollback", "taskTemplates",
    "groupTemplates", "backupPreviousPaths", "chatLinks", "sessionLabels", "chatOrder", "chatProjects",
    "chatProjectLinks", "chatGroupPins", "hiddenChatGroups", "codexProjectsRead", "chatImportDismissed"};

// Every key of the schema with a value that survives a read unchanged.
Json everyKey() {
  Json document = catalogue();
  const Json values = parse(R"({
    "recent": ["/r/p1"],
    "savedFolders": [{"path": "/r", "seen": ["/r/p1"]}],
    "hiddenSuggestions": {"p1": ["stale"]},
    "historyBranches": {"p1": {"hidden": ["refs/heads/x"], "left": []}},
    "agentBranchPrefixes": ["agent/"],
    "jumpPicks": {"target": [3, 1700000000000]},
    "worktreeSubmodules": "topLevel",
    "worktreeRecipes": {"p1": {"name": "setup", "steps": [{"run": "make"}]}},
    "trustedRecipes": {"p1": "abc"},
    "projectActions": {"p1": [{"name": "Serve", "command": "npm start", "server": true}, {"name": "Test", "command": "make test"}]},
    "settleRecipes": {"p1": {"name": "settle", "steps": []}},
    "trustedSettle": {"p1": "def"},
    "theme": "light", "dark": false,
    "lightPalette": "ocean", "darkPalette": "custom-night", "palettesLinked": false,
    "customPalettes": [{"id": "custom-night", "palette": {"seed": 1}}, {"id": "bad id", "palette": 3}],
    "contrast": "high", "textScale": 1.25, "imageNearDivider": true, "diffSplit": true,
    "changesView": {"tree": true, "group": "all"}, "imageDisplay": {"mode": "swipe"},
    "imageHighlightColor": "magenta", "imageHighlightIntensity": 0.75,
    "sizeLimit": 104857600, "backupsEnabled": false, "backupStoragePath": "/backups", "backupKeepCount": 5,
    "backupKeepDays": 30, "mergeTools": {"default": "meld", "repositories": {"/r/p1": "builtin"}},
    "agentWrites": "allow", "claudeLiveStatus": false, "chatNotifications": true, "gettingStarted": true,
    "notifySettings": {"categories": {}, "known": [], "sound": false}, "crashReports": true,
    "settleIdleChats": true, "computerUseChats": true,
    "orchestratorGroups": {"orchestrators": [], "workers": {}},
    "flowApprovals": {"p1": [{"flow": "f", "blob": "b", "text": "t", "at": "2024-05-01T00:00:00Z"}]},
    "flowTriggers": {"p1": {"f": {"on": true}}},
    "requestLinks": [{"r": 1}], "issueLinks": [{"i": 1}], "stackLinks": [{"s": 1}],
    "mergeTargets": {"repositories": [{"x": 1}], "branches": []},
    "chatPlacements": [{"provider": "claude", "session": "s", "worktree": "/w", "at": 1}],
    "orchestratorWorkers": 6,
    "outsideAgents": [{"id": "o", "name": "O", "mode": "m", "created": "2024-05-01T00:00:00.000Z"}],
    "computerUseGrants": [{"id": "c", "name": "C", "mode": "m", "created": "2024-05-01T00:00:00.000Z"}],
    "allowances": [{"feature": "flow", "title": "Run flows?", "scope": "project", "target": "p1", "allowed": true, "at": "2024-05-01T09:30:00.000Z"},
                   {"feature": "broken"}],
    "previewStores": {"/w": "0f8fad5b-d9cb-469f-a165-70867728950e"},
    "previewTabs": [{"worktree": "/w", "url": "http://localhost:3000/", "title": "App", "open": false}],
    "chatPermissionMode": "acceptEdits", "projectChatPermissionModes": {"p1": "plan"},
    "workspaceChatPermissionModes": {"w1": "auto"}, "codexPermissionMode": "codex:workspace",
    "projectCodexPermissionModes": {"p1": "codex:read-only"}, "workspaceCodexPermissionModes": {},
    "quietMcpServers": {"claude:me": ["github"]}, "reasoningHidden": ["p1"],
    "taskSchedules": [{"id": "t"}], "draftAgent": "codex", "agentCredit": true, "limitResetClock": true,
    "resumeAtReset": false, "limitReminders": false, "draftPrompts": {"commit": "Be brief."},
    "chatModels": {"claude": {"model": "opus", "effort": "high"}, "codex": {}},
    "chatAgent": {"agent": "claude", "login": ""},
    "conflictChatModels": {"codex": {"model": "gpt"}}, "conflictChatAgent": {"acp": "gemini"},
    "chatChoices": {"newWorktree": true, "plan": false}, "draftModels": {"claude": {"effort": "low"}},
    "replyReviewChoice": {"provider": "codex", "account": null, "model": "m", "effort": "e"},
    "replyReviews": [{"answer": "a"}], "chatReplySuggestions": false, "workChatsFolder": "/chats",
    "workChatPermissionMode": "plan", "workCodexPermissionMode": "codex:full-access", "agentsInApp": false,
    "shellIntegration": false, "keepTerminalScrollback": true,
    "taskTemplates": [{"id": "t1"}, 5], "groupTemplates": [{"id": "g1"}],
    "backupPreviousPaths": ["/old"],
    "chatLinks": [{"cwd": "/r/p1", "title": "Docs", "url": "https://example.com", "workspaceId": "w1"}],
    "sessionLabels": {"claude:1": {"alias": "Fix"}}, "chatOrder": ["claude:1"],
    "chatProjects": [{"id": "cp"}, "unreadable"], "chatProjectLinks": {"claude:1": {"project": "cp"}},
    "chatGroupPins": {"projects": ["p1"]}, "hiddenChatGroups": {"folders": ["/tmp"]},
    "codexProjectsRead": true, "chatImportDismissed": true
  })");
  for (auto it = values.begin(); it != values.end(); ++it) document[it.key()] = it.value();
  // The records' own written forms (their readers and writers are checked on their own).
  Json workspaces = Json::array();
  for (const Json& workspace : document["workspaces"]) workspaces.push_back(WorkspaceProfile::fromJson(workspace).toJson());
  document["workspaces"] = workspaces;
  document["accounts"][0] = AccountProfile::fromJson(document["accounts"][0]).toJson();
  return document;
}

}  // namespace

TEST(PreferencesDocument, EveryKeyRoundTripsInWritingOrder) {
  const Json stored = everyKey();
  const PreferencesDocument document = PreferencesDocument::fromJson(stored);
  const Json written = document.toJson();
  std::vector<std::string> keys;
  for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
  ASSERT_EQ(keys, std::vector<std::string>(std::begin(writingOrder), std::end(writingOrder)));
  for (auto it = written.begin(); it != written.end(); ++it) {
    EXPECT_EQ(it.value(), stored[it.key()]) << it.key();
  }
  EXPECT_EQ(PreferencesDocument::fromJson(written), document);
  EXPECT_EQ(document.theme, "light");
  EXPECT_EQ(document.textScale, 1.25);
  EXPECT_EQ(document.agentWrites, AgentWrites::allow);
  EXPECT_EQ(document.allowances.allowed("flow", std::nullopt, QString("p1")), true);
  EXPECT_EQ(document.previewTabs.tabs().size(), 1);
}

TEST(PreferencesDocument, DefaultsAndKeysLeftOutWhileUnset) {
  const PreferencesDocument document = PreferencesDocument::fromJson(catalogue());
  const Json written = document.toJson();
  for (const char* key : {"textScale", "imageHighlightColor", "imageHighlightIntensity", "crashReports",
                          "chatPermissionMode", "codexPermissionMode", "draftAgent", "chatAgent",
                          "conflictChatAgent", "workChatPermissionMode", "workCodexPermissionMode"}) {
    EXPECT_FALSE(written.contains(key)) << key;
  }
  EXPECT_TRUE(written["backupStoragePath"].is_null());
  EXPECT_TRUE(written["replyReviewChoice"].is_null());
  EXPECT_EQ(written["theme"], "dark");
  EXPECT_EQ(written["dark"], true);
  EXPECT_EQ(written["sizeLimit"], 52428800);
  EXPECT_EQ(written["orchestratorWorkers"], 4);
  EXPECT_EQ(written["agentWrites"], "ask");
  EXPECT_EQ(written["worktreeSubmodules"], "all");
  EXPECT_EQ(written["lightPalette"], "vexa");
  EXPECT_EQ(written["resumeAtReset"], true);
  EXPECT_EQ(written["lastWorkspaceId"], "w1");

  PreferencesDocument system = document;
  system.theme = "system";
  EXPECT_EQ(system.toJson()["dark"], true);
}

TEST(PreferencesDocument, Refusals) {
  struct Case {
    const char* name;
    Json document;
    QString message;
  };
  Json emptyWorkspaces = catalogue();
  emptyWorkspaces["workspaces"] = Json::array();
  Json twoProjects = catalogue();
  twoProjects["projects"].push_back(twoProjects["projects"][0]);
  Json missingAccount = catalogue();
  missingAccount["workspaces"][1]["accountIds"] = Json::array({"nobody"});
  Json missingProject = catalogue();
  missingProject["workspaces"][1]["projects"] = parse(R"([{"projectId": "nope", "path": "/x"}])");
  Json noAccounts = catalogue();
  noAccounts.erase("accounts");
  Json badRecord = catalogue();
  badRecord["accounts"][0]["provider"] = "bitbucket";
  Json palettes = Json::array();
  for (int i = 0; i < 101; ++i) palettes.push_back(parse(R"({"id": "custom-x", "palette": {}})"));
  Json labels = Json::object();
  for (int i = 0; i < 10001; ++i) labels[std::to_string(i)] = Json::object();
  const QString invalid = "Invalid preferences value: ";
  const Case cases[] = {
      {"version 3", with(catalogue(), "schemaVersion", 3), "Unsupported preferences version"},
      {"version as text", with(catalogue(), "schemaVersion", "2"), invalid + "schemaVersion"},
      {"empty workspaces", emptyWorkspaces, "Invalid workspace catalog"},
      {"two projects of one id", twoProjects, "Invalid workspace catalog"},
      {"missing account", missingAccount, "Missing project or account"},
      {"missing project", missingProject, "Missing project or account"},
      {"no accounts", noAccounts, invalid + "accounts"},
      {"bad account", badRecord, "Invalid account: \"provider\" is missing or of the wrong type"},
      {"palette limit", with(catalogue(), "customPalettes", palettes), "Custom palette limit exceeded"},
      {"session label limit", with(catalogue(), "sessionLabels", labels), "Session label limit exceeded"},
      {"task templates object", with(catalogue(), "taskTemplates", Json::object()), "Invalid task template list"},
      {"backupsEnabled text", with(catalogue(), "backupsEnabled", "yes"), invalid + "backupsEnabled"},
      {"recent with a number", with(catalogue(), "recent", Json::array({"/a", 1})), invalid + "recent"},
      {"savedFolders without path", with(catalogue(), "savedFolders", parse(R"([{"seen": []}])")), invalid + "savedFolders"},
      {"hiddenSuggestions list", with(catalogue(), "hiddenSuggestions", Json::array()), invalid + "hiddenSuggestions"},
      {"dark as text without theme", with(catalogue(), "dark", "no"), invalid + "dark"},
      {"jump pick out of range", with(catalogue(), "jumpPicks", parse(R"({"t": [1, 8640000000000001]})")), invalid + "jumpPicks"},
      {"notify known not a list", with(catalogue(), "notifySettings", parse(R"({"known": {}})")), invalid + "notifySettings"},
      {"mergeTools repositories list", with(catalogue(), "mergeTools", parse(R"({"repositories": []})")), invalid + "mergeTools"},
      {"allowances object", with(catalogue(), "allowances", Json::object()), invalid + "allowances"},
      {"imageHighlightIntensity text", with(catalogue(), "imageHighlightIntensity", "0.5"), invalid + "imageHighlightIntensity"},
      {"chat link without url", with(catalogue(), "chatLinks", parse(R"([{"cwd": "/", "title": "t"}])")), invalid + "chatLinks"},
      {"not an object", Json::array(), "Invalid preferences document"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.document), c.message) << c.name;

  // A bound that is a "first N" leaves the rest unchecked.
  Json recent = Json::array();
  for (int i = 0; i < 20; ++i) recent.push_back("/r");
  recent.push_back(5);
  EXPECT_EQ(refusal(with(catalogue(), "recent", recent)), "read");
  // The theme decides; `dark` is not consulted.
  EXPECT_EQ(refusal(with(with(catalogue(), "dark", "no"), "theme", "system")), "read");
}

TEST(PreferencesDocument, FailurePartWayKeepsWhatWasRead) {
  Json stored = with(catalogue(), "savedFolders", parse(R"([{"path": "/r"}])"));
  stored["backupsEnabled"] = "yes";
  stored["chatReplySuggestions"] = false;
  PreferencesDocument document;
  EXPECT_THROW(document.read(stored), FormatError);
  EXPECT_EQ(document.savedFolders.size(), 1);
  EXPECT_FALSE(document.chatReplySuggestions);  // read before backupsEnabled
  EXPECT_EQ(document.workspaces.size(), 2);
}

TEST(PreferencesDocument, VersionOneMigration) {
  Json recent = Json::array({"C:\\work\\app", "C:\\work\\app"});
  for (int i = 0; i < 24; ++i) recent.push_back("/r/" + std::to_string(i));
  Json stored = Json::object();
  stored["lastWorkspaceId"] = "work";  // not read in version 1
  stored["workspaces"] = "ignored";
  stored["recent"] = recent;
  const PreferencesDocument document = PreferencesDocument::fromJson(stored);
  EXPECT_EQ(document.lastWorkspaceId, "default");
  ASSERT_EQ(document.workspaces.size(), 3);
  EXPECT_EQ(document.recent.size(), 20);
  ASSERT_EQ(document.projects.size(), 19);
  const ProjectProfile& app = document.projects[0];
  EXPECT_EQ(app.name, "app");
  EXPECT_EQ(app.path, "C:\\work\\app");
  EXPECT_EQ(app.commonDir, "");
  EXPECT_EQ(app.id, sha256Hex(QByteArray("C:\\work\\app")).left(24));
  EXPECT_EQ(app.id, projectIdOf("C:\\work\\app"));
  ASSERT_EQ(document.workspaces[0].projects.size(), 19);
  EXPECT_EQ(document.workspaces[0].projects[0].projectId, app.id);
  EXPECT_TRUE(document.workspaces[1].projects.isEmpty());

  const Json written = document.toJson();
  EXPECT_EQ(written["schemaVersion"], 2);
  EXPECT_EQ(written["recent"].size(), 20u);
  EXPECT_EQ(written["projects"][0]["id"], toStd(app.id));
  EXPECT_EQ(PreferencesDocument::fromJson(written), document);
}

TEST(PreferencesDocument, CatalogueSelection) {
  EXPECT_EQ(PreferencesDocument::fromJson(with(catalogue(), "lastWorkspaceId", "gone")).lastWorkspaceId, "w1");
  EXPECT_EQ(PreferencesDocument::fromJson(with(catalogue(), "lastWorkspaceId", "w2")).lastWorkspaceId, "w2");
  Json stored = catalogue();
  stored.erase("lastWorkspaceId");
  EXPECT_EQ(PreferencesDocument::fromJson(stored).lastWorkspaceId, "w1");
}

TEST(PreferencesDocument, LenientReadings) {
  const auto read = [](const char* key, const char* value) {
    return PreferencesDocument::fromJson(with(catalogue(), key, parse(value)));
  };
  EXPECT_EQ(read("sizeLimit", "20971520").sizeLimit, 52428800);
  EXPECT_EQ(read("sizeLimit", "10485760").sizeLimit, 10485760);

  const auto picks = read("jumpPicks", R"({"one": [1], "text": ["3", 5], "good": [3, 1700000000123], "frac": [1, 2.5]})");
  ASSERT_EQ(picks.jumpPicks.size(), 1);
  EXPECT_EQ(picks.jumpPicks[0].first, "good");
  EXPECT_EQ(picks.toJson()["jumpPicks"]["good"], parse("[3, 1700000000123]"));

  const auto history = read("historyBranches", R"({"p": {"hidden": ["main", "refs/heads/main"], "left": "x"}, "q": 5})");
  ASSERT_EQ(history.historyBranches.size(), 1);
  EXPECT_EQ(history.historyBranches[0].second.hidden, QStringList{"refs/heads/main"});
  EXPECT_TRUE(history.historyBranches[0].second.left.isEmpty());

  const auto actions = read("projectActions", R"({"p": [{"name": "Build", "command": ""}, {"name": "Run", "command": "make", "server": "yes"}], "q": 3})");
  ASSERT_EQ(actions.projectActions.size(), 1);
  ASSERT_EQ(actions.projectActions[0].second.size(), 1);
  EXPECT_FALSE(actions.projectActions[0].second[0].server);
  EXPECT_EQ(actions.toJson()["projectActions"], parse(R"({"p": [{"name": "Run", "command": "make"}]})"));

  const auto prefixes = read("agentBranchPrefixes", R"(["agent/", "claude/x/", "agent/", 3, "bad", "team/"])");
  EXPECT_EQ(prefixes.agentBranchPrefixes, QStringList({"agent/", "team/"}));
  EXPECT_TRUE(read("agentBranchPrefixes", R"("agent/")").agentBranchPrefixes.isEmpty());

  EXPECT_EQ(read("lightPalette", R"("Ocean")").lightPalette, "vexa");
  EXPECT_EQ(read("textScale", "2.5").textScale, std::nullopt);
  EXPECT_FALSE(read("textScale", "2.5").toJson().contains("textScale"));
  EXPECT_EQ(read("textScale", "0.8").textScale, 0.8);
  EXPECT_EQ(read("textScale", "2").textScale, 2.0);
  EXPECT_EQ(read("orchestratorWorkers", "0").orchestratorWorkers, 4);
  EXPECT_EQ(read("orchestratorWorkers", "9").orchestratorWorkers, 4);
  EXPECT_EQ(read("orchestratorWorkers", "8").orchestratorWorkers, 8);
  EXPECT_EQ(read("workChatsFolder", R"("chats/here")").workChatsFolder, "");
  EXPECT_EQ(read("agentWrites", R"("sometimes")").agentWrites, AgentWrites::ask);
  EXPECT_EQ(read("worktreeSubmodules", R"("some")").worktreeSubmodules, "all");
  EXPECT_EQ(read("contrast", R"("extreme")").contrast, "system");
  EXPECT_FALSE(read("codexProjectsRead", R"("true")").codexProjectsRead);

  EXPECT_EQ(read("chatAgent", R"({"agent": "claude", "acp": "gemini"})").chatAgent, std::nullopt);
  EXPECT_EQ(read("chatAgent", R"({"acp": "gemini", "login": "me"})").chatAgent,
            (ChatAgentChoice{QString("gemini"), std::nullopt, std::nullopt}));
  EXPECT_EQ(read("chatAgent", R"({"agent": "claude", "login": "me"})").chatAgent,
            (ChatAgentChoice{std::nullopt, QString("claude"), QString("me")}));

  Json models = Json::object();
  for (int i = 0; i < 10; ++i) models["agent" + std::to_string(i)] = parse(R"({"model": "m"})");
  models["agent0"]["model"] = std::string(201, 'x');
  const auto chatModels = PreferencesDocument::fromJson(with(catalogue(), "chatModels", models)).chatModels;
  ASSERT_EQ(chatModels.size(), 8);
  EXPECT_EQ(chatModels[0].second.model, std::nullopt);
  EXPECT_EQ(chatModels[7].first, "agent7");

  const auto links = read("chatProjectLinks", (R"({"Claude:ABC": {"project": "x"}, ")" + std::string(257, 'k') +
                                               R"(": {}})").c_str());
  EXPECT_EQ(links.toJson()["chatProjectLinks"], parse(R"({"claude:abc": {"project": "x"}})"));

  const auto modes = read("projectCodexPermissionModes", R"({"p1": "plan", "p2": "codex:auto-review", "p3": 4})");
  EXPECT_EQ(modes.projectCodexPermissionModes,
            (OrderedMap<ChatPermissionMode>{{"p2", ChatPermissionMode::codexAutoReview}}));
  const auto manual = read("chatPermissionMode", R"("manual")");
  EXPECT_EQ(manual.chatPermissionMode, ChatPermissionMode::manual);
  EXPECT_EQ(manual.toJson()["chatPermissionMode"], "default");
  EXPECT_EQ(read("chatPermissionMode", R"("bypassPermissions")").chatPermissionMode, std::nullopt);
  EXPECT_EQ(read("workCodexPermissionMode", R"("auto")").workCodexPermissionMode, std::nullopt);

  const auto groups = read("groupTemplates", "{}");
  EXPECT_FALSE(groups.toJson().contains("groupTemplates"));
  QString many;
  for (int i = 0; i < 35; ++i) many += QString(i ? "," : "") + QString(R"({"id": "g%1"})").arg(i);
  EXPECT_EQ(read("groupTemplates", ("[" + many + "]").toStdString().c_str()).toJson()["groupTemplates"].size(), 35u);

  const auto quiet = read("quietMcpServers", R"({"claude:me": [1, "a", "b", "a"], "codex:me": "x"})");
  EXPECT_EQ(quiet.quietMcpServers, (OrderedMap<QStringList>{{"claude:me", {"a", "b"}}}));

  const auto chats = read("chatLinks", R"([{"cwd": "/r", "title": "T", "url": "https://e.com"}])");
  ASSERT_EQ(chats.chatLinks.size(), 1);
  EXPECT_EQ(chats.chatLinks[0].workspaceId, "default");

  const auto folders = read("savedFolders", R"([{"path": "/r", "seen": ["/a", "/a", "/b"]}, {"path": "/s"}])");
  EXPECT_EQ(folders.savedFolders, (QList<SavedFolder>{{"/r", {"/a", "/b"}}, {"/s", {}}}));
}

TEST(PreferencesDocument, ThemeAndLegacyDark) {
  struct Case {
    const char* document;
    QString theme;
  };
  const Case cases[] = {
      {R"({"theme": "light", "dark": true})", "light"},
      {R"({"dark": false})", "light"},
      {R"({})", "dark"},
      {R"({"theme": "sepia"})", "dark"},
      {R"({"theme": "sepia", "dark": false})", "light"},
      {R"({"theme": "system"})", "system"},
      {R"({"dark": null})", "dark"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    Json stored = catalogue();
    const Json values = parse(c.document);
    for (auto it = values.begin(); it != values.end(); ++it) stored[it.key()] = it.value();
    EXPECT_EQ(PreferencesDocument::fromJson(stored).theme, c.theme) << c.document;
  }
}

TEST(PreferencesDocument, UnknownKeysGoAndUnreadableAllowancesStay) {
  Json stored = catalogue();
  stored["somethingNew"] = 1;
  stored["allowances"] = parse(R"([
    {"feature": "bad", "scope": "chat"},
    {"feature": "a", "title": "A", "scope": "everywhere", "allowed": true, "at": "2024-05-01T00:00:00Z"}
  ])");
  const Json written = PreferencesDocument::fromJson(stored).toJson();
  EXPECT_FALSE(written.contains("somethingNew"));
  EXPECT_EQ(written["allowances"].size(), 2u);
  EXPECT_EQ(written["allowances"][0]["feature"], "a");
  EXPECT_EQ(written["allowances"][0]["at"], "2024-05-01T00:00:00.000Z");
  EXPECT_EQ(written["allowances"][1], parse(R"({"feature": "bad", "scope": "chat"})"));
}

TEST(PreferencesDocument, KeptKeysAreBoundedAndCleaned) {
  Json requests = Json::array();
  for (int i = 0; i < 600; ++i) requests.push_back(i);
  Json stored = with(catalogue(), "requestLinks", requests);
  stored["stackLinks"] = "not a list";
  stored["outsideAgents"] = parse(R"([1, {"id": "o"}])");
  stored["replyReviewChoice"] = "not an object";
  const Json written = PreferencesDocument::fromJson(stored).toJson();
  EXPECT_EQ(written["requestLinks"].size(), 500u);
  EXPECT_FALSE(written.contains("stackLinks"));
  EXPECT_EQ(written["outsideAgents"], parse(R"([{"id": "o"}])"));
  EXPECT_TRUE(written["replyReviewChoice"].is_null());
  EXPECT_EQ(refusal(with(catalogue(), "outsideAgents", Json::object())), "Invalid preferences value: outsideAgents");
}
