#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <functional>

#include "vexa_chat/src/transcripts/agent_markdown.h"

using namespace vexa;

namespace {

QString spansText(const QList<MdSpan>& spans) {
  QStringList parts;
  for (const MdSpan& span : spans) parts << span.toString();
  return parts.join(QStringLiteral(" | "));
}

QString blocksText(const QList<MdBlockPtr>& blocks);

QString blockText(const MdBlock& block) {
  switch (block.kind) {
    case MdBlock::Kind::paragraph:
      return "p[" + spansText(block.as<MdParagraph>()->spans) + "]";
    case MdBlock::Kind::heading: {
      const auto* h = block.as<MdHeading>();
      return "h" + QString::number(h->level) + "[" + spansText(h->spans) + "]";
    }
    case MdBlock::Kind::code: {
      const auto* c = block.as<MdCode>();
      return "code(" + c->language.value_or("") + ")[" + c->text + "]";
    }
    case MdBlock::Kind::quote:
      return "quote{" + blocksText(block.as<MdQuote>()->blocks) + "}";
    case MdBlock::Kind::list: {
      const auto* l = block.as<MdList>();
      QStringList items;
      for (const MdListItem& item : l->items) {
        const QString mark = !item.checked ? "" : *item.checked ? "[x]" : "[ ]";
        items << "item" + mark + "{" + blocksText(item.blocks) + "}";
      }
      return (l->ordered ? "ol" + QString::number(l->start) : QStringLiteral("ul")) + "{" +
             items.join("; ") + "}";
    }
    case MdBlock::Kind::table: {
      const auto* t = block.as<MdTable>();
      QStringList aligns;
      for (MdAlign a : t->aligns) {
        aligns << (a == MdAlign::start ? "start" : a == MdAlign::center ? "center" : "end");
      }
      auto row = [](const QList<QList<MdSpan>>& cells) {
        QStringList out;
        for (const auto& cell : cells) out << spansText(cell);
        return "[" + out.join(" / ") + "]";
      };
      QString out = "table(" + aligns.join(",") + ")" + row(t->header);
      for (const auto& r : t->rows) out += row(r);
      return out;
    }
    case MdBlock::Kind::rule:
      return "hr";
  }
  return {};
}

QString blocksText(const QList<MdBlockPtr>& blocks) {
  QStringList out;
  for (const MdBlockPtr& block : blocks) out << blockText(*block);
  return out.join(QStringLiteral(" "));
}

struct Case {
  const char* input;
  const char* expected;
};

}  // namespace

TEST(AgentMarkdownInline, ReadsStylesCodeSpansAndEscapes) {
  const Case cases[] = {
      {"\\*not\\*", "*not*"},
      {"\\a", "\\a"},
      {"``a ` b``", "a ` b · code"},
      {"`a", "`a"},
      {"a `` b ` c", "a `` b ` c"},
      {"` src/a.ts `", "src/a.ts · code · path src/a.ts"},
      {"`notes.txt:3`", "notes.txt:3 · code · path notes.txt:3"},
      {"`Makefile`", "Makefile · code"},
      {"`README.MD`", "README.MD · code"},
      {"`version.2a`", "version.2a · code"},
      {"`src/`", "src/ · code · path src/"},
      {"`main.ts:7`", "main.ts:7 · code · path main.ts:7"},
      {"*a*", "a · italic"},
      {"**a**", "a · bold"},
      {"***a***", "a · bold · italic"},
      {"~~a~~", "a · strike"},
      {"~a~", "~a~"},
      {"~~~a~~~", "~~~a~~~"},
      {"**a **", "**a **"},
      {"snake_case_name", "snake_case_name"},
      {"_a_b", "_a_b"},
      {"_a_", "a · italic"},
      {"***a**", "*a · bold"},
      {"****a****", "****a****"},
      {"**a `*` b**", "a  · bold | * · bold · code |  b · bold"},
      {"*a **b** c*", "a  · italic | b · bold · italic |  c · italic"},
      {"* a*", "* a*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(spansText(AgentMarkdown::inlineSpans(c.input)), c.expected);
  }
}

TEST(AgentMarkdownInline, ReadsLinksAndAddresses) {
  const Case cases[] = {
      {"[x](https://example.com/a)", "x · link https://example.com/a"},
      {"[x](src/a.ts#L10-L12)", "x · path src/a.ts:10"},
      {"[x](a.md#intro)", "x · path a.md#intro"},
      {"[x](#intro)", "x · path #intro"},
      {"[x](#bad%zz)", "x"},
      {"[x](mailto:y)", "x"},
      {"[x]( <docs/a b.md> \"title\")", "x · path <docs/a"},
      {"[x](<docs/a.md>)", "x · path docs/a.md"},
      {"[x](file:///tmp/a%20b.txt#k)", "x · path /tmp/a b.txt#k"},
      {"[](src/a.ts)", "src/a.ts · path src/a.ts"},
      {"[a]b", "[a]b"},
      {"[a](b", "[a](b"},
      {"[**b** `c` [d](e) <https://f.io>](https://g.io)",
       "b · bold · link https://g.io |   · link https://g.io | c · code · link https://g.io |  "
       "[d](e) <https://f.io> · link https://g.io"},
      {"[see [a](https://a.io)](nowhere)", "see  | a · link https://a.io"},
      {"Go to https://example.com.", "Go to  | https://example.com · link https://example.com | ."},
      {"(see https://en.wikipedia.org/wiki/Foo_(bar))",
       "(see  | https://en.wikipedia.org/wiki/Foo_(bar) · link "
       "https://en.wikipedia.org/wiki/Foo_(bar) | )"},
      {"(https://a.io/x)", "( | https://a.io/x · link https://a.io/x | )"},
      {"xhttps://a.io", "xhttps://a.io"},
      {"http:///nohost", "http:///nohost"},
      {"<https://EXAMPLE.com/A>", "https://example.com/A · link https://example.com/A"},
      {"<not a url>", "<not a url>"},
      {"https://x.io/a/b.ts", "https://x.io/a/b.ts · link https://x.io/a/b.ts"},
      {"See src/app/main.ts:42:7 now",
       "See  | src/app/main.ts:42:7 · path src/app/main.ts:42 |  now"},
      {"v1.2/build and 1.0/2.0", "v1.2/build and 1.0/2.0"},
      {"a.ts alone", "a.ts alone"},
      {"dir\\file.txt", "dir\\file.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(spansText(AgentMarkdown::inlineSpans(c.input)), c.expected);
  }
}

TEST(AgentMarkdownInline, WindowsRulesSeparateWithBackslashes) {
  EXPECT_EQ(spansText(AgentMarkdown::inlineSpans("at C:\\repo\\src\\a.cs:12:3", PathRules::windows)),
            "at  | C:\\repo\\src\\a.cs:12:3 · path C:\\repo\\src\\a.cs:12");
  EXPECT_EQ(spansText(AgentMarkdown::inlineSpans("dir\\file.txt", PathRules::windows)),
            "dir\\file.txt · path dir\\file.txt");
  EXPECT_EQ(spansText(AgentMarkdown::inlineSpans("[x](file:///C:/a.txt)", PathRules::windows)),
            "x · path C:/a.txt");
  EXPECT_EQ(AgentMarkdown::pathsOf("C:\\repo"), PathRules::windows);
  EXPECT_EQ(AgentMarkdown::pathsOf("\\\\server\\share"), PathRules::windows);
  EXPECT_EQ(AgentMarkdown::pathsOf("/repo"), PathRules::posix);
}

TEST(AgentMarkdownInline, OneLinkLabelSharesOneLinkObject) {
  const QList<MdSpan> spans = AgentMarkdown::inlineSpans("[a **b** c](https://x.io)");
  ASSERT_EQ(spans.size(), 3);
  EXPECT_EQ(spans[0].link.get(), spans[2].link.get());
}

TEST(AgentMarkdownPaths, ResolvesLinksAgainstRoots) {
  struct PathCase {
    const char* path;
    std::optional<QString> root;
    std::optional<QString> local;
  };
  const PathCase local[] = {
      {"src/a.ts", QString("C:\\repo"), QString("C:\\repo\\src\\a.ts")},
      {"src/../b/./a.ts", QString("/repo"), QString("/repo/b/a.ts")},
      {"/etc/x.conf", std::nullopt, QString("/etc/x.conf")},
      {"~/x.txt", QString("/repo"), std::nullopt},
      {"a:b", QString("/repo"), std::nullopt},
      {"src/a.ts", std::nullopt, std::nullopt},
      {"src/a.ts", QString("relative"), std::nullopt},
      {"", QString("/repo"), std::nullopt},
      {"C:x.txt", std::nullopt, std::nullopt},
      {"C:\\a\\b?.txt", std::nullopt, std::nullopt},
  };
  for (const PathCase& c : local) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(MdPathLink(c.path).localPath(c.root), c.local);
  }
  EXPECT_EQ(MdPathLink("../x").inside("/repo"), std::nullopt);
  EXPECT_EQ(MdPathLink("/repo/a").inside("/repo"), QString("/repo/a"));
  EXPECT_EQ(MdPathLink("/repository/a").inside("/repo"), std::nullopt);
  EXPECT_EQ(MdPathLink("a/b").inside("/repo/"), QString("/repo/a/b"));
  EXPECT_EQ(MdPathLink("C:\\Repo\\a").inside("c:\\repo"), QString("C:\\Repo\\a"));
  EXPECT_EQ(MdPathLink("C:\\Repo\\a:b").inside("c:\\repo"), std::nullopt);
  EXPECT_EQ(MdPathLink("~/a").inside("/repo"), std::nullopt);
  EXPECT_EQ(MdPathLink("a.ts", 3).inNear(), nullptr);
  const auto rebased = MdPathLink("a.ts", 3, std::nullopt, QString("src/")).inNear();
  ASSERT_NE(rebased, nullptr);
  EXPECT_EQ(rebased->path, "src/a.ts");
  EXPECT_EQ(rebased->line, 3);
  EXPECT_EQ(rebased->near, std::nullopt);
}

TEST(AgentMarkdownBlocks, ReadsTheDialect) {
  const Case cases[] = {
      {"Title\n---", "p[Title] hr"},
      {"## Title ##", "h2[Title]"},
      {"####### x", "p[####### x]"},
      {"#Title", "p[#Title]"},
      {"# #", "h1[#]"},
      {"- - -", "hr"},
      {"-item", "p[-item]"},
      {"````\na\n```\nb\n`````", "code()[a\n```\nb]"},
      {"```\n    ```\n```js\nx", "code()[    ```\n```js\nx]"},
      {"``` a`b\nc", "p[``` a`b\nc]"},
      {"~~~ a`b\nc\n~~~", "code(a`b)[c]"},
      {"  ```py run\n    x\n   y\n```", "code(py)[  x\n y]"},
      {"> a\n- b", "quote{p[a] ul{item{p[b]}}}"},
      {"> a\n\nb", "quote{p[a]} p[b]"},
      {"> a\nlazy\n# h", "quote{p[a\nlazy]} h1[h]"},
      {">\n> b", "quote{p[b]}"},
      {"1. a\n- b", "ol1{item{p[a]}} ul{item{p[b]}}"},
      {"1. a\n1) b", "ol1{item{p[a]}} ol1{item{p[b]}}"},
      {"7. a\n8. b", "ol7{item{p[a]}; item{p[b]}}"},
      {"- a\n  - b\n    - c", "ul{item{p[a] ul{item{p[b]}; item{p[c]}}}}"},
      {"- a\n\n- b", "ul{item{p[a]}; item{p[b]}}"},
      {"- a\n\ntext", "ul{item{p[a]}} p[text]"},
      {"- a\n\n  more", "ul{item{p[a] p[more]}}"},
      {"- a\nlazy", "ul{item{p[a\nlazy]}}"},
      {"- [x] done", "ul{item[x]{p[done]}}"},
      {"- [ ]", "ul{item[ ]{}}"},
      {"- [y] x", "ul{item{p[[y] x]}}"},
      {"a | b\n--- | :---:\n1 | 2 | 3\n4", "table(start,center)[a / b][1 / 2] p[4]"},
      {"| a | b |\n|--:|:-|\n| x |", "table(end,start)[a / b][x / ]"},
      {"a | b\n--- | --- | ---", "p[a | b\n--- | --- | ---]"},
      {"a \\| b | c\n-|-", "table(start,start)[a | b / c]"},
      {"x\r\ny\rz", "p[x\ny\rz]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(blocksText(AgentMarkdown::parse(c.input, false)), c.expected);
  }
}

TEST(AgentMarkdownBlocks, DocumentModeJoinsLines) {
  const Case cases[] = {
      {"a\nb", "p[a b]"},
      {"a  \nb", "p[a\nb]"},
      {"a\\\nb", "p[a\nb]"},
      {"a\\\\\nb", "p[a\\ b]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(blocksText(AgentMarkdown::parse(c.input, true)), c.expected);
  }
  EXPECT_EQ(blocksText(AgentMarkdown::parse("a\nb", false)), "p[a\nb]");
}

TEST(AgentMarkdownBlocks, BareNamesLinkNearTheLastFolder) {
  const QString text = "See src/app/main.ts\n\n- then `utils.ts`\n- [cfg](conf.json) and `lib/x.ts`";
  EXPECT_EQ(blocksText(AgentMarkdown::parse(text)),
            "p[See  | src/app/main.ts · path src/app/main.ts] "
            "ul{item{p[then  | utils.ts · code · path utils.ts · near src/app/]}; "
            "item{p[cfg · path conf.json · near src/app/ |  and  | lib/x.ts · code · path lib/x.ts]}}");
  // Each call starts without a folder.
  EXPECT_EQ(blocksText(AgentMarkdown::parse("`utils.ts`")), "p[utils.ts · code · path utils.ts]");
}

TEST(AgentMarkdownBlocks, LongTextsStayPlain) {
  const QString exact = QString(AgentMarkdown::kMaxText - 3, 'a') + "\n**";
  EXPECT_EQ(AgentMarkdown::parse("# " + exact.mid(2)).first()->kind, MdBlock::Kind::heading);
  const QString over = "# a\r\n" + QString(AgentMarkdown::kMaxText - 4, 'b');
  const QList<MdBlockPtr> blocks = AgentMarkdown::parse(over);
  ASSERT_EQ(blocks.size(), 1);
  const auto* paragraph = blocks.first()->as<MdParagraph>();
  ASSERT_NE(paragraph, nullptr);
  ASSERT_EQ(paragraph->spans.size(), 1);
  EXPECT_EQ(paragraph->spans.first().text, over);
}

// Pathological nesting stops at the depth limits and still keeps every character.
TEST(AgentMarkdownBlocks, DeepNestingIsBounded) {
  const QList<MdBlockPtr> quotes = AgentMarkdown::parse(QString(200'000, '>'));
  int depth = 0;
  const MdBlock* block = quotes.first().get();
  while (const auto* quote = block->as<MdQuote>()) {
    ++depth;
    ASSERT_EQ(quote->blocks.size(), 1);
    block = quote->blocks.first().get();
  }
  EXPECT_EQ(depth, AgentMarkdown::kMaxBlockDepth);
  ASSERT_NE(block->as<MdParagraph>(), nullptr);
  EXPECT_EQ(block->as<MdParagraph>()->spans.first().text.size(), 200'000 - depth);

  EXPECT_EQ(blocksText(AgentMarkdown::parse(QString(200'000, '*'))), "hr");

  QString stars;
  for (int i = 0; i < 40; ++i) stars += i % 2 ? "**" : "_";
  stars += "x";
  for (int i = 39; i >= 0; --i) stars += i % 2 ? "**" : "_";
  QString shown;
  for (const MdSpan& span : AgentMarkdown::inlineSpans(stars)) shown += span.text;
  EXPECT_TRUE(shown.contains("x"));
  EXPECT_GT(shown.size(), 1);  // the levels past the limit show their markers
}

// Documents kept with the tests, and this repository's own, read to the saved outlines.
// VEXA_UPDATE_GOLDEN=1 writes the outlines anew.
TEST(AgentMarkdownGolden, DocumentsReadToTheirOutlines) {
  const QDir dir(QStringLiteral(VEXA_CHAT_TEST_DATA "/markdown"));
  const QStringList documents = dir.entryList({"*.md"}, QDir::Files, QDir::Name);
  ASSERT_FALSE(documents.isEmpty());
  const bool update = qEnvironmentVariableIsSet("VEXA_UPDATE_GOLDEN");
  for (const QString& name : documents) {
    SCOPED_TRACE(name.toStdString());
    QFile source(dir.filePath(name));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(source.readAll());
    QString outline;
    for (bool document : {true, false}) {
      outline += document ? "== document\n" : "== chat\n";
      for (const MdBlockPtr& block : AgentMarkdown::parse(text, document)) {
        outline += blockText(*block) + "\n";
      }
    }
    QFile golden(dir.filePath(name + ".golden"));
    if (update) {
      ASSERT_TRUE(golden.open(QIODevice::WriteOnly | QIODevice::Truncate));
      golden.write(outline.toUtf8());
      continue;
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(outline.toStdString(), golden.readAll().toStdString());
  }
}

// A seeded generator of Markdown-like text: every input reads without failing, and the model
// keeps its promises (no empty span, rows as wide as the header). VEXA_MARKDOWN_FUZZ_ROUNDS runs
// more inputs, and VEXA_MARKDOWN_FUZZ_SEED another seed, for a longer search.
TEST(AgentMarkdownFuzz, RandomMarkdownReadsSoundly) {
  const QStringList pieces = {
      "*", "**", "***", "_", "__", "~~", "~", "`", "``", "```", "~~~", "[", "]", "(", ")", "<",
      ">", "> ", "#", "## ", "- ", "+ ", "* ", "1. ", "2) ", "[ ] ", "[x] ", "|", " | ", "---",
      ":--", "\\", "\\*", "\n", "\n\n", "\r\n", "  ", "\t", "    ", "https://", "http://a.io/",
      "x.io", "src/", "a.ts", ":12", "#L3", "file://", "%2", "%20", "word", "é", "😀", "\u00a0",
      "!", ".", ",", ")", "mailto:", "C:\\", "../", "~/", "@", QString(QChar(0))};
  const int rounds = qEnvironmentVariableIsSet("VEXA_MARKDOWN_FUZZ_ROUNDS")
                         ? qEnvironmentVariableIntValue("VEXA_MARKDOWN_FUZZ_ROUNDS")
                         : 4000;
  const quint32 seed = qEnvironmentVariableIsSet("VEXA_MARKDOWN_FUZZ_SEED")
                           ? quint32(qEnvironmentVariableIntValue("VEXA_MARKDOWN_FUZZ_SEED"))
                           : 20261218u;
  QRandomGenerator random(seed);
  const QStringList prefixes = {"", "> ", "  ", "- ", "1. ", "    ", "\t", "> - ", "| "};
  for (int round = 0; round < rounds; ++round) {
    QString text;
    const int count = int(random.bounded(1, 120));
    for (int i = 0; i < count; ++i) {
      if (i > 0 && random.bounded(8) == 0) text += "\n" + prefixes[random.bounded(prefixes.size())];
      text += pieces[random.bounded(pieces.size())];
    }
    if (round % 100 == 0) {
      const QString piece = pieces[random.bounded(pieces.size())];
      text += piece.repeated(int(random.bounded(1, 3000)));
    }
    SCOPED_TRACE(round);
    for (bool document : {false, true}) {
      std::function<void(const QList<MdBlockPtr>&)> check = [&](const QList<MdBlockPtr>& blocks) {
        for (const MdBlockPtr& block : blocks) {
          ASSERT_NE(block, nullptr);
          auto spansOk = [](const QList<MdSpan>& spans) {
            for (const MdSpan& span : spans) ASSERT_FALSE(span.text.isEmpty());
          };
          if (const auto* p = block->as<MdParagraph>()) spansOk(p->spans);
          if (const auto* h = block->as<MdHeading>()) spansOk(h->spans);
          if (const auto* q = block->as<MdQuote>()) check(q->blocks);
          if (const auto* l = block->as<MdList>()) {
            for (const MdListItem& item : l->items) check(item.blocks);
          }
          if (const auto* t = block->as<MdTable>()) {
            EXPECT_EQ(t->aligns.size(), t->header.size());
            for (const auto& row : t->rows) EXPECT_EQ(row.size(), t->header.size());
          }
        }
      };
      check(AgentMarkdown::parse(text, document));
    }
  }
}
