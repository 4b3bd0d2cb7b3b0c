#include <gtest/gtest.h>

#include "vexa_chat/src/find_words.h"
#include "vexa_chat/src/text_bytes.h"

using namespace vexa;

namespace {

QByteArray bytesOf(std::initializer_list<int> values) {
  QByteArray bytes;
  for (int v : values) bytes.append(char(v));
  return bytes;
}

}  // namespace

TEST(TextBytes, SniffsMarksSignaturesAndZeroPatterns) {
  EXPECT_EQ(TextBytes::sniff({}), TextEncoding::utf8);
  EXPECT_EQ(TextBytes::text({}), QString(""));
  EXPECT_EQ(TextBytes::sniff(bytesOf({239, 187, 191, 65})), TextEncoding::utf8);
  EXPECT_EQ(TextBytes::sniff(bytesOf({255, 254, 0, 0})), std::nullopt);
  EXPECT_EQ(TextBytes::text(bytesOf({255, 254, 65, 0})), QString("A"));
  EXPECT_EQ(TextBytes::text(bytesOf({254, 255, 0, 65, 0, 66})), QString("AB"));
  EXPECT_EQ(TextBytes::sniff("%PDF-1.7\n"), std::nullopt);
  EXPECT_EQ(TextBytes::sniff(bytesOf({80, 75, 3, 4, 10})), std::nullopt);
  EXPECT_EQ(TextBytes::sniff(bytesOf({31, 139})), std::nullopt);
  EXPECT_EQ(TextBytes::sniff("%PD"), TextEncoding::utf8);  // a signature longer than the input
  // Unmarked UTF-16 told by where its zero bytes fall.
  const QString hello = QStringLiteral("hello, world");
  QByteArray le(reinterpret_cast<const char*>(hello.utf16()), hello.size() * 2);
  EXPECT_EQ(TextBytes::sniff(le), TextEncoding::utf16le);
  EXPECT_EQ(TextBytes::text(le), hello);
  QByteArray be;
  for (QChar c : hello) be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
  EXPECT_EQ(TextBytes::text(be), hello);
  // Control bytes: at most 2 % of the sample.
  QByteArray text(100, 'a');
  text[0] = 1;
  text[1] = 2;
  EXPECT_EQ(TextBytes::sniff(text), TextEncoding::utf8);
  text[2] = 3;
  EXPECT_EQ(TextBytes::sniff(text), std::nullopt);
  text = QByteArray(100, 'a') + "\t\n\r\x1b\f\v";
  EXPECT_EQ(TextBytes::sniff(text), TextEncoding::utf8);
}

TEST(TextBytes, AZeroByteInsideOrAfterTheSample) {
  QByteArray ascii(10000, 'x');
  ascii[100] = 0;
  EXPECT_EQ(TextBytes::sniff(ascii), std::nullopt);
  ascii[100] = 'x';
  ascii[9000] = 0;
  EXPECT_EQ(TextBytes::sniff(ascii), TextEncoding::utf8);
  EXPECT_EQ(TextBytes::decode(ascii, TextEncoding::utf8), std::nullopt);
  EXPECT_EQ(TextBytes::text(ascii), std::nullopt);
}

TEST(TextBytes, DecodeReplacesBadUtf8AndKeepsLoneSurrogates) {
  EXPECT_EQ(TextBytes::decode(bytesOf({239, 187, 191, 'a', 0xff, 'b'}), TextEncoding::utf8),
            QString("a\uFFFDb"));
  EXPECT_EQ(TextBytes::decode(QString("é✓").toUtf8(), TextEncoding::utf8), QString("é✓"));
  EXPECT_EQ(TextBytes::decode(bytesOf({239, 187, 191, 239, 187, 191, 'a'}), TextEncoding::utf8),
            QString(QChar(0xFEFF)) + "a");
  EXPECT_EQ(TextBytes::decode(bytesOf({254, 255, 254, 255, 0, 'a'}), TextEncoding::utf16be),
            QString(QChar(0xFEFF)) + "a");
  // A lone high surrogate, then A, then a trailing odd byte that is ignored.
  const auto decoded = TextBytes::decode(bytesOf({0x00, 0xd8, 65, 0, 7}), TextEncoding::utf16le);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 2);
  EXPECT_EQ(decoded->at(0).unicode(), 0xd800);
  EXPECT_EQ(decoded->at(1), QChar('A'));
  EXPECT_EQ(TextBytes::decode(bytesOf({65, 0, 0, 0}), TextEncoding::utf16le), std::nullopt);
}

TEST(FindWords, SplitsMatchesAndMergesRanges) {
  const FindWords query(QStringLiteral("  Foo \t bar "));
  EXPECT_EQ(query.words(), QStringList({"foo", "bar"}));
  EXPECT_TRUE(query.foundIn("BAR of foo"));
  EXPECT_FALSE(query.foundIn("foo"));
  EXPECT_FALSE(FindWords("").foundIn("anything"));
  EXPECT_TRUE(FindWords("").rangesIn("anything").isEmpty());

  using Ranges = QList<std::pair<qsizetype, qsizetype>>;
  EXPECT_EQ(FindWords("ab bc").rangesIn("abc"), Ranges({{0, 3}}));
  EXPECT_EQ(FindWords("aa").rangesIn("aaaa"), Ranges({{0, 4}}));
  EXPECT_EQ(FindWords("aa").rangesIn("aaa"), Ranges({{0, 2}}));
  EXPECT_EQ(FindWords("bar foo").rangesIn("Foo x BAR y foo"), Ranges({{0, 3}, {6, 9}, {12, 15}}));
  EXPECT_EQ(FindWords("i").rangesIn(QString::fromUtf8("\u0130 i")), Ranges());  // İ lowers to two units
}
