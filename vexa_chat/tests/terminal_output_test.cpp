#include <gtest/gtest.h>

#include "vexa_chat/src/chat/terminal_output.h"

using namespace vexa;

TEST(TerminalEscapes, DropsSequencesAndControlsKeepingText) {
  const QString e(QChar(0x1B));
  struct Case {
    QString input;
    QString expected;
  } cases[] = {
      {"plain\ttext\n", "plain\ttext\n"},
      {"end" + e, "end"},
      {"red " + e + "[1;31mword" + e + "[0m.", "red word."},
      {"cut " + e + "[1;3", "cut "},                                     // no final byte
      {QString("c1 ") + QChar(0x9B) + "2Jok", "c1 ok"},
      {e + "]0;title" + e + "\\after", "after"},                          // OSC ended by ST pair
      {e + "]8;;http://x\x07link" + e + "]8;;\x07!", "link!"},             // hyperlink, BEL
      {"a" + e + "]133;A" + e + "x" + QChar(0x9C) + "b", "ab"},           // ESC inside a string
      {"keep " + e + "Pdevice", "keep "},                                  // unterminated string
      {QString("x") + QChar(0x9D) + "osc" + QChar(0x07) + "y", "xy"},
      {"a" + e + "\nb", "ab"},                                            // line feed is the final
      {"a" + e + "(Bb", "ab"},                                            // charset: intermediate
      {"a" + e + "(", "a"},
      {"a" + e + "=b", "ab"},
      {"progress 10%\rprogress 99%\r\ndone", "progress 10%progress 99%\ndone"},
      {QString("del") + QChar(0x7F) + QChar(0x85) + QChar(0x01) + "é✓", "delé✓"},
  };
  for (const Case& c : cases) EXPECT_EQ(stripTerminalEscapes(c.input), c.expected) << c.input.toStdString();
}

TEST(TerminalOutput, CleansAndKeepsTheLatestOutput) {
  const TerminalOutput small("/repo", false, "zsh\x1b[1m", "one\x1b[0m\n\u200b");
  EXPECT_EQ(small.tab(), "zsh");
  EXPECT_EQ(small.output(), "one\n");
  EXPECT_FALSE(small.truncated());
  EXPECT_EQ(small.lines(), 1);
  EXPECT_EQ(small.title(), "Terminal · zsh · 1 line");

  const QString exact(TerminalOutput::maxOutput, 'a');
  EXPECT_FALSE(TerminalOutput("/r", false, "t", exact).truncated());
  EXPECT_TRUE(TerminalOutput("/r", true, "t", exact).truncated());
  EXPECT_EQ(TerminalOutput("/r", false, "t", exact).output(), exact);

  const TerminalOutput longer("/r", false, "t", "b" + exact);
  EXPECT_TRUE(longer.truncated());
  EXPECT_EQ(longer.output(), exact);
  EXPECT_TRUE(longer.title().endsWith(" · oldest cut"));

  // The first kept code unit would be the second half of a surrogate pair: it moves one later.
  const QString pair = QString::fromUtf8("\U0001F600");
  const QString split = "xx" + pair + QString(TerminalOutput::maxOutput - 1, 'c');
  const TerminalOutput whole("/r", false, "t", split);
  EXPECT_EQ(whole.output(), QString(TerminalOutput::maxOutput - 1, 'c'));
  EXPECT_TRUE(whole.truncated());
}

TEST(TerminalOutput, PromptLabelsFolderAndTabAndFencesOutput) {
  const TerminalOutput output("/a\nb\tc", true, "my\ttab", "ls\n```\nx\n");
  EXPECT_EQ(output.prompt(),
            "Terminal output from folder /a b c, tab my tab (oldest output cut):\n"
            "````\nls\n```\nx\n\n````");
  EXPECT_EQ(output.title(), "Terminal · my\ttab · 3 lines · oldest cut");
  EXPECT_EQ(TerminalOutput("/r", false, "t", "x").prompt(),
            "Terminal output from folder /r, tab t:\n```\nx\n```");
}
