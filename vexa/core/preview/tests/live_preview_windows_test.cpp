#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "vexa/core/preview/live_preview_ownership.h"
#include "vexa/core/preview/live_preview_windows.h"
#include "vexa/core/preview/preview_browser_broker.h"
#include "testing/test_support.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {
namespace {

// Counts the openings that reach the platform, which refuses every one.
class CountingWindows : public LivePreviewWindows {
 public:
  using LivePreviewWindows::LivePreviewWindows;
  QCoro::Task<void> open(QString worktree, QUrl url, AllowOutside allow, std::optional<QString> readRoot,
                         std::optional<int> viewId) override {
    opened.append(url.toString());
    co_await LivePreviewWindows::open(worktree, url, allow, readRoot, viewId);
  }
  QStringList opened;
};

PreviewTab tab(const QString& worktree, const QString& url, bool open = false) {
  PreviewTab t;
  t.worktree = worktree;
  t.url = QUrl(url);
  t.title = "Page";
  t.open = open;
  return t;
}

struct WindowsFixture : ::testing::Test {
  QTemporaryDir dir;
  QString a = dir.filePath("a"), b = dir.filePath("b"), c = dir.filePath("c");
  PreviewTabs tabs;
  int saves = 0;
  LivePreviewOwnership ownership;
  PreviewBrowserBroker broker;
  std::unique_ptr<CountingWindows> windows;

  void SetUp() override {
    for (const QString& folder : {a, b, c}) QDir().mkpath(folder);
    PreviewWindowsHooks hooks;
    hooks.ownership = &ownership;
    hooks.save = [this]() -> QCoro::Task<void> {
      ++saves;
      co_return;
    };
    hooks.tabs = [this] { return tabs; };
    hooks.setTabs = [this](const PreviewTabs& next) { tabs = next; };
    windows = std::make_unique<CountingWindows>(&broker, std::move(hooks));
  }
  QStringList urls() const {
    QStringList list;
    for (const PreviewTab& t : tabs.tabs()) list.append(t.worktree.section('/', -1) + " " + t.url.toString() + (t.open ? " open" : ""));
    return list;
  }
};

TEST_F(WindowsFixture, RestoreKeepsExistingWorktreesClosedInReverseAndWaitsForPorts) {
  tabs = PreviewTabs({tab(a, "http://localhost:3000/"), tab(b, "http://localhost:5173/app", true),
                      tab(c, "file://" + c + "/index.html", true), tab(dir.filePath("gone"), "http://localhost:1/")});
  vexa::testing::waitFor(windows->restore());
  EXPECT_EQ(urls(), (QStringList{"c file://" + c + "/index.html", "b http://localhost:5173/app", "a http://localhost:3000/"}));
  EXPECT_EQ(saves, 1);
  // The file page was tried at once; the server page waits for its port.
  EXPECT_EQ(windows->opened, QStringList{"file://" + c + "/index.html"});
  EXPECT_EQ(windows->pendingTabs().size(), 1);

  const int other = 0, own = 0;
  ownership.replace(&other, a, {5173});
  ownership.replace(&own, b, {5173});
  EXPECT_EQ(windows->opened.size(), 1);  // claimed by two worktrees: nobody's
  ownership.remove(&other);
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return windows->opened.size() == 2; }));
  EXPECT_EQ(windows->opened.constLast(), "http://localhost:5173/app");
  EXPECT_TRUE(windows->pendingTabs().isEmpty());
  ownership.replace(&own, b, {5173, 8080});
  EXPECT_EQ(windows->opened.size(), 2);

  // A run without remembered tabs writes nothing.
  tabs = PreviewTabs();
  vexa::testing::waitFor(windows->restore());
  EXPECT_EQ(saves, 1);
}

TEST_F(WindowsFixture, DataRemovalRunsInOrderAndRefusalsSayWhy) {
  tabs = PreviewTabs({tab(a, "http://localhost:3000/"), tab(a + "/wt", "http://localhost:4000/"), tab(b, "http://localhost:5000/")});
  auto first = windows->removeData(a);
  auto second = windows->removeData(b);
  vexa::testing::waitFor(std::move(second));
  vexa::testing::waitFor(std::move(first));
  EXPECT_TRUE(tabs.tabs().isEmpty());
  EXPECT_EQ(saves, 2);

  windows->invalidate(a + "/");
  EXPECT_EQ(windows->invalidations(a), 1);
  try {
    LivePreviewWindows& base = *windows;
    vexa::testing::waitFor(base.open(a, QUrl("http://localhost:3000/")));
    ADD_FAILURE();
  } catch (const UnsupportedError& error) {
    EXPECT_EQ(error.message(), "Preview needs macOS.");
  }
  try {
    vexa::testing::waitFor(windows->restoredAllowance(a));
    ADD_FAILURE();
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "Open Preview from a project window to change this allowance.");
  }
  int allowed = 0;
  const int window = 0;
  windows->attachAnnotationHost(&window, AnnotationHost{[&](QString) -> QCoro::Task<void> {
                                                          ++allowed;
                                                          co_return;
                                                        },
                                                        [&](const QString& worktree) { return worktree == a; }, 7});
  vexa::testing::waitFor(windows->restoredAllowance(a));
  EXPECT_EQ(allowed, 1);
  vexa::testing::waitFor(windows->shutdown());
  tabs = PreviewTabs({tab(a, "http://localhost:3000/")});
  windows->refresh();
  EXPECT_EQ(saves, 2);
}

}  // namespace
}  // namespace vexa
