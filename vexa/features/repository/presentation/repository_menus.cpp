#include "vexa/features/repository/presentation/repository_menus.h"

#include "vexa_ui/src/controls/app_dialogs.h"

namespace vexa {

namespace {

AppMenuItem<QString> item(const QString& id, const QString& label, bool enabled = true,
                          std::optional<QString> shortcut = std::nullopt) {
  AppMenuItem<QString> entry;
  entry.value = id;
  entry.label = label;
  entry.enabled = enabled;
  entry.shortcut = std::move(shortcut);
  entry.key = QStringLiteral("menu-") + id;
  return entry;
}

}  // namespace

std::vector<AppMenuEntry<QString>> repositoryMenuItems(const MenuConditions& when) {
  const bool idle = !when.working;
  AppSubmenu<QString> recovery;
  recovery.label = QStringLiteral("Recovery and storage");
  recovery.enabled = idle;
  recovery.entries = {item(QStringLiteral("pull-recovery"), QStringLiteral("Pull recovery…"), idle),
                      item(QStringLiteral("backups"), QStringLiteral("Backups…"), idle),
                      item(QStringLiteral("lighter"), QStringLiteral("Make lighter…"), idle)};
  return {item(QStringLiteral("git-actions"), QStringLiteral("Git actions…"), idle),
          item(QStringLiteral("fetch"), QStringLiteral("Fetch"), idle),
          item(QStringLiteral("refresh"), QStringLiteral("Refresh"), idle, workbenchShortcut(QStringLiteral("R"))),
          AppMenuDivider{},
          item(QStringLiteral("branch"), QStringLiteral("Create and switch branch…"), idle),
          item(QStringLiteral("worktree"), QStringLiteral("Create and open worktree…"), idle),
          AppMenuDivider{},
          item(QStringLiteral("reviews"), QStringLiteral("Pull / merge requests")),
          item(QStringLiteral("create-request"), QStringLiteral("Create pull / merge request…"), idle),
          item(QStringLiteral("issue"), QStringLiteral("Start chat from issue…"), idle),
          item(QStringLiteral("ci-branch"), QStringLiteral("Pipelines of this branch")),
          AppMenuDivider{},
          recovery,
          AppMenuDivider{},
          item(QStringLiteral("window"), QStringLiteral("Open in separate window"), idle)};
}

std::vector<AppMenuEntry<QString>> mainMenuItems(const MenuConditions& when) {
  const bool idle = !when.working;
  AppMenuItem<QString> updates = item(QStringLiteral("updates"), QStringLiteral("Check for updates…"), false);
  updates.tooltip = QStringLiteral("Updates are unavailable in this build.");
  AppSubmenu<QString> settings;
  settings.label = QStringLiteral("Settings and tools");
  settings.entries = {item(QStringLiteral("workspace-settings"), QStringLiteral("Settings…"), true,
                           workbenchShortcut(QStringLiteral(","))),
                      AppMenuDivider{},
                      item(QStringLiteral("provider-accounts"), QStringLiteral("GitHub and GitLab accounts…")),
                      item(QStringLiteral("appearance"), QStringLiteral("Appearance…")),
                      item(QStringLiteral("privacy"), QStringLiteral("Privacy…")),
                      AppMenuDivider{},
                      item(QStringLiteral("mcp-servers"), QStringLiteral("MCP servers…")),
                      item(QStringLiteral("agents"), QStringLiteral("Connect agents via MCP…")),
                      AppMenuDivider{},
                      item(QStringLiteral("merge-tools"), QStringLiteral("Merge tools…")),
                      item(QStringLiteral("flows"), QStringLiteral("Flows…"), when.repositoryOpen)};
  AppSubmenu<QString> help;
  help.label = QStringLiteral("Help");
  help.entries = {item(QStringLiteral("get-started"), QStringLiteral("Get started")),
                  item(QStringLiteral("shortcuts"), QStringLiteral("Keyboard shortcuts…")),
                  item(QStringLiteral("about"), QStringLiteral("About vexa…"))};
  if (when.errorLog) {
    help.entries.push_back(AppMenuDivider{});
    help.entries.push_back(item(QStringLiteral("error-log"), QStringLiteral("Error log…")));
  }
  return {item(QStringLiteral("back"), QStringLiteral("Back"), when.canBack && idle),
          item(QStringLiteral("forward"), QStringLiteral("Forward"), when.canForward && idle),
          item(QStringLiteral("home"), QStringLiteral("Home")),
          item(QStringLiteral("jump"), QStringLiteral("Jump to…"), true, workbenchShortcut(QStringLiteral("K"))),
          item(QStringLiteral("waiting"), QStringLiteral("Waiting for you…"), true,
               workbenchShortcut(QStringLiteral("I"), true)),
          item(QStringLiteral("terminal"), QStringLiteral("Terminal"), true, terminalShortcut()),
          AppMenuDivider{},
          item(QStringLiteral("open"), QStringLiteral("Open repository…"), idle, workbenchShortcut(QStringLiteral("O"))),
          item(QStringLiteral("clone"), QStringLiteral("Clone repository…")),
          item(QStringLiteral("folder"), QStringLiteral("Add from folder…"), idle),
          item(QStringLiteral("restore-window"), QStringLiteral("Reopen saved window"), idle),
          AppMenuDivider{},
          updates,
          settings,
          help};
}

}  // namespace vexa
