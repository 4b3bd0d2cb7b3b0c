#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>

#include "testing/test_support.h"
#include "vexa/app/diagnostics/app_error_log.h"
#include "vexa/features/diagnostics/presentation/error_log_dialog.h"
#include "vexa_ui/src/widgets/notice_text.h"

using namespace vexa;

TEST(ErrorLogDialog, FollowsTheLogCopiesAndClears) {
  FakeClock clock;
  AppErrorLog log([](const QString& t) { return t.section('\n', 0, 0); }, clock);
  ErrorLogDialog dialog(log);
  dialog.show();
  auto* copy = dialog.findChild<QPushButton*>("error-log-copy");
  auto* clear = dialog.findChild<QPushButton*>("error-log-clear");
  EXPECT_TRUE(dialog.findChild<QLabel*>("error-log-empty")->isVisible());
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_FALSE(clear->isEnabled());
  EXPECT_TRUE(dialog.findChild<QPushButton*>("error-log-close")->hasFocus() || !QApplication::activeWindow());

  log.record("Fetch", "The fetch failed.", "remote: <b>denied</b>");
  log.record("Commit", "Nothing to commit.");
  EXPECT_FALSE(dialog.findChild<QLabel*>("error-log-empty")->isVisible());
  const auto entries = dialog.findChildren<NoticeText*>("error-log-entry");
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0]->textFormat(), Qt::PlainText);
  EXPECT_TRUE(entries[0]->notice().endsWith("Nothing to commit."));
  copy->click();
  EXPECT_EQ(QApplication::clipboard()->text(), log.entries()[0].text() + "\n\n" + log.entries()[1].text());
  clear->click();
  EXPECT_TRUE(log.entries().isEmpty());
  EXPECT_TRUE(dialog.findChild<QLabel*>("error-log-empty")->isVisible());
  EXPECT_FALSE(copy->isEnabled());
}
