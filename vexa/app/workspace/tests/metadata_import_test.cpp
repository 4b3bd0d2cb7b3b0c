#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "git_workspace_test_support.h"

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

}  // namespace

using MetadataImport = WorkspaceFixture;

TEST_F(MetadataImport, ExportThenImportIntoAFreshProfile) {
  auto& source = loaded();
  const QString a = repository("a");
  const QString b = repository("b");
  vexa::testing::waitFor(source.importRepositories("default", {a}));
  const WorkspaceProfile team = vexa::testing::waitFor(source.createWorkspace("Team", 0xff00ff00));
  vexa::testing::waitFor(source.importRepositories(team.id, {b}, QString("Libs"), root));
  Json document = source.preferences();
  document["accounts"] = Json::array({{{"id", "gh"}, {"label", "GitHub"}, {"provider", "github"},
                                       {"login", "me"}, {"httpsToken", true}, {"verifiedUserId", "42"}}});
  document["workspaces"][3]["accountIds"] = Json::array({"gh"});
  writeDocument(document);
  auto& reloaded = loaded();
  const QString file = root + "/export/catalogue.json";
  const QByteArray text = reloaded.exportMetadata();
  vexa::testing::waitFor(GitWorkspace::writeMetadataFile(file, text));
  EXPECT_FALSE(text.contains("token\":\"")) << "only the flag travels";

  // A fresh profile: other settings file, same computer, so the folders exist.
  writeDocument(PreferencesDocument().toJson());
  auto& fresh = loaded();
  int changed = 0;
  QObject::connect(&fresh, &GitWorkspace::workspaceChanged, [&] { ++changed; });
  const QByteArray read = vexa::testing::waitFor(GitWorkspace::readMetadataFile(file));
  EXPECT_EQ(read, text);
  const WorkspaceImportSummary summary = vexa::testing::waitFor(fresh.importMetadata(read));
  EXPECT_EQ(summary, (WorkspaceImportSummary{.workspacesAdded = 1, .workspacesExtended = 1, .projectsAdded = 2,
                                             .accountsAdded = 1, .accountsToSignIn = 1}));
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(fresh.settings().workspaces, reloaded.settings().workspaces);
  EXPECT_EQ(fresh.settings().projects, reloaded.settings().projects);
  EXPECT_EQ(fresh.settings().accounts, reloaded.settings().accounts);
  EXPECT_EQ(loaded().settings().workspaces, reloaded.settings().workspaces);  // on disk too

  const int writes = fresh.writes;
  EXPECT_EQ(vexa::testing::waitFor(fresh.importMetadata(read)).describe(),
            "Nothing new to import: every workspace, project and account profile is already here.");
  EXPECT_EQ(fresh.writes, writes);
}

TEST_F(MetadataImport, FailedOrRefusedWritesLeaveTheCatalogue) {
  auto& source = loaded();
  const WorkspaceProfile team = vexa::testing::waitFor(source.createWorkspace("Team", 1));
  const QByteArray text = source.exportMetadata();
  writeDocument(PreferencesDocument().toJson());
  auto& target = loaded();
  const PreferencesDocument before = target.settings();
  target.failNext = 1;
  EXPECT_EQ(failure(target.importMetadata(text)), "No space left on device");
  EXPECT_EQ(target.settings(), before);

  // A store that could not be read stays read-only: an import that adds something is refused,
  // one that adds nothing still answers.
  QFile::resize(settings, 10);
  auto& readOnly = loaded();
  ASSERT_TRUE(readOnly.readOnly());
  EXPECT_TRUE(failure(readOnly.importMetadata(text)).startsWith("Could not read preferences."));
  EXPECT_EQ(readOnly.settings().workspaces.size(), 3);
  const QByteArray own = readOnly.exportMetadata();
  EXPECT_FALSE(vexa::testing::waitFor(readOnly.importMetadata(own)).addsAnything());
}

TEST_F(MetadataImport, BoundedReads) {
  auto& workspace = loaded();
  const QByteArray text = workspace.exportMetadata();
  const QString limit = root + "/limit.json";
  const QString over = root + "/over.json";
  vexa::testing::writeFile(limit, text + QByteArray(kMetadataLimit - text.size(), ' '));
  vexa::testing::writeFile(over, text + QByteArray(kMetadataLimit + 1 - text.size(), ' '));
  const QByteArray atLimit = vexa::testing::waitFor(GitWorkspace::readMetadataFile(limit));
  EXPECT_EQ(atLimit.size(), 4'194'304);
  EXPECT_FALSE(vexa::testing::waitFor(workspace.importMetadata(atLimit)).addsAnything());
  const QByteArray overLimit = vexa::testing::waitFor(GitWorkspace::readMetadataFile(over));
  EXPECT_EQ(overLimit.size(), 4'194'305);
  EXPECT_EQ(failure(workspace.importMetadata(overLimit)), "The workspace export is larger than 4 MiB.");
  // An endless device stops one byte past the limit.
  EXPECT_EQ(vexa::testing::waitFor(GitWorkspace::readMetadataFile("/dev/zero")).size(), kMetadataLimit + 1);

  // A named pipe nobody writes to, and one whose writer stays silent, answer at once.
  const QString fifo = root + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
  EXPECT_EQ(failure(workspace.importMetadata(vexa::testing::waitFor(GitWorkspace::readMetadataFile(fifo)))),
            "This file is not a vexa workspace export.");
  const int reader = ::open(fifo.toUtf8().constData(), O_RDONLY | O_NONBLOCK);
  const int writer = ::open(fifo.toUtf8().constData(), O_WRONLY);
  ASSERT_GE(writer, 0);
  EXPECT_TRUE(vexa::testing::waitFor(GitWorkspace::readMetadataFile(fifo)).isEmpty());
  ::close(writer);
  ::close(reader);
  EXPECT_FALSE(failure(GitWorkspace::readMetadataFile(root + "/missing.json")).isEmpty());
}
