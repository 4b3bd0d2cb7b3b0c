#include <gtest/gtest.h>

#include <memory>

#include "vexa_ui/src/diff/diff_code.h"
#include "vexa_ui/src/diff/diff_highlighter.h"
#include "vexa_ui/src/diff/diff_paragraph.h"
#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/theme/theme_extensions.h"

using namespace vexa;

namespace {

// Marks every line's first character as a keyword and counts its calls.
class CountingHighlight : public DiffHighlighter {
 public:
  TextMarks diff(const QString& text, const QString&) override {
    ++diffCalls;
    std::vector<LineMarks> lines;
    for (int i = 0; i < text.count(QLatin1Char('\n')) + 1; ++i) lines.push_back(std::vector<CodeMark>{{0, 1, CodeToken::keyword}});
    return lines;
  }
  TextMarks changedWords(const QString&, int budget) override {
    ++wordCalls;
    lastBudget = budget;
    return std::nullopt;
  }
  int diffCalls = 0;
  int wordCalls = 0;
  int lastBudget = 0;
};

struct HighlightInstalled {
  HighlightInstalled() {
    DiffHighlighter::install(highlight);
  }
  ~HighlightInstalled() {
    DiffHighlighter::install(nullptr);
  }
  std::shared_ptr<CountingHighlight> highlight = std::make_shared<CountingHighlight>();
};

QString joined(const std::vector<DiffRun>& runs) {
  QString out;
  for (const auto& run : runs) out += run.text;
  return out;
}

const SyntaxColors kSyntax = SyntaxColors::defaults(false);
const StatusColors kStatus = StatusColors::defaults(false);

}  // namespace

TEST(DiffCode, MarksOnlyDiffsUpToTheLimitAndCachesTheLast32) {
  HighlightInstalled installed;
  auto& h = *installed.highlight;
  // The cache lives for the process: texts of this run are its own.
  static int run = 0;
  const QString tag = QStringLiteral("run%1 ").arg(++run);
  // Exactly at the limit: marked; one more: not.
  QString atLimit = QStringLiteral("+") + tag;
  atLimit += QString(DiffCode::kMaxMarkedLength - atLimit.size(), QLatin1Char('x'));
  EXPECT_TRUE(DiffCode::of(atLimit, "a.cpp").syntax.has_value());
  EXPECT_EQ(h.lastBudget, DiffCode::kWordBudget);
  EXPECT_FALSE(DiffCode::of(atLimit + "x", "a.cpp").syntax.has_value());
  EXPECT_EQ(h.diffCalls, 1);
  EXPECT_FALSE(DiffCode::of(tag + "plain prose\nnot a diff", "a.cpp").syntax.has_value());
  EXPECT_EQ(h.diffCalls, 1);
  EXPECT_FALSE(DiffCode::of("+x" + tag, "notes").syntax.has_value()) << "no language: no syntax marks";
  EXPECT_EQ(h.wordCalls, 2) << "only marked texts are word-matched";

  // Fill the cache with 32 texts, touch the first, add a 33rd: the second is dropped.
  h.diffCalls = 0;
  for (int i = 0; i < 32; ++i) DiffCode::of(QStringLiteral("+%1line %2").arg(tag).arg(i), "a.cpp");
  EXPECT_EQ(h.diffCalls, 32);
  EXPECT_EQ(DiffCode::cachedTexts(), 32);
  DiffCode::of("+" + tag + "line 0", "a.cpp");
  EXPECT_EQ(h.diffCalls, 32) << "a cached text is not marked again";
  DiffCode::of("+" + tag + "line 32", "a.cpp");
  DiffCode::of("+" + tag + "line 0", "a.cpp");
  EXPECT_EQ(h.diffCalls, 33) << "the text just used stayed";
  DiffCode::of("+" + tag + "line 1", "a.cpp");
  EXPECT_EQ(h.diffCalls, 34) << "the least recently used was dropped";
  EXPECT_EQ(DiffCode::cachedTexts(), 32);
}

TEST(DiffCode, TheHighlighterLibraryMarksDiffsByDefault) {
  const DiffMarks marks = DiffCode::of(QStringLiteral("@@ -1 +1 @@\n-int alpha = 1;\n+int alpha = 2;"), "src/x.cpp");
  ASSERT_TRUE(marks.syntax && marks.syntax->size() == 3);
  EXPECT_FALSE((*marks.syntax)[0].has_value());
  EXPECT_EQ((*marks.syntax)[2], (std::vector<CodeMark>{{0, 3, CodeToken::keyword}, {12, 13, CodeToken::number}}));
  ASSERT_TRUE(marks.words && (*marks.words)[1].has_value());
  EXPECT_EQ(*(*marks.words)[1], (std::vector<CodeMark>{{12, 13, CodeToken::removed}}));
}

TEST(DiffCode, LineRunsTabsTrailingSpaceAndCarriageReturns) {
  const auto added = DiffCode::lineColors("+", kStatus);
  struct Case {
    QString line;
    QString shown;
  };
  for (const Case& c : {Case{"+\tx", "+    x"}, Case{"+abc\tx", "+abc x"}, Case{"-gone\r", "-gone"}, Case{"\r", "\r"},
                        Case{"", " "}}) {
    EXPECT_EQ(joined(DiffCode::line(c.line, {}, kSyntax, added)), c.shown) << c.line.toStdString();
  }
  // Trailing white space on an added line gets the removed-word background.
  auto runs = DiffCode::line("+code  ", {}, kSyntax, added);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].color, kStatus.success.toQColor());
  EXPECT_EQ(runs[1].text, "code");
  EXPECT_FALSE(runs[1].background.has_value());
  EXPECT_EQ(runs[2].text, "  ");
  EXPECT_EQ(runs[2].background, kStatus.removedWord.toQColor());
  for (const QString& other : {QStringLiteral("-code  "), QStringLiteral(" code  ")}) {
    for (const auto& run : DiffCode::line(other, {}, kSyntax, DiffCode::lineColors(other, kStatus))) {
      EXPECT_FALSE(run.background.has_value()) << other.toStdString();
    }
  }
  // Syntax and word marks split the content; comments are italic.
  std::vector<CodeMark> syntax{{0, 2, CodeToken::keyword}, {3, 9, CodeToken::comment}};
  std::vector<CodeMark> words{{1, 4, CodeToken::added}};
  runs = DiffCode::line("+if // note", syntax, kSyntax, added, 4, words);
  QStringList texts;
  for (const auto& r : runs) texts << r.text;
  EXPECT_EQ(texts, (QStringList{"+", "i", "f", " ", "/", "/ not", "e"}));
  EXPECT_EQ(runs[1].color, kSyntax.keyword.toQColor());
  EXPECT_FALSE(runs[1].background.has_value());
  EXPECT_EQ(runs[2].background, kStatus.addedWord.toQColor());
  EXPECT_TRUE(runs[4].italic);
  EXPECT_EQ(runs[4].background, kStatus.addedWord.toQColor());
  EXPECT_FALSE(runs[5].background.has_value());
}

TEST(DiffCode, TintsColoursAndColumns) {
  EXPECT_FALSE(DiffCode::lineTint("--- a/x", kStatus, true).has_value());
  EXPECT_EQ(DiffCode::lineTint("--- a/x", kStatus, false), kStatus.removedLine.toQColor());
  EXPECT_EQ(DiffCode::lineTint("+x", kStatus, true), kStatus.addedLine.toQColor());
  EXPECT_FALSE(DiffCode::lineTint(" x", kStatus, true).has_value());
  EXPECT_EQ(DiffCode::colorOf(CodeToken::literal, kSyntax), kSyntax.number.toQColor());
  EXPECT_FALSE(DiffCode::colorOf(CodeToken::hunk, kSyntax).has_value());
  EXPECT_EQ(DiffCode::columns("abc", 4), 3);
  EXPECT_EQ(DiffCode::columns("\t", 4), 4);
  EXPECT_EQ(DiffCode::columns(QString(QChar(233)), 4), 1);
  EXPECT_EQ(DiffCode::columns(QString(QChar(0x4E2D)), 4), 2);
  EXPECT_EQ(DiffCode::columns(QString::fromUcs4(U"\U0001F600"), 4), 2) << "one code point, two code units";
}

TEST(DiffParagraph, MergesAdjacentBandsAndSkipsFileHeaders) {
  const QString text = QStringLiteral(
      "--- a/f.txt\n"
      "+++ b/f.txt\n"
      "@@ -1,3 +1,4 @@\n"
      "+one\n"
      "+two\n"
      " same\n"
      "+three\n"
      "-four\n"
      "--- dashes");
  DiffParagraph paragraph(text, "f.txt");
  paragraph.resize(400, 300);
  paragraph.show();
  EXPECT_EQ(paragraph.toPlainText(), text);
  const auto& tints = paragraph.tints();
  const StatusColors status = *themeOf(&paragraph)->status;
  const int one = int(text.indexOf("+one"));
  const int same = int(text.indexOf(" same"));
  const int three = int(text.indexOf("+three"));
  const int four = int(text.indexOf("-four"));
  ASSERT_EQ(tints.size(), 3u);
  EXPECT_EQ(tints[0], (DiffTint{one, same - 1, status.addedLine.toQColor()}));
  EXPECT_EQ(tints[1], (DiffTint{three, four - 1, status.addedLine.toQColor()}));
  EXPECT_EQ(tints[2], (DiffTint{four, int(text.size()), status.removedLine.toQColor()}))
      << "a removed line and the later \"---\" line share a band";
  const auto bands = paragraph.bands();
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_LT(bands[0].top, bands[0].bottom);
  EXPECT_GT(bands[1].top, bands[0].bottom) << "the context line splits the bands";
}
