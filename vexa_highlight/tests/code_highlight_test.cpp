#include <gtest/gtest.h>

#include <QSet>

#include "vexa_highlight/src/code_highlight.h"
#include "vexa_highlight/tests/highlight_test_support.h"

namespace vexa {
namespace {

using testing::expectSpans;
using testing::spans;

TEST(CodeHighlightTest, MarksEqualHashAndPrint) {
  const CodeMark mark{3, 7, CodeToken::keyword};
  EXPECT_EQ(mark, (CodeMark{3, 7, CodeToken::keyword}));
  EXPECT_NE(mark, (CodeMark{3, 7, CodeToken::type}));
  EXPECT_EQ(qHash(mark), qHash(CodeMark{3, 7, CodeToken::keyword}));
  EXPECT_EQ(mark.toString(), QStringLiteral("CodeToken.keyword 3-7"));
  EXPECT_EQ(toString(CodeToken::hunk), QStringLiteral("CodeToken.hunk"));
}

TEST(CodeHighlightTest, EmptyTextsLimitsAndUnknownLanguages) {
  EXPECT_TRUE(CodeHighlight::marks(QString(), QStringLiteral("dart")).empty());
  EXPECT_EQ(CodeHighlight::lines(QString(), QStringLiteral("dart")).size(), 1u);
  EXPECT_EQ(CodeHighlight::lines(QStringLiteral("a\nb\n"), QStringLiteral("dart")).size(), 3u);
  const QString text = QStringLiteral("var x");
  EXPECT_EQ(CodeHighlight::marks(text, QStringLiteral("dart"), int(text.size())).size(), 1u);
  EXPECT_TRUE(CodeHighlight::marks(text, QStringLiteral("dart"), int(text.size()) - 1).empty());
  const auto over = CodeHighlight::lines(QStringLiteral("var\nx"), QStringLiteral("dart"), 2);
  ASSERT_EQ(over.size(), 2u);
  EXPECT_TRUE(over[0].empty() && over[1].empty());
  EXPECT_TRUE(CodeHighlight::marks(text, std::nullopt).empty());
  EXPECT_TRUE(CodeHighlight::marks(text, QStringLiteral("klingon")).empty());
  EXPECT_EQ(spans(text, QStringLiteral("DART")), spans(text, QStringLiteral("dart")));
  EXPECT_EQ(spans(QStringLiteral("let x = null"), QStringLiteral("js")),
            (std::vector<std::string>{"keyword let", "literal null"}));
}

TEST(CodeHighlightTest, KnowsIdsAliasesInAnyCase) {
  for (const char* id : {"dart", "JSX", "javascriptreact", "c#", "Objective-C++", "yml", "gitattributes", "sqlite"})
    EXPECT_TRUE(CodeHighlight::knows(QString::fromLatin1(id))) << id;
  EXPECT_FALSE(CodeHighlight::knows(QStringLiteral("fish")));
}

TEST(CodeHighlightTest, LinesCutMarksAtLineFeeds) {
  const QString text = QStringLiteral("x /* a\nbb\ncc */ y\r\nz");
  const auto lines = CodeHighlight::lines(text, QStringLiteral("c"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], (CodeMarks{{2, 6, CodeToken::comment}}));
  EXPECT_EQ(lines[1], (CodeMarks{{0, 2, CodeToken::comment}}));
  EXPECT_EQ(lines[2], (CodeMarks{{0, 5, CodeToken::comment}}));
  EXPECT_TRUE(lines[3].empty());

  // A mark that ends at a line feed leaves nothing on the next line; a covered CR stays in its line.
  const QString two = QStringLiteral("ab\r\ncd");
  const auto split = CodeHighlight::byLine(two, {{0, 3, CodeToken::string}, {3, 6, CodeToken::number}});
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[0], (CodeMarks{{0, 3, CodeToken::string}}));
  EXPECT_EQ(split[1], (CodeMarks{{0, 2, CodeToken::number}}));
}

struct PathCase {
  const char* path;
  const char* firstLine;
  const char* language;
};

TEST(CodeHighlightTest, LanguageOfNamesExtensionsAndFirstLines) {
  const PathCase cases[] = {
      {"src/Main.DART", nullptr, "dart"},
      {"C:\\work\\app.dart", nullptr, "dart"},
      {"Dockerfile", nullptr, "dockerfile"},
      {"Dockerfile.dev", nullptr, "dockerfile"},
      {"Containerfile", nullptr, "dockerfile"},
      {".env", nullptr, "ini"},
      {".env.local", nullptr, "ini"},
      {"CMakeLists.txt", nullptr, "cmake"},
      {"x.h", nullptr, "cpp"},
      {"x.h", "#import <Foundation/Foundation.h>", "objective-c"},
      {"x.h", "  # import \"a.h\"", "objective-c"},
      {"x.h", "#importer", "cpp"},
      {"x.h", "@interface A", "objective-c"},
      {"x.h", "NS_ASSUME_NONNULL_BEGIN", "objective-c"},
      {"run", "#!/usr/bin/env -S node --flag", "javascript"},
      {"run", "#!/usr/bin/python3.11", "python"},
      {"run", "#!/bin/fish", nullptr},
      {"run", "#!  /bin/sh\u3000-e", "shell"},
      {"run", nullptr, nullptr},
      {"a.py", "#!/bin/sh", "python"},
      {"a.unknown", "echo", nullptr},
      {"podfile.lock", nullptr, "yaml"},
      {".md", nullptr, "markdown"},
      {".", nullptr, nullptr},
      {"dir/", nullptr, nullptr},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<QString> first =
        c.firstLine ? std::optional(QString::fromUtf8(c.firstLine)) : std::nullopt;
    const std::optional<QString> expected =
        c.language ? std::optional(QString::fromLatin1(c.language)) : std::nullopt;
    EXPECT_EQ(CodeHighlight::languageOf(QString::fromUtf8(c.path), first), expected);
  }
}

TEST(CodeHighlightTest, VocabularyRules) {
  expectSpans({
      // A single capital is a type word in TypeScript; in JavaScript too short to be capitalised.
      {"typescript", "let a: T", {"keyword let", "type T"}},
      {"javascript", "let a = T", {"keyword let"}},
      // "cpp" knows the Objective-C directives.
      {"cpp", "@interface Foo", {"keyword @interface", "type Foo"}},
      // Only SQL compares words in any case.
      {"sql", "SELECT Select select", {"keyword SELECT", "keyword Select", "keyword select"}},
      {"python", "True true", {"literal True"}},
  });
}

}  // namespace
}  // namespace vexa
