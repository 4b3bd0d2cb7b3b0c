#include <gtest/gtest.h>

#include <QCoroTask>
#include <QProcess>

#include "vexa/core/git/git_service.h"
#include "vexa/core/git/tests/git_remote_fixture.h"
#include "vexa/shared/widgets/open_in_button.h"
#include "testing/test_support.h"

namespace vexa {
namespace {

void git(const QString& folder, const QStringList& arguments) {
  QProcess run;
  run.setWorkingDirectory(folder);
  run.start("git", arguments);
  ASSERT_TRUE(run.waitForFinished(60'000));
  ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
}

TEST(OpenInButton, ReadsTheCodeHostPageOfTheBranchOrTheProject) {
  testing::IsolatedGit isolated;
  QTemporaryDir dir;
  const QString repo = dir.filePath("repo");
  QDir().mkpath(repo);
  git(repo, {"init", "-q", "-b", "main"});
  git(repo, {"commit", "-q", "--allow-empty", "-m", "first"});
  GitService service;
  const auto page = [&] { return vexa::testing::waitFor(readWebPage(service, repo)); };

  EXPECT_FALSE(page());  // no remote
  git(repo, {"remote", "add", "origin", "git@github.com:owner/tool.git"});
  EXPECT_EQ(page(), (OpenInPage{"View tool on GitHub", QUrl("https://github.com/owner/tool")}));

  git(repo, {"remote", "add", "upstream", "https://gitlab.example.com/group/app.git"});
  git(repo, {"checkout", "-q", "-b", "feature/x"});
  git(repo, {"config", "branch.feature/x.remote", "upstream"});
  git(repo, {"config", "branch.feature/x.merge", "refs/heads/feature/x"});
  EXPECT_EQ(page(), (OpenInPage{"View app: feature/x on GitLab",
                                QUrl("https://gitlab.example.com/group/app/-/tree/feature/x")}));

  git(repo, {"checkout", "-q", "--detach"});
  EXPECT_EQ(page()->label, "View tool on GitHub");
  git(repo, {"remote", "set-url", "origin", "https://example.org/owner/tool.git"});
  EXPECT_FALSE(page());
}

TEST(OpenInButton, EntriesAndChoices) {
  const QList<OpenInApp> apps = {{"terminal", "Terminal", OpenInKind::terminal, "/bin/kitty"},
                                 {"files", "File Manager", OpenInKind::files, ""},
                                 {"vscode", "Visual Studio Code", OpenInKind::editor, "/bin/code"}};
  const auto entries = openInEntries(apps, OpenInPage{"View tool on GitHub", QUrl("https://github.com/owner/tool")});
  QStringList shown;
  for (const auto& entry : entries) {
    if (std::holds_alternative<AppMenuDivider>(entry)) shown.append("---");
    if (const auto* item = std::get_if<AppMenuItem<QString>>(&entry)) shown.append(item->value + " " + item->label);
  }
  EXPECT_EQ(shown, (QStringList{"app:terminal Open in Terminal", "app:files Open in File Manager", "---",
                                "app:vscode Open in Visual Studio Code", "---", "web View tool on GitHub"}));
  EXPECT_EQ(openInEntries({}, OpenInPage{"View", QUrl("https://github.com/a/b")}).size(), 1u);
  EXPECT_EQ(openInApp(apps, "app:vscode")->executable, "/bin/code");
  EXPECT_FALSE(openInApp(apps, "app:zed"));
  EXPECT_FALSE(openInApp(apps, "vscode"));
  EXPECT_EQ(OpenInButton::tooltipOf("/work/app/"), "Open app in…");
}

TEST(OpenInButton, ANewerFolderWinsAndChoicesRunThroughTheHostPage) {
  QMap<QString, OneShot<std::optional<OpenInPage>>> reads;
  ReadOpenInPage readPage = [&](QString folder) -> QCoro::Task<std::optional<OpenInPage>> {
    OneShot<std::optional<OpenInPage>> read;
    reads.insert(folder, read);
    const std::optional<OpenInPage> page = co_await read;
    co_return page;
  };
  QStringList started;
  OpenInApps apps("linux", {{"PATH", "/stub"}},
                  [](QString path) -> QCoro::Task<bool> { co_return path == "/stub/code" || path.startsWith("/w"); },
                  [&](QString program, QStringList arguments, std::optional<QString>) -> QCoro::Task<int> {
                    started.append(program + " " + arguments.join(' '));
                    co_return 0;
                  });
  vexa::testing::waitFor(apps.scan());
  QStringList opened;
  int runs = 0;
  OpenInButton::Inputs inputs;
  inputs.path = "/w/one";
  inputs.branch = "main";
  inputs.apps = &apps;
  inputs.readPage = readPage;
  inputs.openPage = [&](QString address) -> QCoro::Task<void> {
    opened.append(address);
    co_return;
  };
  inputs.run = [&](std::function<QCoro::Task<void>()> action) {
    ++runs;
    vexa::testing::waitFor(action());
  };
  OpenInButton button(inputs);
  ASSERT_TRUE(reads.contains("/w/one"));
  button.setFolder("/w/two", "main");
  EXPECT_EQ(button.feature().data().path, QString("/w/two"));
  reads["/w/two"].complete(OpenInPage{"View two on GitHub", QUrl("https://github.com/o/two")});
  reads["/w/one"].complete(OpenInPage{"View one on GitHub", QUrl("https://github.com/o/one")});
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return button.feature().data().page.has_value(); }));
  EXPECT_EQ(button.feature().data().page->label, "View two on GitHub");

  button.pick("web");
  EXPECT_EQ(opened, QStringList{"https://github.com/o/two"});
  button.pick("app:vscode");
  EXPECT_EQ(started, QStringList{"/stub/code /w/two"});
  button.pick("app:zed");
  EXPECT_EQ(runs, 2);
  // A change of branch alone keeps the page until the new one arrives.
  button.setFolder("/w/two", "feature");
  EXPECT_TRUE(button.feature().data().page.has_value());
  reads["/w/two"].complete(std::nullopt);
}

}  // namespace
}  // namespace vexa
