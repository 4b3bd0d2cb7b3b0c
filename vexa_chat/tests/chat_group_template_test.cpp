#include <gtest/gtest.h>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/chat/chat_group_template.h"

using namespace vexa;

namespace {

GroupRole makeRole(const QString& id, const QString& name, const QString& agent = "claude") {
  GroupRole role;
  role.id = id;
  role.name = name;
  role.agent = agent;
  role.message = "go";
  return role;
}

ChatGroupTemplate loopOf(QList<GroupRole> roles) {
  ChatGroupTemplate t;
  t.id = "mine";
  t.title = "Mine";
  t.talk = GroupTalk::loop;
  t.roles = std::move(roles);
  return t;
}

std::string formatErrorOf(const Json& value) {
  try {
    ChatGroupTemplate::fromJson(value);
  } catch (const FormatError& error) {
    return error.message().toStdString();
  }
  return "read";
}

}  // namespace

TEST(ChatGroupTemplate, BuiltinsPassTheirChecksAndStoreAsTheirIds) {
  ASSERT_EQ(ChatGroupTemplate::defaults().size(), 4);
  for (const ChatGroupTemplate& t : ChatGroupTemplate::defaults()) {
    SCOPED_TRACE(t.id.toStdString());
    EXPECT_EQ(t.problem(), std::nullopt);
    EXPECT_EQ(t.toJson(), Json({{"id", t.id.toStdString()}}));
  }
  ChatGroupTemplate hidden = ChatGroupTemplate::of(BuiltinGroupTemplate::planAndRender);
  hidden.hidden = true;
  EXPECT_EQ(hidden.toJson(), Json({{"id", "builtin:planAndRender"}, {"hidden", true}}));
  // Only "hidden" is taken from a stored built-in; a hidden that is not true is not hidden.
  const ChatGroupTemplate read = ChatGroupTemplate::fromJson(
      Json{{"id", "builtin:coordinatorOnly"}, {"title", "Edited"}, {"hidden", "yes"}});
  EXPECT_EQ(read.title, "Coordinator picks helpers");
  EXPECT_FALSE(read.hidden);
  EXPECT_EQ(toString(GroupTalk::loop), "GroupTalk.loop");
  EXPECT_EQ(formatErrorOf(Json{{"id", "builtin:nope"}}), "Unknown built-in group template");
}

TEST(ChatGroupTemplate, WritesTheLowestVersionThatCarriesIt) {
  ChatGroupTemplate single;
  single.id = "one";
  single.title = "One";
  single.roles = {makeRole("r1", "Lead")};
  single.roles[0].duty = RoleDuty::coordinate;
  EXPECT_EQ(single.schema(), 2);
  EXPECT_TRUE(single.toJson().contains("roleProfiles"));

  ChatGroupTemplate loop = loopOf({makeRole("r1", "A"), makeRole("r2", "B")});
  loop.roles[1].worktree = RoleWorktree::shared;
  loop.roles[1].shareWith = "r1";
  EXPECT_EQ(loop.schema(), 1);
  const Json written = loop.toJson();
  EXPECT_FALSE(written.contains("schema"));
  EXPECT_EQ(written["roles"][1]["shareWith"], "A");
  EXPECT_EQ(ChatGroupTemplate::fromJson(written).roles[1].shareWith, QString("r1"));

  loop.roles[0].permissions = "codex:read-only";
  loop.roles[0].agent = "codex";
  EXPECT_EQ(loop.schema(), 3);
  loop.roles[0].skills = {RoleSkill{"lint", std::nullopt, std::nullopt}};
  EXPECT_EQ(loop.schema(), 4);
  loop.roles[1].check = "make test";
  EXPECT_EQ(loop.schema(), 5);
  const ChatGroupTemplate back = ChatGroupTemplate::fromJson(loop.toJson());
  EXPECT_EQ(back.roles, loop.roles);
  EXPECT_EQ(back.toJson(), loop.toJson());
}

TEST(ChatGroupTemplate, MigratesVersionOneRoles) {
  const Json stored = Json::parse(R"({"id":"old","title":"Old","talk":"loop","roles":[
      {"name":"A","agent":"claude","message":""},
      {"name":"B","agent":"codex","message":"","duty":"coordinate"},
      {"name":"C","agent":"claude","message":"","worktree":"shared","shareWith":"A"}]})");
  const ChatGroupTemplate read = ChatGroupTemplate::fromJson(stored);
  ASSERT_EQ(read.roles.size(), 3);
  EXPECT_EQ(read.roles[0].id, "r1");
  EXPECT_EQ(read.roles[1].id, "r2");
  EXPECT_EQ(read.roles[2].id, "r3");
  EXPECT_EQ(read.roles[2].shareWith, QString("r1"));
  EXPECT_EQ(read.roles[1].duty, std::nullopt);  // ignored in version 1
  const Json again = read.toJson();
  EXPECT_FALSE(again.contains("schema"));
  EXPECT_EQ(again["roles"][2]["shareWith"], "A");

  const Json repeated = Json::parse(R"({"id":"x","title":"X","talk":"loop","roles":[
      {"id":"x","name":"A","agent":"claude","message":""},
      {"id":"x","name":"B","agent":"claude","message":""},
      {"id":"","name":"C","agent":"claude","message":""}]})");
  const ChatGroupTemplate ids = ChatGroupTemplate::fromJson(repeated);
  EXPECT_EQ(ids.roles[0].id, "x");
  EXPECT_EQ(ids.roles[1].id, "r2");
  EXPECT_EQ(ids.roles[2].id, "r3");

  // A team read from version 1 gets its coordinator by normalising.
  const Json team = Json::parse(R"({"id":"t","title":"T","talk":"orchestrator","roles":[
      {"name":"Lead","agent":"claude","message":""}]})");
  EXPECT_EQ(ChatGroupTemplate::fromJson(team).roles[0].duty, RoleDuty::coordinate);
}

TEST(ChatGroupTemplate, RejectsWhatItCannotRead) {
  const Json base = Json::parse(R"({"id":"t","title":"T","talk":"loop","schema":2,"roleProfiles":[
      {"id":"r1","name":"A","agent":"claude","message":""},{"id":"r2","name":"B","agent":"claude","message":""}]})");
  EXPECT_EQ(formatErrorOf(base), "read");
  struct Change {
    const char* pointer;
    Json value;
    const char* message;
  };
  const Change changes[] = {
      {"/schema", 6, "Saved by a newer vexa"},
      {"/schema", "2", "Saved by a newer vexa"},
      {"/talk", "ring", "Invalid group template"},
      {"/revision", -1, "Invalid group template"},
      {"/roleProfiles/0/duty", "lead", "Invalid duty"},
      {"/roleProfiles/0/model", "", "Invalid model"},
      {"/roleProfiles/0/id", "R1", "Invalid role"},
      {"/roleProfiles/0/agent", "gpt", "Invalid role"},
      {"/roleProfiles/0/skills", Json::array({Json{{"name", "a"}}}), "Saved by a newer vexa"},
      {"/roleProfiles/0/worktree", "elsewhere", "Invalid role"},
      {"/rounds", 30, "A loop runs 1 to 20 rounds."},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.pointer);
    Json edited = base;
    edited[Json::json_pointer(change.pointer)] = change.value;
    EXPECT_EQ(formatErrorOf(edited), change.message);
  }
  Json v4 = base;
  v4["schema"] = 4;
  v4["roleProfiles"][0]["skills"] = Json::array({Json{{"name", "a"}, {"scope", "team"}}});
  EXPECT_EQ(formatErrorOf(v4), "Invalid skill scope");
  v4["roleProfiles"][0]["account"] = Json{{"own", true}, {"id", "x"}};
  v4["roleProfiles"][0]["skills"] = Json::array();
  EXPECT_EQ(formatErrorOf(v4), "Invalid account");
}

TEST(ChatGroupTemplate, ListsKeepWhatTheyCannotReadOrHold) {
  EXPECT_EQ(ChatGroupTemplate::decode(std::nullopt).templates.size(), 4);
  EXPECT_EQ(ChatGroupTemplate::decode(Json(3)).templates.size(), 4);
  EXPECT_EQ(ChatGroupTemplate::decode(Json::object()).templates.size(), 4);

  Json stored = Json::array();
  const Json newer = Json{{"id", "n"}, {"schema", 6}, {"future", true}};
  stored.push_back(newer);
  ChatGroupTemplate mine = loopOf({makeRole("r1", "A"), makeRole("r2", "B")});
  stored.push_back(mine.toJson());
  Json duplicate = mine.toJson();
  duplicate["title"] = "Second";
  stored.push_back(duplicate);
  for (int i = 0; i < 35; ++i) {
    Json extra = mine.toJson();
    extra["id"] = "extra" + std::to_string(i);
    stored.push_back(extra);
  }
  const ChatGroupTemplate::Stored read = ChatGroupTemplate::decode(stored);
  // 30 read: one newer entry and one duplicate kept, 28 templates, then the four built-ins.
  EXPECT_EQ(read.kept, QList<Json>({newer, duplicate}));
  EXPECT_EQ(read.templates.size(), 28 + 4);
  EXPECT_EQ(read.templates[0].title, "Mine");
  EXPECT_EQ(read.unread.size(), 8);

  // Past the limit the list says why and nothing is written; the caller still holds it all.
  try {
    ChatGroupTemplate::encode(read.templates, read.kept, read.unread);
    FAIL() << "saved";
  } catch (const ArgumentError& error) {
    EXPECT_EQ(error.message(), "vexa keeps at most 30 teams and loops.");
  }
  // Removing four makes it fit; what could not be read, or lay past the limit, goes back as it was.
  const QList<ChatGroupTemplate> fewer = read.templates.mid(0, 24) + read.templates.mid(28);
  const Json saved = ChatGroupTemplate::encode(fewer, read.kept, read.unread);
  ASSERT_EQ(saved.size(), 28u + 2u + 8u);
  EXPECT_EQ(saved[28], newer);
  EXPECT_EQ(saved[29], duplicate);
  EXPECT_EQ(saved[37], stored[37]);
}

TEST(ChatGroupTemplate, EncodingNamesTheTemplateThatCannotBeKept) {
  ChatGroupTemplate broken = loopOf({makeRole("r1", "A")});
  try {
    ChatGroupTemplate::encode({broken}, {});
    FAIL();
  } catch (const ArgumentError& error) {
    EXPECT_EQ(error.message(), "“Mine”: A loop has 2 to 6 roles.");
  }
  ChatGroupTemplate login = loopOf({makeRole("r1", "A"), makeRole("r2", "B")});
  login.roles[1].account = AgentAccountRef{"bad id"};
  try {
    ChatGroupTemplate::encode({login}, {});
    FAIL();
  } catch (const ArgumentError& error) {
    EXPECT_EQ(error.message(), "“Mine”: B's login cannot be kept in a team; pick Your login, As new chats or another login.");
  }
  try {
    const ChatGroupTemplate fine = loopOf({makeRole("r1", "A"), makeRole("r2", "B")});
    ChatGroupTemplate::encode({fine.copyAs("same", "S"), fine.copyAs("same", "T")}, {});
    FAIL();
  } catch (const ArgumentError& error) {
    EXPECT_EQ(error.message(), "Two teams share the ID same.");
  }
}

TEST(GroupRole, ChecksEachRule) {
  struct Case {
    const char* name;
    std::function<void(GroupRole&)> change;
    std::optional<QString> problem;
  };
  const Case cases[] = {
      {"valid", [](GroupRole&) {}, std::nullopt},
      {"blank name and bad id", [](GroupRole& r) { r.name = "  "; r.id = "R!"; }, "A role has no valid ID."},
      {"responsibility 120", [](GroupRole& r) { r.responsibility = QString(120, 'x'); }, std::nullopt},
      {"responsibility 121", [](GroupRole& r) { r.responsibility = QString(121, 'x'); },
       "A's responsibility is one line of at most 120 characters."},
      {"responsibility two lines", [](GroupRole& r) { r.responsibility = "a\nb"; },
       "A's responsibility is one line of at most 120 characters."},
      {"check 500", [](GroupRole& r) { r.check = QString(500, 'c'); }, std::nullopt},
      {"check 501", [](GroupRole& r) { r.check = QString(501, 'c'); },
       "A's check is one command of at most 500 characters."},
      {"texts over 16 KiB", [](GroupRole& r) { r.message = QString(16000, 'm'); r.responsibility = QString(100, 'r'); r.expectedOutput = QString(300, 'e'); },
       "A's first message and texts together are over 16 KiB."},
      {"codex plan", [](GroupRole& r) { r.agent = "codex"; r.mode = "plan"; }, std::nullopt},
      {"codex auto", [](GroupRole& r) { r.agent = "codex"; r.mode = "auto"; }, "A: Codex starts in its own mode or in Plan."},
      {"claude default", [](GroupRole& r) { r.mode = "default"; }, std::nullopt},
      {"claude permissions", [](GroupRole& r) { r.permissions = "codex:read-only"; },
       "A: permissions are Codex's; Claude Code has its mode."},
      {"same skill", [](GroupRole& r) { r.skills = {RoleSkill{"s"}, RoleSkill{"s"}}; }, "A asks for the same skill twice."},
      {"bad skill", [](GroupRole& r) { r.skills = {RoleSkill{"-s"}}; }, "A names a skill that cannot be one."},
      {"long effort", [](GroupRole& r) { r.effort = QString(81, 'e'); }, "A's model or effort is over 80 characters."},
      {"agent", [](GroupRole& r) { r.agent = "gpt"; }, "A: pick Claude Code or Codex."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupRole role = makeRole("r1", "A");
    c.change(role);
    EXPECT_EQ(role.problem(), c.problem);
  }
  const RoleSkill blobbed{"lint", SkillScope::project, QString(40, 'a')};
  EXPECT_EQ(blobbed.toString(), "project:lint@aaaaaaa");
  EXPECT_EQ(RoleSkill{"lint"}.key(), ":lint");
}

TEST(ChatGroupTemplate, ChecksTheWholeTemplate) {
  ChatGroupTemplate team;
  team.id = "t";
  team.title = "T";
  team.roles = {makeRole("r1", "Lead")};
  team.roles[0].duty = RoleDuty::coordinate;
  team.roles[0].worktree = RoleWorktree::shared;
  EXPECT_EQ(team.problem(), QString("Lead shares the worktree of no other role."));
  team.roles[0].worktree = RoleWorktree::here;
  team.roles << makeRole("r2", "Lead");
  EXPECT_EQ(team.problem(), QString("Give each role its own name."));
  team.roles[1].name = "Helper";
  team.roles[1].duty = RoleDuty::coordinate;
  EXPECT_EQ(team.problem(), QString("Only the team's first role coordinates."));
  EXPECT_EQ(team.normalized().problem(), std::nullopt);
  while (team.roles.size() < 7) team.roles << makeRole(team.nextRoleId(), "R" + team.nextRoleId());
  EXPECT_EQ(team.problem(), QString("A team has 1 to 6 roles."));

  ChatGroupTemplate circle = loopOf({makeRole("r1", "A"), makeRole("r2", "B")});
  circle.roles[0].worktree = circle.roles[1].worktree = RoleWorktree::shared;
  circle.roles[0].shareWith = "r2";
  circle.roles[1].shareWith = "r1";
  EXPECT_EQ(circle.problem(),
            QString("A's worktree is shared in a circle; give one of those roles a worktree of its own."));

  ChatGroupTemplate ids = loopOf({makeRole("r1", "A"), makeRole("r3", "B")});
  EXPECT_EQ(ids.nextRoleId(), "r4");
  ids.roles[0].id = "a";
  ids.roles[1].id = "b";
  EXPECT_EQ(ids.nextRoleId(), "r3");
}

TEST(ChatGroupTemplate, GuardsAgainstEditsInAnotherWindow) {
  ChatGroupTemplate a = loopOf({makeRole("r1", "A"), makeRole("r2", "B")});
  a.revision = 2;
  ChatGroupTemplate b = a.copyAs("b", "Bee");
  const QList<ChatGroupTemplate> read{a, b};
  // Unchanged keeps its revision; changed counts one more; new starts at 0.
  ChatGroupTemplate edited = a;
  edited.title = "Changed";
  ChatGroupTemplate added = a.copyAs("c", "Sea");
  added.revision = 9;
  const QList<ChatGroupTemplate> out = ChatGroupTemplate::revised({edited, b, added}, read, read);
  EXPECT_EQ(out[0].revision, 3);
  EXPECT_EQ(out[1].revision, 0);
  EXPECT_EQ(out[2].revision, 0);
  EXPECT_EQ(ChatGroupTemplate::revised(read, read, read)[0].revision, 2);

  auto failure = [&](const QList<ChatGroupTemplate>& saved) {
    try {
      ChatGroupTemplate::revised(read, read, saved);
    } catch (const StateError& error) {
      return error.message();
    }
    return QString();
  };
  const QString tail = " in another window since this list was read. Close Teams and open it again to see that change; nothing was saved.";
  EXPECT_EQ(failure({a}), "“Bee” was deleted" + tail);
  ChatGroupTemplate newer = a;
  newer.revision = 3;
  EXPECT_EQ(failure({newer, b}), "“Mine” was changed" + tail);
  EXPECT_EQ(failure({a, b, a.copyAs("z", "Zed")}), "“Zed” was added" + tail);
}

TEST(GroupRole, BriefsTheRole) {
  GroupRole role = makeRole("r1", "A");
  role.message = "";
  role.responsibility = "Checks";
  EXPECT_EQ(role.brief(), "Your responsibility: Checks");
  role.message = "Do it";
  role.reviewCriteria = "Be exact";
  role.skills = {RoleSkill{"lint"}, RoleSkill{"fmt"}};
  EXPECT_EQ(role.brief(), "Do it\n\nYour responsibility: Checks\nReview criteria: Be exact\n\n"
                          "Use these skills (your Skill tool loads them): lint, fmt");
  role.agent = "codex";
  EXPECT_EQ(role.skillLine(), QString("Use these skills: $lint $fmt"));
}
