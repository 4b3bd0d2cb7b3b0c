#include "launcher/window_support_calls.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVariantList>

#include "launcher/freedesktop_trash.h"

namespace vexa {
namespace {

using Kind = WindowSupportReply::Kind;

QString readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

bool writeText(const QString& path, const QByteArray& text = "content") {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Every test gets its own home and data folder, so no real trash is ever touched.
class WindowSupportCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    savedHome_ = qgetenv("HOME");
    savedDataHome_ = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(home_.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("data"))));
  }
  void TearDown() override {
    qputenv("HOME", savedHome_);
    if (savedDataHome_.isNull()) {
      qunsetenv("XDG_DATA_HOME");
    } else {
      qputenv("XDG_DATA_HOME", savedDataHome_);
    }
  }
  QString trash() const { return home_.filePath(QStringLiteral("data/Trash")); }

  QTemporaryDir home_;
  QTemporaryDir work_;
  QByteArray savedHome_;
  QByteArray savedDataHome_;
};

TEST_F(WindowSupportCallsTest, RefusesWhatIsNotAnAbsolutePath) {
  const QVariant arguments[] = {
      QVariant(),
      QVariant(42),
      QVariant(QVariantList{QStringLiteral("/tmp")}),
      QVariant(QByteArray("/tmp")),
      QVariant(QString()),
      QVariant(QStringLiteral("relative/file")),
      QVariant(QStringLiteral("C:\\Users\\file")),
      QVariant(QStringLiteral("C:/Users/file")),
      QVariant(QStringLiteral("\\\\server\\share")),
      QVariant(QStringLiteral("/tmp/a") + QChar(0) + QStringLiteral("b")),
      QVariant(QStringLiteral("/tmp/") + QChar(0xD800)),
  };
  for (const char* method : {"trashItem", "processesUsingFile"}) {
    for (const QVariant& argument : arguments) {
      SCOPED_TRACE(std::string(method) + " " + argument.toString().toStdString());
      const WindowSupportReply reply = handleWindowSupportCall(QString::fromLatin1(method), argument);
      EXPECT_EQ(reply.kind, Kind::error);
      EXPECT_EQ(reply.code, QStringLiteral("invalid_path"));
      EXPECT_EQ(reply.message, QStringLiteral("Not an absolute path"));
    }
  }
  // The method is looked at before the argument.
  EXPECT_EQ(handleWindowSupportCall(QStringLiteral("trashItems"), QVariant(42)).kind,
            Kind::notImplemented);
}

TEST_F(WindowSupportCallsTest, AnswersOtherMethodsNotImplemented) {
  for (const char* method :
       {"readPastedFiles", "setDropsWanted", "updatePreview", "focusPreviewOwner", "reopen", ""}) {
    EXPECT_EQ(handleWindowSupportCall(QString::fromLatin1(method), QVariant()).kind,
              Kind::notImplemented)
        << method;
  }
}

TEST_F(WindowSupportCallsTest, NormalisesSeparators) {
  EXPECT_EQ(readAbsolutePathArgument(QStringLiteral("//tmp//a///b/")), QStringLiteral("/tmp/a/b"));
  EXPECT_EQ(readAbsolutePathArgument(QStringLiteral("/")), QStringLiteral("/"));
  EXPECT_EQ(readAbsolutePathArgument(QStringLiteral("/tmp/dé jà")), QStringLiteral("/tmp/dé jà"));
}

TEST_F(WindowSupportCallsTest, NamesTheProcessesThatHoldAFile) {
  const QString path = work_.filePath(QStringLiteral("held file"));
  ASSERT_TRUE(writeText(path));
  auto holders = [](const QString& file) {
    const WindowSupportReply reply =
        handleWindowSupportCall(QStringLiteral("processesUsingFile"), file);
    EXPECT_EQ(reply.kind, Kind::success) << reply.message.toStdString();
    QList<qint64> ids;
    for (const QVariant& id : reply.value.toList()) {
      EXPECT_EQ(id.typeId(), QMetaType::LongLong);
      ids << id.toLongLong();
    }
    return ids;
  };
  EXPECT_TRUE(holders(path).isEmpty());
  EXPECT_TRUE(holders(work_.filePath(QStringLiteral("missing"))).isEmpty());

  QProcess child;
  child.setStandardInputFile(path);
  child.start(QStringLiteral("sleep"), {QStringLiteral("100")});
  ASSERT_TRUE(child.waitForStarted());
  const qint64 pid = child.processId();
  EXPECT_TRUE(holders(path).contains(pid));
  // The open file is found by identity, under the name it has now.
  const QString renamed = work_.filePath(QStringLiteral("renamed"));
  ASSERT_TRUE(QFile::rename(path, renamed));
  EXPECT_TRUE(holders(renamed).contains(pid));
  const QByteArray lsof = [&] {
    QProcess run;
    run.start(QStringLiteral("lsof"), {QStringLiteral("-t"), renamed});
    return run.waitForFinished() ? run.readAllStandardOutput() : QByteArray();
  }();
  if (!lsof.isEmpty()) {
    EXPECT_TRUE(lsof.split('\n').contains(QByteArray::number(pid)));
  }

  child.kill();
  child.waitForFinished();
  EXPECT_FALSE(holders(renamed).contains(pid));
}

TEST_F(WindowSupportCallsTest, TrashesIntoTheHomeTrashWithItsRecord) {
  const QString name = QStringLiteral("my file é%.txt");
  const QString path = work_.filePath(name);
  ASSERT_TRUE(writeText(path, "kept"));

  const WindowSupportReply reply = handleWindowSupportCall(QStringLiteral("trashItem"), path);
  ASSERT_EQ(reply.kind, Kind::success) << reply.message.toStdString();
  const QString moved = trash() + QStringLiteral("/files/") + name;
  EXPECT_EQ(reply.value.toString(), moved);
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_EQ(readText(moved), QStringLiteral("kept"));

  const QString record = readText(trash() + QStringLiteral("/info/") + name + ".trashinfo");
  const QString encoded =
      QString::fromLatin1(QFile::encodeName(path).toPercentEncoding("/"));
  EXPECT_TRUE(encoded.endsWith(QStringLiteral("my%20file%20%C3%A9%25.txt")));
  const QRegularExpression form(QStringLiteral(
      "^\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$"));
  const auto match = form.match(record);
  ASSERT_TRUE(match.hasMatch()) << record.toStdString();
  EXPECT_EQ(match.captured(1), encoded);

  // A second item of the same name takes the next free name; a folder moves whole.
  ASSERT_TRUE(QDir(work_.path()).mkpath(name + QStringLiteral("/inner")));
  const WindowSupportReply second = handleWindowSupportCall(QStringLiteral("trashItem"), path);
  ASSERT_EQ(second.kind, Kind::success) << second.message.toStdString();
  EXPECT_EQ(second.value.toString(), moved + QStringLiteral(".2"));
  EXPECT_TRUE(QFileInfo(moved + QStringLiteral(".2/inner")).isDir());
  EXPECT_TRUE(QFileInfo::exists(trash() + QStringLiteral("/info/") + name + ".2.trashinfo"));
  EXPECT_EQ(readText(moved), QStringLiteral("kept"));
}

TEST_F(WindowSupportCallsTest, TrashUsesTheDefaultDataFolderUnderHome) {
  qunsetenv("XDG_DATA_HOME");
  const QString path = work_.filePath(QStringLiteral("plain"));
  ASSERT_TRUE(writeText(path));
  const WindowSupportReply reply = handleWindowSupportCall(QStringLiteral("trashItem"), path);
  ASSERT_EQ(reply.kind, Kind::success) << reply.message.toStdString();
  EXPECT_EQ(reply.value.toString(), home_.filePath(QStringLiteral(".local/share/Trash/files/plain")));
  EXPECT_TRUE(QFileInfo::exists(home_.filePath(QStringLiteral(".local/share/Trash/info/plain.trashinfo"))));
}

TEST_F(WindowSupportCallsTest, TrashRefusalsLeaveEverythingInPlace) {
  const WindowSupportReply missing =
      handleWindowSupportCall(QStringLiteral("trashItem"), work_.filePath(QStringLiteral("gone")));
  EXPECT_EQ(missing.kind, Kind::error);
  EXPECT_EQ(missing.code, QStringLiteral("trash_failed"));
  EXPECT_EQ(missing.message, QStringLiteral("The item was not found (%1)").arg(ENOENT));

  const WindowSupportReply root = handleWindowSupportCall(QStringLiteral("trashItem"), QStringLiteral("/"));
  EXPECT_EQ(root.code, QStringLiteral("trash_failed"));
  EXPECT_EQ(root.message, QStringLiteral("The Trash cannot keep this item, so it was left in place"));

  // A home trash that cannot be made: the item stays.
  const QString path = work_.filePath(QStringLiteral("stays"));
  ASSERT_TRUE(writeText(path));
  ASSERT_TRUE(writeText(home_.filePath(QStringLiteral("data"))));  // a file where the folder goes
  const WindowSupportReply unavailable = handleWindowSupportCall(QStringLiteral("trashItem"), path);
  EXPECT_EQ(unavailable.code, QStringLiteral("trash_failed"));
  EXPECT_EQ(unavailable.message, QStringLiteral("The Trash is unavailable (%1)").arg(ENOTDIR));
  EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(WindowSupportCallsTest, TopFolderTrashFollowsTheSharedFolderRules) {
  const QString uid = QString::number(::geteuid());
  struct Case {
    const char* name;
    std::function<void(const QString& top)> arrange;
    QString expected;  // relative to the top; empty: refused
  };
  const Case cases[] = {
      {"no shared folder", [](const QString&) {}, QStringLiteral(".Trash-") + uid},
      {"sticky shared folder",
       [](const QString& top) {
         QDir(top).mkdir(QStringLiteral(".Trash"));
         ::chmod(QFile::encodeName(top + "/.Trash").constData(), 01777);
       },
       QStringLiteral(".Trash/") + uid},
      {"shared folder without the sticky bit",
       [](const QString& top) {
         QDir(top).mkdir(QStringLiteral(".Trash"));
         ::chmod(QFile::encodeName(top + "/.Trash").constData(), 0777);
       },
       QStringLiteral(".Trash-") + uid},
      {"shared folder that is a link",
       [](const QString& top) {
         QDir(top).mkdir(QStringLiteral("elsewhere"));
         ::chmod(QFile::encodeName(top + "/elsewhere").constData(), 01777);
         QFile::link(top + "/elsewhere", top + "/.Trash");
       },
       QStringLiteral(".Trash-") + uid},
      {"own folder that is a link",
       [uid](const QString& top) {
         QDir(top).mkdir(QStringLiteral("mine"));
         QFile::link(top + "/mine", top + "/.Trash-" + uid);
       },
       QString()},
      {"own folder that is a file",
       [uid](const QString& top) { writeText(top + "/.Trash-" + uid); }, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir top;
    c.arrange(top.path());
    const std::optional<QString> trash = topFolderTrash(top.path());
    if (c.expected.isEmpty()) {
      EXPECT_FALSE(trash.has_value());
      continue;
    }
    ASSERT_TRUE(trash.has_value());
    EXPECT_EQ(*trash, top.filePath(c.expected));
    EXPECT_TRUE(QFileInfo(*trash + "/files").isDir());
    EXPECT_TRUE(QFileInfo(*trash + "/info").isDir());
    struct stat status = {};
    ASSERT_EQ(::lstat(QFile::encodeName(*trash).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
  }
  if (::geteuid() == 0) {
    // Another user's folder in the shared place is never used.
    QTemporaryDir top;
    QDir(top.path()).mkdir(QStringLiteral(".Trash-0"));
    ASSERT_EQ(::chown(QFile::encodeName(top.filePath(".Trash-0")).constData(), 65534, 65534), 0);
    EXPECT_FALSE(topFolderTrash(top.path()).has_value());
  }
}

// Across file systems the item goes to the trash at its own file system's top, never to the
// home trash; runs where /dev/shm is a separate, writable file system.
TEST_F(WindowSupportCallsTest, TrashesOnAnotherFileSystemAtItsTop) {
  struct stat shm = {};
  struct stat dev = {};
  struct stat homeStatus = {};
  // /dev/shm must be a file system's top, so the trash is made nowhere else.
  if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0 ||
      ::stat("/dev", &dev) != 0 || dev.st_dev == shm.st_dev ||
      ::stat(QFile::encodeName(home_.path()).constData(), &homeStatus) != 0 ||
      shm.st_dev == homeStatus.st_dev) {
    GTEST_SKIP() << "no second writable file system";
  }
  const QString uid = QString::number(::geteuid());
  const QStringList trashes = {QStringLiteral("/dev/shm/.Trash-") + uid,
                               QStringLiteral("/dev/shm/.Trash/") + uid};
  QStringList madeHere;
  for (const QString& trash : trashes) {
    if (!QFileInfo::exists(trash)) madeHere << trash;
  }
  struct Cleanup {
    QStringList folders;
    ~Cleanup() {
      for (const QString& folder : folders) QDir(folder).removeRecursively();
    }
  } cleanupTrash{madeHere};
  QTemporaryDir place(QStringLiteral("/dev/shm/vexa-trash-XXXXXX"));
  ASSERT_TRUE(place.isValid());
  const QString path = place.filePath(QStringLiteral("far item"));
  ASSERT_TRUE(writeText(path));

  const WindowSupportReply reply = handleWindowSupportCall(QStringLiteral("trashItem"), path);
  ASSERT_EQ(reply.kind, Kind::success) << reply.message.toStdString();
  const QString moved = reply.value.toString();
  const QString filesFolder = QFileInfo(moved).path();
  const QString trashRoot = QFileInfo(filesFolder).path();
  // Cleans up what it made outside the temporary folders.
  struct Entry {
    QString moved, info;
    ~Entry() {
      QFile::remove(moved);
      QFile::remove(info);
    }
  } cleanup{moved, trashRoot + QStringLiteral("/info/far item.trashinfo")};

  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_EQ(readText(moved), QStringLiteral("content"));
  EXPECT_FALSE(moved.startsWith(trash()));
  EXPECT_TRUE(trashRoot.endsWith(QStringLiteral("/.Trash-") + uid) ||
              trashRoot.endsWith(QStringLiteral("/.Trash/") + uid))
      << trashRoot.toStdString();
  const QString top = trashRoot.endsWith(QStringLiteral("/.Trash-") + uid)
                          ? QFileInfo(trashRoot).path()
                          : QFileInfo(QFileInfo(trashRoot).path()).path();
  const QString record = readText(cleanup.info);
  const QString relative = path.mid(top == QStringLiteral("/") ? 1 : top.size() + 1);
  EXPECT_TRUE(record.contains(QStringLiteral("\nPath=") +
                              QString::fromLatin1(QFile::encodeName(relative).toPercentEncoding("/")) +
                              QStringLiteral("\n")))
      << record.toStdString();
}

TEST_F(WindowSupportCallsTest, CopiesAndReadsClipboardImages) {
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(QColor(10, 20, 30, 200));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));

  const WindowSupportReply copied = handleWindowSupportCall(QStringLiteral("copyImagePng"), png);
  ASSERT_EQ(copied.kind, Kind::success);
  const WindowSupportReply read = handleWindowSupportCall(QStringLiteral("readImagePng"), {});
  ASSERT_EQ(read.kind, Kind::success);
  EXPECT_EQ(read.value.toByteArray(), png);

  for (const QVariant& bad : {QVariant(QByteArray("not a png")), QVariant(QString::fromLatin1(png))}) {
    const WindowSupportReply refused = handleWindowSupportCall(QStringLiteral("copyImagePng"), bad);
    EXPECT_EQ(refused.kind, Kind::error);
    EXPECT_EQ(refused.code, QStringLiteral("invalid_image"));
    EXPECT_EQ(refused.message, QStringLiteral("Not a PNG image"));
  }
  // A refused copy leaves the clipboard as it was.
  EXPECT_EQ(handleWindowSupportCall(QStringLiteral("readImagePng"), {}).value.toByteArray(), png);
}

}  // namespace
}  // namespace vexa
