#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "testing/test_support.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_ui/src/controls/app_segmented.h"
#include "vexa_ui/src/controls/app_select.h"
#include "vexa_ui/src/controls/app_toast.h"
#include "vexa_ui/src/controls/panel_divider.h"
#include "vexa_ui/src/controls/settings_rows.h"
#include "vexa_ui/src/controls/small_controls.h"
#include "vexa_ui/src/theme/app_theme.h"
#include "vexa_ui/src/widgets/app_menu.h"
#include "vexa_ui/src/widgets/custom_tooltip.h"
#include "vexa_ui/tests/widget_events.h"

using namespace vexa;
using namespace vexa::testing;
using namespace std::chrono_literals;

namespace {

// A window with the product's theme, shown so that focus and hover work.
struct Window {
  QWidget widget;
  QVBoxLayout* layout;
  Window() {
    setWidgetTheme(&widget, buildAppTheme(false, AppThemeContrast::standard, std::nullopt));
    layout = new QVBoxLayout(&widget);
    widget.resize(600, 400);
  }
  void show() {
    widget.show();
    widget.activateWindow();
    QApplication::setActiveWindow(&widget);
  }
};

// A segmented control whose caller keeps the value, as screens do.
struct Segments {
  std::optional<QString> value;
  AppSegmentedControl* control = nullptr;
  QStringList changes;
  AppSegmentedControl* build(QWidget* parent, std::vector<AppSegment<QString>> segments, bool enabled = true) {
    AppSegmented<QString> config;
    config.value = value.value_or(QString());
    config.segments = std::move(segments);
    if (enabled) {
      config.onChanged = [this](const QString& v) {
        changes << v;
        value = v;
        control->setSelected(indexOf(v));
      };
    }
    control = config.build(parent);
    labels.clear();
    for (const auto& s : config.segments) labels << s.value;
    return control;
  }
  std::optional<int> indexOf(const QString& v) const {
    const int i = int(labels.indexOf(v));
    return i < 0 ? std::nullopt : std::optional<int>(i);
  }
  QStringList labels;
};

AppSegment<QString> segment(const QString& v, bool enabled = true) {
  AppSegment<QString> s;
  s.value = v;
  s.label = v;
  s.enabled = enabled;
  return s;
}

bool sendKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
  QKeyEvent event(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(target, &event);
  return event.isAccepted();
}

// Chooses a row of an open list from the keyboard, as a user does.
void activateRow(AppMenuPopup* list, int row) {
  sendKey(list, Qt::Key_Home);
  for (int i = 0; i < row; ++i) sendKey(list, Qt::Key_Down);
  sendKey(list, Qt::Key_Return);
}

}  // namespace

TEST(SegmentedControl, ArrowsSkipDisabledSegmentsAndStopAtTheEnds) {
  struct Case {
    const char* name;
    std::optional<QString> selected;
    Qt::Key key;
    std::optional<QString> chosen;  // none: the key passes on
  };
  const std::vector<Case> cases = {
      {"right skips the disabled segment", QString("A"), Qt::Key_Right, QString("C")},
      {"right at the end passes on", QString("C"), Qt::Key_Right, std::nullopt},
      {"left skips back", QString("C"), Qt::Key_Left, QString("A")},
      {"left at the first passes on", QString("A"), Qt::Key_Left, std::nullopt},
      {"none selected: right takes the first", std::nullopt, Qt::Key_Right, QString("A")},
      {"none selected: left passes on", std::nullopt, Qt::Key_Left, std::nullopt},
      {"tab passes on", QString("A"), Qt::Key_Tab, std::nullopt},
      {"letters pass on", QString("A"), Qt::Key_X, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window window;
    Segments segments;
    segments.value = c.selected;
    auto* control = segments.build(&window.widget, {segment("A"), segment("B", false), segment("C")});
    window.layout->addWidget(control);
    window.show();
    AppSegmentButton* focused = control->segment(c.selected ? *segments.indexOf(*c.selected) : 0);
    focused->setFocus();
    const bool consumed = sendKey(focused, c.key);
    if (c.chosen) {
      EXPECT_TRUE(consumed);
      EXPECT_EQ(segments.changes, QStringList{*c.chosen});
    } else {
      EXPECT_TRUE(segments.changes.isEmpty());
    }
  }
}

TEST(SegmentedControl, FocusFollowsTheArrowAndDisabledControlPassesEverything) {
  Window window;
  Segments segments;
  segments.value = QString("A");
  auto* control = segments.build(&window.widget, {segment("A"), segment("B"), segment("C")});
  window.layout->addWidget(control);
  window.show();
  control->segment(0)->setFocus();
  sendKey(control->segment(0), Qt::Key_Right);
  EXPECT_EQ(segments.value, QString("B"));
  EXPECT_TRUE(control->segment(1)->hasFocus());
  // A press on the selected segment does nothing; on another, reports it.
  mouseClick(control->segment(1));
  EXPECT_EQ(segments.changes, QStringList{"B"});
  mouseClick(control->segment(2));
  EXPECT_EQ(segments.changes, (QStringList{"B", "C"}));

  Segments off;
  off.value = QString("A");
  auto* disabled = off.build(&window.widget, {segment("A"), segment("B")}, false);
  window.layout->addWidget(disabled);
  for (int i = 0; i < disabled->count(); ++i) {
    EXPECT_FALSE(disabled->segment(i)->isEnabled());
    EXPECT_EQ(disabled->segment(i)->contentColor(), themeOf(disabled)->scheme.onSurface.withAlpha(0.38).toQColor());
  }
  mouseClick(disabled->segment(1));
  EXPECT_TRUE(off.changes.isEmpty());
}

TEST(SegmentedControl, IconOnlySegmentWithoutIconShowsItsLabelWithTooltip) {
  Window window;
  AppSegmented<int> config;
  config.value = 1;
  AppSegment<int> bare{1, "Split", QChar(), "", true, "", true};
  config.segments = {bare};
  config.onChanged = [](const int&) {};
  auto* control = config.build(&window.widget);
  EXPECT_EQ(control->segment(0)->text(), "Split");
  ASSERT_TRUE(CustomTooltip::of(control->segment(0)));
  EXPECT_EQ(CustomTooltip::of(control->segment(0))->content().message, "Split");
}

TEST(Select, FormatsHintsAndReportsOnlyNewValues) {
  AppSelect<int> select;
  select.value = 7;
  select.options = {{1, "One"}, {2, "Two"}};
  select.hint = "Pick one";
  EXPECT_EQ(select.format(7), "Pick one");
  EXPECT_EQ(select.format(2), "Two");
  select.hint.clear();
  EXPECT_EQ(select.format(7), "");

  Window window;
  QList<int> changes;
  select.value = 1;
  select.hint = "Pick one";
  select.onChanged = [&](const int& v) { changes << v; };
  auto* field = select.build(&window.widget);
  window.layout->addWidget(field);
  window.show();
  EXPECT_EQ(field->text(), "One");
  // The list opens from the keyboard; Enter on the chosen row picks it, and the first row is
  // already the value.
  field->setFocus();
  sendKey(field, Qt::Key_Down);
  ASSERT_TRUE(field->isOpen());
  AppMenuPopup* list = field->list();
  ASSERT_EQ(list->rowWidgets().size(), 2);
  activateRow(list, 0);
  EXPECT_TRUE(changes.isEmpty());
  field->open();
  activateRow(field->list(), 1);
  EXPECT_EQ(changes, QList<int>{2});

  AppSelect<int> off = select;
  off.onChanged = nullptr;
  auto* disabled = off.build(&window.widget);
  EXPECT_FALSE(disabled->isEnabled());
  mouseClick(disabled);
  EXPECT_FALSE(disabled->isOpen());
}

TEST(Select, CompactWidthCountsTheHintAndTheIcon) {
  Window window;
  const QStringList labels{"Main", "A longer branch", "x"};
  const double plain = appSelectCompactWidth(&window.widget, labels);
  const double withHint = appSelectCompactWidth(&window.widget, labels + QStringList{"A hint that is the longest text"});
  EXPECT_GT(withHint, plain);
  EXPECT_EQ(appSelectCompactWidth(&window.widget, labels, true), plain + 24);
  EXPECT_EQ(appSelectCompactWidth(&window.widget, {}), 56);
  EXPECT_EQ(appSelectCompactWidth(&window.widget, {}, true), 80);
  EXPECT_EQ(plain, std::ceil(plain));
}

// --- toasts ---

namespace {

AppToast timed(const QString& title, QStringList* dismissed = nullptr) {
  AppToast toast;
  toast.title = title;
  toast.duration = 6000ms;
  if (dismissed) toast.onDismiss = [dismissed, title] { *dismissed << title; };
  return toast;
}

QStringList titles(const AppToastController& controller) {
  QStringList out;
  for (const auto& [id, toast] : controller.toasts()) out << toast.title;
  return out;
}

}  // namespace

TEST(Toasts, AtMostFiveAndTheOldestGoesQuietly) {
  FakeClock clock;
  AppToastController controller(clock);
  QStringList dismissed;
  for (int i = 1; i <= 6; ++i) controller.show(timed(QString::number(i), &dismissed));
  EXPECT_EQ(titles(controller), (QStringList{"2", "3", "4", "5", "6"}));
  EXPECT_EQ(controller.toasts().front().first, 1);
  EXPECT_FALSE(controller.timing(0));
  clock.advance(6000ms);
  EXPECT_TRUE(controller.toasts().empty());
  EXPECT_TRUE(dismissed.isEmpty());
  // A toast without a duration stays; an unknown id changes nothing.
  AppToast lasting;
  lasting.title = "Send crash reports?";
  const int id = controller.show(lasting);
  clock.advance(std::chrono::hours(1));
  controller.close(id + 40);
  EXPECT_EQ(titles(controller), QStringList{"Send crash reports?"});
}

TEST(Toasts, HoldingStopsTimersAndReleaseRestartsThemInFull) {
  FakeClock clock;
  AppToastController controller(clock);
  controller.show(timed("a"));
  clock.advance(5000ms);
  controller.hold(true);
  controller.show(timed("b"));
  EXPECT_FALSE(controller.timing(1));
  clock.advance(60000ms);
  EXPECT_EQ(titles(controller), (QStringList{"a", "b"}));
  controller.hold(false);
  clock.advance(5999ms);
  EXPECT_EQ(titles(controller), (QStringList{"a", "b"}));
  clock.advance(1ms);
  EXPECT_TRUE(controller.toasts().empty());
  // Closing the last toast while held lets the next one time at once.
  const int c = controller.show(timed("c"));
  controller.hold(true);
  controller.close(c);
  EXPECT_FALSE(controller.held());
  controller.show(timed("d"));
  clock.advance(6000ms);
  EXPECT_TRUE(controller.toasts().empty());
}

TEST(Toasts, CardButtonsDismissAndTheActionRunsAfterOnDismiss) {
  FakeClock clock;
  AppToastController controller(clock);
  Window window;
  auto* content = new QWidget;
  auto* layer = new AppToastLayer(&controller, content, &window.widget);
  window.layout->addWidget(layer);
  window.show();
  QStringList order;
  AppToast toast = timed("Cleaned up after the merge");
  toast.message = "<b>not bold</b>";
  toast.onDismiss = [&] { order << "dismiss"; };
  toast.actionLabel = "Error log…";
  toast.action = [&] { order << "action"; };
  ASSERT_TRUE(showAppToast(content, toast).has_value());
  QWidget* stack = layer->stack();
  auto* message = stack->findChild<QLabel*>("toast-message");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->textFormat(), Qt::PlainText);
  EXPECT_EQ(stack->findChild<QLabel*>("toast-title")->text(), "CLEANED UP AFTER THE MERGE");
  EXPECT_FALSE(stack->findChild<QPushButton*>("toast-close-all")->isVisible());
  stack->findChild<QToolButton*>("toast-copy")->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "Cleaned up after the merge\n<b>not bold</b>");
  stack->findChild<QPushButton*>("toast-action")->click();
  EXPECT_EQ(order, (QStringList{"dismiss", "action"}));
  EXPECT_TRUE(controller.toasts().empty());

  // Two toasts collapse to the newest; holding expands them with "Close all".
  controller.show(timed("one", &order));
  controller.show(timed("two", &order));
  QApplication::processEvents();
  auto cards = stack->findChildren<QWidget*>(QRegularExpression("^toast-\\d+$"));
  int visible = 0;
  for (QWidget* card : cards) visible += card->isVisible() ? 1 : 0;
  EXPECT_EQ(visible, 1);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(stack, &enter);
  EXPECT_TRUE(controller.held());
  auto* closeAll = stack->findChild<QPushButton*>("toast-close-all");
  EXPECT_TRUE(closeAll->isVisible());
  order.clear();
  closeAll->click();
  EXPECT_EQ(order, (QStringList{"one", "two"}));
  EXPECT_FALSE(stack->isVisible());

  // Without a layer above it nothing is shown.
  QWidget loose;
  EXPECT_FALSE(showAppToast(&loose, timed("x")).has_value());
}

// --- panel divider ---

namespace {

struct DividerFixture {
  Window window;
  PanelDivider* divider = nullptr;
  QList<double> reports;
  explicit DividerFixture(PanelDivider::Config config) {
    config.onChanged = [this](double v) {
      reports << v;
      divider->setValue(v);
    };
    divider = new PanelDivider(config, &window.widget);
    window.layout->addWidget(divider);
    window.show();
  }
  void drag(std::initializer_list<double> moves) {
    QPointF at = divider->mapToGlobal(QPointF(4, 4));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), at, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(divider, &press);
    for (double m : moves) {
      at += QPointF(m, 0);
      QMouseEvent move(QEvent::MouseMove, divider->mapFromGlobal(at), at, Qt::NoButton, Qt::LeftButton, {});
      QApplication::sendEvent(divider, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, divider->mapFromGlobal(at), at, Qt::LeftButton, {}, {});
    QApplication::sendEvent(divider, &release);
  }
};

PanelDivider::Config sidebar() {
  PanelDivider::Config c;
  c.label = "Sidebar width";
  c.value = 188;
  c.min = 160;
  c.max = 320;
  c.resetValue = 188;
  c.step = 10;
  c.shiftStep = 1;
  c.showIdleLine = false;
  return c;
}

}  // namespace

TEST(PanelDivider, DragClampsAtEachStepAndDropsFocusAtTheEnd) {
  DividerFixture f(sidebar());
  f.drag({100, 100, -10});
  EXPECT_EQ(f.reports, (QList<double>{288, 320, 310}));
  EXPECT_FALSE(f.divider->data().active());
  EXPECT_FALSE(f.divider->hasFocus());

  PanelDivider::Config reversed = sidebar();
  reversed.reversed = true;
  DividerFixture r(reversed);
  r.drag({15});
  EXPECT_EQ(r.reports, QList<double>{173});
}

TEST(PanelDivider, KeysStepResetAndPassOnTheRest) {
  struct Case {
    const char* name;
    Qt::Orientation axis;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::optional<double> reported;
  };
  const std::vector<Case> cases = {
      {"right", Qt::Horizontal, Qt::Key_Right, {}, 198},
      {"left", Qt::Horizontal, Qt::Key_Left, {}, 178},
      {"shift right", Qt::Horizontal, Qt::Key_Right, Qt::ShiftModifier, 189},
      {"home at the reset value", Qt::Horizontal, Qt::Key_Home, {}, 188},
      {"up on a horizontal divider passes on", Qt::Horizontal, Qt::Key_Up, {}, std::nullopt},
      {"down on a vertical divider", Qt::Vertical, Qt::Key_Down, {}, 198},
      {"right on a vertical divider passes on", Qt::Vertical, Qt::Key_Right, {}, std::nullopt},
      {"tab passes on", Qt::Horizontal, Qt::Key_Tab, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanelDivider::Config config = sidebar();
    config.axis = c.axis;
    DividerFixture f(config);
    const bool consumed = sendKey(f.divider, c.key, c.mods);
    EXPECT_EQ(consumed, c.reported.has_value());
    if (c.reported) {
      EXPECT_EQ(f.reports, QList<double>{*c.reported});
    } else {
      EXPECT_TRUE(f.reports.isEmpty());
    }
  }
  PanelDivider::Config files = sidebar();
  files.label = "File list width";
  files.min = 220;
  files.max = 720;
  files.value = 282;
  files.resetValue = 282;
  files.step = 20;
  files.shiftStep = 80;
  DividerFixture f(files);
  sendKey(f.divider, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(f.reports, QList<double>{362});
  QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(4, 4), f.divider->mapToGlobal(QPointF(4, 4)), Qt::LeftButton,
                    Qt::LeftButton, {});
  QApplication::sendEvent(f.divider, &twice);
  EXPECT_EQ(f.reports.last(), 282);
}

TEST(PanelDivider, ReadsAsWholePixels) {
  EXPECT_EQ(PanelDivider::valueText(187.5), "188 pixels");
  PanelDivider::Config config = sidebar();
  config.value = 316;
  DividerFixture f(config);
  EXPECT_EQ(f.divider->increasedValueText(), "320 pixels");
  EXPECT_EQ(f.divider->decreasedValueText(), "306 pixels");
  f.divider->increase();
  EXPECT_EQ(f.reports, QList<double>{320});
}

// --- small controls ---

TEST(SmallControls, CheckboxTogglesOnceAndMixedBecomesChecked) {
  Window window;
  QList<bool> changes;
  AppCheckbox::Config config;
  config.value = std::nullopt;
  config.label = "Select all worktrees";
  config.description = "Includes the main worktree";
  config.onChanged = [&](bool v) { changes << v; };
  auto* box = new AppCheckbox(config, &window.widget);
  window.layout->addWidget(box);
  window.show();
  mouseClick(box, QPoint(box->width() - 4, 30));  // on the description
  EXPECT_EQ(changes, QList<bool>{true});
  box->setValue(true);
  mouseClick(box, QPoint(8, 10));
  EXPECT_EQ(changes, (QList<bool>{true, false}));

  config.onChanged = nullptr;
  auto* off = new AppCheckbox(config, &window.widget);
  EXPECT_FALSE(off->isEnabled());
  auto* sw = new AppSwitch(true, nullptr, "Sync", &window.widget);
  EXPECT_FALSE(sw->isEnabled());
}

TEST(SmallControls, NewLineKeyMatchesShiftOrAltEnterOnly) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool composing;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"shift enter", Qt::Key_Return, Qt::ShiftModifier, false, true},
      {"alt enter", Qt::Key_Return, Qt::AltModifier, false, true},
      {"keypad shift enter", Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, false, true},
      {"plain enter", Qt::Key_Return, {}, false, false},
      {"control shift enter", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, false, false},
      {"while composing", Qt::Key_Return, Qt::ShiftModifier, true, false},
      {"shift a", Qt::Key_A, Qt::ShiftModifier, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QKeyEvent event(QEvent::KeyPress, c.key, c.mods);
    EXPECT_EQ(NewLineKey::matches(&event, c.composing), c.matches);
  }
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_FALSE(NewLineKey::matches(&up, false));

  QPlainTextEdit field;
  field.setPlainText("hello world");
  QTextCursor cursor = field.textCursor();
  cursor.setPosition(5);
  cursor.setPosition(6, QTextCursor::KeepAnchor);
  field.setTextCursor(cursor);
  NewLineKey::insert(&field);
  EXPECT_EQ(field.toPlainText(), "hello\nworld");
  EXPECT_EQ(field.textCursor().position(), 6);
  field.undo();
  EXPECT_EQ(field.toPlainText(), "hello world");
}

TEST(SmallControls, CollapsedDisclosureAndHiddenSlotsTakeNoFocus) {
  Window window;
  auto* inside = new QLineEdit;
  auto* disclosure = new AppDisclosure(new QLabel("Advanced"), {inside}, nullptr, &window.widget);
  window.layout->addWidget(disclosure);
  auto* after = new QLineEdit(&window.widget);
  window.layout->addWidget(after);
  window.show();
  disclosure->headerButton()->setFocus();
  sendKey(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), after);
  sendKey(disclosure->headerButton(), Qt::Key_Space);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, {});
  QApplication::sendEvent(disclosure->headerButton(), &release);
  EXPECT_TRUE(disclosure->controller()->isExpanded());
  disclosure->headerButton()->setFocus();
  sendKey(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), inside);

  // A row keeps its actions shown while a button inside it has focus, after the pointer left.
  auto* action = new QPushButton("Forget");
  auto* slot = new RevealSlot(action, false);
  bool shown = false;
  auto* row = new HoverReveal(slot, [&](bool revealed) {
    shown = revealed;
    slot->setRevealed(revealed);
  }, &window.widget);
  window.layout->addWidget(row);
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(row, &enter);
  EXPECT_TRUE(shown);
  action->setFocus();
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(row, &leave);
  EXPECT_TRUE(shown);
  after->setFocus();
  EXPECT_FALSE(shown);
  EXPECT_FALSE(action->isVisible());
}

// --- settings rows, step progress, operation status ---

TEST(SettingsRows, PercentAndLineFollowThePhase) {
  EXPECT_EQ(OperationStatus::percentText(0.999), " 99%");
  EXPECT_EQ(OperationStatus::percentText(1.0), " 100%");
  EXPECT_EQ(OperationStatus::percentText(std::nullopt), "");
  OperationStatus::Config config;
  config.title = "Fetch";
  config.progress = 0.5;
  EXPECT_EQ(OperationStatus::line(config), "Fetch…");
  config.phase = "Remote: Counting objects";
  EXPECT_EQ(OperationStatus::line(config), "Fetch · Remote: Counting objects 50%");
  EXPECT_EQ(OperationStatus::tooltip(config), "Fetch · Remote: Counting objects 50%\nClick to see what Git writes.");
  config.detail = "12 of 24 objects";
  EXPECT_EQ(OperationStatus::tooltip(config), "Fetch\n12 of 24 objects\nClick to see what Git writes.");
}

TEST(SettingsRows, GroupsDividersStepsAndDisabledRows) {
  Window window;
  auto make = [&](int rows) {
    QList<QWidget*> list;
    for (int i = 0; i < rows; ++i) list << new SettingsRow({QString("Row %1").arg(i)}, &window.widget);
    return new SettingsGroup("Privacy", {}, nullptr, list, &window.widget);
  };
  EXPECT_EQ(make(1)->dividerCount(), 0);
  EXPECT_EQ(make(3)->dividerCount(), 2);

  int taps = 0;
  SettingsRow::Config off{"Sync"};
  off.enabled = false;
  off.onTap = [&] { ++taps; };
  auto* row = new SettingsRow(off, &window.widget);
  window.layout->addWidget(row);
  window.show();
  mouseClick(row);
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(row->titleLabel()->property("textColor").value<QColor>(),
            themeOf(row)->scheme.onSurface.withAlpha(0.38).toQColor());

  AppListItem::Config item;
  item.title = "main";
  item.enabled = false;
  item.onTap = [&] { ++taps; };
  auto* listItem = new AppListItem(item, &window.widget);
  mouseClick(listItem);
  EXPECT_EQ(taps, 0);
  EXPECT_TRUE(listItem->isButton());
  EXPECT_TRUE(listItem->accessibleDescription().contains("disabled"));

  StepProgress steps({"Fetch", "Check", "Switch"}, 0, std::nullopt, {}, &window.widget);
  EXPECT_EQ(steps.findChild<QWidget*>("step-0")->accessibleName(), "Now: Fetch");
  EXPECT_EQ(steps.findChild<QWidget*>("step-2")->accessibleName(), "Next: Switch");
  EXPECT_EQ(StepProgress::stepWord(2, 5), "Done");
  EXPECT_EQ(settingsGroupLabel(SettingsGroupKind::workspace), "This workspace");
  EXPECT_EQ(toString(SettingsGroupKind::devices), "SettingsGroupKind.devices");

  // Inside the settings pane a section is embedded: no title, no close button.
  SettingsPane pane;
  new QVBoxLayout(&pane);
  SettingsDialogConfig section;
  section.title = "Privacy";
  section.content = [] { return new QLabel("content"); };
  QWidget* embedded = showSettingsDialog(&pane, section);
  EXPECT_FALSE(qobject_cast<QDialog*>(embedded));
  EXPECT_EQ(embedded->findChildren<QPushButton*>().size(), 0);
  auto* dialog = qobject_cast<QDialog*>(showSettingsDialog(&window.widget, section));
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->findChild<QLabel*>("dialog-title")->text(), "Privacy");
  EXPECT_EQ(dialog->findChildren<QPushButton*>().size(), 1);
  dialog->close();
}
