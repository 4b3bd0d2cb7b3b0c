#include <gtest/gtest.h>

#include "vexa/core/git/user_allowances.h"
#include "vexa_chat/src/base/json.h"

using namespace vexa;
using namespace std::chrono_literals;

namespace {
Allowance answer(QString feature, AllowanceScope scope, QString target, bool allowed,
                 WallTime at = WallTime(1'700'000'000'000'000us)) {
  Allowance a;
  a.feature = std::move(feature);
  a.title = "Question";
  a.scope = scope;
  a.target = std::move(target);
  a.allowed = allowed;
  a.at = at;
  return a;
}
}  // namespace

TEST(UserAllowances, NarrowerAnswerWinsWhateverItsAge) {
  UserAllowances list;
  list = list.put(answer("flow", AllowanceScope::chat, "c1", false));
  list = list.put(answer("flow", AllowanceScope::everywhere, "", true));
  list = list.put(answer("flow", AllowanceScope::project, "p1", true));
  EXPECT_EQ(list.allowed("flow", QString("c1"), QString("p1")), false);
  EXPECT_EQ(list.allowed("flow", QString("c2"), QString("p1")), true);
  EXPECT_EQ(list.find("flow", QString("c2"), QString("p1"))->scope, AllowanceScope::project);
  EXPECT_EQ(list.allowed("flow", QString("c2")), true);
  EXPECT_EQ(list.allowed("flow"), true);
  EXPECT_EQ(list.allowed("other", QString("c1")), std::nullopt);
  // A project answer is not consulted without a project id.
  UserAllowances projectOnly = UserAllowances().put(answer("x", AllowanceScope::project, "p", true));
  EXPECT_EQ(projectOnly.allowed("x", QString("c")), std::nullopt);
}

TEST(UserAllowances, PutReplacesTheSameKeyAndMovesItLast) {
  UserAllowances list;
  list = list.put(answer("a", AllowanceScope::chat, "c", true));
  list = list.put(answer("b", AllowanceScope::everywhere, "", true));
  list = list.put(answer("a", AllowanceScope::chat, "c", false));
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list.items()[0].feature, "b");
  EXPECT_EQ(list.items()[1].key(), "a|chat|c");
  EXPECT_FALSE(list.items()[1].allowed);
  EXPECT_EQ(list.without("nothing|chat|x"), list);
  EXPECT_EQ(list.without("a|chat|c").size(), 1);
}

TEST(UserAllowances, OverTheBoundTheEarliestChatAnswerGoes) {
  QList<Allowance> answers;
  answers.append(answer("old", AllowanceScope::everywhere, "", true));
  answers.append(answer("old", AllowanceScope::project, "p", true));
  for (int i = 0; i < 998; ++i) {
    answers.append(answer("f", AllowanceScope::chat, QString("c%1").arg(i), true));
  }
  UserAllowances list(answers);
  ASSERT_EQ(list.size(), 1000);
  list = list.put(answer("new", AllowanceScope::everywhere, "", true));
  ASSERT_EQ(list.size(), 1000);
  EXPECT_EQ(list.items()[0].feature, "old");
  EXPECT_EQ(list.items()[1].scope, AllowanceScope::project);
  EXPECT_EQ(list.items()[2].target, "c1");  // c0 went
  EXPECT_EQ(list.items().last().feature, "new");

  // Without any chat answer the earliest of any scope goes.
  QList<Allowance> wide;
  for (int i = 0; i < 1001; ++i) wide.append(answer("f", AllowanceScope::project, QString::number(i), true));
  EXPECT_EQ(UserAllowances(wide).items().first().target, "1");
}

TEST(Allowance, JsonForms) {
  Allowance everywhere = answer("searchChatMessages", AllowanceScope::everywhere, "", true,
                                WallTime(1'700'000'000'250'125us));
  EXPECT_EQ(dumpJsonText(everywhere.toJson()),
            R"({"feature":"searchChatMessages","title":"Question","scope":"everywhere","allowed":true,"at":"2023-11-14T22:13:20.250125Z"})");
  Allowance levelled = answer("previewBrowser", AllowanceScope::chat, "claude:1", true);
  levelled.level = "act";
  EXPECT_EQ(dumpJsonText(levelled.toJson()),
            R"({"feature":"previewBrowser","title":"Question","scope":"chat","target":"claude:1","allowed":true,"level":"act","at":"2023-11-14T22:13:20.000Z"})");
  EXPECT_EQ(Allowance::fromJson(everywhere.toJson()), everywhere);
  EXPECT_EQ(Allowance::fromJson(levelled.toJson()), levelled);
}

TEST(Allowance, FromJsonRejects) {
  const char* base = R"({"feature":"f","title":"t","scope":"chat","target":"c","allowed":true,"at":"2024-05-01T09:30:00.000Z"})";
  ASSERT_TRUE(Allowance::fromJson(parseJson(QString(base))));
  struct Case {
    const char* name;
    const char* json;
    bool accepted;
  };
  const Case cases[] = {
      {"not an object", R"([])", false},
      {"empty feature", R"({"feature":"","title":"t","scope":"everywhere","allowed":true,"at":"2024-05-01T09:30:00Z"})", false},
      {"title not text", R"({"feature":"f","title":1,"scope":"everywhere","allowed":true,"at":"2024-05-01T09:30:00Z"})", false},
      {"unknown scope", R"({"feature":"f","title":"t","scope":"Chat","target":"c","allowed":true,"at":"2024-05-01T09:30:00Z"})", false},
      {"project without target", R"({"feature":"f","title":"t","scope":"project","allowed":true,"at":"2024-05-01T09:30:00Z"})", false},
      {"everywhere with target", R"({"feature":"f","title":"t","scope":"everywhere","target":"p","allowed":true,"at":"2024-05-01T09:30:00Z"})", false},
      {"allowed as text", R"({"feature":"f","title":"t","scope":"everywhere","allowed":"true","at":"2024-05-01T09:30:00Z"})", false},
      {"target not text", R"({"feature":"f","title":"t","scope":"chat","target":5,"allowed":true,"at":"2024-05-01T09:30:00Z"})", false},
      {"at missing", R"({"feature":"f","title":"t","scope":"everywhere","allowed":true})", false},
      {"at unparsable", R"({"feature":"f","title":"t","scope":"everywhere","allowed":true,"at":"yesterday"})", false},
      {"level not text is ignored", R"({"feature":"f","title":"t","scope":"everywhere","allowed":false,"level":3,"at":"2024-05-01T09:30:00Z"})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = Allowance::fromJson(parseJson(QString(c.json)));
    EXPECT_EQ(read.has_value(), c.accepted) << c.name;
    if (read) {
      EXPECT_EQ(read->level, std::nullopt) << c.name;
    }
  }
}
