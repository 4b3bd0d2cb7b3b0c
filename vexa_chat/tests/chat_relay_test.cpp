#include <gtest/gtest.h>

#include "vexa_chat/src/chat/chat_relay.h"

using namespace vexa;

TEST(ChatRelay, BuildsHeaders) {
  EXPECT_EQ(ChatRelay::orchestrator("Lead"), "[vexa · from orchestrator chat “Lead”]");
  EXPECT_EQ(ChatRelay::chat("Reviewer"), "[vexa · from chat “Reviewer”]");
  EXPECT_EQ(ChatRelay::outside("CI bot"), "[vexa · from outside agent “CI bot”]");
  EXPECT_EQ(ChatRelay::guest("Ann"), "[vexa · from guest “Ann”]");
  EXPECT_EQ(ChatRelay::loop("Fixer", 3), "[vexa · loop “Fixer”, round 3]");
  EXPECT_EQ(ChatRelay::watch("PR #12"), "[vexa · Watch and wake on PR #12]");
  EXPECT_EQ(ChatRelay::flow("Say \"hi\" “now”", "2b", 1), "[vexa · flow \"Say hi now\", step 2b, round 1]");
  EXPECT_EQ(ChatRelay::compose(ChatRelay::chat("A"), "body\nmore"), "[vexa · from chat “A”]\nbody\nmore");
}

TEST(ChatRelay, CleansNames) {
  const QString eighty(80, QLatin1Char('n'));
  struct Case {
    QString name, cleaned;
  } cases[] = {
      {"  First line \nsecond", "First line"},
      {"[“]”[]", "chat"},
      {"", "chat"},
      {"\nafter", "chat"},
      {"a [b] “c”", "a b c"},
      {eighty, eighty},
      {eighty + "x", QString(79, QLatin1Char('n')) + "…"},
      // The cut never splits a character made of two code units.
      {QString(78, QLatin1Char('n')) + "😀😀", QString(78, QLatin1Char('n')) + "…"},
  };
  for (const auto& c : cases) EXPECT_EQ(ChatRelay::cleanName(c.name), c.cleaned) << c.name.toStdString();
  EXPECT_EQ(ChatRelay::chat("two\nlines"), "[vexa · from chat “two”]");
}

TEST(ChatRelay, ReadsSenderAndBody) {
  const QString longWords(201, QLatin1Char('w'));
  struct Case {
    QString message;
    std::optional<QString> sender;
    QString body;
  } cases[] = {
      {"[vexa · from chat “Reviewer”]\nPlease look", QString("from chat “Reviewer”"), "Please look"},
      {"  [vexa · your workers]  \nsummary\nmore", QString("your workers"), "summary\nmore"},
      {"[vexa · the usage limit reset]", QString("the usage limit reset"), ""},
      {"[vexa · from chat “A”] tail\nbody", std::nullopt, "[vexa · from chat “A”] tail\nbody"},
      {"[vexa · " + longWords + "]\nbody", std::nullopt, "[vexa · " + longWords + "]\nbody"},
      {"[vexa · " + longWords.left(200) + "]\nbody", longWords.left(200), "body"},
      {"[vexa · a]b]\nbody", std::nullopt, "[vexa · a]b]\nbody"},
      {"[vexa · ]\nbody", std::nullopt, "[vexa · ]\nbody"},
      {"[Vexa · x]\nbody", std::nullopt, "[Vexa · x]\nbody"},
      {"plain message", std::nullopt, "plain message"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    EXPECT_EQ(ChatRelay::senderOf(c.message), c.sender) << c.message.toStdString();
    EXPECT_EQ(ChatRelay::bodyOf(c.message), c.body) << c.message.toStdString();
  }
  EXPECT_EQ(ChatRelay::senderOf(ChatRelay::flow("f", "1", 2)), QString("flow \"f\", step 1, round 2"));
}
