#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "vexa_ui/src/markdown/markdown_files.h"

namespace vexa {
namespace {

TEST(MarkdownFilesTest, PathRules) {
  const std::vector<std::tuple<const char*, bool, bool>> cases = {
      // path, Markdown, text
      {"docs/README.markdown", true, true}, {"notes.MDOWN", true, true}, {"a\\b\\c.mkdn", true, false},
      {"md", false, false},                 {"dir/.md", false, true},   {"key.pem", false, false},
      {"X.PFX", false, false},              {"a.pdf", false, false},     {"run.log", false, true},
      {"t.TSV", false, true},               {"main.cpp", false, true},   {"LICENSE", false, false},
  };
  for (const auto& [path, markdown, text] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(isMarkdownPath(QString::fromLatin1(path)), markdown);
    EXPECT_EQ(isTextPath(QString::fromLatin1(path)), text);
  }
  EXPECT_EQ(extensionOf(QStringLiteral("/x/.bashrc")), QStringLiteral("bashrc"));
  EXPECT_EQ(MarkdownFiles::languageOf(QStringLiteral("a/unit.service"), std::nullopt), QStringLiteral("ini"));
  EXPECT_EQ(MarkdownFiles::sizeText(5600000), QStringLiteral("5.3 MB"));
  EXPECT_EQ(MarkdownFiles::sizeText(1025), QStringLiteral("2 KB"));
}

TEST(MarkdownFilesTest, LongLinesBecomeRowsWithoutSplittingPairs) {
  QString line = QString(1990, QLatin1Char('a')) + QStringLiteral(", ") + QString(3000, QLatin1Char('b'));
  const CodeRows rows = CodeRows::of({QStringLiteral("x"), line, QString()},
                                     {{}, {{1980, 2100, CodeToken::string}}});
  ASSERT_EQ(rows.rows().size(), 5u);
  EXPECT_EQ(rows.rows()[1].text.size(), 1992);  // cut after the last blank or comma in reach
  EXPECT_EQ(rows.rows()[1].marks, CodeMarks({{1980, 1992, CodeToken::string}}));
  EXPECT_EQ(rows.rows()[2].marks, CodeMarks({{0, 108, CodeToken::string}}));
  EXPECT_FALSE(rows.rows()[2].first);
  EXPECT_EQ(rows.rowOf(0), 0);
  EXPECT_EQ(rows.rowOf(3), 4);
  EXPECT_EQ(rows.rowOf(99), 4);

  // No break in reach: the cut moves back before a surrogate pair.
  const QString pairs = QString(1999, QLatin1Char('a')) + QString::fromUtf8("😀😀");
  const CodeRows split = CodeRows::of({pairs}, {});
  ASSERT_EQ(split.rows().size(), 2u);
  EXPECT_EQ(split.rows()[0].text.size(), 1999);
  EXPECT_TRUE(split.rows()[1].text.front().isHighSurrogate());
}

class MarkdownFileReadTest : public ::testing::Test {
 protected:
  QString write(const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  }
  static QString refusal(const MarkdownFileRead& read) {
    return std::holds_alternative<MarkdownFileRefused>(read) ? std::get<MarkdownFileRefused>(read).reason : QString();
  }
  QTemporaryDir dir;
};

TEST_F(MarkdownFileReadTest, RefusesWhatItCannotShowWithoutHanging) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
  QDir(dir.path()).mkdir(QStringLiteral("folder.md"));
  const std::vector<std::pair<QString, const char*>> cases = {
      {dir.filePath(QStringLiteral("missing.md")), "No file is at this path now."},
      {dir.filePath(QStringLiteral("folder.md")), "This is a folder, not a file."},
      {dir.filePath(QStringLiteral("pipe")), "This is not a regular file."},
      {QStringLiteral("/dev/zero"), "This is not a regular file."},
      {write(QStringLiteral("bin.md"), QByteArray("\x00\x01\x02\x00\xff\x00", 6)), "This file does not hold text."},
      {write(QStringLiteral("over.txt"), QByteArray(MarkdownFiles::kLimit + 1, 'a')),
       "This file is 4.0 MB; the viewer shows files of up to 4.0 MB. Open it from the file manager instead."},
  };
  for (const auto& [path, sentence] : cases) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(refusal(MarkdownFiles::readNow(path)), QString::fromUtf8(sentence));
  }
}

TEST_F(MarkdownFileReadTest, SniffsTextFilesWithoutOpeningNeverTextNames) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
  QDir(dir.path()).mkdir(QStringLiteral("notes.txt"));
  const std::vector<std::pair<QString, bool>> cases = {
      {write(QStringLiteral("LICENSE"), "Permission is granted\n"), true},
      {write(QStringLiteral("cert.pem"), "-----BEGIN CERTIFICATE-----\n"), false},
      {write(QStringLiteral("blob"), QByteArray("\x00\x01\x02\x00\xff\x00", 6)), false},
      {dir.filePath(QStringLiteral("notes.txt")), false},
      {dir.filePath(QStringLiteral("fifo")), false},
      {dir.filePath(QStringLiteral("missing")), false},
  };
  for (const auto& [path, text] : cases) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(QCoro::waitFor(looksLikeTextFile(path)), text);
  }
}

TEST_F(MarkdownFileReadTest, ShowsTextUpToTheLimit) {
  QByteArray exact(MarkdownFiles::kLimit, 'a');
  for (qsizetype i = 100; i < exact.size(); i += 100) exact[i] = '\n';
  const MarkdownFileRead full = MarkdownFiles::readNow(write(QStringLiteral("exact.txt"), exact));
  ASSERT_TRUE(std::holds_alternative<MarkdownFileShown>(full)) << refusal(full).toStdString();
  EXPECT_EQ(std::get<MarkdownFileShown>(full).bytes, MarkdownFiles::kLimit);

  const MarkdownFileRead empty = MarkdownFiles::readNow(write(QStringLiteral("empty.md"), {}));
  ASSERT_TRUE(std::holds_alternative<MarkdownFileShown>(empty));
  EXPECT_EQ(std::get<MarkdownFileShown>(empty).rows.rows().size(), 1u);
  EXPECT_TRUE(std::get<MarkdownFileShown>(empty).document.chunks().isEmpty());

  // A UTF-16 file as iconv writes it (with its byte-order mark), read through the worker.
  const QString source = write(QStringLiteral("utf8.md"), "# Grüße\n\n```python\nNone\n```\n");
  QProcess iconv;
  iconv.setStandardOutputFile(dir.filePath(QStringLiteral("utf16.md")));
  iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
                                        QStringLiteral("UTF-16"), source});
  ASSERT_TRUE(iconv.waitForFinished(60000));
  const MarkdownFileRead read = QCoro::waitFor(MarkdownFiles::read(dir.filePath(QStringLiteral("utf16.md"))));
  ASSERT_TRUE(std::holds_alternative<MarkdownFileShown>(read)) << refusal(read).toStdString();
  const MarkdownFileShown& shown = std::get<MarkdownFileShown>(read);
  EXPECT_EQ(shown.document.lines().first(), QString::fromUtf8("# Grüße"));
  EXPECT_EQ(shown.document.chunkOf(QStringLiteral("grüße")), 0);
  EXPECT_EQ(shown.rows.rows()[0].marks, CodeMarks({{0, 7, CodeToken::keyword}}));
  EXPECT_EQ(shown.rows.rows()[3].marks, CodeMarks({{0, 4, CodeToken::literal}}));
}

}  // namespace
}  // namespace vexa
