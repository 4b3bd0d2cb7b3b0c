#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <sys/statvfs.h>

#include "testing/test_support.h"
#include "vexa/core/platform/free_space.h"

using namespace vexa;

TEST(FreeSpace, ReadsTheFileSystemOfAFolder) {
  QTemporaryDir root;
  const auto bytes = vexa::testing::waitFor(readFreeSpace(root.path()));
  ASSERT_TRUE(bytes.has_value());
  EXPECT_GT(*bytes, 0);
  struct statvfs info {};
  ASSERT_EQ(::statvfs(QFile::encodeName(root.path()).constData(), &info), 0);
  const qint64 total = static_cast<qint64>(info.f_blocks) * static_cast<qint64>(info.f_frsize);
  EXPECT_LE(*bytes, total);
}

TEST(FreeSpace, MeasuresAPathNotMadeYetOnItsNearestFolder) {
  QTemporaryDir root;
  // Quotes and separators are just characters of a path.
  for (const QString& name : {QStringLiteral("it's"), QStringLiteral("a;b $(x)/deeper/still")}) {
    const auto bytes = vexa::testing::waitFor(readFreeSpace(root.filePath(name)));
    ASSERT_TRUE(bytes.has_value()) << name.toStdString();
    EXPECT_GT(*bytes, 0);
  }
}

TEST(FreeSpace, CannotTellForRelativeOrEmptyPaths) {
  for (const QString& path : {QString(), QStringLiteral("relative/folder"), QStringLiteral(".")}) {
    EXPECT_FALSE(vexa::testing::waitFor(readFreeSpace(path)).has_value()) << path.toStdString();
  }
}
