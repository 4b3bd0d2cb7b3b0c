#include <gtest/gtest.h>

#include <QCoroTask>

#include <QEvent>
#include <QWidget>
#include <memory>

#include "vexa/app/di/app_services.h"
#include "vexa/app/windows/window_workspace.h"

namespace vexa {
namespace {

// A view that counts how often its scope told it to rebuild.
class CountingView : public QWidget {
 public:
  using QWidget::QWidget;
  int told = 0;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == AppServicesScope::dependencyChangedEvent()) ++told;
    return QWidget::event(event);
  }
};

class Controller : public PipelineController {
 public:
  void dispose() override {}
};

std::shared_ptr<const AppServices> windowServices() {
  auto services = std::make_shared<AppServices>();
  services->pipelineController = [] { return std::make_unique<Controller>(); };
  return services;
}

QCoro::Task<void> opened(MarkdownWindowRequest) { co_return; }

MarkdownWindowOpener opener(const QString& key) { return {key, &opened}; }

TEST(AppServicesScopeTest, ViewsFindTheNearestScopeUpTheirParents) {
  QWidget window;
  auto services = windowServices();
  AppServicesScope::install(&window, services, opener("w1"));
  QWidget panel(&window);
  CountingView view(&panel);

  EXPECT_EQ(AppServicesScope::read(&view), services);
  EXPECT_EQ(AppServicesScope::read(&view), AppServicesScope::read(&view));
  auto first = AppServicesScope::read(&view)->pipelineController();
  auto second = AppServicesScope::read(&view)->pipelineController();
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(AppServicesScope::markdownWindowsOf(&view)->key, "w1");

  // An inner scope wins over the window's.
  auto inner = windowServices();
  AppServicesScope::install(&panel, inner, opener("inner"));
  EXPECT_EQ(AppServicesScope::read(&view), inner);
  EXPECT_EQ(AppServicesScope::read(&window), services);

  // Another top-level window does not see this one's scope.
  QWidget other;
  CountingView outside(&other);
  EXPECT_EQ(AppServicesScope::read(&outside), AppServices::defaults());
  EXPECT_FALSE(AppServicesScope::markdownWindowsOf(&outside).has_value());
}

TEST(AppServicesScopeTest, TheDefaultRecordHoldsOnlyWhatAScreenMakesOnItsOwn) {
  QWidget alone;
  auto services = AppServicesScope::read(&alone);
  EXPECT_EQ(services, AppServices::defaults());
  EXPECT_NE(services->imageClipboard, nullptr);
  EXPECT_EQ(services->errorLog, nullptr);
  EXPECT_EQ(services->crashReports, nullptr);
}

TEST(AppServicesScopeTest, ReplacingAScopeTellsOnlyTheViewsThatAskedForTheOpener) {
  QWidget window;
  auto services = windowServices();
  AppServicesScope::install(&window, services, opener("w1"));
  CountingView dependent(&window);
  CountingView reader(&window);
  AppServicesScope::markdownWindowsOf(&dependent);
  AppServicesScope::read(&reader);

  struct Case {
    const char* what;
    std::shared_ptr<const AppServices> services;
    QString key;
    int told;
  };
  auto other = windowServices();
  const Case cases[] = {
      {"same services, equal opener", services, "w1", 0},
      {"same services, other opener", services, "w2", 1},
      {"other services, same opener", other, "w2", 2},
      {"same again", other, "w2", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppServicesScope::install(&window, c.services, opener(c.key));
    EXPECT_EQ(dependent.told, c.told) << c.what;
    EXPECT_EQ(reader.told, 0) << c.what;
  }
  EXPECT_EQ(AppServicesScope::markdownWindowsOf(&dependent)->key, "w2");
}

}  // namespace
}  // namespace vexa
