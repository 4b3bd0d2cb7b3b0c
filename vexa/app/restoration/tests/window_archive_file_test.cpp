#include <gtest/gtest.h>

#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include "testing/test_support.h"
#include "vexa/app/restoration/window_archive.h"
#include "vexa/app/restoration/window_archive_io.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/storage/secure_file.h"
#include "vexa_chat/src/storage/store_key.h"

namespace vexa {
namespace {

SavedWindow windowWithDraft(QChar digit, QString draft) {
  SavedPage page;
  page.context = WindowContext{QStringLiteral("w"), QStringLiteral("/r"), std::nullopt};
  page.draft = std::move(draft);
  page.ui.history = true;
  page.reviewDrafts = Json::object({{"pr/1", Json::object({{"body", "kept"}})}});
  SavedWindow window;
  window.id = QString(32, digit);
  window.current = page.context;
  window.pages = {page};
  SavedTrail trail;
  trail.contexts = {page.context};
  trail.sidebar = Json::object({{"query", "q"}, {"later", Json::array({1, 2})}});
  window.trails = {{QStringLiteral("w"), trail}};
  window.updatedAt = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::LocalTime);
  window.terminals = {Json::object({{"folder", "/r"}, {"tabs", Json::array()}})};
  return window;
}

void setTimes(const QString& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

ino_t inodeOf(const QString& path) {
  struct stat status {};
  ::stat(QFile::encodeName(path).constData(), &status);
  return status.st_ino;
}

qint64 modifiedSeconds(const QString& path) {
  struct stat status {};
  ::stat(QFile::encodeName(path).constData(), &status);
  return status.st_mtim.tv_sec;
}

class WindowArchiveFileTest : public ::testing::Test {
 protected:
  std::shared_ptr<WindowArchiveIo> io() {
    return std::make_shared<WindowArchiveIo>(StoreKey::fixed(QByteArray(32, 'k')));
  }
  QTemporaryDir dir_;
  QString file_ = WindowArchive::fileFor(dir_.filePath(QStringLiteral("settings.secure")));
};

TEST_F(WindowArchiveFileTest, SavedWindowsComeBackFromTheEncryptedFile) {
  WindowArchive first(file_, io());
  testing::waitFor(first.load());
  EXPECT_FALSE(QFile::exists(file_));
  first.windows().put(windowWithDraft(u'a', QStringLiteral("Draft ✓")));
  first.windows().put(windowWithDraft(u'b', QString()));
  testing::waitFor(first.save());
  ASSERT_TRUE(QFile::exists(file_));
  QFile raw(file_);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  EXPECT_FALSE(raw.readAll().contains("Draft"));

  WindowArchive second(file_, io());
  testing::waitFor(second.load());
  EXPECT_FALSE(second.error());
  EXPECT_EQ(second.windows(), first.windows());
  EXPECT_EQ(second.lastDigest(), first.lastDigest());

  // The digest is the SHA-256 of the JSON text the file holds.
  SecureFile plain(file_, QStringLiteral("windows"), false, StoreKey::fixed(QByteArray(32, 'k')));
  const auto text = testing::waitFor(plain.read());
  ASSERT_TRUE(text);
  const QString textPath = dir_.filePath(QStringLiteral("text"));
  QFile out(textPath);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(text->toUtf8());
  out.close();
  EXPECT_EQ(*second.lastDigest(), QString::fromLatin1(testing::runOrFail(
                                      QStringLiteral("sha256sum"), {textPath}).left(64)));
}

TEST_F(WindowArchiveFileTest, UnchangedSavesLeaveTheFileAlone) {
  WindowArchive archive(file_, io());
  testing::waitFor(archive.load());
  archive.windows().put(windowWithDraft(u'a', QStringLiteral("one")));
  testing::waitFor(archive.save());
  const ino_t firstFile = inodeOf(file_);
  const auto firstStamp = archive.lastStamp();

  // A write replaces the file with a new one; an unchanged save keeps it.
  testing::waitFor(archive.save());
  EXPECT_EQ(inodeOf(file_), firstFile);
  EXPECT_EQ(archive.lastStamp(), firstStamp);
  Json document = Json::object({{"version", 1}, {"windows", Json::array()}});
  for (const SavedWindow& window : archive.windows().values()) {
    document["windows"].push_back(window.toJson());
  }
  const ArchiveWrite skipped = testing::waitFor(
      io()->write(file_, document, archive.lastDigest(), archive.lastStamp()));
  EXPECT_FALSE(skipped.written);
  EXPECT_EQ(skipped.digest, archive.lastDigest());

  // Another program touched the file: the same content is written again.
  setTimes(file_, 1'600'000'000);
  testing::waitFor(archive.save());
  EXPECT_NE(inodeOf(file_), firstFile);
  EXPECT_NE(modifiedSeconds(file_), 1'600'000'000);

  // A change of content is written.
  const ino_t secondFile = inodeOf(file_);
  archive.windows().put(windowWithDraft(u'a', QStringLiteral("two")));
  testing::waitFor(archive.save());
  EXPECT_NE(inodeOf(file_), secondFile);
}

TEST_F(WindowArchiveFileTest, TheWriteLimitKeepsTheLastFile) {
  WindowArchive archive(file_, io());
  testing::waitFor(archive.load());
  archive.windows().put(windowWithDraft(u'a', QStringLiteral("small")));
  testing::waitFor(archive.save());
  const ino_t kept = inodeOf(file_);
  archive.windows().put(windowWithDraft(u'a', QString(kArchiveWriteLimit, u'x')));
  EXPECT_THROW(testing::waitFor(archive.save()), StateError);
  EXPECT_EQ(archive.error(),
            QStringLiteral("Could not save drafts. The window remains available. "
                           "Saved windows exceed 32 MiB. Copy drafts before closing."));
  EXPECT_EQ(inodeOf(file_), kept);
}

TEST_F(WindowArchiveFileTest, FilesOverTheReadLimitAreNotDecrypted) {
  QFile big(file_);
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big.resize(kArchiveReadLimit + 1));
  big.close();
  WindowArchive archive(file_, io());
  testing::waitFor(archive.load());
  EXPECT_TRUE(archive.unreadable());
  const QString expected =
      QStringLiteral("Saved windows could not be read; the original file is preserved. "
                     "Saved windows exceed the read limit");
  EXPECT_EQ(archive.error(), expected);
  archive.windows().put(windowWithDraft(u'a', QString()));
  EXPECT_THROW(testing::waitFor(archive.save()), StateError);
  EXPECT_EQ(QFileInfo(file_).size(), kArchiveReadLimit + 1);
}

TEST_F(WindowArchiveFileTest, AFileOfAnotherStoreIsUnreadable) {
  SecureFile other(file_, QStringLiteral("preferences"), false, StoreKey::fixed(QByteArray(32, 'k')));
  testing::waitFor(other.write(QStringLiteral(R"({"version":1,"windows":[]})")));
  const QByteArray before = [&] {
    QFile f(file_);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  WindowArchive archive(file_, io());
  testing::waitFor(archive.load());
  EXPECT_TRUE(archive.unreadable());
  EXPECT_THROW(testing::waitFor(archive.save()), StateError);
  QFile after(file_);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before);
}

}  // namespace
}  // namespace vexa
