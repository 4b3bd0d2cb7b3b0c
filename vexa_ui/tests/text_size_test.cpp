#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <nlohmann/json.hpp>

#include "vexa_ui/src/theme/text_size.h"
#include "vexa_ui/src/theme/text_size_scope.h"

namespace vexa {
namespace {

TEST(TextSize, LabelStepAndRead) {
  EXPECT_EQ(TextSize::label(1.1), "110%");
  EXPECT_EQ(TextSize::label(0.85), "85%");

  struct Case {
    double scale;
    int direction;
    std::optional<double> next;
  };
  const Case cases[] = {
      {1.0, 1, 1.05},  {1.03, 1, 1.05}, {1.03, -1, 1.0}, {0.8, -1, std::nullopt},
      {2.0, 1, std::nullopt}, {0.5, 1, 0.8}, {0.5, -1, std::nullopt}, {3.0, -1, 2.0},
      {3.0, 1, std::nullopt}, {1.3, -1, 1.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    const auto next = TextSize::step(c.direction, c.scale);
    ASSERT_EQ(next.has_value(), c.next.has_value()) << c.scale << " " << c.direction;
    if (next) {
      EXPECT_NEAR(*next, *c.next, 1e-9) << c.scale << " " << c.direction;
    }
  }

  EXPECT_EQ(TextSize::read(nlohmann::ordered_json(1.25)), 1.25);
  EXPECT_EQ(TextSize::read(nlohmann::ordered_json(1)), 1.0);
  EXPECT_EQ(TextSize::read(nlohmann::ordered_json(0.8)), 0.8);
  EXPECT_EQ(TextSize::read(nlohmann::ordered_json(2.5)), std::nullopt);
  EXPECT_EQ(TextSize::read(nlohmann::ordered_json("1.1")), std::nullopt);
  EXPECT_EQ(TextSize::read(nlohmann::ordered_json()), std::nullopt);
  EXPECT_EQ(TextSize::read(nlohmann::ordered_json(true)), std::nullopt);
}

class FakePreference : public TextScalePreference {
 public:
  std::optional<double> textScale() const override { return scale; }
  void setTextScale(std::optional<double> next) override {
    scale = next;
    ++saves;
  }
  std::optional<double> scale;
  int saves = 0;
};

// A window's content under a scope wired as a repository window wires it.
struct Window {
  explicit Window(FakePreference& preference)
      : editor(new QLineEdit),
        scope(
            preference.scale,
            [&preference](int direction, double system) {
              stepTextScale(preference, direction, system);
            },
            [&preference] { preference.setTextScale(std::nullopt); }, editor) {}

  void press(int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(editor, &event);
  }

  QLineEdit* editor;
  TextSizeScope scope;
};

TEST(TextSizeScope, KeysStepAndResetTheStoredScale) {
  FakePreference preference;
  Window window(preference);
  window.press(Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(preference.scale, 1.05);
  window.press(Qt::Key_0, Qt::MetaModifier);
  EXPECT_EQ(preference.scale, std::nullopt);

  // The first step starts from the scale the user sees.
  window.scope.setSystemScale(1.3);
  window.press(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
  ASSERT_TRUE(preference.scale);
  EXPECT_NEAR(*preference.scale, 1.25, 1e-9);

  // At the top nothing moves and nothing is saved.
  preference.scale = 2.0;
  const int saves = preference.saves;
  window.press(Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(preference.saves, saves);
}

TEST(TextSizeScope, KeyBindings) {
  using Action = TextSizeScope::KeyAction;
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    std::optional<Action> action;
  };
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, meta = Qt::MetaModifier,
                              shift = Qt::ShiftModifier, pad = Qt::KeypadModifier;
  const Case cases[] = {
      {Qt::Key_Equal, ctrl, Action::larger},
      {Qt::Key_Equal, ctrl | shift, Action::larger},
      {Qt::Key_Plus, meta | shift, Action::larger},
      {Qt::Key_Plus, ctrl | pad, Action::larger},
      {Qt::Key_Plus, ctrl | pad | shift, std::nullopt},
      {Qt::Key_Minus, ctrl, Action::smaller},
      {Qt::Key_Minus, ctrl | shift, std::nullopt},
      {Qt::Key_0, meta | pad, Action::reset},
      {Qt::Key_0, ctrl | shift, std::nullopt},
      {Qt::Key_Plus, ctrl | meta, std::nullopt},
      {Qt::Key_Plus, ctrl | Qt::AltModifier, std::nullopt},
      {Qt::Key_Plus, Qt::NoModifier, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    EXPECT_EQ(TextSizeScope::actionFor(c.key, c.modifiers), c.action)
        << c.key << " " << c.modifiers.toInt();
  }
}

TEST(TextSizeScope, ScalesTheFontsBelowIt) {
  FakePreference preference;
  Window window(preference);
  const double base = window.editor->font().pointSizeF();
  ASSERT_GT(base, 0);
  window.scope.setStoredScale(1.5);
  EXPECT_NEAR(window.editor->font().pointSizeF(), base * 1.5, 0.01);
  window.scope.setStoredScale(std::nullopt);
  EXPECT_NEAR(window.editor->font().pointSizeF(), base, 0.01);
}

}  // namespace
}  // namespace vexa
