#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include "vexa/shared/widgets/desktop_dialogs.h"
#include "testing/test_support.h"

namespace vexa {
namespace {

QFileDialog* openDialog() {
  QFileDialog* found = nullptr;
  vexa::testing::waitUntil([&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) found = dialog;
    }
    return found != nullptr;
  });
  return found;
}

TEST(DesktopDialogs, SshKeysComeBackFromHomeAndImagesAreWrittenWhereTheUserSaid) {
  EXPECT_EQ(homeRelative("/home/me/.ssh/id_ed25519", QString("/home/me")), "~/.ssh/id_ed25519");
  EXPECT_EQ(homeRelative("/home/meadow/key", QString("/home/me")), "/home/meadow/key");
  EXPECT_EQ(homeRelative("/srv/key", std::nullopt), "/srv/key");

  QTemporaryDir home;
  vexa::testing::ScopedEnv variable("HOME", home.path().toUtf8());
  QDir().mkpath(home.filePath(".ssh"));
  QFile key(home.filePath(".ssh/id_ed25519"));
  key.open(QIODevice::WriteOnly);
  key.close();
  auto picking = pickSshKeyFile(nullptr);
  QFileDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(home.filePath(".ssh")).canonicalPath());
  dialog->selectFile(home.filePath(".ssh/id_ed25519"));
  static_cast<QDialog*>(dialog)->accept();  // as the dialog's confirm button does
  EXPECT_EQ(vexa::testing::waitFor(std::move(picking)), std::optional<QString>("~/.ssh/id_ed25519"));

  auto saving = saveImageFile(nullptr, QByteArray("\x89PNG bytes"), "shot.png");
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->selectFile(home.filePath("shot.png"));
  static_cast<QDialog*>(dialog)->accept();  // as the dialog's confirm button does
  EXPECT_EQ(vexa::testing::waitFor(std::move(saving)), std::optional<QString>(home.filePath("shot.png")));
  QFile saved(home.filePath("shot.png"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("\x89PNG bytes"));

  auto cancelled = pickRepositoryFolder(nullptr);
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  EXPECT_EQ(vexa::testing::waitFor(std::move(cancelled)), std::nullopt);

  copyFormattedText("plain", "<b>plain</b>");
  EXPECT_EQ(QApplication::clipboard()->text(), "plain");
}

}  // namespace
}  // namespace vexa
