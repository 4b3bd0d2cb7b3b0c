#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa_chat/src/base/atomic_file.h"
#include "vexa_chat/src/base/file_lock.h"
#include "vexa_chat/src/storage/secure_file.h"
#include "vexa_chat/src/storage/store_key.h"

namespace vexa {
namespace {

void touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("half a record");
}

// A killed writer's temporary file is gone after the next write of its store; one that a live
// writer holds stays, and so does every other name.
TEST(HeldTempFileTest, TheNextWriteRemovesLeftoversNobodyHolds) {
  QTemporaryDir folder;
  const QString store = folder.filePath(QStringLiteral("drafts.secure"));
  const QString leftover = store + QStringLiteral(".0123456789ab.tmp");
  const QString held = store + QStringLiteral(".ba9876543210.tmp");
  const QStringList others = {store + QStringLiteral(".0123456789.tmp"), store + QStringLiteral(".0123456789AB.tmp"),
                              store + QStringLiteral(".0123456789ab.tmp.old"),
                              folder.filePath(QStringLiteral("other.secure.0123456789ab.tmp"))};
  for (const QString& path : QStringList{leftover, held} + others) touch(path);
  // Another writer's lock, on its own open file.
  const FileLock writer = FileLock::tryLock(held, false);
  ASSERT_TRUE(writer.taken());

  struct Writer {
    const char* name;
    std::function<void()> write;
  };
  const Writer writers[] = {
      {"plain file", [&] { replaceFileAtomically(store, "record"); }},
      {"encrypted store",
       [&] {
         SecureFile file(store, QStringLiteral("drafts"), false, StoreKey::fixed(QByteArray(32, 'k')));
         testing::waitFor(file.write(QStringLiteral("record")));
       }},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    touch(leftover);
    w.write();
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QFile::exists(held));
    for (const QString& other : others) EXPECT_TRUE(QFile::exists(other)) << other.toStdString();
    EXPECT_TRUE(QFile::exists(store));
  }
}

// A writer's own temporary file is held while it exists and removed when the write does not finish.
TEST(HeldTempFileTest, IsHeldWhileWrittenAndRemovedUnlessRenamed) {
  QTemporaryDir folder;
  const QString store = folder.filePath(QStringLiteral("windows.secure"));
  QString path;
  {
    HeldTempFile temp(store, "bytes");
    path = temp.path();
    EXPECT_TRUE(path.startsWith(store + QLatin1Char('.')));
    EXPECT_EQ(FileLock::tryLock(path, false).outcome(), FileLock::Outcome::held);
    // Another write meanwhile leaves it alone.
    replaceFileAtomically(store, "other");
    EXPECT_TRUE(QFile::exists(path));
  }
  EXPECT_FALSE(QFile::exists(path));
  {
    HeldTempFile temp(store, "bytes");
    temp.renameOver();
  }
  QFile written(store);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), "bytes");
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("windows.secure")});
}

}  // namespace
}  // namespace vexa
