#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/app/di/app_dependencies.h"
#include "vexa/app/di/app_workspace_model.h"
#include "vexa/app/startup/app_start.h"
#include "vexa/app/windows/app_coordinator.h"
#include "vexa/core/platform/desktop_notifier.h"
#include "vexa/core/platform/file_drops.h"
#include "vexa/core/platform/tests/desktop_test_support.h"
#include "vexa/features/repository/presentation/repository_page.h"
#include "vexa_chat/src/storage/store_key.h"

namespace vexa {
namespace {

// A run on a desktop whose notification server (a fake on a private session bus) clicks every
// notification it shows.
class DesktopNoticesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installRepositoryPage(); }

  QString repository(const QString& name) {
    const QString folder = root.filePath(QStringLiteral("repos/") + name);
    QDir().mkpath(folder);
    vexa::testing::makeGitRepository(folder);
    return QFileInfo(folder).canonicalFilePath();
  }

  QTemporaryDir root;
  vexa::testing::ScopedEnv home{"HOME", root.filePath(QStringLiteral("home"))};
  vexa::testing::ScopedEnv config{"XDG_CONFIG_HOME", root.filePath(QStringLiteral("home/config"))};
  vexa::testing::ScopedEnv settings{"VEXA_SETTINGS", root.filePath(QStringLiteral("data/settings.secure"))};
  vexa::testing::ScopedEnv noRepository{"VEXA_REPOSITORY", QByteArray()};
  QList<int> exitCodes;
};

TEST_F(DesktopNoticesTest, AClickedNotificationOpensItsChatsFolderAndDropsReachTheWindow) {
  testing::FakeDesktopBus bus(true);
  ASSERT_TRUE(bus.ready());
  // The application's session bus is the fake desktop's.
  vexa::testing::ScopedEnv session{"DBUS_SESSION_BUS_ADDRESS", bus.address()};
  const QString first = repository(QStringLiteral("first"));
  const QString chat = repository(QStringLiteral("chat"));

  AppStart run({first}, [this](int code) { exitCodes << code; });
  // A fixed key: the desktop keyring is not asked on the fake bus.
  run.useStoreKey(StoreKey::fixed(QByteArray(32, 'k')));
  vexa::testing::waitFor(run.main());
  ASSERT_EQ(run.coordinator()->windows().size(), 1);
  DesktopNotifier* notifier = run.dependencies()->notifier();
  ASSERT_NE(notifier, nullptr);

  NotifyEvent event;
  event.category = NotifyCategory::needsYou;
  event.key = QStringLiteral("chat:claude-1:waiting:1");
  event.target = QStringLiteral("chat:run-1:") + chat;
  event.title = QStringLiteral("Claude needs you");
  event.text = QStringLiteral("Allow a command?");
  EXPECT_TRUE(vexa::testing::waitFor(notifier->remindOnce(event, [] { return true; })));
  EXPECT_TRUE(bus.called(QStringLiteral("Notify Claude needs you|Allow a command?|default,Open")));
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return run.coordinator()->windows().size() == 2; }));
  EXPECT_EQ(run.coordinator()->windows().last()->context().path, chat);
  // What the store keeps lies beside the settings file.
  vexa::testing::waitUntil([&] { return notifier->saved().isCompleted(); });
  EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("data/notifications.secure"))));

  // The host's drop reaches the window's drop stream.
  QList<FileDrop> drops;
  QObject::connect(&FileDrops::instance(), &FileDrops::nativeDrops, &run, [&](const FileDrop& drop) { drops << drop; });
  QVariantMap drop{{"viewId", 4}, {"paths", QVariantList{first + "/README", 7}}, {"at", QVariantList{10, 20.5}}};
  vexa::testing::waitFor(run.handleWindowSupportCall(QStringLiteral("drop"), drop));
  ASSERT_EQ(drops.size(), 1);
  EXPECT_EQ(drops[0].paths, QStringList{first + "/README"});
  EXPECT_EQ(drops[0].viewId, 4);

  vexa::testing::waitFor(run.exit());
  EXPECT_EQ(exitCodes, QList<int>{0});
}

}  // namespace
}  // namespace vexa
