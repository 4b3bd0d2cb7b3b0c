#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "testing/test_support.h"
#include "vexa/shared/widgets/closed_preview_tabs.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_ui/src/controls/app_toast.h"

using namespace vexa;

namespace {

class FakeTabs : public RememberedPreviewTabs {
 public:
  QList<PreviewTab> list;
  QList<QUrl> reopened;
  bool fail = false;
  QList<PreviewTab> tabs() const override { return list; }
  QCoro::Task<void> reopen(PreviewTab tab) override {
    reopened << tab.url;
    if (fail) throw StateError("Preview needs macOS.");
    co_return;
  }
  void set(QList<PreviewTab> tabs) {
    list = std::move(tabs);
    Q_EMIT changed();
  }
};

PreviewTab tab(const QString& worktree, const QString& url, bool open = false) {
  PreviewTab t;
  t.worktree = worktree;
  t.url = QUrl(url);
  t.open = open;
  return t;
}

}  // namespace

TEST(ClosedPreviewTabs, RowsLocationsAndReopen) {
  EXPECT_EQ(ClosedPreviewTabs::location(tab("/w", "file:///w"), "/w"), "");
  EXPECT_EQ(ClosedPreviewTabs::location(tab("/w", "file:///w/docs/index.html"), "/w"), "docs/index.html");
  EXPECT_EQ(ClosedPreviewTabs::location(tab("/w", "http://localhost:3000/docs"), "/w"), "localhost:3000/docs");
  EXPECT_EQ(ClosedPreviewTabs::location(tab("/w", "http://[::1]/x"), "/w"), "::1:80/x");

  QWidget window;
  AppToastController toasts;
  auto* content = new QWidget;
  new AppToastLayer(&toasts, content, &window);
  FakeTabs tabs;
  int wraps = 0;
  auto* view = new ClosedPreviewTabs(&tabs, "/w", [&](QList<QWidget*>) -> QWidget* {
    ++wraps;
    return nullptr;
  }, content);
  EXPECT_EQ(view->rowCount(), 0);
  EXPECT_EQ(view->maximumHeight(), 0);
  tabs.set({tab("/w", "http://localhost:3000/docs"), tab("/w", "http://localhost:4000/", true),
            tab("/other", "http://localhost:5000/")});
  EXPECT_EQ(view->rowCount(), 1);
  EXPECT_EQ(wraps, 1);
  EXPECT_EQ(view->findChild<QLabel*>("closed-preview-location")->text(), "Closed · localhost:3000/docs");
  tabs.fail = true;
  view->findChild<QPushButton*>("closed-preview-open")->click();
  EXPECT_EQ(tabs.reopened, QList<QUrl>{QUrl("http://localhost:3000/docs")});
  ASSERT_EQ(toasts.toasts().size(), 1u);
  EXPECT_EQ(toasts.toasts()[0].second.message, QString("Preview needs macOS."));
}
