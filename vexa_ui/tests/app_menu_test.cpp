#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

#include "testing/test_support.h"
#include "vexa_ui/src/widgets/app_menu.h"
#include "vexa_ui/tests/widget_events.h"

using namespace vexa;
using Entries = std::vector<AppMenuEntry<QString>>;

namespace {

AppMenuItem<QString> item(const QString& value, std::optional<QString> shortcut = {}, bool enabled = true) {
  AppMenuItem<QString> entry;
  entry.value = value;
  entry.label = value;
  entry.shortcut = shortcut;
  entry.enabled = enabled;
  return entry;
}

// Sends a typed key to the widget; answers whether something handled it.
bool type(QWidget* w, Qt::Key key, const QString& text, Qt::KeyboardModifiers mods = {}) {
  QKeyEvent event(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &event);
  return event.isAccepted();
}

std::vector<QStringList> labelsOf(const std::vector<AppMenuGroup>& groups) {
  std::vector<QStringList> out;
  for (const auto& g : groups) {
    QStringList labels;
    for (const auto& row : g.rows) labels << row.label;
    out.push_back(labels);
  }
  return out;
}

// A window with a text field and a menu button.
struct MenuFixture {
  explicit MenuFixture(std::function<Entries()> entries) {
    window.resize(400, 300);
    auto* layout = new QVBoxLayout(&window);
    field = new QLineEdit(&window);
    layout->addWidget(field);
    AppMenuButton::Options options;
    options.text = "Menu";
    options.semanticLabel = "Actions";
    button = makeAppMenuButton<QString>(entries, [this](const QString& v) { chosen << v; }, options, &window);
    layout->addWidget(button);
    window.show();
    QApplication::setActiveWindow(&window);
    vexa::testing::waitUntil([&] { return window.isActiveWindow(); });
  }
  QWidget window;
  QLineEdit* field;
  AppMenuButton* button;
  QStringList chosen;
};

}  // namespace

TEST(AppMenuGroups, DividersNeverMakeEmptySectionsAndChecksReserveTheColumn) {
  AppMenuHeader header{"H"};
  Entries entries{AppMenuDivider{}, item("A"), AppMenuDivider{}, AppMenuDivider{}, header, item("B"), AppMenuDivider{}};
  auto groups = appMenuGroups<QString>(entries, {});
  EXPECT_EQ(labelsOf(groups), (std::vector<QStringList>{{"A"}, {"H", "B"}}));
  EXPECT_FALSE(groups[0].rows[0].anyChecked);
  EXPECT_TRUE(appMenuGroups<QString>(Entries{}, {}).empty());
  EXPECT_TRUE(appMenuGroups<QString>(Entries{AppMenuDivider{}, AppMenuDivider{}}, {}).empty());

  auto b = item("B");
  b.checked = false;
  auto checkedGroups = appMenuGroups<QString>(Entries{item("A"), b}, {});
  EXPECT_TRUE(checkedGroups[0].rows[0].anyChecked) << "A reserves the check column too";
  EXPECT_EQ(checkedGroups[0].rows[1].checked, false);
}

TEST(AppMenuGroups, AcceleratorsPickTheFirstEnabledTopLevelItem) {
  AppSubmenu<QString> sub;
  sub.label = "More";
  sub.entries = {item("deep", "z")};
  Entries entries{item("U", "U", false), item("first a", "a"), item("second a", "A"), sub, item("upper", "U")};
  auto groups = appMenuGroups<QString>(entries, {});
  struct Case {
    QString typed;
    QString expected;
  };
  for (const Case& c : {Case{"a", "first a"}, Case{"A", "first a"}, Case{"u", "upper"}, Case{"z", ""},
                        Case{"ab", ""}, Case{"", ""}}) {
    const AppMenuRowSpec* row = appMenuAccelerator(groups, c.typed);
    EXPECT_EQ(row ? row->label : QString(), c.expected) << c.typed.toStdString();
  }
}

TEST(AppMenuButton, AcceleratorsChooseAndCloseButNotWithModifiersOrWhenDisabled) {
  int fetched = 0;
  MenuFixture f([&] {
    ++fetched;
    return Entries{item("Undo", "U", false), item("Add", "a"), item("Again", "a")};
  });
  f.button->toggle();
  ASSERT_TRUE(f.button->isOpen());
  AppMenuPopup* popup = f.button->popup();
  const int before = fetched;
  EXPECT_FALSE(type(popup, Qt::Key_U, "u")) << "a disabled item lets the key pass";
  EXPECT_GT(fetched, before) << "entries are fetched anew for each accelerator";
  EXPECT_FALSE(type(popup, Qt::Key_A, "a", Qt::ControlModifier));
  EXPECT_FALSE(type(popup, Qt::Key_A, "a", Qt::AltModifier));
  EXPECT_TRUE(f.chosen.isEmpty());
  EXPECT_TRUE(f.button->isOpen());
  EXPECT_TRUE(type(popup, Qt::Key_A, "A", Qt::ShiftModifier));
  EXPECT_EQ(f.chosen, QStringList{"Add"});
  EXPECT_FALSE(f.button->isOpen());
}

TEST(AppMenuButton, ArrowKeysSkipHeadersAndDisabledRowsAndFocusReturns) {
  MenuFixture f([] {
    AppMenuHeader header{"Section"};
    auto keep = item("Keep");
    keep.keepOpen = true;
    return Entries{header, item("One"), item("Off", {}, false), keep, item("Three")};
  });
  f.field->setFocus();
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return f.field->hasFocus(); }));
  f.button->toggle();
  AppMenuPopup* popup = f.button->popup();
  ASSERT_EQ(popup->rowWidgets().size(), 5);
  type(popup, Qt::Key_Down, {});
  EXPECT_EQ(popup->currentRow(), 1);
  type(popup, Qt::Key_Down, {});
  EXPECT_EQ(popup->currentRow(), 3) << "the disabled row is skipped";
  type(popup, Qt::Key_Return, {});
  EXPECT_EQ(f.chosen, QStringList{"Keep"});
  EXPECT_TRUE(f.button->isOpen()) << "a keep-open item leaves the menu open";
  type(popup, Qt::Key_Down, {});
  type(popup, Qt::Key_Down, {});
  EXPECT_EQ(popup->currentRow(), 1) << "wraps past the end to the first choosable row";
  type(popup, Qt::Key_Up, {});
  type(popup, Qt::Key_Space, {});
  EXPECT_EQ(f.chosen, (QStringList{"Keep", "Three"}));
  EXPECT_FALSE(f.button->isOpen());
  EXPECT_TRUE(vexa::testing::waitUntil([&] { return f.window.focusWidget() == f.field; }))
      << "focus goes back to the field that held it";

  // When that view is gone, focus goes to the trigger.
  f.button->toggle();
  delete f.field;
  type(f.button->popup(), Qt::Key_Escape, {});
  EXPECT_FALSE(f.button->isOpen());
  EXPECT_TRUE(vexa::testing::waitUntil([&] { return f.window.focusWidget() == f.button->trigger(); }));
}

TEST(AppMenuButton, SubmenusOpenWithTheRightArrowAndChoose) {
  MenuFixture f([] {
    AppSubmenu<QString> sub;
    sub.label = "Effort";
    sub.detail = "high";
    sub.entries = {item("low"), item("high")};
    return Entries{item("Top"), sub};
  });
  f.button->toggle();
  AppMenuPopup* popup = f.button->popup();
  type(popup, Qt::Key_Down, {});
  type(popup, Qt::Key_Down, {});
  type(popup, Qt::Key_Right, {});
  AppMenuPopup* sub = popup->openSubmenu();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->currentRow(), 0);
  type(sub, Qt::Key_Down, {});
  type(sub, Qt::Key_Return, {});
  EXPECT_EQ(f.chosen, QStringList{"high"});
  EXPECT_FALSE(f.button->isOpen());
}

TEST(AppMenuButton, ASubmenuAnswersOnlyTheTopLevelAccelerators) {
  MenuFixture f([] {
    AppSubmenu<QString> sub;
    sub.label = "Effort";
    sub.entries = {item("low", "l"), item("high", "h")};
    return Entries{item("Top", "t"), sub};
  });
  f.button->toggle();
  AppMenuPopup* popup = f.button->popup();
  type(popup, Qt::Key_Down, {});
  type(popup, Qt::Key_Down, {});
  type(popup, Qt::Key_Right, {});
  AppMenuPopup* sub = popup->openSubmenu();
  ASSERT_NE(sub, nullptr);
  EXPECT_FALSE(type(sub, Qt::Key_L, "l")) << "a submenu item's own key is no accelerator";
  EXPECT_TRUE(f.chosen.isEmpty());
  EXPECT_TRUE(f.button->isOpen());
  EXPECT_TRUE(type(sub, Qt::Key_T, "t"));
  EXPECT_EQ(f.chosen, QStringList{"Top"});
  EXPECT_FALSE(f.button->isOpen());
}

TEST(AppContextMenu, CompletesWithTheChoiceOrNothing) {
  QWidget window;
  window.resize(300, 200);
  window.show();
  auto keep = item("Keep", "k");
  keep.keepOpen = true;
  auto chosen = showAppContextMenu<QString>(&window, Entries{item("Cut"), keep}, QPoint(20, 30));
  auto* popup = qobject_cast<AppMenuPopup*>(QApplication::activePopupWidget());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->mapToGlobal(QPoint(0, 0)), window.mapToGlobal(QPoint(20, 30)));
  type(popup, Qt::Key_K, "k");
  ASSERT_TRUE(chosen.isCompleted());
  EXPECT_EQ(vexa::testing::waitFor(chosen), std::optional<QString>("Keep")) << "keep-open still closes a context menu";
  EXPECT_TRUE(vexa::testing::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));

  auto dismissed = showAppContextMenu<QString>(&window, Entries{item("Cut")}, QPoint(5, 5));
  popup = qobject_cast<AppMenuPopup*>(QApplication::activePopupWidget());
  ASSERT_NE(popup, nullptr);
  type(popup, Qt::Key_Escape, {});
  ASSERT_TRUE(dismissed.isCompleted());
  EXPECT_EQ(vexa::testing::waitFor(dismissed), std::nullopt);
}

TEST(AppMenuAnchor, ClosingReportsToTheOwner) {
  QWidget window;
  window.resize(300, 200);
  auto* image = new QWidget(&window);
  image->setGeometry(10, 10, 100, 60);
  window.show();
  std::vector<bool> reported;
  QStringList chosen;
  AppMenuAnchor::Options options;
  options.width = 180;
  options.semanticLabel = "Image options";
  options.onOpenChanged = [&](bool open) { reported.push_back(open); };
  auto* anchor = makeAppMenuAnchor<QString>(
      image, [] { return Entries{item("Copy", "c"), item("Save")}; }, [&](const QString& v) { chosen << v; }, options);
  anchor->setOpen(true);
  ASSERT_NE(anchor->popup(), nullptr);
  EXPECT_EQ(anchor->popup()->width(), 180);
  EXPECT_EQ(anchor->popup()->mapToGlobal(QPoint(anchor->popup()->width(), 0)),
            image->mapToGlobal(image->rect().bottomRight() + QPoint(1, 1)));
  type(anchor->popup(), Qt::Key_C, "c");
  EXPECT_EQ(chosen, QStringList{"Copy"});
  EXPECT_EQ(reported, std::vector<bool>{false});
}
