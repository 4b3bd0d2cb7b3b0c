#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "vexa/core/platform/atomic_directory_exchange.h"
#include "vexa_chat/src/base/failure.h"

using namespace vexa;

namespace {

// A folder holding one file "mark" with the given text.
QString makeFolder(const QString& path, const QByteArray& mark) {
  EXPECT_TRUE(QDir().mkpath(path));
  QFile file(path + QStringLiteral("/mark"));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(mark);
  return path;
}

QByteArray markOf(const QString& folder) {
  QFile file(folder + QStringLiteral("/mark"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST(AtomicDirectoryExchange, MoveNewMovesTheFolderToAFreePlace) {
  QTemporaryDir root;
  const QString source = makeFolder(root.filePath(QStringLiteral("built")), "new");
  const QString destination = root.filePath(QStringLiteral("it's; here"));
  AtomicDirectoryExchange::moveNew(source, destination);
  EXPECT_FALSE(QFile::exists(source));
  EXPECT_EQ(markOf(destination), "new");
}

TEST(AtomicDirectoryExchange, MoveNewRefusesAnExistingDestinationAndLeavesBoth) {
  QTemporaryDir root;
  const QString source = makeFolder(root.filePath(QStringLiteral("built")), "new");
  for (const QString& destination :
       {makeFolder(root.filePath(QStringLiteral("taken")), "old"),
        makeFolder(root.filePath(QStringLiteral("empty")), "") }) {
    try {
      AtomicDirectoryExchange::moveNew(source, destination);
      ADD_FAILURE() << "moved over " << destination.toStdString();
    } catch (const FileSystemError& error) {
      EXPECT_EQ(error.message(), QStringLiteral("Destination exists or the filesystem refused the move."));
      EXPECT_TRUE(error.path().isEmpty());
    }
    EXPECT_EQ(markOf(source), "new");
  }
  EXPECT_EQ(markOf(root.filePath(QStringLiteral("taken"))), "old");
}

TEST(AtomicDirectoryExchange, MoveNewFailsForAMissingSource) {
  QTemporaryDir root;
  EXPECT_THROW(AtomicDirectoryExchange::moveNew(root.filePath(QStringLiteral("none")),
                                                root.filePath(QStringLiteral("there"))),
               FileSystemError);
  EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("there"))));
}

TEST(AtomicDirectoryExchange, RefusesInvalidPathsBeforeTouchingAnything) {
  QTemporaryDir root;
  const QString source = makeFolder(root.filePath(QStringLiteral("built")), "new");
  const QString tooLong = root.filePath(QString(32'768, QChar(u'a')));
  const QString withNul = root.filePath(QStringLiteral("a")) + QChar(u'\0') + QStringLiteral("b");
  for (const auto& [from, to] : {std::pair{source, tooLong}, std::pair{tooLong, source},
                                 std::pair{source, withNul}}) {
    try {
      AtomicDirectoryExchange::moveNew(from, to);
      ADD_FAILURE() << "accepted an invalid path";
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message(), QStringLiteral("Invalid path."));
    }
  }
  EXPECT_THROW(AtomicDirectoryExchange::exchange(source, withNul), FormatError);
  EXPECT_EQ(markOf(source), "new");
}

TEST(AtomicDirectoryExchange, ExchangeSwapsTwoFolders) {
  QTemporaryDir root;
  const QString live = makeFolder(root.filePath(QStringLiteral("live")), "old");
  const QString staged = makeFolder(root.filePath(QStringLiteral("staged")), "new");
  AtomicDirectoryExchange::exchange(staged, live);
  EXPECT_EQ(markOf(live), "new");
  EXPECT_EQ(markOf(staged), "old");
}

TEST(AtomicDirectoryExchange, ExchangeNeedsBothToExist) {
  QTemporaryDir root;
  const QString live = makeFolder(root.filePath(QStringLiteral("live")), "old");
  try {
    AtomicDirectoryExchange::exchange(live, root.filePath(QStringLiteral("none")));
    ADD_FAILURE() << "exchanged with nothing";
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("The filesystem refused to exchange the folders."));
  }
  EXPECT_EQ(markOf(live), "old");
}
