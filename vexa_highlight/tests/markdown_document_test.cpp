#include <gtest/gtest.h>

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
