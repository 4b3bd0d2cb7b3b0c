#include <gtest/gtest.h>

#include <limits>

#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/chat/chat_spend.h"

using namespace vexa;

TEST(UsageCounts, ReadsOnlyFourWholeNumbers) {
  EXPECT_EQ(UsageCounts::fromJson(Json::parse("[1,2,3,4]")), (UsageCounts{1, 2, 3, 4}));
  for (const char* bad : {"[1,2,3]", "[1,2,3,4,5]", "[1,2,3,4.5]", "[\"1\",2,3,4]", "[1,2,3,true]",
                          "{\"a\":1}", "null", "7", "[9223372036854775808,0,0,0]",
                          "[0,18446744073709551615,0,0]"}) {
    EXPECT_FALSE(UsageCounts::fromJson(Json::parse(bad)).has_value()) << bad;
  }
  const Json stored = Json::parse("[1200,340,0,5100]");
  EXPECT_EQ(UsageCounts::fromJson(stored)->toJson(), stored);
  EXPECT_EQ(dumpJson(UsageCounts{1, -2, 3, 4}.toJson()), "[1,-2,3,4]");
}

TEST(UsageCounts, ArithmeticAndEquality) {
  const UsageCounts a{10, 20, 30, 40}, b{1, 30, 3, 4};
  EXPECT_EQ(a + b, (UsageCounts{11, 50, 33, 44}));
  EXPECT_EQ(a - b, (UsageCounts{9, -10, 27, 36}));
  EXPECT_EQ(a, (UsageCounts{10, 20, 30, 40}));
  EXPECT_EQ(qHash(a), qHash(UsageCounts{10, 20, 30, 40}));
  EXPECT_EQ(UsageCounts{}, (UsageCounts{0, 0, 0, 0}));

  // Hostile stored values saturate at the 64-bit bounds instead of overflowing.
  const long long most = std::numeric_limits<long long>::max();
  const long long least = std::numeric_limits<long long>::min();
  const UsageCounts huge = *UsageCounts::fromJson(Json::parse("[9223372036854775807,-9223372036854775808,1,-1]"));
  EXPECT_EQ(huge, (UsageCounts{most, least, 1, -1}));
  EXPECT_EQ(huge + (UsageCounts{1, -1, most, least}), (UsageCounts{most, least, most, least}));
  EXPECT_EQ(huge - (UsageCounts{-1, 1, least, most}), (UsageCounts{most, least, most, least}));
  EXPECT_EQ((UsageCounts{most, most, 0, 0}.sum()), most);
  EXPECT_EQ((UsageCounts{least, -1, 0, 0}.sum()), least);
}

TEST(ChatSpend, AddsPerModelAndKeepsSubagentsApart) {
  const ChatSpend start = ChatSpend::empty();
  const ChatSpend spend =
      start.add("opus", {100, 0, 0, 0}, true).add("opus", {50, 0, 0, 0}).add("haiku", {0, 7, 0, 0});
  EXPECT_TRUE(start.isEmpty());  // the receiver is not changed
  EXPECT_EQ(spend.total(), (UsageCounts{150, 7, 0, 0}));
  EXPECT_EQ(spend.subagentTotal(), (UsageCounts{100, 0, 0, 0}));
  EXPECT_EQ(spend.models().value("opus"), (UsageCounts{150, 0, 0, 0}));
  EXPECT_FALSE(spend.subagents().contains("haiku"));
  EXPECT_FALSE(spend.isEmpty());
  EXPECT_TRUE(start.add("opus", {}).add("x", {}, true).isEmpty());
}
