#include <gtest/gtest.h>

#include "vexa_chat/src/chat/chat_entry.h"

using namespace vexa;

namespace {
Json j(const char* text) { return Json::parse(text); }

ChatText userText(QString id, QString text) {
  return ChatText{.id = id, .role = ChatRole::user, .text = text};
}

using S = ChatStepStatus;
QList<ChatStepStatus> statuses(const QList<ChatPlanStep>& steps) {
  QList<ChatStepStatus> out;
  for (const auto& s : steps) out.append(s.status);
  return out;
}
QList<ChatPlanStep> stepsWith(QList<ChatStepStatus> list) {
  QList<ChatPlanStep> steps;
  for (auto s : list) steps.append({QString("step %1").arg(steps.size() + 1), s});
  return steps;
}
}  // namespace

TEST(ChatText, CopyKeepsDeliveryAndQueueCouplings) {
  ChatText held = userText("m", "hi");
  held.queued = true;
  held.held = true;
  const ChatText unqueued = held.copy({.queued = false});
  EXPECT_FALSE(unqueued.queued);
  EXPECT_FALSE(unqueued.held);
  // Held stays only while queued, even when asked for.
  EXPECT_FALSE(held.copy({.held = true, .queued = false}).held);
  EXPECT_TRUE(held.copy({.text = "edited"}).held);

  ChatText failed = userText("m", "hi");
  failed.delivery = ChatDelivery::failed;
  failed.failure = "offline";
  const ChatText sent = failed.copy({.delivery = ChatDelivery::sent, .failure = "ignored"});
  EXPECT_EQ(sent.delivery, ChatDelivery::sent);
  EXPECT_FALSE(sent.failure.has_value());
  const ChatText newFailure = failed.copy({.failure = "timed out"});
  EXPECT_EQ(newFailure.delivery, ChatDelivery::failed);
  EXPECT_EQ(newFailure.failure, "timed out");
  EXPECT_EQ(failed.copy({.delivery = ChatDelivery::failed}).failure, "offline");
  EXPECT_EQ(failed.copy({.deliveryUncertain = true}).id, "m");
}

TEST(ChatEntries, CopiesAndClosings) {
  const ChatTool tool{.id = "t", .kind = ChatToolKind::command, .title = "ls", .output = "a"};
  const ChatTool done = tool.copy(std::nullopt, QString("a\nb"), ChatToolStatus::completed);
  EXPECT_EQ(done.output, "a\nb");
  EXPECT_EQ(done.status, ChatToolStatus::completed);
  EXPECT_EQ(done.title, "ls");

  ChatApproval approval{.id = "a", .answer = "old"};
  const ChatApproval decided = approval.decide(ChatDecision::decline);
  EXPECT_EQ(decided.decision, ChatDecision::decline);
  EXPECT_FALSE(decided.answer.has_value());
  EXPECT_EQ(approval.decide(ChatDecision::accept, QString("ok")).answer, "ok");

  // Entries compare by value, whatever object carries them.
  const ChatEntry a = ChatReasoning{"r", "thinking"};
  const ChatEntry b = ChatReasoning{"r", "thinking"};
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a.sameAs(b));
  EXPECT_NE(a, ChatEntry(ChatNotice{"r", "thinking", false}));
  EXPECT_EQ(a.id(), "r");
  EXPECT_TRUE(a.is<ChatReasoning>());
  EXPECT_EQ(a.as<ChatNotice>(), nullptr);
}

TEST(ChatTask, FinishAndDetail) {
  FakeClock clock;
  const ChatTask running{.id = "t", .description = "build", .live = true, .summary = "s"};
  const ChatTask finished = running.finish(ChatTaskEnd::failed, std::nullopt, std::nullopt, clock);
  EXPECT_EQ(finished.end, ChatTaskEnd::failed);
  EXPECT_FALSE(finished.live);
  EXPECT_EQ(finished.at, clock.now());
  EXPECT_EQ(finished.summary, "s");
  const WallTime earlier = clock.now() - Micros(5);
  ChatTask ended = running;
  ended.at = earlier;
  EXPECT_EQ(ended.finish(ChatTaskEnd::stopped, std::nullopt, QString("bye"), clock).at, earlier);
  EXPECT_EQ(ended.finish(ChatTaskEnd::stopped, clock.now(), QString("bye"), clock).summary, "bye");
  EXPECT_EQ(running.copy(QString("50%")).detail, "50%");

  const ChatTaskDetail detail{.task = running};
  EXPECT_TRUE(detail.steps.isEmpty());
  EXPECT_EQ(detail.earlier, 0);
}

TEST(ChatTaskEnd, ReadsAgentWordsExactly) {
  const std::pair<const char*, ChatTaskEnd> cases[] = {
      {"completed", ChatTaskEnd::completed}, {"failed", ChatTaskEnd::failed},
      {"errored", ChatTaskEnd::failed},      {"error", ChatTaskEnd::failed},
      {"stopped", ChatTaskEnd::stopped},     {"killed", ChatTaskEnd::stopped},
      {"cancelled", ChatTaskEnd::stopped},   {"shutdown", ChatTaskEnd::stopped},
      {"Completed", ChatTaskEnd::unknown},   {"canceled", ChatTaskEnd::unknown},
  };
  for (const auto& [word, end] : cases) EXPECT_EQ(chatTaskEndOf(QString(word)), end) << word;
  EXPECT_EQ(chatTaskEndOf(std::nullopt), ChatTaskEnd::unknown);
  EXPECT_EQ(label(ChatTaskEnd::unknown), "No word");
  EXPECT_EQ(label(ChatTaskEnd::stopped), "Stopped");
  EXPECT_EQ(toStored(ChatDecision::acceptForSession), "acceptForSession");
  EXPECT_EQ(fromStored<ChatStepStatus>("inProgress"), ChatStepStatus::inProgress);
  EXPECT_FALSE(fromStored<ChatRole>("User").has_value());
}

TEST(ChatPlan, ReadsSteps) {
  const auto steps = ChatPlan::stepsOf(j(R"({"todos": [
      {"content": "Write it", "status": "in_progress"}, "bare", {"step": "Test it"},
      {"content": 7, "status": "completed"}, {"status": "weird"}]})"));
  EXPECT_EQ(steps, (QList<ChatPlanStep>{{"Write it", S::inProgress},
                                        {"Test it", S::pending},
                                        {"7", S::completed},
                                        {"", S::pending}}));
  EXPECT_EQ(ChatPlan::stepsOf(j(R"({"plan": [{"step": "p", "status": "completed"}]})")),
            (QList<ChatPlanStep>{{"p", S::completed}}));
  EXPECT_EQ(ChatPlan::stepsOf(j(R"({"items": [{"content": "i"}], "plan": []})")).size(), 1);
  EXPECT_TRUE(ChatPlan::stepsOf(j(R"({"todos": "x"})")).isEmpty());
  EXPECT_TRUE(ChatPlan::stepsOf(j("[]")).isEmpty());
  EXPECT_EQ((ChatPlan{"p", stepsWith({S::completed, S::pending, S::completed}), {}}).done(), 2);
}

TEST(ChatPlan, AdvancesFromProgressReports) {
  struct Case {
    QList<ChatStepStatus> before;
    const char* input;
    QList<ChatStepStatus> after;
  };
  const Case cases[] = {
      {{S::completed, S::inProgress, S::pending, S::pending}, R"({"advance": true})",
       {S::completed, S::completed, S::inProgress, S::pending}},
      {{S::completed, S::pending, S::pending}, R"({"advance": true})",
       {S::completed, S::inProgress, S::pending}},
      {{S::pending, S::pending, S::pending}, R"({"done": [1, 3], "start": 2})",
       {S::completed, S::inProgress, S::completed}},
      {{S::pending, S::inProgress, S::pending}, R"({"finish": true})",
       {S::completed, S::completed, S::completed}},
      {{S::inProgress, S::pending, S::pending}, R"({"advance": true, "start": 3})",
       {S::completed, S::pending, S::inProgress}},
      {{S::pending, S::pending}, R"({"done": [1, "2", 2.0, 9], "start": 1})",
       {S::completed, S::pending}},
      {{S::pending, S::inProgress}, R"({"finish": "yes", "start": 1})",
       {S::inProgress, S::inProgress}},
      {{S::completed, S::inProgress}, R"({"advance": true})", {S::completed, S::completed}},
      {{S::pending}, R"([1])", {S::pending}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    EXPECT_EQ(statuses(ChatPlan::advance(stepsWith(c.before), j(c.input))), c.after) << c.input;
  }
}

TEST(ChatProposal, ReadsPlansAndTitles) {
  EXPECT_EQ(ChatProposal::of("ExitPlanMode", j(R"({"plan": "  # Do it\n"})")), "# Do it");
  EXPECT_FALSE(ChatProposal::of("Write", j(R"({"plan": "# Do it"})")).has_value());
  EXPECT_FALSE(ChatProposal::of("ExitPlanMode", j(R"({"plan": "   "})")).has_value());
  EXPECT_FALSE(ChatProposal::of("ExitPlanMode", j(R"({"plan": 5})")).has_value());
  EXPECT_EQ(ChatProposal::fileOf("ExitPlanMode", j(R"({"planFilePath": "/p/plan.md"})")),
            "/p/plan.md");
  EXPECT_FALSE(ChatProposal::fileOf("Other", j(R"({"planFilePath": "/p/plan.md"})")).has_value());

  const auto title = [](QString text) { return ChatProposal{.id = "p", .text = text}.title(); };
  EXPECT_EQ(title("\n  \nIntro line\n## The **new** `parser` _plan_ \nbody"), "The new parser plan");
  EXPECT_EQ(title("\n  First line  \nsecond"), "First line");
  EXPECT_FALSE(title(" \n\n").has_value());
  EXPECT_FALSE(title("# **").has_value());
  EXPECT_EQ(title("#" + QString(170, u'x')), QString(160, u'x') + QChar(0x2026));
}

TEST(ChatPlanComment, CommentsAndTheRevisionMessage) {
  EXPECT_FALSE(ChatPlanComment::of("  ", "text").has_value());
  EXPECT_FALSE(ChatPlanComment::of("quote", " ").has_value());
  EXPECT_EQ(ChatPlanComment::of(QString(1001, u'q'), "t")->quote,
            QString(1000, u'q') + QChar(0x2026));
  const auto comment = *ChatPlanComment::of(" Step one  \n\n  Step two\t", " Why? ");
  EXPECT_EQ(comment.quote, "Step one  \n\n  Step two");
  EXPECT_EQ(comment.text, "Why?");
  EXPECT_EQ(ChatPlanComment::message({}, "  just text "), "just text");
  EXPECT_EQ(ChatPlanComment::message({comment, {"Other", "No"}}, " Please revise "),
            "Comments on the plan:\n\n"
            "> Step one\n>\n>   Step two\n\nWhy?\n\n"
            "> Other\n\nNo\n\n"
            "Please revise");
  EXPECT_EQ(ChatPlanComment::message({{"Q", "C"}}, "  "), "Comments on the plan:\n\n> Q\n\nC");
}

TEST(ChatFileChange, CountsLines) {
  using L = ChatFileChange::Lines;
  struct Case {
    const char* kind;
    const char* diff;
    L lines;
  };
  const Case cases[] = {
      {"add", "one\ntwo\nthree", {3, 0}},
      {"add", "one\n\ntwo\n", {2, 0}},
      {"delete", "gone\ngone too", {0, 2}},
      {"update", "--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n-old\n+new\n same", {1, 1}},
      {"add", "+a\n+b", {2, 0}},
      {"delete", "--- a/f\n-a\n-b", {0, 2}},
      {"update", "", {0, 0}},
      {"update", "plain\ntext", {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    EXPECT_EQ((ChatFileChange{"f", c.kind, c.diff}.lines()), c.lines) << c.kind << " " << c.diff;
  }
}

TEST(ChatTurnChanges, WithinKeepsOwnFilesAndMovesTheRestOutside) {
  const ChatTurnChanges all{
      .files = {{.path = "a"}, {.path = "b", .oldPath = "old-b"}, {.path = "c"}},
      .root = "/repo",
      .broughtIn = {"x"},
      .hidden = 2,
      .skipped = {"big"},
      .outside = {"earlier"},
  };
  const ChatTurnChanges own = all.within({"a", "old-b"});
  QStringList paths;
  for (const auto& f : own.files) paths.append(f.path);
  EXPECT_EQ(paths, (QStringList{"a", "b"}));
  EXPECT_EQ(own.outside, (QStringList{"earlier", "c"}));
  EXPECT_EQ(own.root, "/repo");
  EXPECT_EQ(own.hidden, 2);
  EXPECT_EQ(own.broughtIn, QStringList{"x"});
  EXPECT_EQ(own.skipped, QStringList{"big"});
}

TEST(ChatUsage, LimitsWindowsAndContext) {
  const WallTime now{std::chrono::seconds(1000)};
  EXPECT_TRUE(ChatLimit{}.holdsAt(now));
  EXPECT_TRUE((ChatLimit{now + Micros(1), {}}.holdsAt(now)));
  EXPECT_FALSE((ChatLimit{now, "weekly"}.holdsAt(now)));
  EXPECT_FALSE((ChatUsageWindow{"5-hour", 0.2, now - Micros(1), {}}.currentAt(now)));
  EXPECT_DOUBLE_EQ((ChatUsageWindow{"5-hour", 0.25, {}, {}}.left()), 0.75);
  EXPECT_DOUBLE_EQ((ChatUsageWindow{"5-hour", 1.5, {}, {}}.left()), 0.0);
  EXPECT_DOUBLE_EQ((ChatUsageWindow{"5-hour", -0.5, {}, {}}.left()), 1.0);
  EXPECT_DOUBLE_EQ((ChatContext{100, 0}.share()), 0.0);
  EXPECT_DOUBLE_EQ((ChatContext{300000, 200000}.share()), 1.0);
  EXPECT_DOUBLE_EQ((ChatContext{50000, 200000}.share()), 0.25);
}

TEST(ChatTranscript, ReplacesByIdWithoutDisturbingSnapshots) {
  ChatTranscript transcript;
  for (int i = 0; i < 200; ++i) transcript.append(ChatReasoning{QString::number(i), "r"});
  transcript.append(userText("dup", "first"));
  transcript.append(userText("dup", "second"));
  const ChatEntryList before = transcript.entries();

  EXPECT_TRUE(transcript.replace(ChatReasoning{"5", "changed"}));
  EXPECT_FALSE(transcript.replace(ChatReasoning{"missing", "x"}));
  EXPECT_TRUE(transcript.replace(userText("dup", "replaced")));
  const ChatEntryList after = transcript.entries();
  EXPECT_EQ(before.at(5).as<ChatReasoning>()->text, "r");
  EXPECT_EQ(after.at(5).as<ChatReasoning>()->text, "changed");
  // The first entry with an id is the one replaced.
  EXPECT_EQ(after.at(200).as<ChatText>()->text, "replaced");
  EXPECT_EQ(after.at(201).as<ChatText>()->text, "second");
  // Untouched entries stay shared between the snapshots.
  EXPECT_TRUE(before.at(150).sameAs(after.at(150)));
  EXPECT_EQ(after.size(), 202);
  EXPECT_NE(before, after);

  // Streaming: each delta extends the entry; the snapshot taken before keeps its text.
  transcript.append(ChatText{.id = "s", .streaming = true});
  const ChatEntryList mid = transcript.entries();
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(transcript.update<ChatText>("s", [](ChatText t) {
      t.text += u"ab";
      return t;
    }));
  }
  EXPECT_EQ(transcript.find<ChatText>("s")->text, QString("ab").repeated(100));
  EXPECT_TRUE(mid.last().as<ChatText>()->text.isEmpty());
  EXPECT_FALSE(transcript.update<ChatNotice>("s", [](ChatNotice n) { return n; }));

  // With no snapshot holding it, the entry's text buffer is extended in place, not copied.
  QString roomy;
  roomy.reserve(4096);
  transcript.append(ChatText{.id = "roomy", .text = std::move(roomy)});
  const QChar* buffer = transcript.find<ChatText>("roomy")->text.constData();
  transcript.update<ChatText>("roomy", [](ChatText t) {
    t.text += u"delta";
    return t;
  });
  EXPECT_EQ(transcript.find<ChatText>("roomy")->text.constData(), buffer);
  // A delta into a chat nobody views costs what it costs with a view: the id index stays as it is.
  const qsizetype builds = transcript.indexBuilds();
  for (bool viewed : {false, true}) {
    SCOPED_TRACE(viewed ? "viewed" : "not viewed");
    const ChatEntryList view = viewed ? transcript.entries() : ChatEntryList();
    transcript.update<ChatText>("roomy", [](ChatText t) {
      t.text += u"+";
      return t;
    });
    EXPECT_EQ(transcript.indexBuilds(), builds);
    EXPECT_EQ(transcript.indexOf("roomy"), transcript.size() - 1);
  }
  transcript.remove("roomy");

  EXPECT_TRUE(transcript.remove("0"));
  EXPECT_EQ(transcript.indexOf("1"), 0);
  EXPECT_EQ(transcript.indexOf("s"), transcript.size() - 1);
  EXPECT_EQ(transcript.entries().toList().size(), transcript.size());
  qsizetype counted = 0;
  for (const ChatEntry& entry : transcript.entries()) counted += entry.id().isEmpty() ? 0 : 1;
  EXPECT_EQ(counted, transcript.size());
}

TEST(ChatTranscript, DropsTheOldestAtItsLimitWithoutRebuildingTheIndex) {
  ChatTranscript transcript;
  for (int i = 0; i < 2000; ++i) transcript.append(ChatReasoning{QString::number(i), "r"});
  const qsizetype builds = transcript.indexBuilds();
  const ChatEntryList early = transcript.entries();
  ChatEntryList mid;
  for (int i = 2000; i < 2300; ++i) {
    transcript.append(ChatReasoning{QString::number(i), "r"});
    transcript.removeAt(0);
    if (i == 2100) mid = transcript.entries();
  }
  EXPECT_EQ(transcript.indexBuilds(), builds);
  ASSERT_EQ(transcript.size(), 2000);
  for (int first : {300, 301, 363, 364, 1000, 2299}) {
    SCOPED_TRACE(first);
    EXPECT_EQ(transcript.indexOf(QString::number(first)), first - 300);
    EXPECT_EQ(transcript.entries().at(first - 300).id(), QString::number(first));
  }
  EXPECT_FALSE(transcript.indexOf("299"));
  // Snapshots taken before keep their entries, front included.
  EXPECT_EQ(early.size(), 2000);
  EXPECT_EQ(early.first().id(), "0");
  EXPECT_EQ(mid.first().id(), "101");
  EXPECT_EQ(mid.last().id(), "2100");
  const QList<ChatEntry> all = transcript.entries().toList();
  EXPECT_EQ(all.first().id(), "300");
  EXPECT_EQ(all.last().id(), "2299");
  EXPECT_EQ(ChatEntryList(all), transcript.entries());
  EXPECT_TRUE(transcript.replace(ChatReasoning{"500", "changed"}));
  EXPECT_EQ(transcript.find<ChatReasoning>("500")->text, "changed");

  // A repeated id: dropping its first entry finds the later one.
  ChatTranscript repeated;
  repeated.append(userText("dup", "first"));
  repeated.append(userText("x", "x"));
  repeated.append(userText("dup", "second"));
  repeated.removeAt(0);
  EXPECT_EQ(repeated.indexOf("dup"), 1);
  EXPECT_EQ(repeated.find<ChatText>("dup")->text, "second");
  repeated.removeAt(0);
  repeated.removeAt(0);
  EXPECT_EQ(repeated.size(), 0);
  repeated.append(userText("y", "y"));
  EXPECT_EQ(repeated.indexOf("y"), 0);
}
