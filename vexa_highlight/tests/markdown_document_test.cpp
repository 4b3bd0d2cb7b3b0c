#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <iostream>

#include "vexa_highlight/src/markdown_document.h"

namespace vexa {
namespace {

QString names(const MarkdownDocument& d) {
  QStringList out;
  for (const auto& [name, index] : d.anchors()) out << QStringLiteral("%1=%2").arg(name).arg(index);
  return out.join(QLatin1Char(' '));
}

TEST(MarkdownDocumentTest, HeadingSlugs) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"Hello, World!", "hello-world"}, {"API & CLI", "api--cli"}, {"Step 2: Run [the tool](x.md)", "step-2-run-the-tool"},
      {"Title ##", "title"},            {"Step #2", "step-2"},     {"  Über Größe  ", "über-größe"},
  };
  for (const auto& [heading, slug] : cases) {
    SCOPED_TRACE(heading);
    EXPECT_EQ(MarkdownDocument::headingSlug(QString::fromUtf8(heading)), QString::fromUtf8(slug));
  }
}

TEST(MarkdownDocumentTest, ChunksAndAnchors) {
  const MarkdownDocument d = MarkdownDocument::of(QStringLiteral(
      "# Intro\n<a id=\"intro\"></a>\ntext\n# Intro\n#word\n####### seven\n   # Intro\n\n```\n# not a heading\n```\n"
      "<a name='setup'></a>\n## Setup steps\nsee <a id=\"inline\"></a> here\n"));
  EXPECT_EQ(names(d), QStringLiteral("intro=0 intro-1=2 intro-2=3 setup=4 setup-steps=4"));
  EXPECT_EQ(d.chunks(), QStringList({QStringLiteral("# Intro"), QStringLiteral("text"),
                                     QStringLiteral("# Intro\n#word\n####### seven"),
                                     QStringLiteral("   # Intro\n\n```\n# not a heading\n```"),
                                     QStringLiteral("## Setup steps\nsee <a id=\"inline\"></a> here")}));
  EXPECT_EQ(d.chunkOf(QStringLiteral("setup")), 4);
  EXPECT_EQ(d.chunkOf(QStringLiteral("Setup-Steps")), 4);
  EXPECT_EQ(d.chunkOf(QStringLiteral("inline")), std::nullopt);
}

TEST(MarkdownDocumentTest, FrontMatterMarksAndLineEnds) {
  const MarkdownDocument d = MarkdownDocument::of(QStringLiteral("\uFEFF---\r\ntitle: x\r\n---\r\ntext\r\n"));
  EXPECT_FALSE(d.text().startsWith(QChar(0xFEFF)));
  EXPECT_TRUE(d.text().contains(QStringLiteral("\r\n")));
  EXPECT_EQ(d.lines(), QStringList({"---", "title: x", "---", "text", ""}));
  EXPECT_EQ(d.chunks(), QStringList({QStringLiteral("```yaml\ntitle: x\n```\ntext")}));

  QString unclosed = QStringLiteral("---\n");
  for (int i = 0; i < 250; ++i) unclosed += QStringLiteral("a: 1\n");
  EXPECT_TRUE(MarkdownDocument::of(unclosed + QStringLiteral("---\n")).chunks().first().startsWith(QStringLiteral("---")));

  EXPECT_TRUE(MarkdownDocument::of(QStringLiteral("\n \n\t\n")).chunks().isEmpty());
  EXPECT_EQ(MarkdownDocument::plain(QString()).lines(), QStringList({QString()}));
  const MarkdownDocument late = MarkdownDocument::of(QStringLiteral("text\n<a id=\"end\"></a>\n"));
  EXPECT_EQ(late.chunkOf(QStringLiteral("end")), 0);
}

TEST(MarkdownDocumentTest, LongTextsBreakAtParagraphStarts) {
  QString one;
  while (one.size() < 9000) one += QStringLiteral("word word word\n");
  EXPECT_EQ(MarkdownDocument::of(one).chunks().size(), 1);
  QString paragraphs;
  while (paragraphs.size() < 9000) paragraphs += QStringLiteral("word word word\n  indented\n\n");
  const QStringList chunks = MarkdownDocument::of(paragraphs).chunks();
  ASSERT_EQ(chunks.size(), 2);
  EXPECT_GT(chunks[0].size(), 6000);
  EXPECT_TRUE(chunks[1].startsWith(QStringLiteral("word")));
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

// Markdown from the installed packages: every chunk holds content and ends with it, every anchor
// names a chunk, and the lines are the text's.
TEST(MarkdownDocumentTest, InstalledDocumentsKeepTheInvariants) {
  QDirIterator it(QStringLiteral("/usr/share/doc"), {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
  int files = 0;
  while (it.hasNext() && files < 300) {
    const QString path = it.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > (4 << 20)) continue;
    SCOPED_TRACE(path.toStdString());
    const QString text = QString::fromUtf8(file.readAll());
    const MarkdownDocument d = MarkdownDocument::of(text);
    ASSERT_EQ(d.lines().join(QLatin1Char('\n')), QString(d.text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    for (const QString& chunk : d.chunks()) {
      ASSERT_FALSE(chunk.trimmed().isEmpty());
      ASSERT_FALSE(chunk.back().isSpace() && chunk.section(QLatin1Char('\n'), -1).trimmed().isEmpty());
    }
    for (const auto& [name, index] : d.anchors()) {
      ASSERT_GE(index, 0);
      ASSERT_LE(index, std::max<qsizetype>(0, d.chunks().size() - 1));
    }
    ++files;
  }
  if (files == 0) GTEST_SKIP() << "no Markdown under /usr/share/doc";
  std::cout << "Markdown documents: " << files << " files\n";
}

}  // namespace
}  // namespace vexa
