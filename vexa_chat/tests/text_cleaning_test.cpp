#include <gtest/gtest.h>

#include "vexa_chat/src/chat/invisible_text.h"
#include "vexa_chat/src/transcripts/transcript_item.h"

using namespace vexa;

namespace {

QString fromPoints(std::initializer_list<char32_t> points) {
  QString text;
  for (char32_t c : points) text += QChar::fromUcs4(c);  // fromUcs4 on text would drop a BOM
  return text;
}

}  // namespace

TEST(InvisibleText, KeepsEmojiSequencesAndRemovesInvisibles) {
  // Family emoji (joiners between emoji) and the flag of Scotland (black flag, tags, cancel tag).
  const QString family = fromPoints({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
  const QString scotland =
      fromPoints({0x1F3F4, 0xE0067, 0xE0062, 0xE0073, 0xE0063, 0xE0074, 0xE007F});
  const QString heart = fromPoints({0x2764, 0xFE0F, 0x200D, 0x1F525});
  for (const QString& kept : {family, scotland, heart, QString("plain text")}) {
    const auto stripped = InvisibleText::strip(kept);
    EXPECT_EQ(stripped.removed, 0);
    EXPECT_EQ(stripped.text, kept);
  }

  struct Case {
    QString text;
    int removed;
    QString expected;
  } cases[] = {
      {fromPoints({'a', 0x200B, 'b'}), 1, "ab"},
      {fromPoints({'a', 0x200D, 'b'}), 1, "ab"},
      {fromPoints({0x200D, 0x1F469}), 1, fromPoints({0x1F469})},  // a joiner at the start
      {fromPoints({0xFEFF, 'x', 0x202E, 0x2066, 0x2069, 0x2060, 0x2064}), 6, "x"},
      {fromPoints({'a', 0xE0067, 'b'}), 1, "ab"},  // a stray tag character
      // Tags after the flag ended go, as do tags after other text breaks the sequence.
      {fromPoints({0x1F3F4, 0xE0067, 0xE007F, 0xE0067}), 1, fromPoints({0x1F3F4, 0xE0067, 0xE007F})},
      {fromPoints({0x1F3F4, 'a', 0xE0067}), 1, fromPoints({0x1F3F4, 'a'})},
      {fromPoints({0x200B, 0x200C, 0x200E}), 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    const auto stripped = InvisibleText::strip(c.text);
    EXPECT_EQ(stripped.removed, c.removed) << c.text.toStdString();
    EXPECT_EQ(stripped.text, c.expected) << c.text.toStdString();
  }
  // A lone surrogate is kept as it stands.
  const QString lone = QString(QChar(0xD800)) + fromPoints({0x200B});
  EXPECT_EQ(InvisibleText::strip(lone).text, QString(QChar(0xD800)));
}

TEST(TranscriptItem, CutTrimsTheEndAndCountsWhatIsLeftOut) {
  EXPECT_EQ(TranscriptItem::cut("short\n\n  \n"), "short");
  EXPECT_EQ(TranscriptItem::cut("  keeps leading"), "  keeps leading");
  const QString long4001(4001, 'x');
  EXPECT_EQ(TranscriptItem::cut(long4001), QString(4000, 'x') + "\n… 1 more characters");
  EXPECT_EQ(TranscriptItem::cut(QString(4000, 'x') + "   "), QString(4000, 'x'));
  EXPECT_TRUE(TranscriptItem::cut(QString(4100, 'y')).endsWith("\n… 100 more characters"));
  EXPECT_EQ(TranscriptItem::cut("abcdef", 3), "abc\n… 3 more characters");
}

TEST(TranscriptItem, CutLineMakesOneShortLine) {
  EXPECT_EQ(TranscriptItem::cutLine("  a\n\t  b  "), "a b");
  EXPECT_EQ(TranscriptItem::cutLine("abcd", 3), "abc…");
  EXPECT_EQ(TranscriptItem::cutLine("abc", 3), "abc");
  EXPECT_EQ(TranscriptItem::cutLine(QString(241, 'z')), QString(240, 'z') + "…");
}
