#include <gtest/gtest.h>

#include <QStringList>

#include "vexa_highlight/tests/highlight_test_support.h"

namespace vexa {
namespace {

using testing::expectSpans;

// Each line's marks as "token text" words, "-" for an absent entry.
std::vector<std::string> perLine(const QString& diff, const std::vector<LineMarks>& entries) {
  const QStringList lines = diff.split(QLatin1Char('\n'));
  std::vector<std::string> out;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i]) {
      out.push_back("-");
      continue;
    }
    std::string line;
    for (const CodeMark& m : *entries[i]) {
      const QString content = lines[qsizetype(i)].mid(1);
      if (!line.empty()) line += ", ";
      line += (toString(m.token).mid(10) + QLatin1Char(' ') + content.mid(m.start, m.end - m.start)).toStdString();
    }
    out.push_back(line);
  }
  return out;
}

TEST(DiffScannerTest, HeadersHunksAndLines) {
  expectSpans({
      {"diff", "diff --git a/x b/x\n--- a/x\n+++ b/x\n@@ -1,2 +1,2 @@ f()\n ctx\n-old\n+new\n\\ No newline\n\n+more",
       {"meta diff --git a/x b/x", "meta --- a/x", "meta +++ b/x", "hunk @@ -1,2 +1,2 @@ f()", "removed -old",
        "added +new", "meta \\ No newline", "added +more"}},
      // Missing counts mean one line each; "+++ " inside a hunk whose new count is not used up is a line.
      {"diff", "@@ -1 +1 @@\n-a\n+++ b\n+++ c", {"hunk @@ -1 +1 @@", "removed -a", "added +++ b", "meta +++ c"}},
      {"diff", "@@@ -1,1 -1,1 +1,1 @@@\n@@ x\n---\n-- \nplain", {"hunk @@@ -1,1 -1,1 +1,1 @@@", "hunk @@ x",
                                                                "meta ---", "meta -- "}},
      {"diff", "@@ -1,1 +1,1 @@\r\n-a\r\n+b\r\n", {"hunk @@ -1,1 +1,1 @@\r", "removed -a\r", "added +b\r"}},
  });
}

TEST(DiffMarksTest, FromTheHunkOrTheWholeTexts) {
  const QString diff = QStringLiteral("diff --git a/a.c b/a.c\n@@ -2,3 +2,3 @@\n int a;\n-x = 1;\n+y = \"s\";\n */");
  // Hunk pass: context and added lines together as the new side, removed ones as the old side.
  EXPECT_EQ(perLine(diff, CodeHighlight::diff(diff, QStringLiteral("c"))),
            (std::vector<std::string>{"-", "-", "keyword int", "number 1", "string \"s\"", ""}));
  // With the texts, a context line inside a comment opened above the hunk is a comment.
  const QString before = QStringLiteral("/*\nint a;\nx = 1;\n*/\n");
  const QString after = QStringLiteral("/*\nint a;\ny = \"s\";\n*/\n");
  EXPECT_EQ(perLine(diff, CodeHighlight::diff(diff, QStringLiteral("c"), before, after)),
            (std::vector<std::string>{"-", "-", "comment int a;", "comment x = 1;", "comment y = \"s\";", "comment */"}));
  // Lines ending in CR against texts with bare line feeds still take the texts' marks.
  QString crlf = diff;
  crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  EXPECT_EQ(perLine(crlf, CodeHighlight::diff(crlf, QStringLiteral("c"), before, after))[2], "comment int a;");
  // No scanner: nothing but absent entries.
  for (const LineMarks& entry : CodeHighlight::diff(diff, QStringLiteral("klingon"), before, after)) EXPECT_FALSE(entry);
}

TEST(DiffMarksTest, TextsOverTheFileLimitAreIgnored) {
  const QString diff = QStringLiteral("@@ -1,1 +1,1 @@\n-x\n+x");
  QString after = QStringLiteral("/*\n");
  after += QString(CodeHighlight::kFileLimit - after.size(), QLatin1Char('x'));
  // The added line is "x": not the after text's line 1 ("/*"), so the hunk pass marks it.
  EXPECT_EQ(CodeHighlight::diff(diff, QStringLiteral("c"), std::nullopt, after)[2], CodeMarks{});
  const QString used = QStringLiteral("@@ -1,1 +1,1 @@\n-x\n+/*");
  EXPECT_EQ(perLine(used, CodeHighlight::diff(used, QStringLiteral("c"), std::nullopt, after))[2], "comment /*");
  EXPECT_EQ(perLine(used, CodeHighlight::diff(used, QStringLiteral("c"), std::nullopt, after + QLatin1Char('x')))[2],
            "comment /*");  // from the hunk pass now, which sees the same line
}

struct WordCase {
  const char* name;
  const char* diff;
  std::vector<std::string> expected;
  int budget = CodeHighlight::kWordBudget;
};

TEST(ChangedWordsTest, Cases) {
  const WordCase cases[] = {
      {"one range each", "@@ -1 +1 @@\n-foo(a, b)\n+foo(a, c)", {"-", "removed b", "added c"}},
      {"only a CR differs", "@@ -1 +1 @@\n-same\r\n+same", {"-", "", ""}},
      {"unlike lines stay unpaired", "@@ -1 +1 @@\n-alpha beta\n+gamma delta", {"-", "-", "-"}},
      {"best pairing", "@@ -1,2 +1,2 @@\n-one two three\n-zz\n+qq\n+one two four",
       {"-", "removed three", "-", "-", "added four"}},
      {"white space alone is marked", "@@ -1 +1 @@\n-a  b\n+a b", {"-", "removed   ", "added  "}},
      {"bridged over one blank", "@@ -1 +1 @@\n-let x y = 1\n+let p q = 1", {"-", "removed x y", "added p q"}},
      {"not bridged over a word", "@@ -1 +1 @@\n-let x a y = 1\n+let p a q = 1",
       {"-", "removed x, removed y", "added p, added q"}},
      {"no newline marker inside the block", "@@ -1 +1 @@\n-a b c\n\\ No newline at end of file\n+a b d",
       {"-", "removed c", "-", "added d"}},
      {"no budget", "@@ -1 +1 @@\n-foo(a, b)\n+foo(a, c)", {"-", "-", "-"}, 0},
      {"budget below the words", "@@ -1 +1 @@\n-foo(a, b)\n+foo(a, c)", {"-", "-", "-"}, 5},
      {"not a diff", "just\ntext", {"-", "-"}},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString diff = QString::fromLatin1(c.diff);
    EXPECT_EQ(perLine(diff, CodeHighlight::changedWords(diff, c.budget)), c.expected);
  }
}

TEST(ChangedWordsTest, LongLinesAndLargeBlocks) {
  auto block = [](int removed, int added) {
    QString diff = QStringLiteral("@@ -1,%1 +1,%2 @@\n").arg(removed).arg(added);
    for (int i = 0; i < removed; ++i) diff += QStringLiteral("-line %1 a b\n").arg(i);
    for (int i = 0; i < added; ++i) diff += QStringLiteral("+line %1 a c\n").arg(i);
    return diff;
  };
  auto paired = [](const std::vector<LineMarks>& entries) {
    return std::count_if(entries.begin(), entries.end(), [](const LineMarks& e) { return e.has_value(); });
  };
  EXPECT_EQ(paired(CodeHighlight::changedWords(block(40, 30))), 0);  // 1,200 pairs: too many to weigh
  EXPECT_EQ(paired(CodeHighlight::changedWords(block(40, 40))), 80);  // paired line by line
  const QString fits = QStringLiteral("@@ -1 +1 @@\n-") + QString(1999, QLatin1Char('a')) + QStringLiteral("b\n+") +
                       QString(1999, QLatin1Char('a')) + QStringLiteral("c");
  EXPECT_EQ(paired(CodeHighlight::changedWords(fits)), 0);  // one word each that differs: not alike
  const QString spaced = QStringLiteral("@@ -1 +1 @@\n-") + QStringLiteral("a ").repeated(1000) + QStringLiteral("\n+") +
                         QStringLiteral("a ").repeated(999) + QStringLiteral("b ");
  EXPECT_EQ(paired(CodeHighlight::changedWords(spaced)), 2);  // 2,000 characters: paired
  const QString over = QStringLiteral("@@ -1 +1 @@\n-") + QStringLiteral("a ").repeated(1000) + QStringLiteral("x\n+") +
                       QStringLiteral("a ").repeated(999) + QStringLiteral("b x");
  EXPECT_EQ(paired(CodeHighlight::changedWords(over)), 0);  // 2,001: no words, never paired
}

}  // namespace
}  // namespace vexa
