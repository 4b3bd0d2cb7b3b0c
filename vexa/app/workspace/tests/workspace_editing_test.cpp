#include <sys/stat.h>

#include "git_workspace_test_support.h"
#include "vexa/app/workspace/remote_action_error.h"

using namespace vexa;
using vexa::testing::WorkspaceFixture;

namespace {

template <typename Task>
QString failure(Task task) {
  try {
    vexa::testing::waitFor(std::move(task));
  } catch (const Failure& error) {
    return error.message();
  }
  return {};
}

QStringList workspaceIds(const GitWorkspace& workspace) {
  QStringList ids;
  for (const WorkspaceProfile& profile : workspace.settings().workspaces) ids << profile.id;
  return ids;
}

const WorkspaceProfile& byId(const GitWorkspace& workspace, const QString& id) {
  for (const WorkspaceProfile& profile : workspace.settings().workspaces) {
    if (profile.id == id) return profile;
  }
  throw StateError("no workspace " + id);
}

}  // namespace

using WorkspaceEditing = WorkspaceFixture;

TEST_F(WorkspaceEditing, NamesAreCheckedBeforeAnythingIsQueued) {
  auto& workspace = loaded();
  const QString sentence = "Enter a workspace name (1–80 characters).";
  EXPECT_EQ(failure(workspace.createWorkspace("   ", 1)), sentence);
  EXPECT_EQ(failure(workspace.createWorkspace(QString(81, 'n'), 1)), sentence);
  EXPECT_EQ(failure(workspace.updateWorkspace("default", "", 1)), sentence);
  EXPECT_EQ(failure(workspace.renameGroup("default", "g", QString(81, 'g'))), "Enter a group name (1–80 characters).");
  EXPECT_EQ(workspace.writes, 0);
  EXPECT_FALSE(workspace.pendingPreferences());

  const WorkspaceProfile created =
      vexa::testing::waitFor(workspace.createWorkspace("  " + QString(80, 'n') + "  ", 0xff112233));
  EXPECT_EQ(created.name, QString(80, 'n'));
  EXPECT_TRUE(created.id.startsWith("workspace-"));
  EXPECT_EQ(workspaceIds(workspace).last(), created.id);
  EXPECT_EQ(failure(workspace.updateWorkspace("gone", "Name", 1)), "Workspace no longer exists.");

  // The document on disk holds the new workspace.
  auto& reread = loaded();
  EXPECT_EQ(byId(reread, created.id).color, 0xff112233);
}

TEST_F(WorkspaceEditing, RemovingMovesTheSelectionAndDropsChatLinks) {
  Json document = PreferencesDocument().toJson();
  document["lastWorkspaceId"] = "work";
  document["chatLinks"] = Json::array({{{"cwd", "/a"}, {"title", "a"}, {"url", "https://x/a"}, {"workspaceId", "work"}},
                                       {{"cwd", "/b"}, {"title", "b"}, {"url", "https://x/b"}, {"workspaceId", "default"}}});
  writeDocument(document);
  auto& workspace = loaded();
  vexa::testing::waitFor(workspace.removeWorkspace("work"));
  EXPECT_EQ(workspaceIds(workspace), QStringList({"default", "open-source"}));
  EXPECT_EQ(workspace.settings().lastWorkspaceId, "default");
  ASSERT_EQ(workspace.settings().chatLinks.size(), 1);
  EXPECT_EQ(workspace.settings().chatLinks[0].workspaceId, "default");
  auto& reread = loaded();
  EXPECT_EQ(reread.settings().lastWorkspaceId, "default");
  EXPECT_EQ(reread.settings().chatLinks.size(), 1);

  vexa::testing::waitFor(workspace.removeWorkspace("open-source"));
  const int writes = workspace.writes;
  EXPECT_EQ(failure(workspace.removeWorkspace("default")), "Keep at least one workspace. Create another first.");
  EXPECT_EQ(failure(workspace.removeWorkspace("work")), "Workspace no longer exists.");
  EXPECT_EQ(workspace.writes, writes);
}

TEST_F(WorkspaceEditing, AFailedWriteChangesNothingAndLaterEditsKeepTheirOrder) {
  auto& workspace = loaded();
  int changed = 0;
  QObject::connect(&workspace, &GitWorkspace::workspaceChanged, [&] { ++changed; });
  workspace.failNext = 1;
  // Queued without waiting: the first write fails, the others still run, in call order.
  auto first = workspace.updateWorkspace("default", "First", 1);
  auto second = workspace.updateWorkspace("default", "Second", 2);
  auto third = workspace.createWorkspace("Third", 3);
  EXPECT_EQ(failure(std::move(first)), "No space left on device");
  vexa::testing::waitFor(std::move(second));
  vexa::testing::waitFor(std::move(third));
  EXPECT_EQ(workspace.writes, 3);
  EXPECT_EQ(byId(workspace, "default").name, "Second");
  EXPECT_EQ(workspace.settings().workspaces.last().name, "Third");
  EXPECT_FALSE(workspace.notice());

  workspace.failNext = 1;
  const PreferencesDocument before = workspace.settings();
  EXPECT_EQ(failure(workspace.removeWorkspace("work")), "No space left on device");
  EXPECT_EQ(workspace.settings(), before);
  EXPECT_TRUE(workspace.notice().value_or("").startsWith("Could not save preferences: No space left on device"));
  EXPECT_EQ(byId(loaded(), "default").name, "Second");
}

TEST_F(WorkspaceEditing, LinkUnlinkAndArrange) {
  auto& workspace = loaded();
  const QString a = repository("a");
  const QString b = repository("b");
  vexa::testing::waitFor(workspace.importRepositories("default", {a, b}, QString("G"), root));
  const QString idA = workspace.settings().projects[0].id;
  const QString idB = workspace.settings().projects[1].id;
  const QString group = byId(workspace, "default").groups.value(0).id;
  ASSERT_FALSE(group.isEmpty());

  int changed = 0;
  QObject::connect(&workspace, &GitWorkspace::workspaceChanged, [&] { ++changed; });
  int writes = workspace.writes;
  vexa::testing::waitFor(workspace.linkProject("default", idA));  // already a member: saved anyway
  EXPECT_EQ(workspace.writes, writes + 1);
  EXPECT_EQ(changed, 1);
  vexa::testing::waitFor(workspace.linkProject("work", idB));
  EXPECT_EQ(byId(workspace, "work").projects.value(0).path, b);
  EXPECT_EQ(failure(workspace.linkProject("work", "nope")), "Project no longer exists.");

  vexa::testing::waitFor(workspace.pinProject("default", idA, true));
  writes = workspace.writes;
  vexa::testing::waitFor(workspace.pinProject("default", idA, true));
  EXPECT_EQ(workspace.writes, writes);
  vexa::testing::waitFor(workspace.placeProject("default", idB, ProjectPlace{.projectId = idA}));
  EXPECT_EQ(byId(workspace, "default").projects[0].projectId, idB);

  // Unlinking the pinned last member of a group unpins it and removes the group.
  vexa::testing::waitFor(workspace.moveProjectToGroup("default", idB, std::nullopt));
  EXPECT_EQ(byId(workspace, "default").groups.size(), 1);
  vexa::testing::waitFor(workspace.unlinkProject("default", idA));
  EXPECT_TRUE(byId(workspace, "default").pinned.isEmpty());
  EXPECT_TRUE(byId(workspace, "default").groups.isEmpty());
  EXPECT_EQ(failure(workspace.unlinkProject("default", idA)), "Project is no longer linked to this workspace.");
  EXPECT_EQ(workspace.settings().projects.size(), 2);  // the project stays known
  EXPECT_EQ(failure(workspace.ungroup("default", group)), "Group no longer exists.");
}

TEST_F(WorkspaceEditing, RelocatingAProject) {
  auto& workspace = loaded();
  const QString old = repository("old");
  const QString other = repository("other");
  vexa::testing::waitFor(workspace.importRepositories("default", {old, other}));
  const ProjectProfile project = workspace.settings().projects[0];
  // A member elsewhere that points at another existing folder keeps it.
  const QString elsewhere = root + "/elsewhere";
  QDir().mkpath(elsewhere);
  Json document = workspace.preferences();
  document["workspaces"][1]["projects"] = Json::array({{{"projectId", project.id}, {"path", elsewhere}}});
  document["workspaces"][2]["projects"] = Json::array({{{"projectId", project.id}, {"path", root + "/vanished"}}});
  document["recent"] = Json::array({"/first", old, "/last"});
  writeDocument(document);
  auto& reloaded = loaded();

  const QString moved = root + "/moved";
  ASSERT_TRUE(QDir().rename(old, moved));
  EXPECT_EQ(failure(reloaded.relocateProject(project.id, other)),
            other + " already belongs to the project other. Remove the missing project instead.");
  const ProjectProfile relocated = vexa::testing::waitFor(reloaded.relocateProject(project.id, moved));
  EXPECT_EQ(relocated.path, moved);
  EXPECT_EQ(relocated.name, project.name);
  EXPECT_EQ(byId(reloaded, "default").projects[0].path, moved);
  EXPECT_EQ(byId(reloaded, "work").projects[0].path, elsewhere);
  EXPECT_EQ(byId(reloaded, "open-source").projects[0].path, moved);
  EXPECT_EQ(reloaded.settings().recent, QStringList({"/first", moved, "/last"}));
  EXPECT_EQ(failure(reloaded.relocateProject("nope", moved)), "Project no longer exists.");
}

TEST_F(WorkspaceEditing, BackupAndSizeSettings) {
  auto& workspace = loaded();
  const QString repo = repository("repo");
  vexa::testing::waitFor(workspace.importRepositories("default", {repo}));
  vexa::testing::writeFile(root + "/file", "x");
  QDir().mkpath(root + "/real");
  ASSERT_EQ(::symlink((root + "/real").toUtf8().constData(), (root + "/link").toUtf8().constData()), 0);
  struct Case {
    const char* name;
    qint64 count;
    qint64 days;
    QString path;
    QString error;  // empty: accepted
    std::optional<QString> stored;
  };
  const Case cases[] = {
      {"too many copies", 10001, 0, "/nowhere", "Use 0–10,000 copies and 0–3,650 days; zero disables that limit.", {}},
      {"too many days", 0, 3651, "", "Use 0–10,000 copies and 0–3,650 days; zero disables that limit.", {}},
      {"relative", 1, 1, "copies", "Choose an absolute storage folder.", {}},
      {"a file", 1, 1, root + "/file", "Storage must be a real folder.", {}},
      {"a link", 1, 1, root + "/link", "Storage must be a real folder.", {}},
      {"inside a project", 1, 1, repo + "/copies", "Choose a storage folder outside repository working folders.", {}},
      {"two missing levels", 0, 0, " " + root + "/real/./a/b ", "", root + "/real/a/b"},
      {"the folder that holds the repositories", 5, 7, root, "", root},
      {"default again", 0, 0, "", "", std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const QString error = failure(workspace.setBackupStorage(test.count, test.days, test.path));
    EXPECT_EQ(error, test.error);
    if (error.isEmpty()) {
      EXPECT_EQ(workspace.settings().backupStoragePath, test.stored);
    }
  }
  EXPECT_EQ(workspace.settings().backupPreviousPaths, QStringList({root + "/real/a/b", root}));

  EXPECT_EQ(failure(workspace.setSizeLimit(50000000)), "Invalid argument");
  EXPECT_EQ(workspace.settings().sizeLimit, 52428800);
  vexa::testing::waitFor(workspace.setSizeLimit(104857600));
  vexa::testing::waitFor(workspace.setBackupsEnabled(false));
  auto& reread = loaded();
  EXPECT_EQ(reread.settings().sizeLimit, 104857600);
  EXPECT_FALSE(reread.settings().backupsEnabled);
}

TEST_F(WorkspaceEditing, DraftPreferences) {
  auto& workspace = loaded();
  vexa::testing::waitFor(workspace.setDraftPrompt("commitMessage", QString(8000, 'p')));
  EXPECT_EQ(failure(workspace.setDraftPrompt("commitMessage", QString(8001, 'p'))),
            "Keep the prompt under 8000 characters.");
  EXPECT_EQ(workspace.settings().draftPrompts.value(0).second.size(), 8000);
  vexa::testing::waitFor(workspace.setDraftPrompt("commitMessage", QString("   ")));
  EXPECT_TRUE(workspace.settings().draftPrompts.isEmpty());

  vexa::testing::waitFor(workspace.setDraftModel("codex", QString("high"), QString("gpt")));
  const int writes = workspace.writes;
  vexa::testing::waitFor(workspace.setDraftModel("codex", QString("high"), QString("gpt")));
  EXPECT_EQ(workspace.writes, writes);
  for (int i = 0; i < 7; ++i) vexa::testing::waitFor(workspace.setDraftModel(QString("a%1").arg(i), {}, QString("m")));
  EXPECT_EQ(failure(workspace.setDraftModel("ninth", {}, QString("m"))), "Too many agents with a model kept.");
  vexa::testing::waitFor(workspace.setDraftModel("codex", {}, {}));
  EXPECT_EQ(workspace.settings().draftModels.size(), 7);
  vexa::testing::waitFor(workspace.setDraftAgent("codex"));
  EXPECT_EQ(loaded().settings().draftAgent, QString("codex"));
}

TEST_F(WorkspaceEditing, RecipesAndTheirTrust) {
  auto& workspace = loaded();
  const Json steps = Json::array({{{"run", "npm ci"}}});
  const Json recipe = {{"name", "Setup"}, {"steps", steps}};
  const QString digest = GitWorkspace::recipeFingerprint("/r/p", steps);
  EXPECT_EQ(digest.size(), 64);
  EXPECT_NE(digest, GitWorkspace::recipeFingerprint("/r/other", steps));
  auto trusted = [&](const OrderedMap<QString>& map, const QString& project) {
    for (const auto& [id, value] : map) {
      if (id == project) return value;
    }
    return QString();
  };

  vexa::testing::waitFor(workspace.setWorktreeRecipe("p", recipe));
  vexa::testing::waitFor(workspace.trustWorktreeRecipe("p", digest));
  Json renamed = recipe;
  renamed["name"] = "Renamed";
  vexa::testing::waitFor(workspace.setWorktreeRecipe("p", renamed));
  EXPECT_EQ(trusted(workspace.settings().trustedRecipes, "p"), digest);  // trust follows the steps
  vexa::testing::waitFor(workspace.setWorktreeRecipe("p", std::nullopt));
  EXPECT_EQ(trusted(workspace.settings().trustedRecipes, "p"), "");

  vexa::testing::waitFor(workspace.setArchiveRecipe("p", recipe));
  vexa::testing::waitFor(workspace.trustArchiveRecipe("p", digest));
  vexa::testing::waitFor(workspace.setArchiveRecipe("p", recipe));
  EXPECT_EQ(trusted(workspace.settings().trustedSettle, "p"), "");  // stored again: asks again

  for (int i = 0; i < 199; ++i) vexa::testing::waitFor(workspace.setWorktreeRecipe(QString("x%1").arg(i), recipe));
  vexa::testing::waitFor(workspace.setWorktreeRecipe("p", recipe));  // the 200th
  EXPECT_EQ(failure(workspace.setWorktreeRecipe("q", recipe)), "Too many worktree setup recipes.");
  vexa::testing::waitFor(workspace.setWorktreeRecipe("p", renamed));  // replacing one of the 200

  for (int i = 0; i < 200; ++i) {
    vexa::testing::waitFor(workspace.setProjectActions(QString("a%1").arg(i), {{"Test", "make test", false}}));
  }
  EXPECT_EQ(failure(workspace.setProjectActions("new", {{"Run", "make", true}})), "Too many projects with actions.");
  vexa::testing::waitFor(workspace.setProjectActions("a0", {}));
  EXPECT_EQ(workspace.settings().projectActions.size(), 199);
  auto& reread = loaded();
  EXPECT_EQ(reread.settings().kept["worktreeRecipes"]["p"]["name"], "Renamed");
  EXPECT_EQ(reread.settings().projectActions.size(), 199);
}

TEST_F(WorkspaceEditing, ChatLinksAndMarks) {
  auto& workspace = loaded();
  vexa::testing::waitFor(workspace.linkChat("SESSION-A", ChatLink{QString("proj"), {"/a/", "/a", "C:\\"}}));
  EXPECT_EQ(workspace.chatLink("session-a"), (ChatLink{QString("proj"), {"/a", "C:\\"}}));
  EXPECT_EQ(failure(workspace.linkChat("", {})), "Invalid session ID");
  EXPECT_EQ(failure(workspace.linkChat("s", ChatLink{QString("bad id"), {}})), "Invalid chat link project");
  EXPECT_EQ(failure(workspace.addChatFolder("session-a", "relative")), "Invalid chat link folders");
  for (int i = 0; i < 30; ++i) vexa::testing::waitFor(workspace.addChatFolder("session-a", QString("/f%1").arg(i)));
  EXPECT_EQ(failure(workspace.addChatFolder("session-a", "/one-too-many")), "Invalid chat link folders");
  vexa::testing::waitFor(workspace.linkChat("session-b", ChatLink{QString("proj"), {}}));
  vexa::testing::waitFor(workspace.removeChatProject("proj"));
  EXPECT_EQ(workspace.chatLink("session-a")->project, std::nullopt);
  EXPECT_EQ(workspace.chatLink("session-a")->folders.size(), 32);
  EXPECT_FALSE(workspace.chatLink("session-b"));

  const QString repo = repository("repo");
  vexa::testing::waitFor(workspace.importRepositories("default", {repo}));
  EXPECT_TRUE(workspace.reasoningShownFor(repo + "/sub"));
  vexa::testing::waitFor(workspace.setReasoningShown(repo + "/sub", false));
  EXPECT_FALSE(workspace.reasoningShownFor(repo));
  const int writes = workspace.writes;
  vexa::testing::waitFor(workspace.setReasoningShown("/elsewhere", false));  // no project: nothing
  EXPECT_EQ(workspace.writes, writes);

  vexa::testing::waitFor(workspace.recordJumpPick("a"));
  vexa::testing::waitFor(workspace.recordJumpPick("b"));
  vexa::testing::waitFor(workspace.recordJumpPick("a"));
  EXPECT_EQ(workspace.settings().jumpPicks.value(0).first, "a");
  EXPECT_EQ(workspace.settings().jumpPicks.value(0).second.count, 2);
  EXPECT_EQ(failure(workspace.recordJumpPick("")), "Invalid jump target");

  using Marks = std::pair<QStringList, QStringList>;
  vexa::testing::waitFor(workspace.updateChatGroupMarks(
      "projects", [](QStringList, QStringList) { return Marks{{"g1", "g1", "g2"}, {"h"}}; }));
  EXPECT_EQ(workspace.settings().chatGroupPins.value(0).second, QStringList({"g1", "g2"}));
  EXPECT_EQ(failure(workspace.updateChatGroupMarks("other", [](QStringList p, QStringList h) { return Marks{p, h}; })),
            "Invalid argument");
  auto& reread = loaded();
  EXPECT_EQ(reread.chatLink("SESSION-A")->folders.size(), 32);
  EXPECT_FALSE(reread.settings().reasoningHidden.isEmpty());
}

TEST_F(WorkspaceEditing, ClonesForPairedDevices) {
  Json document = PreferencesDocument().toJson();
  Json many = Json::array();
  for (int i = 0; i < 40; ++i) {
    many.push_back({{"id", "w" + std::to_string(i)}, {"name", "W"}, {"color", 1}, {"projects", Json::array()},
                    {"accountIds", Json::array()}});
  }
  document["workspaces"] = many;
  document["lastWorkspaceId"] = "w35";  // beyond the first 32: never chosen
  writeDocument(document);
  auto& workspace = loaded();
  const QString clone = repository("clone");
  const QString id = vexa::testing::waitFor(workspace.registerHostClone(clone));
  EXPECT_EQ(byId(workspace, "w0").projects.value(0).projectId, id);
  EXPECT_EQ(workspace.settings().projects.size(), 1);
  const int writes = workspace.writes;
  EXPECT_EQ(vexa::testing::waitFor(workspace.registerHostClone(clone)), id);  // already a member
  EXPECT_EQ(workspace.writes, writes);

  // A linked worktree (".git" is a file) and a ".git" that is a link are refused.
  vexa::testing::git(clone, {"worktree", "add", "-q", root + "/linked"});
  EXPECT_EQ(failure(workspace.registerHostClone(root + "/linked")), "The clone changed before project registration.");
  const QString linked = repository("linkgit");
  ASSERT_TRUE(QDir().rename(linked + "/.git", root + "/real-git"));
  ASSERT_EQ(::symlink((root + "/real-git").toUtf8().constData(), (linked + "/.git").toUtf8().constData()), 0);
  try {
    vexa::testing::waitFor(workspace.registerHostClone(linked));
    ADD_FAILURE() << "accepted";
  } catch (const RemoteActionError& error) {
    EXPECT_FALSE(error.uncertain());
    EXPECT_EQ(error.message(), "The clone changed before project registration.");
  }
}

TEST_F(WorkspaceEditing, RepositoryKeyedLists) {
  auto& workspace = loaded();
  EXPECT_EQ(failure(workspace.setHiddenSuggestions("p", QStringList(1001, "x"))), "Too many hidden suggestions.");
  vexa::testing::waitFor(workspace.setHiddenSuggestions("p", {"a", "b"}));
  vexa::testing::waitFor(workspace.setHiddenSuggestions("p", {}));
  EXPECT_TRUE(workspace.settings().hiddenSuggestions.isEmpty());
  EXPECT_EQ(failure(workspace.setHistoryBranches("p", {{"main"}, {}})), "History keeps up to 100 branches.");
  vexa::testing::waitFor(workspace.setHistoryBranches("p", {{"refs/heads/main"}, {}}));
  EXPECT_EQ(workspace.settings().historyBranches.size(), 1);
  EXPECT_EQ(failure(workspace.setAgentBranchPrefixes({"a/", "a/"})), "A prefix is listed twice.");
  EXPECT_EQ(failure(workspace.setAgentBranchPrefixes(QStringList(21, "x/"))), "vexa keeps up to 20 prefixes.");
  EXPECT_EQ(failure(workspace.setAgentBranchPrefixes({"claude/"})), "claude/ branches always count.");
  vexa::testing::waitFor(workspace.setAgentBranchPrefixes({"bot/", "ai/"}));
  EXPECT_EQ(workspace.settings().agentBranchPrefixes, QStringList({"bot/", "ai/"}));

  // Updates run on the value held when their turn comes, in call order; an unchanged value writes nothing.
  auto append = [](const char* entry) {
    return [entry](const Json& current) {
      Json next = current.is_array() ? current : Json::array();
      next.push_back(entry);
      return next;
    };
  };
  auto first = workspace.updateStoredValue("stackLinks", append("one"));
  auto second = workspace.updateStoredValue("stackLinks", append("two"));
  vexa::testing::waitFor(std::move(first));
  vexa::testing::waitFor(std::move(second));
  EXPECT_EQ(workspace.settings().kept["stackLinks"], Json::array({"one", "two"}));
  const int writes = workspace.writes;
  vexa::testing::waitFor(workspace.updateStoredValue("stackLinks", [](const Json& current) { return current; }));
  EXPECT_EQ(workspace.writes, writes);
  EXPECT_EQ(failure(workspace.updateStoredValue("theme", [](const Json& current) { return current; })),
            "Invalid argument");
  EXPECT_EQ(failure(workspace.updateTaskSchedules([](const Json&) { return Json(std::vector<Json>(51, Json::object())); })),
            "Keep at most 50 scheduled tasks.");
  EXPECT_EQ(loaded().settings().kept["stackLinks"], Json::array({"one", "two"}));
}
