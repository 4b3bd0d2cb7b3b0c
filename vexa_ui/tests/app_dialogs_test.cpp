#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>

#include "testing/test_support.h"
#include "vexa_ui/src/controls/app_dialogs.h"
#include "vexa_ui/src/theme/app_theme.h"
#include "vexa_ui/src/widgets/notice_text.h"
#include "vexa_ui/tests/widget_events.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

template <typename T>
T* openDialog() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<T*>(w); dialog && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

}  // namespace

TEST(AppDialogs, ShortcutSpellingPerPlatform) {
  EXPECT_EQ(workbenchShortcut("O", false, ShortcutPlatform::mac), "⌘O");
  EXPECT_EQ(workbenchShortcut("O", false, ShortcutPlatform::other), "Ctrl+O");
  EXPECT_EQ(workbenchShortcut("I", true, ShortcutPlatform::mac), "⇧⌘I");
  EXPECT_EQ(workbenchShortcut("I", true, ShortcutPlatform::other), "Ctrl+Shift+I");
  EXPECT_EQ(workbenchShortcut("Enter", false, ShortcutPlatform::other), "Ctrl+Enter");
  EXPECT_EQ(terminalShortcut(ShortcutPlatform::other), "Ctrl+`");
  const auto other = keyboardShortcutLines(ShortcutPlatform::other);
  const auto mac = keyboardShortcutLines(ShortcutPlatform::mac);
  EXPECT_EQ(other.size(), 21u);
  EXPECT_EQ(mac.size(), 22u);
  EXPECT_EQ(other[6].second, "Ctrl+R / F5");
  for (const auto& line : other) EXPECT_NE(line.first, "Open selected diff in a window");
  KeyboardShortcutsDialog dialog(nullptr, ShortcutPlatform::other);
  EXPECT_EQ(dialog.findChildren<QLabel*>("shortcut-keys").size(), 21);
}

TEST(AppDialogs, AboutVersionText) {
  EXPECT_EQ(aboutVersionText(std::nullopt, [] { return std::optional<std::pair<QString, QString>>(); }),
            "Version unavailable");
  EXPECT_EQ(aboutVersionText(QString("0.9 (build 3)"), [] { return std::optional<std::pair<QString, QString>>(); }),
            "0.9 (build 3)");
  EXPECT_EQ(aboutVersionText(std::nullopt, [] { return std::make_optional(std::make_pair(QString("1.4.0"), QString("27"))); }),
            "1.4.0 (27)");
  EXPECT_EQ(aboutVersionText(std::nullopt, [] { return std::make_optional(std::make_pair(QString("1.4.0"), QString())); }),
            "1.4.0");
  AboutVexaDialog about("1.4.0 (27)");
  EXPECT_EQ(about.findChild<NoticeText*>("about-version")->notice(), "vexa 1.4.0 (27)");
  about.findChild<QPushButton*>("about-copy")->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "vexa 1.4.0 (27)\nPlatform: " + AboutVexaDialog::platformName());
}

TEST(AppDialogs, ConfirmDefaultsAndEscape) {
  QWidget window;
  setWidgetTheme(&window, buildAppTheme(true, AppThemeContrast::standard, std::nullopt));
  window.show();
  struct Case {
    const char* name;
    bool destructive;
    Qt::Key key;
    const char* button;  // clicked instead of the key when set
    bool confirmed;
  };
  const std::vector<Case> cases = {
      {"enter in a destructive confirmation cancels", true, Qt::Key_Return, nullptr, false},
      {"enter in a plain confirmation does nothing; confirm confirms", false, Qt::Key_Return, "delete-branch", true},
      {"escape answers no", false, Qt::Key_Escape, nullptr, false},
      {"cancel answers no", true, Qt::Key_unknown, "confirm-cancel", false},
      {"the destructive button confirms", true, Qt::Key_unknown, "delete-branch", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConfirmActionDialog::Config config;
    config.title = "Delete branch?";
    config.message = "Delete <b>feature</b>?";
    config.confirmLabel = "Delete";
    config.destructive = c.destructive;
    config.confirmKey = "delete-branch";
    auto answer = confirmAction(&window, config);
    auto* dialog = openDialog<ConfirmActionDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<NoticeText*>()->textFormat(), Qt::PlainText);
    auto* cancel = dialog->findChild<QPushButton*>("confirm-cancel");
    EXPECT_EQ(cancel->hasFocus() || cancel->isDefault(), c.destructive);
    EXPECT_FALSE(dialog->findChild<QPushButton*>("delete-branch")->hasFocus());
    if (c.key != Qt::Key_unknown) {
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
      if (!dialog->isAncestorOf(target)) target = dialog;
      keyClick(target, c.key);
    }
    if (c.button && dialog->isVisible()) dialog->findChild<QPushButton*>(c.button)->click();
    EXPECT_EQ(waitFor(std::move(answer)), c.confirmed);
  }
}
