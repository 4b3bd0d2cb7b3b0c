#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include "testing/test_support.h"
#include "vexa/features/sidebar/presentation/tree_row_list.h"
#include "vexa_ui/src/theme/theme_data.h"

namespace vexa {
namespace {

void keyClick(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(widget, &release);
}

void mouseClick(QWidget* widget, QPoint at) {
  const QPointF global = widget->mapToGlobal(QPointF(at));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(widget, &release);
}

struct Opened {
  QString firstLabel;
  QPoint at;
  OneShot<std::optional<QString>> answer;
};

// A list of three rows; the middle one has a menu. The menu opener is recorded, not shown.
struct ListFixture {
  TreeRowList list;
  QList<Opened> opened;
  QStringList chosen;
  QStringList tapped;
  QList<int> nudged;

  TreeRow row(const QString& key, bool withActions, bool withNudge) {
    TreeRow row;
    row.key = key;
    row.label = key;
    row.icon = QChar(0xe2c7);
    row.onTap = [this, key] { tapped << key; };
    if (withActions) {
      row.actions = {TreeRowAction{.id = "open", .label = "Open"}};
      row.onAction = [this](const QString& id) { chosen << id; };
    }
    if (withNudge) row.onNudge = [this](int step) { nudged << step; };
    return row;
  }

  ListFixture() {
    list.resize(300, 200);
    list.setRows({row("a", false, false), row("b", true, false), row("c", false, true)});
    list.setMenuOpener([this](QWidget*, std::vector<AppMenuEntry<QString>> entries, QPoint at) {
      Opened open{std::get<AppMenuItem<QString>>(entries.front()).label, at, {}};
      opened << open;
      return open.answer;
    });
    list.show();
    list.setFocus();
  }
  void focusRow(int i) { list.setCurrentIndex(list.rowModel()->index(i)); }
  QPoint centreOf(int i) { return list.visualRect(list.rowModel()->index(i)).center(); }
};

TEST(TreeRowList, MenuKeysAndRightClickOpenOnlyRowsWithActions) {
  struct Case {
    const char* name;
    int row;
    std::function<void(ListFixture&)> press;
  };
  const QList<Case> cases{
      {"shift+f10", 1, [](ListFixture& f) { keyClick(&f.list, Qt::Key_F10, Qt::ShiftModifier); }},
      {"menu key", 1, [](ListFixture& f) { keyClick(&f.list, Qt::Key_Menu); }},
      {"right click", 1,
       [](ListFixture& f) {
         QContextMenuEvent event(QContextMenuEvent::Mouse, f.centreOf(1), f.list.viewport()->mapToGlobal(f.centreOf(1)));
         QApplication::sendEvent(f.list.viewport(), &event);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f;
    f.focusRow(c.row);
    c.press(f);
    ASSERT_EQ(f.opened.size(), 1);
    EXPECT_EQ(f.opened[0].firstLabel, "Open");
    // The menu opens at the row's centre (in window coordinates).
    EXPECT_EQ(f.opened[0].at, f.list.viewport()->mapTo(f.list.window(), f.centreOf(1)));
    f.opened[0].answer.complete(QString("open"));
    EXPECT_EQ(f.chosen, QStringList{"open"});

    // A row without actions reacts to none of them.
    f.focusRow(0);
    keyClick(&f.list, Qt::Key_F10, Qt::ShiftModifier);
    keyClick(&f.list, Qt::Key_Menu);
    QContextMenuEvent event(QContextMenuEvent::Mouse, f.centreOf(0), f.list.viewport()->mapToGlobal(f.centreOf(0)));
    QApplication::sendEvent(f.list.viewport(), &event);
    EXPECT_EQ(f.opened.size(), 1);
  }
}

TEST(TreeRowList, AChoiceAfterTheRowLeftIsDropped) {
  ListFixture f;
  f.focusRow(1);
  keyClick(&f.list, Qt::Key_Menu);
  ASSERT_EQ(f.opened.size(), 1);
  f.list.setRows({f.row("a", false, false)});
  f.opened[0].answer.complete(QString("open"));
  EXPECT_TRUE(f.chosen.isEmpty());
}

TEST(TreeRowList, AltArrowsNudgeOrMoveTheFocus) {
  ListFixture f;
  f.focusRow(2);
  keyClick(&f.list, Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(f.nudged, QList<int>{-1});
  EXPECT_EQ(f.list.currentIndex().row(), 2);
  f.focusRow(1);
  // Row b has no nudge: Alt+Up moves to the previous row instead.
  keyClick(&f.list, Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(f.list.currentIndex().row(), 0);
  EXPECT_EQ(f.nudged, QList<int>{-1});
}

TEST(TreeRowList, AClickTapsTheRowAndTheActionsButtonOpensTheMenu) {
  ListFixture f;
  mouseClick(f.list.viewport(), f.centreOf(0));
  EXPECT_EQ(f.tapped, QStringList{"a"});
  const QRectF button = TreeRowDelegate::actionsRect(f.list.visualRect(f.list.rowModel()->index(1)), Qt::LeftToRight);
  mouseClick(f.list.viewport(), button.center().toPoint());
  EXPECT_EQ(f.opened.size(), 1);
  EXPECT_EQ(f.tapped, QStringList{"a"});
  // Row a has no actions: its button's place is a blank that taps the row.
  const QRectF blank = TreeRowDelegate::actionsRect(f.list.visualRect(f.list.rowModel()->index(0)), Qt::LeftToRight);
  mouseClick(f.list.viewport(), blank.center().toPoint());
  EXPECT_EQ(f.tapped, (QStringList{"a", "a"}));
  EXPECT_EQ(f.opened.size(), 1);
}

TEST(TreeRow, GuidesStandUnderTheAncestorsIconsFromTheLeadingEdge) {
  EXPECT_EQ(treeGuideCentres(2, 0), (QList<double>{16, 38}));
  EXPECT_EQ(treeGuideCentres(2, 3), (QList<double>{19, 41}));
  EXPECT_TRUE(treeGuideCentres(0, 0).isEmpty());
  TreeRow row;
  row.depth = 2;
  const QRectF rect(0, 0, 200, 28);
  // The bar takes the first 3 pixels; guides are measured from the main area after it.
  EXPECT_EQ(TreeRowDelegate::guideXs(row, rect, Qt::LeftToRight), (QList<double>{19, 41}));
  EXPECT_EQ(TreeRowDelegate::guideXs(row, rect, Qt::RightToLeft), (QList<double>{200 - 19, 200 - 41}));
  row.kind = TreeRow::Kind::agent;
  EXPECT_EQ(TreeRowDelegate::guideXs(row, rect, Qt::LeftToRight), (QList<double>{22, 44}));
}

TEST(TreeRowModel, RolesSpeakTheRowAndKeepRepositoryTextPlain) {
  TreeRowModel model;
  TreeRow row;
  row.key = "worktree-/r";
  row.label = "<b>main</b>";
  row.subtitle = "Project folder";
  row.current = true;
  row.agentsText = "1 agent";
  row.size = "12 MB";
  row.hint = "Opens it";
  row.expanded = false;
  TreeRow plain;
  plain.key = "plain";
  plain.label = "Plain";
  model.setRows({row, plain});
  const QModelIndex first = model.index(0);
  EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(),
            "<b>main</b>, Project folder, open in this window, 1 agent, takes 12 MB");
  EXPECT_EQ(first.data(Qt::AccessibleDescriptionRole).toString(), "Opens it");
  EXPECT_EQ(first.data(TreeRowModel::ExpandedRole), QVariant(false));
  EXPECT_FALSE(first.data(TreeRowModel::ButtonRole).toBool());
  const QString tip = first.data(Qt::ToolTipRole).toString();
  EXPECT_TRUE(tip.contains("&lt;b&gt;main&lt;/b&gt;")) << tip.toStdString();
  EXPECT_EQ(model.index(1).data(Qt::AccessibleTextRole).toString(), "Plain");
  EXPECT_FALSE(model.index(1).data(TreeRowModel::ExpandedRole).isValid());

  // The same look again changes nothing; a new label changes one row.
  EXPECT_FALSE(model.setRows({row, plain}));
  int changed = 0;
  QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changed; });
  plain.label = "Other";
  EXPECT_TRUE(model.setRows({row, plain}));
  EXPECT_EQ(changed, 1);
}

TEST(TreeRowList, ASelectedRowShowsItsBarAndActionsWithoutHover) {
  ListFixture f;
  TreeRow selected = f.row("s", true, false);
  selected.selected = true;
  TreeRow other = f.row("o", true, false);
  f.list.setRows({selected, other});
  f.list.clearFocus();
  f.list.setCurrentIndex({});
  QApplication::processEvents();
  const QImage image = f.list.viewport()->grab().toImage();
  const QRect first = f.list.visualRect(f.list.rowModel()->index(0));
  const QRect second = f.list.visualRect(f.list.rowModel()->index(1));
  const QColor accent = themeOf(&f.list)->scheme.primary.toQColor();
  EXPECT_EQ(image.pixelColor(1, first.center().y()).rgb(), accent.rgb());
  EXPECT_NE(image.pixelColor(1, second.center().y()).rgb(), accent.rgb());
  auto inked = [&](const QRect& row) {
    const QRect button = TreeRowDelegate::actionsRect(row, Qt::LeftToRight).toRect();
    const QColor background = image.pixelColor(button.left() + 1, button.top() + 1);
    for (int x = button.left(); x <= button.right(); ++x)
      for (int y = button.top(); y <= button.bottom(); ++y)
        if (image.pixelColor(x, y) != background) return true;
    return false;
  };
  EXPECT_TRUE(inked(first));
  EXPECT_FALSE(inked(second));
}

}  // namespace
}  // namespace vexa
