#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "testing/test_support.h"
#include "vexa_chat/src/base/one_shot.h"
#include "vexa/features/sidebar/presentation/stack_on_dialog.h"
#include "vexa_ui/src/controls/app_select.h"

namespace vexa {
namespace {

using testing::waitUntil;

TEST(StackOnDialog, StartsOnTheCurrentParentAndStaysOpenOnAProblem) {
  OneShot<std::optional<QString>> answer;
  QStringList asked;
  StackOnDialog::Check check = [&](QString ref) -> QCoro::Task<std::optional<QString>> {
    asked << ref;
    std::optional<QString> problem = co_await answer;
    co_return problem;
  };
  const StackOnDialog::Parents parents{{"main", "refs/heads/main"}, {"feature", "refs/heads/feature"}};
  std::optional<QString> result = QString("unset");
  bool finished = false;
  // The closure outlives the coroutine that reads its captures.
  const auto run = [&]() -> QCoro::Task<void> {
    result = co_await showStackOnDialog(nullptr, check, "child", QString("refs/heads/feature"), parents);
    finished = true;
  };
  run();
  StackOnDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* found = qobject_cast<StackOnDialog*>(widget); found && found->isVisible()) dialog = found;
    }
    return dialog != nullptr;
  }));
  EXPECT_EQ(dialog->windowTitle(), QString("Stack child on\u2026"));
  auto* stack = dialog->findChild<QPushButton*>("confirm-stack-on");
  auto* select = dialog->findChild<AppSelectField*>("stack-on-parent");
  ASSERT_TRUE(stack && select);
  EXPECT_EQ(select->text(), "feature");
  EXPECT_FALSE(stack->isEnabled());
  dialog->choose(0);
  EXPECT_TRUE(stack->isEnabled());

  stack->click();
  EXPECT_TRUE(dialog->busy());
  EXPECT_FALSE(stack->isEnabled());
  answer.complete(QString("feature is stacked on child already, so this would make a loop."));
  ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
  auto* error = dialog->findChild<QLabel*>("stack-on-error");
  EXPECT_EQ(error->text(), "feature is stacked on child already, so this would make a loop.");
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(select->text(), "main");

  answer = OneShot<std::optional<QString>>();
  stack->click();
  answer.complete(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  EXPECT_EQ(result, QString("refs/heads/main"));
  EXPECT_EQ(asked, (QStringList{"refs/heads/main", "refs/heads/main"}));
}

TEST(StackOnDialog, WithoutParentsOnlyExplains) {
  StackOnDialog dialog([](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, "lonely",
                       std::nullopt, {});
  EXPECT_NE(dialog.findChild<QLabel*>("stack-on-none"), nullptr);
  EXPECT_EQ(dialog.findChild<AppSelectField*>("stack-on-parent"), nullptr);
  EXPECT_FALSE(dialog.findChild<QPushButton*>("confirm-stack-on")->isEnabled());
}

}  // namespace
}  // namespace vexa
