#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

#include "vexa_ui/src/controls/workbench_chrome.h"
#include "vexa_ui/src/theme/app_theme.h"
#include "vexa_ui/src/widgets/custom_tooltip.h"

using namespace vexa;

namespace {

WorkbenchCrumb crumb(const QString& label) {
  WorkbenchCrumb c;
  c.label = label;
  return c;
}

struct HeaderAt {
  QWidget window;
  WorkbenchHeader* header;
  HeaderAt(int width, WorkbenchHeader::Config config) {
    setWidgetTheme(&window, buildAppTheme(false, AppThemeContrast::standard, std::nullopt));
    header = new WorkbenchHeader(std::move(config), &window);
    header->resize(width, 56);
    window.resize(width, 56);
    window.show();
    QApplication::processEvents();
  }
  QWidget* find(const QString& name) const { return header->findChild<QWidget*>(name); }
};

}  // namespace

TEST(WorkbenchChrome, HeaderAdaptsToItsWidth) {
  WorkbenchHeader::Config config;
  config.crumbs = {crumb("Workspace"), crumb("repo"), crumb("src/main.cpp")};
  {
    HeaderAt at(719, config);
    EXPECT_TRUE(at.header->isCompact());
    EXPECT_FALSE(at.find("crumb-2"));
    EXPECT_TRUE(at.find("crumb-1"));
    EXPECT_TRUE(at.find("crumb-0"));
    EXPECT_EQ(at.find("workbench-brand")->width(), 46);
    auto* search = qobject_cast<QToolButton*>(at.find("workbench-search"));
    ASSERT_TRUE(search);
    EXPECT_EQ(CustomTooltip::of(search)->content().message, "Search files");
  }
  {
    HeaderAt at(720, config);
    EXPECT_TRUE(at.find("crumb-2"));
    EXPECT_TRUE(at.find("workbench-sidebar"));
    EXPECT_EQ(at.find("workbench-brand")->width(), 160);
    auto* search = qobject_cast<QPushButton*>(at.find("workbench-search"));
    ASSERT_TRUE(search);
    EXPECT_FALSE(CustomTooltip::of(search));
  }
  config.searchUnavailable = QString("Open a repository to search it");
  {
    HeaderAt at(1200, config);
    EXPECT_FALSE(at.find("workbench-sidebar"));
    EXPECT_EQ(at.find("workbench-brand")->width(), 220);
    auto* search = at.find("workbench-search");
    EXPECT_FALSE(search->isEnabled());
    EXPECT_EQ(CustomTooltip::of(search)->content().message, "Open a repository to search it");
  }
  {
    HeaderAt at(600, config);
    EXPECT_EQ(CustomTooltip::of(at.find("workbench-search"))->content().message, "Open a repository to search it");
  }
  EXPECT_EQ(WorkbenchHeader::heightFor(2.0), 84);
  EXPECT_EQ(WorkbenchHeader::heightFor(0.8), 56);
}

TEST(WorkbenchChrome, RailWithoutProjectAndCounts) {
  QWidget window;
  setWidgetTheme(&window, buildAppTheme(false, AppThemeContrast::standard, std::nullopt));
  WorkbenchRail::Config config;
  config.current = WorkbenchArea::requests;
  QList<WorkbenchArea> chosen;
  config.onArea = [&](WorkbenchArea a) { chosen << a; };
  WorkbenchRail rail(config, &window);
  EXPECT_TRUE(rail.cell(WorkbenchArea::repository)->isSelected());
  EXPECT_FALSE(rail.cell(WorkbenchArea::pipelines)->isEnabled());
  EXPECT_FALSE(rail.cell(WorkbenchArea::requests)->isEnabled());
  EXPECT_EQ(rail.cell(WorkbenchArea::pipelines)->accessibleName(), "Pipelines · open a project first");
  EXPECT_FALSE(rail.cell(WorkbenchArea::agents));
  EXPECT_FALSE(rail.cell(WorkbenchArea::chat));
  rail.cell(WorkbenchArea::repository)->click();
  EXPECT_EQ(chosen, QList<WorkbenchArea>{WorkbenchArea::repository});

  config.hasAgentsInbox = true;
  WorkbenchRail inbox(config, &window);
  EXPECT_EQ(inbox.cell(WorkbenchArea::agents)->accessibleName(), "Agents · 0 unread threads");
  EXPECT_EQ(inbox.cell(WorkbenchArea::agents)->count(), 0);
  config.projectOpen = true;
  config.waitingReviews = 3;
  WorkbenchRail open(config, &window);
  EXPECT_TRUE(open.cell(WorkbenchArea::requests)->isSelected());
  EXPECT_EQ(open.cell(WorkbenchArea::requests)->accessibleName(), "Requests · 3 waiting for your review");
  EXPECT_EQ(workbenchCountText(1000), "999+");
  EXPECT_EQ(workbenchCountText(999), "999");
}

TEST(WorkbenchChrome, TabsAndAreaMenu) {
  WorkbenchTab counted(WorkbenchSection::changes, true, {}, 1000, std::nullopt);
  EXPECT_EQ(counted.objectName(), "tab-changes");
  EXPECT_EQ(counted.accessibleName(), "Changes, 1000");
  EXPECT_EQ(CustomTooltip::of(&counted)->content().message, "999+");
  WorkbenchTab plain(WorkbenchSection::history, false, {}, 0);
  EXPECT_EQ(plain.accessibleName(), "History");
  EXPECT_FALSE(CustomTooltip::of(&plain));

  const auto entries = WorkbenchAreaMenu::entries(WorkbenchArea::chat, false, false, true);
  QStringList labels;
  for (const auto& e : entries) {
    const auto& item = std::get<AppMenuItem<WorkbenchArea>>(e);
    labels << item.label + (item.enabled ? "" : " (off)") + (item.checked.value_or(false) ? " *" : "");
  }
  EXPECT_EQ(labels, (QStringList{"Home", "Pipelines (off)", "Requests (off)", "Agents", "Chat *", "Hosts"}));
}

TEST(WorkbenchChrome, AreaMenuByKeyboard) {
  QWidget window;
  setWidgetTheme(&window, buildAppTheme(false, AppThemeContrast::standard, std::nullopt));
  QList<WorkbenchArea> chosen;
  auto* menu = new WorkbenchAreaMenu(WorkbenchArea::repository, [&](WorkbenchArea a) { chosen << a; }, false, false,
                                     false, &window);
  window.show();
  auto* trigger = qobject_cast<QPushButton*>(menu->button()->trigger());
  ASSERT_TRUE(trigger);
  trigger->setFocus();
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, {}, " ");
  QApplication::sendEvent(trigger, &space);
  QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, {}, " ");
  QApplication::sendEvent(trigger, &spaceUp);
  ASSERT_TRUE(menu->button()->isOpen());
  AppMenuPopup* popup = menu->button()->popup();
  // Home, then Down skips the disabled pipelines and requests entries.
  for (Qt::Key key : {Qt::Key_Home, Qt::Key_Down, Qt::Key_Return}) {
    QKeyEvent press(QEvent::KeyPress, key, {});
    QApplication::sendEvent(popup, &press);
  }
  EXPECT_EQ(chosen, QList<WorkbenchArea>{WorkbenchArea::agents});
  EXPECT_FALSE(menu->button()->isOpen());
}
