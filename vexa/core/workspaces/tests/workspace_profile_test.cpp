#include <gtest/gtest.h>

#include "vexa/core/workspaces/workspace_profile.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/json.h"

using namespace vexa;

namespace {
Json parse(const char* text) { return parseJson(QString::fromUtf8(text)); }
}  // namespace

TEST(WorkspaceProfile, ReadingAppliesTheRules) {
  const Json stored = parse(R"({
    "id": "w", "name": "Work", "color": 4285698805,
    "projects": [
      {"projectId": "a", "path": "/r/a", "groupId": "g1"},
      {"projectId": "b", "path": "/r/b", "identityId": "repository", "transportId": "installed", "groupId": "gone"}
    ],
    "accountIds": ["acc"],
    "groups": [{"id": "g1", "name": "One", "path": "/r"}, {"id": "g2", "name": "Unused", "path": ""}],
    "pinned": ["b", "a", "b", 7, "x"]
  })");
  const WorkspaceProfile profile = WorkspaceProfile::fromJson(stored);
  EXPECT_EQ(profile.color, 0xff7292f5);
  ASSERT_EQ(profile.projects.size(), 2);
  EXPECT_EQ(profile.projects[0].groupId, QString("g1"));
  EXPECT_EQ(profile.projects[1].groupId, std::nullopt);
  EXPECT_EQ(profile.projects[1].identityId, QString("repository"));
  EXPECT_EQ(profile.projects[1].transportId, QString("installed"));
  ASSERT_EQ(profile.groups.size(), 1);
  EXPECT_EQ(profile.groups[0].id, "g1");
  EXPECT_EQ(profile.pinned, QStringList({"b", "a"}));

  EXPECT_EQ(dumpJsonText(profile.toJson()),
            R"({"id":"w","name":"Work","color":4285698805,"projects":[)"
            R"({"projectId":"a","path":"/r/a","identityId":null,"ciAccountId":null,"transportId":null,"groupId":"g1"},)"
            R"({"projectId":"b","path":"/r/b","identityId":"repository","ciAccountId":null,"transportId":"installed"}],)"
            R"("accountIds":["acc"],"groups":[{"id":"g1","name":"One","path":"/r"}],"pinned":["b","a"],)"
            R"("identityId":null,"transportId":null})");
  EXPECT_EQ(profile.copy(), profile);
}

TEST(WorkspaceProfile, LastGroupGoneWritesNoGroupsAndNullListsReadEmpty) {
  const WorkspaceProfile profile = WorkspaceProfile::fromJson(parse(R"({
    "id": "w", "name": "W", "color": 1, "projects": [{"projectId": "a", "path": "/a"}],
    "accountIds": [], "groups": [{"id": "g", "name": "G", "path": ""}], "pinned": null
  })"));
  EXPECT_TRUE(profile.groups.isEmpty());
  EXPECT_TRUE(profile.pinned.isEmpty());
  const Json written = profile.toJson();
  EXPECT_FALSE(written.contains("groups"));
  EXPECT_FALSE(written.contains("pinned"));
  const Json member = written["projects"][0];
  EXPECT_TRUE(member["identityId"].is_null());
  EXPECT_TRUE(member["ciAccountId"].is_null());
  EXPECT_TRUE(member["transportId"].is_null());
  EXPECT_FALSE(member.contains("groupId"));
  EXPECT_EQ(WorkspaceProject::fromJson(member).identityId, std::nullopt);
}

TEST(WorkspaceProfile, ConstructorEnforcesTheRules) {
  WorkspaceProject member{"a", "/a", {}, {}, {}, QString("nope")};
  const WorkspaceProfile profile("w", "W", {.projects = {member}, .groups = {{"g", "G", ""}},
                                            .pinned = {"z", "a"}});
  EXPECT_EQ(profile.projects[0].groupId, std::nullopt);
  EXPECT_TRUE(profile.groups.isEmpty());
  EXPECT_EQ(profile.pinned, QStringList{"a"});
  EXPECT_EQ(profile.color, 0xff7292f5);
}

TEST(WorkspaceProfile, ReadFailures) {
  const char* cases[] = {
      R"({"name":"W","color":1,"projects":[],"accountIds":[]})",                     // no id
      R"({"id":"w","name":"W","color":1,"accountIds":[]})",                          // no projects
      R"({"id":"w","name":"W","color":1,"projects":[]})",                            // no accountIds
      R"({"id":"w","name":"W","color":1.5,"projects":[],"accountIds":[]})",          // fractional colour
      R"({"id":"w","name":"W","projects":[],"accountIds":[]})",                      // no colour
      R"({"id":"w","name":"W","color":1,"projects":[],"accountIds":[3]})",           // account id not text
      R"({"id":"w","name":"W","color":1,"projects":[5],"accountIds":[]})",           // member not object
      R"({"id":"w","name":"W","color":1,"projects":[{"projectId":"a"}],"accountIds":[]})",  // member without path
      R"({"id":"w","name":"W","color":1,"projects":[{"projectId":"a","path":"/a","groupId":1}],"accountIds":[]})",
      R"({"id":"w","name":"W","color":1,"projects":[],"accountIds":[],"groups":{}})",
      R"({"id":"w","name":"W","color":1,"projects":[],"accountIds":[],"groups":[{"id":"g","name":"G"}]})",
      R"({"id":"w","name":"W","color":1,"projects":[],"accountIds":[],"pinned":"a"})",
      R"({"id":"w","name":"W","color":1,"projects":[],"accountIds":[],"identityId":4})",
      R"([])",
  };
  for (const char* text : cases) {
    EXPECT_THROW(WorkspaceProfile::fromJson(parse(text)), FormatError) << text;
  }
}

TEST(ProjectProfile, RoundTripAndFailures) {
  const ProjectProfile project{"id1", "app", "/work/app", "/work/app/.git"};
  EXPECT_EQ(dumpJsonText(project.toJson()),
            R"({"id":"id1","name":"app","path":"/work/app","commonDir":"/work/app/.git"})");
  EXPECT_EQ(ProjectProfile::fromJson(project.toJson()), project);
  EXPECT_THROW(ProjectProfile::fromJson(parse(R"({"id":"i","name":"n","path":"/p"})")), FormatError);
  EXPECT_THROW(ProjectProfile::fromJson(parse(R"({"id":"i","name":"n","path":"/p","commonDir":null})")),
               FormatError);
}

TEST(WorkspaceProfile, BuiltInCatalogue) {
  const auto workspaces = builtInWorkspaces();
  ASSERT_EQ(workspaces.size(), 3);
  EXPECT_EQ(workspaces[0].id, "default");
  EXPECT_EQ(workspaces[0].name, "Personal");
  EXPECT_EQ(workspaces[0].color, 0xff7292f5);
  EXPECT_EQ(workspaces[1].id, "work");
  EXPECT_EQ(workspaces[1].color, 0xffd9a45c);
  EXPECT_EQ(workspaces[2].name, "Open source");
  EXPECT_EQ(workspaces[2].color, 0xff66bfa3);
  EXPECT_TRUE(workspaces[2].projects.isEmpty());
  EXPECT_EQ(workspaces[2].identityId, std::nullopt);
}
