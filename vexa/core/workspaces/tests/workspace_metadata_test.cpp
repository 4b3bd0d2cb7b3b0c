#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "vexa/core/workspaces/workspace_metadata.h"
#include "vexa_chat/src/base/failure.h"

using namespace vexa;

namespace {

Json document(const char* text) { return parseJson(QString::fromUtf8(text)); }

// A small valid export: one workspace with one project and one git identity.
Json validExport() {
  return document(R"({
    "format": "vexa-workspace-metadata", "version": 1, "exportedAt": "2026-01-01T00:00:00.000Z",
    "workspaces": [{"id": "w1", "name": " Team ", "color": 1, "accountIds": ["acc"],
                    "projects": [{"projectId": "p1", "path": "/nowhere/p1", "groupId": "g"}],
                    "groups": [{"id": "g", "name": "G", "path": "C:\\src"}], "pinned": ["p1"],
                    "identityId": "acc", "transportId": "installed"}],
    "projects": [{"id": "p1", "name": "p1", "path": "/nowhere/p1", "commonDir": "/nowhere/p1/.git"}],
    "accounts": [{"id": "acc", "label": "Me", "provider": "git", "authorName": "Me", "authorEmail": "me@x.org"}],
    "chatLinks": [{"cwd": "/nowhere/p1", "title": "t", "url": "https://chat.example/1", "workspaceId": "w1"}]
  })");
}

QString refusal(const QByteArray& text) {
  try {
    parseWorkspaceMetadata(text);
  } catch (const FormatError& error) {
    return error.message();
  }
  return {};
}

QString refusal(const Json& value) { return refusal(QByteArray::fromStdString(value.dump())); }

}  // namespace

TEST(WorkspaceMetadata, ExportOfThisCatalogueAddsNothing) {
  PreferencesDocument prefs;
  prefs.projects.append({"p1", "one", "/r/one", "/r/one/.git"});
  prefs.workspaces[0].projects.append(WorkspaceProject{.projectId = "p1", .path = "/r/one"});
  AccountProfile account;
  account.id = "acc";
  account.label = "GitHub";
  account.provider = AccountProvider::github;
  account.httpsToken = true;
  prefs.accounts.append(account);
  prefs.workspaces[0].accountIds.append("acc");
  prefs.chatLinks.append({"/r/one", "t", "https://chat.example/a", "default"});

  const QByteArray text = exportWorkspaceMetadata(prefs, WallTime(std::chrono::microseconds(1'700'000'000'000'001)));
  const Json exported = parseJson(text);
  EXPECT_EQ(exported["exportedAt"], "2023-11-14T22:13:20.000001Z");
  EXPECT_TRUE(text.contains("\n  \"workspaces\": ["));  // two-space indent
  EXPECT_EQ(exported["accounts"][0]["httpsToken"], true);

  MetadataCatalog catalog{prefs.workspaces, prefs.projects, prefs.accounts, prefs.chatLinks};
  const WorkspaceImportSummary summary = mergeWorkspaceMetadata(parseWorkspaceMetadata(text), {}, catalog);
  EXPECT_FALSE(summary.addsAnything());
  EXPECT_EQ(summary.projectsKnown, 1);
  EXPECT_EQ(summary.describe(),
            "Nothing new to import: every workspace, project and account profile is already here.");
  EXPECT_EQ(catalog.workspaces, prefs.workspaces);
}

TEST(WorkspaceMetadata, Refusals) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    QString message;
  };
  const QString damaged = "The workspace export is damaged: ";
  const Case cases[] = {
      {"not json", [](Json& d) { d = "x"; }, "This file is not a vexa workspace export."},
      {"other format", [](Json& d) { d["format"] = "other"; }, "This file is not a vexa workspace export."},
      {"version 2", [](Json& d) { d["version"] = 2; },
       "This export uses format version 2, which this vexa cannot read. Update vexa first."},
      {"no version", [](Json& d) { d.erase("version"); },
       "This export uses format version null, which this vexa cannot read. Update vexa first."},
      {"missing projects", [](Json& d) { d.erase("projects"); }, damaged + "a required field is missing."},
      {"unknown provider", [](Json& d) { d["accounts"][0]["provider"] = "bitbucket"; },
       damaged + "a required field is missing."},
      {"no workspaces", [](Json& d) { d["workspaces"] = Json::array(); d["chatLinks"] = nullptr; },
       damaged + "it has no workspaces."},
      {"repeated project", [](Json& d) { d["projects"].push_back(d["projects"][0]); }, damaged + "identifiers repeat."},
      {"id with a dot", [](Json& d) { d["accounts"][0]["id"] = "a.b"; d["workspaces"][0]["accountIds"] = {"a.b"};
         d["workspaces"][0]["identityId"] = "a.b"; }, damaged + "an identifier has unsupported characters."},
      {"81-character name", [](Json& d) { d["workspaces"][0]["name"] = std::string(81, 'n'); },
       damaged + "a workspace name is empty or too long."},
      {"group path without a root", [](Json& d) { d["workspaces"][0]["groups"][0]["path"] = "src"; },
       damaged + "a project group is invalid."},
      {"unused duplicate group", [](Json& d) { d["workspaces"][0]["groups"].push_back(d["workspaces"][0]["groups"][0]); },
       damaged + "a project group is invalid."},
      {"drive without separator", [](Json& d) { d["projects"][0]["path"] = "C:"; },
       damaged + "a project path is not an absolute path."},
      {"unknown account", [](Json& d) { d["workspaces"][0]["accountIds"] = {"other"}; },
       damaged + "a workspace refers to a project or account that is not in the file."},
      {"unknown ci account", [](Json& d) { d["workspaces"][0]["projects"][0]["ciAccountId"] = "installed"; },
       damaged + "a workspace refers to a project or account that is not in the file."},
      {"bad email", [](Json& d) { d["accounts"][0]["authorEmail"] = "me@@x"; },
       damaged + "an account profile is incomplete."},
      {"name with an angle bracket", [](Json& d) { d["accounts"][0]["authorName"] = "Me <x>"; },
       damaged + "an account profile is incomplete."},
      {"signing without a key", [](Json& d) { d["accounts"][0]["signing"] = "ssh"; },
       damaged + "an account profile is incomplete."},
      {"plain http link", [](Json& d) { d["chatLinks"][0]["url"] = "http://chat.example/1"; },
       damaged + "a chat link is invalid."},
  };
  EXPECT_EQ(refusal(validExport()), "");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Json changed = validExport();
    test.change(changed);
    EXPECT_EQ(refusal(changed), test.message);
  }
}

TEST(WorkspaceMetadata, SizeLimitCountsUtf8Bytes) {
  QByteArray text = QByteArray::fromStdString(validExport().dump());
  text.append(QByteArray(kMetadataLimit - text.size(), ' '));
  ASSERT_EQ(text.size(), 4'194'304);
  EXPECT_EQ(refusal(text), "");
  text.append(' ');
  EXPECT_EQ(refusal(text), "The workspace export is larger than 4 MiB.");
}

TEST(WorkspaceMetadata, MergeAddsWithoutReplacing) {
  QTemporaryDir folder;
  const QString here = folder.path();
  MetadataCatalog catalog;
  catalog.workspaces.append(WorkspaceProfile("w1", "Mine", {.color = 7, .pinned = {}}));
  catalog.projects.append({"local", "known", here, "/srv/known.git"});
  AccountProfile mine;
  mine.id = "acc";
  mine.label = "Mine";
  mine.authorName = "Me";
  mine.authorEmail = "me@x.org";
  catalog.accounts.append(mine);
  for (int i = 0; i < 150; ++i) catalog.chatLinks.append({"/c", "t", QString("https://l/%1").arg(i), "w1"});

  Json file = validExport();
  // A project with a new id but a known common folder, named by a member whose path exists here.
  file["projects"].push_back(document(R"({"id": "p2", "name": "p2", "path": "/elsewhere", "commonDir": "/srv/known.git"})"));
  file["workspaces"][0]["projects"].push_back({{"projectId", "p2"}, {"path", here.toStdString()}});
  file["workspaces"].push_back(document(R"({"id": "w2", "name": " New ", "color": 3, "accountIds": [],
      "projects": [{"projectId": "p2", "path": "/gone"}, {"projectId": "p1", "path": "/gone"}], "pinned": ["p2", "zz"]})"));
  file["accounts"][0]["label"] = "Theirs";
  file["accounts"].push_back(document(R"({"id": "gh", "label": "GH", "provider": "github", "verifiedUserId": "9"})"));
  for (int i = 0; i < 299; ++i) {
    file["chatLinks"].push_back({{"cwd", "/c"}, {"title", "t"}, {"url", "https://new/" + std::to_string(i)},
                                 {"workspaceId", "w1"}});
  }
  const ImportedMetadata metadata = parseWorkspaceMetadata(QByteArray::fromStdString(file.dump()));
  EXPECT_EQ(metadata.chatLinks.size(), 200);

  const WorkspaceImportSummary summary = mergeWorkspaceMetadata(metadata, {here}, catalog);
  EXPECT_EQ(summary, (WorkspaceImportSummary{.workspacesAdded = 1, .workspacesExtended = 1, .projectsAdded = 1,
                                             .projectsKnown = 1, .accountsAdded = 1, .accountsDiffering = 1,
                                             .chatLinksAdded = 50, .foldersMissing = 1, .accountsToSignIn = 1}));
  EXPECT_EQ(summary.describe(),
            "Imported 1 workspace, added projects or accounts to 1 existing workspace. 1 project added, 1 project "
            "already known. 1 account profile added, 1 differing profile kept as it was here. 50 chat links added. "
            "1 project folder missing on this computer: use Locate folder… in the sidebar. Tokens are never "
            "exported: sign in to 1 imported provider account again in workspace settings → Accounts.");
  EXPECT_EQ(catalog.accounts[0].label, "Mine");
  EXPECT_EQ(catalog.chatLinks.size(), 200);

  const WorkspaceProfile& extended = catalog.workspaces[0];
  EXPECT_EQ(extended.name, "Mine");
  EXPECT_EQ(extended.color, 7);
  EXPECT_TRUE(extended.pinned.isEmpty());
  ASSERT_EQ(extended.projects.size(), 2);
  EXPECT_EQ(extended.projects[0].projectId, "p1");
  EXPECT_EQ(extended.projects[0].path, "/nowhere/p1");  // missing here: the project's own path
  EXPECT_EQ(extended.projects[0].groupId, QString("g"));
  EXPECT_EQ(extended.projects[1].projectId, "local");
  EXPECT_EQ(extended.projects[1].path, here);  // exists here: kept
  EXPECT_EQ(extended.accountIds, QStringList({"acc"}));
  ASSERT_EQ(extended.groups.size(), 1);

  const WorkspaceProfile& added = catalog.workspaces[1];
  EXPECT_EQ(added.name, "New");
  ASSERT_EQ(added.projects.size(), 2);
  EXPECT_EQ(added.projects[0].projectId, "local");
  EXPECT_EQ(added.projects[0].path, here);
  EXPECT_EQ(added.pinned, QStringList({"local"}));

  // The same file again: nothing new.
  EXPECT_FALSE(mergeWorkspaceMetadata(metadata, {here}, catalog).addsAnything());
}
