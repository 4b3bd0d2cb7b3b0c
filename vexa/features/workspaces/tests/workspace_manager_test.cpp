#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "vexa/app/workspace/default_branch_keeper.h"
#include "vexa/app/workspace/tests/git_workspace_test_support.h"
#include "vexa/features/workspaces/domain/workspace_colors.h"
#include "vexa/features/workspaces/presentation/workspace_color_palette.h"
#include "vexa/features/workspaces/presentation/workspace_manager.h"
#include "vexa_ui/src/controls/settings_rows.h"
#include "vexa_ui/src/theme/app_theme.h"
#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/widgets/notice_text.h"

namespace vexa {
namespace {

using vexa::testing::waitFor;
using vexa::testing::waitUntil;

TEST(WorkspaceColors, ParsingNamesAndWarnings) {
  struct Parse {
    const char* text;
    std::optional<qint64> color;
  };
  const Parse parses[] = {{"7292F5", 0xFF7292F5}, {"#7292f5", 0xFF7292F5}, {"  #7292F5 ", 0xFF7292F5},
                          {"#FFF", std::nullopt}, {"#7292F5A", std::nullopt}, {"GGGGGG", std::nullopt}};
  for (const Parse& test : parses) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(parseWorkspaceColor(test.text), test.color);
  }
  struct Warn {
    qint64 color;
    const char* warning;
  };
  const Warn warnings[] = {{0xFFFFFFFF, "Hard to see in the light theme."}, {0xFFC0C0C0, "Hard to see in the light theme."},
                           {0xFFB0B0B0, ""}, {0xFF404040, "Hard to see in the dark theme."},
                           {0xFF000000, "Hard to see in the dark theme."}, {0xFF1E2026, "Hard to see in the dark theme."},
                           {0xFF505050, ""}};
  for (const Warn& test : warnings) {
    SCOPED_TRACE(workspaceColorHex(test.color).toStdString());
    EXPECT_EQ(workspaceColorWarning(test.color).value_or(""), test.warning);
  }
  for (const WorkspaceColor& color : workspaceColors()) EXPECT_FALSE(workspaceColorWarning(color.argb)) << color.name.toStdString();
  EXPECT_EQ(workspaceColorName(0xFF7292F5), "Blue");
  EXPECT_EQ(workspaceColorName(0x807292F5), "#7292F5");
  EXPECT_EQ(workspaceColorHex(0xFF00000A), "#00000A");
}

TEST(WorkspaceColors, PaletteChoosesThroughItsOwner) {
  QString hex = "#7292F5";
  std::optional<qint64> chosen;
  WorkspaceColorPalette palette(0xFF7292F5, [&](qint64 color) { chosen = color; }, &hex);
  EXPECT_FALSE(palette.useButton()->isEnabled());  // the current colour
  palette.hexField()->setText("#ffffff");
  emit palette.hexField()->textEdited("#ffffff");
  EXPECT_TRUE(palette.useButton()->isEnabled());
  EXPECT_EQ(palette.warning()->text(), "Hard to see in the light theme.");
  EXPECT_EQ(hex, "#ffffff");
  palette.useButton()->click();
  EXPECT_EQ(chosen, 0xFFFFFFFF);
  palette.findChild<QAbstractButton*>("workspace-color-Red")->click();
  EXPECT_EQ(chosen, 0xFFE5645C);

  WorkspaceColorPalette readOnly(0xFF7292F5, nullptr, &hex);
  auto* blue = readOnly.findChild<QAbstractButton*>("workspace-color-Blue");
  EXPECT_TRUE(blue->isChecked());
  EXPECT_FALSE(blue->isEnabled());
  EXPECT_FALSE(readOnly.useButton()->isEnabled());
}

class WorkspaceManagerTest : public vexa::testing::WorkspaceFixture {
 protected:
  void TearDown() override {
    delete manager.data();
    WorkspaceFixture::TearDown();
  }
  WorkspaceManager& show(GitWorkspace& store, WorkspaceManager::Options options = {}) {
    manager = new WorkspaceManager(store, "default", std::move(options));
    setWidgetTheme(manager, buildAppTheme(true, AppThemeContrast::standard, std::nullopt));
    manager->show();
    settle();
    return *manager;
  }
  // Lets queued rebuilds and deferred deletions run.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  template <typename T = QAbstractButton>
  T* find(const QString& key) {
    settle();
    return manager->findChild<T*>(key);
  }
  void click(const QString& key) {
    auto* button = find(key);
    ASSERT_TRUE(button) << key.toStdString();
    ASSERT_TRUE(button->isEnabled()) << key.toStdString();
    button->click();
    settle();
  }
  QString text(const QString& key) {
    if (auto* label = find<QLabel>(key)) return label->text();
    if (auto* notice = find<NoticeText>(key)) return notice->text();
    return {};
  }
  void shoot(const QString& name) {
    settle();
    QDir dir(QCoreApplication::applicationDirPath());
    dir.cdUp();
    dir.mkpath("gallery");
    const QString folder = dir.filePath("gallery");
    manager->grab().save(folder + "/workspace-manager-" + name + ".png");
  }

  QPointer<WorkspaceManager> manager;
};

TEST_F(WorkspaceManagerTest, RemovalsWaitUntilSavedOrClosed) {
  auto& store = loaded();
  waitFor(store.importRepositories("default", {repository("alpha"), repository("beta")}));
  const QString alpha = store.settings().projects[0].id;
  const QString beta = store.settings().projects[1].id;
  show(store);
  click("unlink-project-" + alpha);
  EXPECT_EQ(text("pending-removals-text"), "Removing alpha from Personal. Saved on Save or when settings close.");
  EXPECT_EQ(find("undo-removals")->text(), "Undo");
  click("unlink-project-" + beta);
  EXPECT_EQ(text("pending-removals-text"), "Removing 2 projects from Personal. Saved on Save or when settings close.");
  EXPECT_EQ(find("undo-removals")->text(), "Undo all");
  EXPECT_TRUE(find("undo-unlink-" + alpha));
  EXPECT_EQ(store.profile("default").projects.size(), 2);  // nothing written yet
  shoot("projects");

  // Escape with a failing write: the window stays, with the error, and both still pending.
  store.failNext = 1;
  manager->reject();
  EXPECT_TRUE(waitUntil([&] { settle(); return !text("workspace-error").isEmpty(); }));
  EXPECT_TRUE(text("workspace-error").startsWith("No space left on device"));
  EXPECT_TRUE(manager->isVisible());
  EXPECT_EQ(manager->data().pendingRemovals.size(), 2);

  manager->reject();
  EXPECT_TRUE(waitUntil([&] { return !manager->isVisible(); }));
  EXPECT_TRUE(store.profile("default").projects.isEmpty());
  EXPECT_EQ(store.settings().projects.size(), 2);
}

TEST_F(WorkspaceManagerTest, ExportAndImportThroughTheWorkspacePage) {
  auto& store = loaded();
  waitFor(store.importRepositories("default", {repository("alpha")}));
  const QString file = root + "/out/vexa-workspaces.json";
  WorkspaceManager::Options options;
  options.page = WorkspaceSettingsPage::workspace;
  std::optional<QString> pick = file;
  options.pickJsonSaveFile = [&](QString proposed) -> QCoro::Task<std::optional<QString>> {
    EXPECT_EQ(proposed, "vexa-workspaces.json");
    const std::optional<QString> copy = pick;
    co_return copy;
  };
  options.pickJsonFile = [&]() -> QCoro::Task<std::optional<QString>> {
    // A copy: g++ 12 moves out of a variable captured by reference that is named in co_return.
    const std::optional<QString> copy = pick;
    co_return copy;
  };
  show(store, std::move(options));
  EXPECT_EQ(find<SettingsRow>("danger-row") != nullptr, true);
  shoot("workspace");

  click("export-workspaces");
  EXPECT_TRUE(waitUntil([&] { settle(); return !text("workspace-notice").isEmpty(); }));
  EXPECT_EQ(text("workspace-notice"), "Exported 3 workspaces to " + file + ". Tokens are not included.");
  ASSERT_TRUE(QFile::exists(file));
  click("import-workspaces");
  EXPECT_TRUE(waitUntil([&] { settle(); return text("workspace-notice").startsWith("Nothing new"); }));

  vexa::testing::writeFile(file, QByteArray(kMetadataLimit + 1, ' '));
  click("import-workspaces");
  EXPECT_TRUE(waitUntil([&] { settle(); return !text("workspace-error").isEmpty(); }));
  EXPECT_EQ(text("workspace-error"), "The workspace export is larger than 4 MiB.");
  EXPECT_TRUE(find("workspace-retry"));

  // A cancelled picker clears the banner and says nothing.
  pick.reset();
  click("import-workspaces");
  EXPECT_TRUE(waitUntil([&] { settle(); return !manager->data().busy; }));
  EXPECT_FALSE(manager->data().error);
  EXPECT_FALSE(manager->data().notice);
}

TEST_F(WorkspaceManagerTest, TheOnlyWorkspaceCannotBeRemovedAndNamesCount) {
  Json document = PreferencesDocument().toJson();
  Json only = Json::array();
  only.push_back(document["workspaces"][0]);
  document["workspaces"] = only;
  document["workspaces"][0]["accountIds"] = Json::array({"a", "b"});
  document["accounts"] = Json::array({{{"id", "a"}, {"label", "A"}, {"provider", "github"}},
                                      {{"id", "b"}, {"label", "B"}, {"provider", "gitlab"}}});
  writeDocument(document);
  auto& store = loaded();
  ASSERT_EQ(store.settings().workspaces.size(), 1) << store.notice().value_or("").toStdString();
  WorkspaceManager::Options options;
  options.page = WorkspaceSettingsPage::workspace;
  int asked = 0;
  options.askName = [&](QString name, qint64 color, bool create)
      -> QCoro::Task<std::optional<std::pair<QString, qint64>>> {
    ++asked;
    EXPECT_TRUE(create);
    EXPECT_EQ(color, kWorkspaceBlue);
    co_return std::pair<QString, qint64>("  Side  ", 0xFF4CAF6A);
  };
  show(store, std::move(options));
  EXPECT_FALSE(find("remove-workspace")->isEnabled());
  EXPECT_TRUE(manager->findChild<SettingsRow*>("danger-row")
                  ->findChild<QLabel*>(QString(), Qt::FindChildrenRecursively) != nullptr);
  bool explained = false;
  for (QLabel* label : manager->findChildren<QLabel*>()) {
    explained = explained || label->text() == "Keep at least one workspace. Create another first.";
  }
  EXPECT_TRUE(explained);
  bool counted = false;
  for (QLabel* label : manager->findChildren<QLabel*>()) counted = counted || label->text() == "0 projects · 2 accounts in use";
  EXPECT_TRUE(counted);

  // A new workspace from the header: created, then the window closes with its id.
  click("new-workspace");
  EXPECT_TRUE(waitUntil([&] { settle(); return !manager->isVisible(); }));
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(store.settings().workspaces.size(), 2);
  EXPECT_EQ(store.settings().workspaces[1].name, "Side");
  EXPECT_EQ(manager->result(), store.settings().workspaces[1].id);
}

TEST_F(WorkspaceManagerTest, ProjectSettingsAndTheDefaultBranchSwitch) {
  auto& store = loaded();
  waitFor(store.importRepositories("default", {repository("alpha")}));
  waitFor(store.importRepositories("work", {repository("beta")}));
  const QString alpha = store.settings().projects[0].id;
  const QString beta = store.settings().projects[1].id;
  DefaultBranchKeeper keeper(store);
  WorkspaceManager::Options options;
  options.keeper = &keeper;
  show(store, std::move(options));
  EXPECT_EQ(manager->overrides("repository", "installed"),
            "Author: Repository Git settings · Git: Installed Git credentials");
  EXPECT_EQ(manager->overrides("gone", ""), "Author: a deleted profile");
  EXPECT_FALSE(find<QCheckBox>("keep-default-branch-" + alpha));
  click("project-settings-" + alpha);
  auto* keep = find<QCheckBox>("keep-default-branch-" + alpha);
  ASSERT_TRUE(keep);
  keep->setChecked(true);
  EXPECT_TRUE(waitUntil([&] { settle(); return keeper.on(alpha) && !manager->data().busy; }));
  // Another workspace's project is offered; adding it links it here.
  click("link-project-" + beta);
  EXPECT_TRUE(waitUntil([&] { settle(); return store.profile("default").projects.size() == 2; }));
  EXPECT_TRUE(find("unlink-project-" + beta));
}

TEST_F(WorkspaceManagerTest, AccountsPageSlot) {
  auto& store = loaded();
  WorkspaceManager::Options options;
  options.page = WorkspaceSettingsPage::accounts;
  show(store, std::move(options));
  shoot("accounts");
  bool said = false;
  for (QLabel* label : manager->findChildren<QLabel*>()) said = said || label->text().contains("Accounts are not there yet");
  EXPECT_TRUE(said);
}

}  // namespace
}  // namespace vexa
