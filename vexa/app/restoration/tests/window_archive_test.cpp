#include <gtest/gtest.h>

#include <QCoroTask>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

#include "testing/test_support.h"
#include "vexa/app/restoration/window_archive.h"
#include "vexa/app/restoration/window_archive_io.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {
namespace {

QString failureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return QStringLiteral("(no failure)");
}

SavedWindow windowNamed(QChar digit, QString draft = {}) {
  SavedPage page;
  page.context = WindowContext{QStringLiteral("w"), QStringLiteral("/r"), std::nullopt};
  page.draft = std::move(draft);
  page.ui.history = true;
  SavedWindow window;
  window.id = QString(32, digit);
  window.current = page.context;
  window.pages = {page};
  SavedTrail trail;
  trail.contexts = {page.context};
  window.trails = {{QStringLiteral("w"), trail}};
  window.updatedAt = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::LocalTime);
  return window;
}

Json documentOf(const QList<SavedWindow>& windows, int version = 1) {
  Json list = Json::array();
  for (const SavedWindow& window : windows) list.push_back(window.toJson());
  return Json::object({{"version", version}, {"windows", list}});
}

void setTimes(const QString& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST(WindowArchiveIoTest, WriteLimitHoldsAtItsBoundary) {
  // A JSON text is its characters and two quotes.
  const Json atLimit(std::string(kArchiveWriteLimit - 2, 'a'));
  EXPECT_EQ(archive_io::encode(atLimit).bytes.size(), kArchiveWriteLimit);
  const Json overLimit(std::string(kArchiveWriteLimit - 1, 'a'));
  EXPECT_EQ(failureOf([&] { archive_io::encode(overLimit); }),
            QStringLiteral("Saved windows exceed 32 MiB. Copy drafts before closing."));
  EXPECT_THROW(archive_io::encode(overLimit), StateError);
}

TEST(WindowArchiveIoTest, ReadLimitHoldsAtItsBoundary) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("s.windows.secure"));
  EXPECT_FALSE(archive_io::checkReadable(path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.resize(kArchiveReadLimit));
  file.close();
  EXPECT_TRUE(archive_io::checkReadable(path));
  ASSERT_TRUE(QFile::resize(path, kArchiveReadLimit + 1));
  EXPECT_EQ(failureOf([&] { archive_io::checkReadable(path); }),
            QStringLiteral("Saved windows exceed the read limit"));
}

TEST(WindowArchiveIoTest, DigestIsTheSha256OfTheUtf8Text) {
  QTemporaryDir dir;
  const Json document = documentOf({windowNamed(u'a', QStringLiteral("Draft ✓ ünïcode"))});
  const auto encoded = archive_io::encode(document);
  const QString path = dir.filePath(QStringLiteral("text.json"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(encoded.bytes);
  file.close();
  const QString expected =
      QString::fromLatin1(testing::runOrFail(QStringLiteral("sha256sum"), {path}).left(64));
  EXPECT_EQ(encoded.digest, expected);
  const auto decoded = archive_io::decode(QString::fromUtf8(encoded.bytes));
  EXPECT_EQ(decoded.digest, expected);
  EXPECT_EQ(decoded.data, document);
}

TEST(WindowArchiveIoTest, UnchangedNeedsTheSameDigestAndStamp) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("x");
  file.close();
  setTimes(path, 1'700'000'000);
  const auto stamp = regularFileStamp(path);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->modified, 1'700'000'000LL * 1'000'000);
  const QString digest = QStringLiteral("d");
  EXPECT_TRUE(archive_io::unchanged(path, digest, digest, stamp));
  EXPECT_FALSE(archive_io::unchanged(path, QStringLiteral("e"), digest, stamp));
  EXPECT_FALSE(archive_io::unchanged(path, digest, std::nullopt, stamp));
  setTimes(path, 1'700'000'001);
  EXPECT_FALSE(archive_io::unchanged(path, digest, digest, stamp));
  EXPECT_FALSE(archive_io::unchanged(dir.path(), digest, digest, stamp));  // not a regular file
}

// File work in memory: what was read and written, with writes that can be held or made to fail.
class FakeArchiveIo : public WindowArchiveIo {
 public:
  QCoro::Task<std::optional<ArchiveRead>> read(QString) override {
    if (readFailure) throw FormatError(*readFailure);
    co_return stored;
  }
  QCoro::Task<ArchiveWrite> write(QString, Json data, std::optional<QString> lastDigest,
                                  std::optional<FileStamp>) override {
    seenDigests << lastDigest;
    if (gate) {
      OneShot<> wait = *gate;
      co_await wait;
    }
    if (writeFailure) throw StateError(*writeFailure);
    written << data;
    const auto encoded = archive_io::encode(data);
    co_return ArchiveWrite{encoded.digest, FileStamp{1, 2, 3}, true};
  }
  std::optional<ArchiveRead> stored;
  std::optional<QString> readFailure;
  std::optional<QString> writeFailure;
  std::optional<OneShot<>> gate;
  QList<Json> written;
  QList<std::optional<QString>> seenDigests;
};

const QString kUnreadable =
    QStringLiteral("Saved windows could not be read; the original file is preserved. ");

TEST(WindowArchiveTest, LoadsWindowsInFileOrder) {
  auto io = std::make_shared<FakeArchiveIo>();
  WindowArchive archive(WindowArchive::fileFor(QStringLiteral("/c/settings.secure")), io);
  EXPECT_EQ(archive.file(), QStringLiteral("/c/settings.secure.windows.secure"));
  testing::waitFor(archive.load());  // no file
  EXPECT_TRUE(archive.windows().isEmpty());
  EXPECT_FALSE(archive.error() || archive.unreadable() || archive.lastDigest());

  Json document = documentOf({windowNamed(u'b'), windowNamed(u'a')});
  document["version"] = 1.0;  // a number equal to 1
  io->stored = ArchiveRead{document, "digest", {4, 5, 6}};
  testing::waitFor(archive.load());
  ASSERT_EQ(archive.windows().size(), 2);
  EXPECT_EQ(archive.windows().values()[0], windowNamed(u'b'));
  EXPECT_EQ(archive.lastDigest(), QStringLiteral("digest"));
  EXPECT_EQ(archive.lastStamp(), (FileStamp{4, 5, 6}));
}

TEST(WindowArchiveTest, UnreadableFilesAreNeverOverwritten) {
  struct Case {
    const char* name;
    std::function<void(FakeArchiveIo&)> setUp;
    QString reason;
  };
  const std::vector<Case> cases = {
      {"version 2", [](FakeArchiveIo& io) { io.stored = ArchiveRead{documentOf({}, 2), "d", {}}; },
       QStringLiteral("Unsupported saved-window version")},
      {"no object", [](FakeArchiveIo& io) { io.stored = ArchiveRead{Json::array(), "d", {}}; },
       QStringLiteral("Unsupported saved-window version")},
      {"same id twice",
       [](FakeArchiveIo& io) {
         io.stored = ArchiveRead{documentOf({windowNamed(u'a'), windowNamed(u'a')}), "d", {}};
       },
       QStringLiteral("Duplicate saved-window identity")},
      {"one bad window",
       [](FakeArchiveIo& io) {
         Json document = documentOf({windowNamed(u'a'), windowNamed(u'b')});
         document["windows"][1]["id"] = "short";
         io.stored = ArchiveRead{document, "d", {}};
       },
       QStringLiteral("Invalid saved window")},
      {"over the read limit",
       [](FakeArchiveIo& io) { io.readFailure = QStringLiteral("Saved windows exceed the read limit"); },
       QStringLiteral("Saved windows exceed the read limit")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto io = std::make_shared<FakeArchiveIo>();
    c.setUp(*io);
    WindowArchive archive(QStringLiteral("/x"), io);
    testing::waitFor(archive.load());
    EXPECT_TRUE(archive.unreadable()) << c.name;
    EXPECT_TRUE(archive.windows().isEmpty()) << c.name;
    EXPECT_EQ(archive.error(), kUnreadable + c.reason) << c.name;
    archive.windows().put(windowNamed(u'c'));
    EXPECT_EQ(failureOf([&] { testing::waitFor(archive.save()); }), kUnreadable + c.reason);
    EXPECT_TRUE(io->written.isEmpty()) << c.name;
  }
}

TEST(WindowArchiveTest, SavesRunInOrderWithTheDocumentOfTheirCall) {
  auto io = std::make_shared<FakeArchiveIo>();
  WindowArchive archive(QStringLiteral("/x"), io);
  testing::waitFor(archive.load());
  archive.windows().put(windowNamed(u'a', QStringLiteral("first")));
  io->gate.emplace();
  auto first = archive.save();
  archive.windows().put(windowNamed(u'a', QStringLiteral("second")));
  archive.windows().put(windowNamed(u'b'));
  auto second = archive.save();
  EXPECT_EQ(io->seenDigests.size(), 1);  // the second waits for the first
  io->gate->complete();
  testing::waitFor(std::move(second));
  ASSERT_EQ(io->written.size(), 2);
  EXPECT_EQ(io->written[0], documentOf({windowNamed(u'a', QStringLiteral("first"))}));
  EXPECT_EQ(io->written[1],
            documentOf({windowNamed(u'a', QStringLiteral("second")), windowNamed(u'b')}));
  // The second write saw what the first one wrote.
  EXPECT_EQ(io->seenDigests[1], archive_io::encode(io->written[0]).digest);
}

TEST(WindowArchiveTest, AFailedSaveIsReportedUntilOneSucceeds) {
  auto io = std::make_shared<FakeArchiveIo>();
  WindowArchive archive(QStringLiteral("/x"), io);
  io->writeFailure = QStringLiteral("Saved windows exceed 32 MiB. Copy drafts before closing.");
  EXPECT_EQ(failureOf([&] { testing::waitFor(archive.save()); }), *io->writeFailure);
  EXPECT_EQ(archive.error(), QStringLiteral("Could not save drafts. The window remains available. ") +
                                 *io->writeFailure);
  EXPECT_FALSE(archive.unreadable());
  io->writeFailure.reset();
  testing::waitFor(archive.save());
  EXPECT_FALSE(archive.error());
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

// Every launch leaves a closed window behind: a save keeps the most recently closed 50 and every
// open window, whatever their order in the archive.
TEST(WindowArchiveTest, SavesKeepTheMostRecentlyClosedWindowsAndEveryOpenOne) {
  auto io = std::make_shared<FakeArchiveIo>();
  WindowArchive archive(QStringLiteral("/x"), io);
  testing::waitFor(archive.load());
  const QDateTime start(QDate(2026, 1, 1), QTime(12, 0), Qt::LocalTime);
  QSet<QString> expected;
  // 80 windows closed at times out of their order in the archive (37 and 80 share no factor, so
  // each minute comes once); every fifth stays open, so 64 are closed.
  QList<int> closedMinutes;
  for (int i = 0; i < 80; ++i) {
    if (i % 5 != 0) closedMinutes.append((i * 37) % 80);
  }
  std::sort(closedMinutes.begin(), closedMinutes.end(), std::greater<>());
  const int oldestKept = closedMinutes[49];
  for (int i = 0; i < 80; ++i) {
    SavedWindow window = windowNamed(u'a');
    window.id = QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0'));
    const int minutes = (i * 37) % 80;
    window.updatedAt = start.addSecs(60 * minutes);
    window.closed = i % 5 != 0;
    if (!window.closed || minutes >= oldestKept) expected.insert(window.id);
    archive.windows().put(window);
  }
  testing::waitFor(archive.save());
  ASSERT_EQ(io->written.size(), 1);
  QSet<QString> kept;
  int closed = 0;
  for (const Json& window : io->written[0]["windows"]) {
    kept.insert(QString::fromStdString(window["id"].get<std::string>()));
    if (window.value("closed", false)) ++closed;
  }
  EXPECT_EQ(closed, 50);
  EXPECT_EQ(kept, expected);
  EXPECT_EQ(archive.windows().size(), 16 + 50);
}

}  // namespace
}  // namespace vexa
