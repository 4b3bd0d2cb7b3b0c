#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "testing/test_support.h"
#include "vexa/app/windows/repository_actions.h"
#include "vexa/features/windows/presentation/saved_windows_dialog.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_ui/src/controls/app_dialogs.h"
#include "vexa_ui/src/controls/settings_rows.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

SavedWindow window(const QString& id, const QString& path, int drafts, bool reviewOnly = false) {
  SavedWindow w;
  w.id = id;
  w.current.workspaceId = "ws";
  w.current.path = path;
  w.updatedAt = QDateTime(QDate(2026, 12, 1), QTime(9, 5, 7));
  SavedPage page;
  page.context = w.current;
  w.pages << page;
  for (int i = 0; i < drafts; ++i) {
    SavedPage drafted;
    drafted.context = w.current;
    if (reviewOnly) {
      drafted.reviewDrafts = Json::object({{"a.txt", "looks wrong"}});
    } else {
      drafted.draft = "Fix the build";
    }
    w.pages << drafted;
  }
  return w;
}

template <typename T>
T* open() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) return d;
  }
  return nullptr;
}

struct Fixture {
  QStringList forgotten;
  bool failForget = false;
  QList<SavedWindow> windows = {window("a1", "/src/vexa", 1), window("b2", "/src/tools", 0),
                                window("c3", "/src/open", 0), window("d4", "/src/notes", 1, true)};
  SavedWindowsDialog::Config config() {
    SavedWindowsDialog::Config c;
    c.windows = windows;
    c.nameOf = [](const QString&) { return QString("Work"); };
    c.isOpen = [](const QString& id) { return id == "c3"; };
    c.forget = [this](QStringList ids) -> QCoro::Task<void> {
      if (failForget) throw StateError("Close the window before forgetting it.");
      forgotten << ids;
      co_return;
    };
    return c;
  }
};

}  // namespace

TEST(SavedWindows, TextsAndSearch) {
  EXPECT_EQ(SavedWindowsText::header({}), "Windows and drafts are saved as you work.");
  EXPECT_EQ(SavedWindowsText::header({window("x", "/a", 1)}), "1 saved window · 1 draft. Choose one to reopen it.");
  EXPECT_EQ(savedTextCount(window("x", "/a", 1, true)), 1);
  const SavedWindow w = window("a1b2", "C:\\src\\vexa", 2);
  const QString title = SavedWindowsText::title(w, [](const QString&) { return QString("Work"); });
  EXPECT_EQ(title, "Work · vexa");
  struct Case {
    QString query;
    bool matches;
  };
  for (const auto& c : std::vector<Case>{{"", true}, {"   ", true}, {"WORK vexa", true}, {"work tools", false},
                                          {"a1b2", true}, {"src\\vexa", true}}) {
    SCOPED_TRACE(c.query.toStdString());
    EXPECT_EQ(SavedWindowsText::matches(w, title, c.query), c.matches);
  }
  EXPECT_EQ(SavedWindowsText::details(w, true), "C:\\src\\vexa\n2026-12-01 09:05:07 · 3 pages · 2 drafts · open now");
  EXPECT_EQ(SavedWindowsText::forgetOne("Work · vexa", 1),
            "Forget “Work · vexa”? Its 1 draft is deleted with its navigation and layout. This cannot be undone.");
  EXPECT_EQ(SavedWindowsText::forgetSpare(1),
            "Forget 1 closed window without drafts? Their navigation and layout are removed; no drafts are lost.");
}

TEST(SavedWindows, DialogSearchesForgetsAndChooses) {
  Fixture f;
  SavedWindowsDialog dialog(f.config());
  dialog.show();
  EXPECT_EQ(dialog.findChild<QLabel*>("saved-windows-header")->text(),
            "4 saved windows · 2 drafts. Choose one to reopen it.");
  // Only the closed window without drafts is spare; the open one's forget button is disabled.
  ASSERT_EQ(dialog.spare().size(), 1);
  EXPECT_EQ(dialog.spare()[0].id, "b2");
  EXPECT_EQ(dialog.findChild<QPushButton*>("forget-spare-windows")->text(), "Forget 1 without drafts");
  EXPECT_FALSE(dialog.findChild<QToolButton*>("forget-window-c3")->isEnabled());
  dialog.findChild<QLineEdit*>("saved-windows-search")->setText("nothing here");
  QApplication::processEvents();
  EXPECT_TRUE(dialog.findChild<QLabel*>("saved-windows-none"));
  EXPECT_EQ(dialog.findChild<QLabel*>("saved-windows-header")->text(),
            "4 saved windows · 2 drafts. Choose one to reopen it.");
  dialog.findChild<QLineEdit*>("saved-windows-search")->setText("");
  QApplication::processEvents();

  // Forget one window through the confirmation.
  dialog.findChild<QToolButton*>("forget-window-a1")->click();
  auto* confirm = open<ConfirmActionDialog>();
  ASSERT_TRUE(confirm);
  confirm->findChild<QPushButton*>("confirm-forget-window")->click();
  ASSERT_TRUE(waitUntil([&] { return !dialog.data().busy && dialog.data().message.has_value(); }));
  EXPECT_EQ(f.forgotten, QStringList{"a1"});
  EXPECT_EQ(*dialog.data().message, "Forgot “Work · vexa”.");
  EXPECT_EQ(dialog.data().windows.size(), 3);
  QApplication::processEvents();
  EXPECT_FALSE(dialog.findChild<QWidget*>("saved-window-a1"));

  // A failure keeps the list and shows the sentence.
  f.failForget = true;
  dialog.findChild<QPushButton*>("forget-spare-windows")->click();
  open<ConfirmActionDialog>()->findChild<QPushButton*>("confirm-forget-window")->click();
  ASSERT_TRUE(waitUntil([&] { return !dialog.data().busy && dialog.data().message != QString("Forgot “Work · vexa”."); }));
  EXPECT_EQ(*dialog.data().message, "Close the window before forgetting it.");
  EXPECT_EQ(dialog.data().windows.size(), 3);

  // Choosing a row closes with its id.
  QApplication::processEvents();
  auto* row = dialog.findChild<AppListItem*>("saved-window-b2");
  ASSERT_TRUE(row);
  row->setFocus();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, {});
  QApplication::sendEvent(row, &enter);
  EXPECT_EQ(dialog.chosen(), QString("b2"));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(SavedWindows, ShowReopensTheChosenWindow) {
  Fixture f;
  RepositoryActions actions;
  actions.savedWindows = {};
  QStringList reopened;
  actions.reopen = [&](QString id) -> QCoro::Task<void> {
    reopened << id;
    co_return;
  };
  auto empty = showSavedWindows(nullptr, actions);
  auto* dialog = open<SavedWindowsDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->findChild<QLineEdit*>("saved-windows-search"));
  EXPECT_FALSE(dialog->findChild<QPushButton*>("forget-spare-windows")->isVisible());
  dialog->findChild<QPushButton*>("saved-windows-close")->click();
  EXPECT_FALSE(waitFor(std::move(empty)));

  actions.savedWindows = f.windows;
  actions.workspaceName = [](const QString&) { return std::optional<QString>(); };
  auto chosen = showSavedWindows(nullptr, actions);
  dialog = open<SavedWindowsDialog>();
  ASSERT_TRUE(dialog);
  auto* row = dialog->findChild<AppListItem*>("saved-window-d4");
  EXPECT_EQ(row->titleLabel()->text(), "Removed workspace · notes");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, {});
  QApplication::sendEvent(row, &enter);
  EXPECT_EQ(waitFor(std::move(chosen)), QString("d4"));
  EXPECT_EQ(reopened, QStringList{"d4"});
}
