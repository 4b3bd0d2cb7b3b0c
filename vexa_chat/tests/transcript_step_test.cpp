#include <gtest/gtest.h>

#include "vexa_chat/src/transcripts/transcript_item.h"

using namespace vexa;

TEST(TranscriptItem, DecodesEmbeddedImages) {
  EXPECT_EQ(TranscriptItem::imageOf(Json("data:image/png;base64,aGVsbG8=")), QByteArray("hello"));
  EXPECT_EQ(TranscriptItem::imageOf(Json{{"type", "base64"}, {"data", "aGk="}}), QByteArray("hi"));
  EXPECT_EQ(TranscriptItem::imageOf(Json{{"type", "url"}, {"data", "aGk="}}), std::nullopt);
  EXPECT_EQ(TranscriptItem::imageOf(Json{{"type", "base64"}, {"data", "aGVsbG8h"}}, 5), std::nullopt);
  EXPECT_EQ(TranscriptItem::imageOf(Json{{"type", "base64"}, {"data", "aGVsbG8h"}}, 6), QByteArray("hello!"));
  EXPECT_EQ(TranscriptItem::imageOf(Json("data:image/png;base64,@@@@")), std::nullopt);
  EXPECT_EQ(TranscriptItem::imageOf(Json("data:text/plain,aGk=")), std::nullopt);
}

TEST(TranscriptStep, ReadsWhatAToolCallDid) {
  auto step = [](const char* tool, const char* input) {
    return TranscriptStep::of(tool, Json::parse(input));
  };
  const auto edit = step("Edit", R"({"old_string":"","new_string":"a\nb"})");
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->added, 2);
  EXPECT_EQ(edit->removed, 0);
  EXPECT_EQ(step("Write", R"({"content":"a\n"})")->added, 2);
  const auto multi = step("MultiEdit", R"({"edits":[{"old_string":"x","new_string":"y\nz"},3]})");
  EXPECT_EQ(multi->added, 2);
  EXPECT_EQ(multi->removed, 1);
  EXPECT_EQ(step("Bash", R"({"command":["git","status"]})")->command, QString("git status"));
  EXPECT_EQ(step("Bash", R"({"command":["git",1]})"), std::nullopt);
  EXPECT_EQ(step("Read", R"({"file_path":"a"})"), std::nullopt);
  EXPECT_EQ(step("Read", R"([1])"), std::nullopt);
  EXPECT_EQ(step("exec", R"({"cmd":"ls","description":"  "})")->description, std::nullopt);
  EXPECT_EQ(step("Task", R"({"description":"  ","caption":"Look   around"})")->description,
            QString("Look around"));
  EXPECT_EQ(step("SendUserFile", R"({"files":["a.png",2,"b.pdf"]})")->files,
            QStringList({"a.png", "b.pdf"}));
  EXPECT_EQ(step("SendMessage", R"({"message":"hi"})")->message, QString("hi"));
  EXPECT_EQ(step("Bash", QString("{\"command\":\"%1\"}").arg(QString(5000, 'x')).toUtf8())->command->size(),
            TranscriptItem::cut(QString(5000, 'x')).size());

  const auto todo = step("TodoWrite", R"({"todos":[],"done":2})");
  ASSERT_TRUE(todo);
  EXPECT_TRUE(todo->plan.isEmpty());
  EXPECT_EQ(todo->planMove, Json({{"done", 2}}));

  const auto wrap = step("mcp__ccd_turn__wrap_up", R"({"recap":""})");
  ASSERT_TRUE(wrap);
  EXPECT_EQ(wrap->planMove, Json({{"finish", true}}));
  EXPECT_EQ(wrap->nextStep, std::nullopt);

  const auto proposal = step("ExitPlanMode", R"({"plan":"# Plan\n1. do","planFilePath":"/p.md"})");
  ASSERT_TRUE(proposal);
  EXPECT_EQ(proposal->proposal, QString("# Plan\n1. do"));
  EXPECT_EQ(proposal->proposalFile, QString("/p.md"));
}

TEST(TranscriptStep, ReadsTheWrapUp) {
  Json actions = Json::array();
  for (int i = 0; i < 6; ++i) actions.push_back({{"label", i == 0 ? std::string(81, 'l') : "go"}});
  actions.push_back({{"label", 3}});
  const auto next = ChatNextStep::read("mcp__ccd_turn__wrap_up",
                                       Json{{"recap", " done "}, {"ask", "next?"}, {"actions", actions}});
  ASSERT_TRUE(next);
  EXPECT_EQ(next->recap, "done");
  EXPECT_EQ(next->ask, "next?");
  ASSERT_EQ(next->replies.size(), 4);
  EXPECT_EQ(next->replies[0], QString(79, 'l') + "…");
  EXPECT_EQ(ChatNextStep::read("other", Json{{"recap", "x"}}), std::nullopt);
  EXPECT_EQ(ChatNextStep::read("mcp__ccd_turn__wrap_up", Json{{"recap", std::string(4001, 'r')}})->recap,
            QString(3999, 'r') + "…");
}

TEST(TranscriptStep, WorksOutTheCurrentPlan) {
  auto item = [](const char* tool, const char* input) {
    TranscriptItem out;
    out.role = TranscriptRole::tool;
    out.step = TranscriptStep::of(tool, Json::parse(input));
    return out;
  };
  const TranscriptItem move = item("update_plan", R"({"plan":[],"start":1})");
  const TranscriptItem set = item("TodoWrite", R"({"todos":[{"content":"a","status":"pending"}]})");
  const auto plan = TranscriptStep::planOf({move, set}, std::nullopt);
  ASSERT_TRUE(plan);
  EXPECT_EQ(*plan, QList<ChatPlanStep>({{"a", ChatStepStatus::pending}}));
  EXPECT_EQ(TranscriptStep::planOf({move}, std::nullopt), std::nullopt);
  const auto moved = TranscriptStep::planOf({move}, QList<ChatPlanStep>{{"b", ChatStepStatus::pending}});
  EXPECT_EQ(*moved, QList<ChatPlanStep>({{"b", ChatStepStatus::inProgress}}));
}

TEST(TranscriptMetrics, NewerValuesWin) {
  const TranscriptMetrics old{QString("m1"), QString("high"), true, ChatContext{5, 10}, 7, std::nullopt};
  TranscriptMetrics next;
  next.model = QString("m2");
  const TranscriptMetrics changed = old.followedBy(next);
  EXPECT_EQ(changed.model, QString("m2"));
  EXPECT_EQ(changed.effort, std::nullopt);
  EXPECT_EQ(changed.fast, std::nullopt);
  EXPECT_EQ(changed.inputTokens, 7);
  TranscriptMetrics tokens;
  tokens.inputTokens = 9;
  const TranscriptMetrics kept = old.followedBy(tokens);
  EXPECT_EQ(kept.effort, QString("high"));
  EXPECT_EQ(kept.fast, true);
  EXPECT_EQ(kept.inputTokens, 9);
}
