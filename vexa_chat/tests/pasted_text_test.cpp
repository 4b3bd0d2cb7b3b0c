#include <gtest/gtest.h>

#include "vexa_chat/src/chat/pasted_text.h"

using namespace vexa;

namespace {

QString linesOf(int count, qsizetype width = 1) {
  QStringList lines;
  for (int i = 0; i < count; ++i) lines << QString(width, 'l');
  return lines.join('\n');
}

}  // namespace

TEST(PastedText, LinesCollapsesNamesAndHeaders) {
  EXPECT_EQ(PastedText::lines("a\nb\n\n"), 2);
  EXPECT_EQ(PastedText::lines(""), 1);
  EXPECT_FALSE(PastedText::collapses(linesOf(19, 999 / 19 - 1).leftJustified(999, 'x')));
  EXPECT_TRUE(PastedText::collapses(QString(1000, 'x')));
  EXPECT_TRUE(PastedText::collapses(linesOf(20)));
  EXPECT_FALSE(PastedText::collapses(linesOf(19) + "\n\n\n"));
  EXPECT_EQ(PastedText::header(PastedText::name(3), "one"), "[Pasted text #3] (1 line):");
  EXPECT_EQ(PastedText::header(PastedText::name(4), "a\nb"), "[Pasted text #4] (2 lines):");
}

TEST(PastedText, FencesLongerThanAnyRunInside) {
  EXPECT_EQ(PastedText::fenced("plain"), "```\nplain\n```");
  EXPECT_EQ(PastedText::fenced("a ```` b `` c"), "`````\na ```` b `` c\n`````");
  EXPECT_EQ(PastedText::fenced("+x", "diff"), "```diff\n+x\n```");
}

TEST(PastedText, PreviewIsTheFirstNonBlankLineOnOneLine) {
  EXPECT_EQ(PastedText::preview("\n  \n  hello\t world  \nnext"), "hello world");
  EXPECT_EQ(PastedText::preview(QString(80, 'a')), QString(80, 'a'));
  EXPECT_EQ(PastedText::preview(QString(81, 'a')), QString(80, 'a') + "…");
  EXPECT_EQ(PastedText::preview(" \n\t\n"), "");
}

TEST(PastedText, NextCountsPastMarksAndPasteNames) {
  const QList<ChatAttachment> pastes = {ChatAttachment::paste("Pasted text #9", "x"),
                                        ChatAttachment::file("Pasted text #50", "not a paste"),
                                        ChatAttachment::paste("odd name", "x")};
  EXPECT_EQ(PastedText::next("see [Pasted text #2] and [Pasted text #7]", pastes), 10);
  EXPECT_EQ(PastedText::next("[Pasted text #12]", {}), 13);
  EXPECT_EQ(PastedText::next("nothing", {}), 1);
  // A number too large to count past is not a name this composer made.
  EXPECT_EQ(PastedText::next("[Pasted text #99999999999999999999] [Pasted text #4]", {}), 5);
  EXPECT_EQ(PastedText::next("[Pasted text #9223372036854775807]", {}), 1);
}

TEST(PastedText, SplitRecoversWrittenOutPastes) {
  const auto first = ChatAttachment::paste(PastedText::name(1), "line one\nline ``` two");
  const auto second = ChatAttachment::paste(PastedText::name(2), "solo");
  const QString sent = ChatAttachment::message("fix these", {first, second});
  const auto split = PastedText::split(sent);
  EXPECT_EQ(split.text, "fix these");
  EXPECT_EQ(split.pastes, QList<ChatAttachment>({first, second}));

  EXPECT_EQ(PastedText::split(second.prompt()).text, "");
  EXPECT_EQ(PastedText::split(second.prompt()).pastes.size(), 1);

  const QString invalid[] = {
      "words\n\n[Pasted text #1] (3 lines):\n```\na\nb\n```",      // wrong line count
      "words\n\n[Pasted text #1] (2 lines):\n```\na\nb\n```\nmore",  // text after the fence
      "words\n[Pasted text #1] (1 line):\n```\na\n```",              // no blank line before
      "words\n\n[Pasted text #1] (1 line):\n````\na\n````",          // not the sender's fence
      "words\n\n[Pasted text #1] (1 line):\n```\na \n```",           // trailing white space
      "words\n\n[Pasted text #1] (1 line):\n```\n```",
  };
  for (const QString& text : invalid) {
    const auto kept = PastedText::split(text);
    EXPECT_TRUE(kept.pastes.isEmpty()) << text.toStdString();
    EXPECT_EQ(kept.text, text);
  }
  // A later header inside the block of an earlier paste is part of that block.
  const auto outer = ChatAttachment::paste(PastedText::name(1), second.prompt());
  const auto nested = PastedText::split(ChatAttachment::message("go", {outer}));
  EXPECT_EQ(nested.pastes, QList<ChatAttachment>({outer}));
}

TEST(PastedTextEdits, PlaceLeavesAMarkOnlyBetweenWords) {
  const QString mark = PastedText::mark(PastedText::name(1));
  struct Case {
    TextFieldValue value;
    QString text;
    qsizetype caret;
  } cases[] = {
      {TextFieldValue::caret("", 0), "", 0},
      {TextFieldValue::caret("typed", 5), "typed", 5},
      {{"typed", -1, -1}, "typed", 5},
      {TextFieldValue::caret("typed", 0), "typed", 0},
      {TextFieldValue::caret("fixnow", 3), "fix " + mark + " now", 4 + mark.size() + 1},
      {TextFieldValue::caret("fix  now", 4), "fix " + mark + " now", 4 + mark.size()},
      {{"fix this now", 4, 8}, "fix " + mark + " now", 4 + mark.size()},  // selection replaced
      {{"fix this", 8, 4}, "fix ", 4},                                    // at the end: no mark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    EXPECT_EQ(PastedTextEdits::place(c.value, mark), TextFieldValue::caret(c.text, c.caret))
        << c.value.text.toStdString();
  }
}

TEST(PastedTextEdits, ExpandPutsTheTextInPlace) {
  const auto paste = ChatAttachment::paste(PastedText::name(2), "full\ntext");
  const QString mark = PastedText::mark(paste.path());
  EXPECT_EQ(PastedTextEdits::expand({"a " + mark + " b", 0, 0, 0, 1}, paste),
            TextFieldValue::caret("a full\ntext b", 11));
  // Without its mark: in place of the selection, as the field replaces a range.
  EXPECT_EQ(PastedTextEdits::expand(TextFieldValue::caret("ab", 1), paste),
            TextFieldValue::caret("afull\ntextb", 10));
  EXPECT_EQ(PastedTextEdits::expand({"ab", -1, -1}, paste), (TextFieldValue{"abfull\ntext", -1, -1}));
  EXPECT_EQ(PastedTextEdits::expand({"xyz", 0, 3, 0, 3}, paste),
            (TextFieldValue{"full\ntext", 0, 9, 0, 9}));
}

TEST(PastedTextEdits, RemoveTakesOneTouchingSpace) {
  const auto paste = ChatAttachment::paste(PastedText::name(1), "x");
  const QString mark = PastedText::mark(paste.path());
  struct Case {
    TextFieldValue value;
    TextFieldValue expected;
  } cases[] = {
      {TextFieldValue::caret("fix " + mark + " now", 2), TextFieldValue::caret("fix now", 2)},
      {TextFieldValue::caret(mark + " now", 20), TextFieldValue::caret("now", 3)},
      {{"fix " + mark, -1, -1}, TextFieldValue::caret("fix", 3)},
      {TextFieldValue::caret("a " + mark + "b" + mark, 1), TextFieldValue::caret("ab", 1)},
      {{"no marks", 1, 3, 0, 2}, {"no marks", 1, 3, 0, 2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PastedTextEdits::remove(c.value, paste), c.expected) << c.value.text.toStdString();
}
