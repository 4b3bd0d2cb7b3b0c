#include <gtest/gtest.h>

#include "testing/test_support.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/one_shot.h"
#include "vexa_chat/src/chat/agent_chat.h"

using namespace vexa;


namespace {

// A chat kind that keeps its transcript in memory and records what the base asks of it.
class TestChat : public AgentChat {
 public:
  AgentProvider provider() const override { return provider_; }
  std::optional<QString> sessionId() const override { return QString("session-1"); }
  QString cwd() const override { return "/work"; }
  std::optional<qint64> pid() const override { return std::nullopt; }
  bool alive() const override { return alive_; }
  bool running() const override { return running_; }
  std::optional<QString> agentVersion() const override { return std::nullopt; }
  std::optional<QString> signedOut() const override { return std::nullopt; }
  QCoro::Task<> close() override {
    alive_ = false;
    co_return;
  }
  QString label() const override { return label_ ? *label_ : AgentChat::label(); }

  ChatEntryList entries() const override { return transcript_.entries(); }

  QCoro::Task<> send(QString text, QList<ChatAttachment> attachments) override {
    sent_.append({attachments, text});
    co_return;
  }
  bool canSteer() const override { return false; }
  QCoro::Task<> interrupt() override { co_return; }
  QCoro::Task<> retry(QString) override { co_return; }
  void editQueued(const QString&, const QString&) override {}
  void moveQueued(const QString&, int) override {}
  void unqueue(const QString&) override {}
  QCoro::Task<> sendHeld(QString) override { co_return; }
  QCoro::Task<> sendNow(QString) override { co_return; }
  void restoreQueued(const QList<ChatDraft>&) override {}
  std::optional<QString> forkPointOf(const QString&) const override { return std::nullopt; }

  void answer(const QString& id, ChatDecision decision, std::optional<QString> message) override {
    answers_.append({id, decision});
    transcript_.update<ChatApproval>(id, [&](ChatApproval a) { return a.decide(decision, message); });
    announce();
  }
  bool declineTakesMessage() const override { return true; }
  void reply(const QString&, const ChatAnswers&, std::optional<QString>, bool) override {}
  void submit(const QString& id, ChatFormAction action, const Json& values) override {
    submitted_.append({id, action});
    EXPECT_EQ(values, Json::object());
    transcript_.update<ChatForm>(id, [&](ChatForm f) { return f.close(action); });
    announce();
  }

  std::optional<QString> model() const override { return std::nullopt; }
  QCoro::Task<> setModel(QString) override { co_return; }
  std::optional<QString> effort() const override { return std::nullopt; }
  QCoro::Task<> setEffort(QString) override { co_return; }
  std::optional<ChatPermissionMode> permissionMode() const override { return mode_; }
  QCoro::Task<> setPermissionMode(ChatPermissionMode mode) override {
    mode_ = mode;
    co_return;
  }
  bool planning() const override { return planning_; }
  bool canPlan() const override { return true; }
  void setPlanning(bool on) override { planning_ = on; }

  std::optional<ChatLimit> usageLimit() const override { return std::nullopt; }
  std::optional<ChatContext> context() const override { return std::nullopt; }
  std::optional<ChatSpend> spend() const override { return std::nullopt; }
  std::optional<long long> staleContext() const override { return std::nullopt; }

  QList<ChatTask> tasks() const override { return running_tasks_; }
  QList<ChatTask> finishedTasks() const override { return finished_tasks_; }
  QMap<QString, QString> mcpNotes() const override { return {}; }
  QSet<ChatMcpAction> mcpActions() const override { return {}; }
  ChatMcpReconnect mcpReconnect() const override { return ChatMcpReconnect::server; }

  AgentProvider provider_ = AgentProvider::claudeCode;
  std::optional<QString> label_;
  bool alive_ = true;
  bool running_ = false;
  bool planning_ = false;
  std::optional<ChatPermissionMode> mode_;
  ChatTranscript transcript_;
  QList<ChatTask> running_tasks_, finished_tasks_;
  QList<ChatDraft> sent_;
  QList<std::pair<QString, ChatDecision>> answers_;
  QList<std::pair<QString, ChatFormAction>> submitted_;
};

// Allowances kept in memory; recording waits until the test lets it finish.
class TestAllowances : public ComputerUseAllowances {
 public:
  std::optional<bool> answer(const ChatForm& form) const override {
    auto app = form.computerUseApp();
    if (!app || !allowed.contains(*app)) return std::nullopt;
    return allowed.value(*app);
  }
  QCoro::Task<> allow(const ChatForm& form) override {
    ++recorded;
    OneShot<> stored = gate;
    co_await stored;
    if (auto app = form.computerUseApp()) allowed.insert(*app, true);
  }
  QMap<QString, bool> allowed;
  int recorded = 0;
  OneShot<> gate;
};

struct Notices {
  explicit Notices(AgentChat& chat) {
    QObject::connect(&chat, &AgentChat::changed, [this] { ++count; });
  }
  int count = 0;
};

ChatText said(QString id, ChatRole role, QString text, bool streaming = false) {
  return ChatText{.id = id, .role = role, .text = text, .streaming = streaming};
}

ChatForm computerUseForm(QString id, QString app = "Safari") {
  return ChatForm{.id = id, .server = "cua_repl",
                  .message = "Allow Computer Use to use \"" + app + "\"?"};
}

ChatAttachment withImages(int count, qsizetype bytes = 10) {
  QList<ChatImage> images;
  for (int i = 0; i < count; ++i) images.append({QString("Image %1").arg(i), QByteArray(bytes, 'p')});
  return ChatAttachment::golden(images, "/repo/test.png");
}

}  // namespace

TEST(AgentChat, AttachChecksImageSizeAndCount) {
  TestChat chat;
  Notices notices(chat);
  EXPECT_EQ(chat.attach(withImages(1, 3932160)), std::nullopt);
  EXPECT_EQ(chat.attach(withImages(1, 3932161)),
            "Not attached: an image is over 3.75 MiB.");
  EXPECT_EQ(chat.pending().size(), 1);
  EXPECT_EQ(notices.count, 1);

  EXPECT_EQ(chat.attach(withImages(2)), std::nullopt);  // 3 pending
  EXPECT_EQ(chat.attach(withImages(3)), std::nullopt);  // 6
  EXPECT_EQ(chat.attach(withImages(3)), "Not attached: a message carries at most 8 images.");
  EXPECT_EQ(chat.attach(withImages(2)), std::nullopt);  // exactly 8
  EXPECT_EQ(chat.attach(withImages(1)), "Not attached: a message carries at most 8 images.");
  EXPECT_EQ(chat.attach(ChatAttachment::file("/r/notes.txt", "plain")), std::nullopt);
  EXPECT_EQ(chat.pending().size(), 5);
}

TEST(AgentChat, AttachReportsRemovedInvisibleCharacters) {
  TestChat chat;
  const auto one = ChatAttachment::file("/r/a.txt", QString("a") + QChar(0x200B) + "b");
  const auto two = ChatAttachment::file("/r/b.txt", QString(QChar(0x200B)) + "b" + QChar(0x200E));
  ASSERT_EQ(one.invisibleRemoved(), 1);
  EXPECT_EQ(chat.attach(one), "Removed 1 invisible character from a.txt.");
  EXPECT_EQ(chat.attach(two), "Removed 2 invisible characters from b.txt.");
  EXPECT_EQ(chat.pending().size(), 2);
}

TEST(AgentChat, DetachPendingAndDrafts) {
  TestChat chat;
  Notices notices(chat);
  chat.attach(ChatAttachment::file("/r/a.txt", "a"));
  chat.attach(ChatAttachment::file("/r/b.txt", "b"));
  notices.count = 0;
  chat.detach(-1);
  chat.detach(2);
  EXPECT_EQ(chat.pending().size(), 2);
  EXPECT_EQ(notices.count, 0);
  chat.detach(0);
  ASSERT_EQ(chat.pending().size(), 1);
  EXPECT_EQ(chat.pending()[0].title(), "b.txt");
  EXPECT_EQ(notices.count, 1);

  chat.fill("prepared");
  chat.fill("again");
  EXPECT_EQ(chat.draft(), "again");
  EXPECT_EQ(chat.draftRevision(), 2);

  chat.putAside("first");
  EXPECT_TRUE(chat.pending().isEmpty());
  chat.attach(ChatAttachment::file("/r/c.txt", "c"));
  chat.putAside("second");
  EXPECT_EQ(chat.bringBack(), "second");
  ASSERT_EQ(chat.pending().size(), 1);
  EXPECT_EQ(chat.pending()[0].title(), "c.txt");
  EXPECT_EQ(chat.bringBack(), "first");
  EXPECT_EQ(chat.pending()[0].title(), "b.txt");
  EXPECT_EQ(chat.bringBack(), std::nullopt);
  EXPECT_EQ(chat.takePending().size(), 1);
  EXPECT_TRUE(chat.pending().isEmpty());
}

TEST(AgentChat, PlanComments) {
  TestChat chat;
  Notices notices(chat);
  EXPECT_TRUE(chat.takePlanComments("none").isEmpty());
  EXPECT_EQ(notices.count, 0);

  chat.commentPlan("p2", {"q", "later key"});
  chat.commentPlan("p1", {"a", "one"});
  chat.commentPlan("p1", {"b", "two"});
  EXPECT_EQ(chat.planComments().first().first, "p2");  // insertion order
  EXPECT_EQ(notices.count, 3);
  chat.uncommentPlan("p1", 5);
  chat.uncommentPlan("missing", 0);
  EXPECT_EQ(notices.count, 3);
  chat.uncommentPlan("p1", 0);
  EXPECT_EQ(chat.planCommentsOf("p1"), (QList<ChatPlanComment>{{"b", "two"}}));
  chat.uncommentPlan("p2", 0);
  EXPECT_EQ(chat.planComments().size(), 1);  // an emptied list removes its key
  EXPECT_EQ(chat.takePlanComments("p1"), (QList<ChatPlanComment>{{"b", "two"}}));
  EXPECT_TRUE(chat.planComments().isEmpty());
  EXPECT_EQ(notices.count, 6);
}

TEST(AgentChat, LastReplyAndEndsTurn) {
  using R = ChatRole;
  struct Case {
    const char* name;
    QList<ChatEntry> entries;
    bool running;
    std::optional<QString> lastReply;
  };
  const ChatEntry proposal = ChatProposal{.id = "plan", .text = "# Plan"};
  const Case cases[] = {
      {"blank reply after the user", {said("u", R::user, "hi"), said("a", R::assistant, "  ")},
       false, std::nullopt},
      {"proposal newest", {said("a", R::assistant, "ok"), ChatTool{.id = "t"}, proposal}, false,
       "plan"},
      {"reply then tool", {said("u", R::user, "hi"), said("a", R::assistant, "done"),
                           ChatTool{.id = "t"}}, false, "a"},
      {"running", {said("a", R::assistant, "ok")}, true, std::nullopt},
      {"empty", {}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestChat chat;
    chat.transcript_.reset(c.entries);
    chat.running_ = c.running;
    EXPECT_EQ(chat.lastReply(), c.lastReply) << c.name;
  }

  TestChat chat;
  chat.transcript_.reset({said("u1", R::user, "go"), said("a1", R::assistant, "done"),
                          ChatNextStep{.id = "n", .recap = "r"}, ChatNotice{.id = "x", .text = "t"},
                          said("u2", R::user, "more"), said("a2", R::assistant, "ok"),
                          ChatNextStep{.id = "n2"}, ChatNotice{.id = "x2"},
                          said("a3", R::assistant, "tool next"), ChatTool{.id = "t"},
                          said("a4", R::assistant, "streaming", true)});
  EXPECT_TRUE(chat.endsTurn("a1"));   // a user message follows
  EXPECT_FALSE(chat.endsTurn("u1"));  // not an agent reply
  EXPECT_FALSE(chat.endsTurn("a3"));  // a tool follows
  EXPECT_FALSE(chat.endsTurn("a4"));  // still streaming
  EXPECT_FALSE(chat.endsTurn("missing"));
  chat.transcript_.reset({said("a2", R::assistant, "ok"), ChatNextStep{.id = "n2"},
                          ChatNotice{.id = "x2"}});
  EXPECT_TRUE(chat.endsTurn("a2"));
  chat.running_ = true;
  EXPECT_FALSE(chat.endsTurn("a2"));
  chat.running_ = false;
  chat.transcript_.append(said("a5", R::assistant, "next reply"));
  EXPECT_FALSE(chat.endsTurn("a2"));  // another reply decides: not the end
}

TEST(AgentChat, WaitingForOpenCards) {
  TestChat chat;
  EXPECT_FALSE(chat.waiting());
  ChatForm expired = computerUseForm("f");
  expired.expired = true;
  chat.transcript_.reset({ChatApproval{.id = "a", .decision = ChatDecision::accept},
                          ChatQuestion{.id = "q", .reply = ChatReply::skipped}, expired,
                          ChatForm{.id = "g", .action = ChatFormAction::cancel}});
  EXPECT_FALSE(chat.waiting());
  for (const ChatEntry& open : {ChatEntry(ChatApproval{.id = "a2"}), ChatEntry(ChatQuestion{.id = "q2"}),
                                ChatEntry(computerUseForm("f2"))}) {
    TestChat another;
    another.transcript_.reset({said("u", ChatRole::user, "x"), open});
    EXPECT_TRUE(another.waiting()) << open.id().toStdString();
  }
}

TEST(AgentChat, PermissionModes) {
  EXPECT_EQ(chatPermissionModeOf("manual"), ChatPermissionMode::manual);
  EXPECT_EQ(chatPermissionModeOf("default"), ChatPermissionMode::manual);
  EXPECT_EQ(chatPermissionModeOf("bypassPermissions"), ChatPermissionMode::bypass);
  EXPECT_EQ(chatPermissionModeOf("codex:full-access"), ChatPermissionMode::codexFullAccess);
  EXPECT_EQ(chatPermissionModeOf("auto"), ChatPermissionMode::automatic);
  for (const char* unknown : {"bypass", "codexFullAccess", "Plan", ""}) {
    EXPECT_FALSE(chatPermissionModeOf(unknown).has_value()) << unknown;
  }
  EXPECT_EQ(label(ChatPermissionMode::dontAsk), QString("Don") + QChar(0x2019) + "t ask");
  EXPECT_EQ(detail(ChatPermissionMode::codexAutoReview), "Asks only about actions Codex finds unsafe");
  EXPECT_EQ(memberName(ChatPermissionMode::automatic), "auto");
  EXPECT_EQ(chatPermissionModeNamed("codexFullAccess"), ChatPermissionMode::codexFullAccess);
  EXPECT_FALSE(chatPermissionModeNamed("codex:full-access").has_value());
  EXPECT_TRUE(pickableFor(AgentProvider::acp).isEmpty());
  EXPECT_TRUE(pickableFor(AgentProvider::claudeDesktop).isEmpty());
  EXPECT_EQ(pickableFor(AgentProvider::claudeCode),
            (QList<ChatPermissionMode>{ChatPermissionMode::automatic, ChatPermissionMode::manual,
                                       ChatPermissionMode::acceptEdits, ChatPermissionMode::plan}));
  EXPECT_EQ(pickableFor(AgentProvider::codex).last(), ChatPermissionMode::codexFullAccess);
  int pickable = 0;
  for (ChatPermissionMode mode : kAllPermissionModes) pickable += canPick(mode) ? 1 : 0;
  EXPECT_EQ(pickable, 4);
  EXPECT_FALSE(canPick(ChatPermissionMode::bypass));
  EXPECT_EQ(providerOf(ChatPermissionMode::codexAsk), AgentProvider::codex);
  EXPECT_EQ(providerOf(ChatPermissionMode::dontAsk), AgentProvider::claudeCode);
  // Stored names of chat and agent enumerations read side by side.
  EXPECT_EQ(fromStored<ChatRole>("assistant"), ChatRole::assistant);
  EXPECT_EQ(fromStored<AgentProvider>("codex"), AgentProvider::codex);

  TestChat chat;
  EXPECT_FALSE(chat.readOnlyTurn());
  chat.mode_ = ChatPermissionMode::codexReadOnly;
  EXPECT_TRUE(chat.readOnlyTurn());
  chat.mode_ = ChatPermissionMode::acceptEdits;
  chat.planning_ = true;
  EXPECT_TRUE(chat.readOnlyTurn());
}

TEST(AgentChat, DefaultCapabilitiesRefuseWithSentences) {
  TestChat chat;
  EXPECT_EQ(chat.label(), "Claude Code");
  EXPECT_EQ(chat.cannotAddFolder(), "Claude Code takes other folders only when its session starts.");
  chat.label_ = "Codex";  // a remote chat shows the label its host reported
  EXPECT_EQ(chat.cannotAddFolder(), "Codex takes other folders only when its session starts.");
  EXPECT_EQ(vexa::testing::waitFor(chat.addFolder("/other")), chat.cannotAddFolder());
  EXPECT_EQ(vexa::testing::waitFor(chat.taskOutput("t")),
            (ChatTaskOutput{std::nullopt, false, "Codex does not report what this shell writes."}));
  const QString cannot = "This agent cannot change its MCP servers.";
  EXPECT_EQ(vexa::testing::waitFor(chat.saveMcp(ChatMcpConfig{.name = "x"}, std::nullopt)), cannot);
  EXPECT_EQ(vexa::testing::waitFor(chat.removeMcp("x")), cannot);
  EXPECT_EQ(vexa::testing::waitFor(chat.toggleMcp("x", false)), "This agent cannot turn its MCP servers off or on.");
  EXPECT_EQ(vexa::testing::waitFor(chat.signInMcp("x")),
            (ChatMcpSignIn{std::nullopt, "This agent signs in to no MCP server.", false}));
  EXPECT_EQ(vexa::testing::waitFor(chat.reconnectMcp("x")), std::nullopt);
  try {
    vexa::testing::waitFor(chat.readMcp("x"));
    FAIL() << "readMcp should fail";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), cannot);
  }
  vexa::testing::waitFor(chat.stopTask("t"));
  EXPECT_TRUE(chat.permissionModes().isEmpty());
  EXPECT_TRUE(chat.mcpOffers(ChatMcpServer{}).isEmpty());
  EXPECT_TRUE(chat.compactFirst());
  Notices notices(chat);
  chat.setCompactFirst(false);
  EXPECT_FALSE(chat.compactFirst());
  EXPECT_EQ(notices.count, 1);
}

TEST(AgentChat, PlansSteeringAndTaskDetail) {
  TestChat chat;
  chat.transcript_.append(ChatApproval{.id = "plan", .kind = ChatApprovalKind::plan});
  chat.approvePlan("plan", ChatPermissionMode::automatic);
  EXPECT_EQ(chat.answers_, (QList<std::pair<QString, ChatDecision>>{{"plan", ChatDecision::accept}}));
  EXPECT_EQ(chat.mode_, std::nullopt);  // the base does not switch modes

  chat.planning_ = true;
  vexa::testing::waitFor(chat.preparePlan("plan", std::nullopt));
  EXPECT_FALSE(chat.planning_);
  vexa::testing::waitFor(chat.preparePlan("plan", ChatPermissionMode::acceptEdits));
  EXPECT_EQ(chat.mode_, ChatPermissionMode::acceptEdits);

  vexa::testing::waitFor(chat.steer("also this", {ChatAttachment::file("/r/a.txt", "a")}));
  ASSERT_EQ(chat.sent_.size(), 1);
  EXPECT_EQ(chat.sent_[0].text, "also this");
  EXPECT_EQ(chat.sent_[0].attachments.size(), 1);

  chat.running_tasks_ = {ChatTask{.id = "t1", .description = "running"}};
  chat.finished_tasks_ = {ChatTask{.id = "t1", .description = "finished"},
                          ChatTask{.id = "t2", .description = "other"}};
  EXPECT_EQ(chat.taskDetail("t1")->task.description, "finished");
  EXPECT_FALSE(chat.taskDetail("t1")->prompt.has_value());
  EXPECT_EQ(chat.taskDetail("t2")->task.description, "other");
  EXPECT_FALSE(chat.taskDetail("t3").has_value());
}

TEST(AgentChat, ReplySuggestionCountsWhileItsReplyIsLast) {
  TestChat chat;
  chat.transcript_.reset({said("u", ChatRole::user, "q"), said("a", ChatRole::assistant, "answer")});
  chat.setReplySuggestion(ChatReplySuggestion{"a", "Thanks"});
  EXPECT_EQ(chat.currentSuggestion(), "Thanks");
  chat.transcript_.append(said("u2", ChatRole::user, "next"));
  EXPECT_EQ(chat.currentSuggestion(), std::nullopt);
}

TEST(AgentChat, FormAnswerFromChatAllowances) {
  TestChat chat;
  const ChatForm safari = computerUseForm("f");
  EXPECT_EQ(chat.formAnswer(safari), std::nullopt);  // no allowances
  auto allowances = std::make_shared<TestAllowances>();
  chat.setComputerUse(allowances);
  EXPECT_EQ(chat.formAnswer(safari), std::nullopt);  // none saved
  allowances->allowed.insert("Safari", true);
  allowances->allowed.insert("Mail", false);
  EXPECT_EQ(chat.formAnswer(safari), ChatFormAction::accept);
  EXPECT_TRUE(chat.formAllowed(safari));
  EXPECT_EQ(chat.formAnswer(computerUseForm("g", "Mail")), ChatFormAction::decline);
  EXPECT_FALSE(chat.formAllowed(computerUseForm("g", "Mail")));
  ChatForm other = safari;
  other.server = "github";
  EXPECT_EQ(chat.formAnswer(other), std::nullopt);
}

TEST(AgentChat, AllowFormForChatRecordsOnceThenAnswers) {
  TestChat chat;
  auto allowances = std::make_shared<TestAllowances>();
  chat.setComputerUse(allowances);
  chat.transcript_.append(computerUseForm("f"));
  Notices notices(chat);

  auto first = chat.allowFormForChat("f");
  EXPECT_TRUE(chat.allowing().contains("f"));
  auto second = chat.allowFormForChat("f");  // under way: not recorded twice
  vexa::testing::waitFor(std::move(second));
  EXPECT_EQ(allowances->recorded, 1);
  EXPECT_TRUE(chat.submitted_.isEmpty());

  allowances->gate.complete();
  vexa::testing::waitFor(std::move(first));
  EXPECT_FALSE(chat.allowing().contains("f"));
  EXPECT_EQ(chat.submitted_, (QList<std::pair<QString, ChatFormAction>>{{"f", ChatFormAction::accept}}));
  EXPECT_EQ(chat.transcript_.find<ChatForm>("f")->action, ChatFormAction::accept);
  EXPECT_GE(notices.count, 2);

  // Answered now: nothing more happens.
  vexa::testing::waitFor(chat.allowFormForChat("f"));
  EXPECT_EQ(allowances->recorded, 1);
}

TEST(AgentChat, AllowFormForChatRereadsTheFormAfterTheWait) {
  TestChat chat;
  auto allowances = std::make_shared<TestAllowances>();
  chat.setComputerUse(allowances);
  chat.transcript_.append(computerUseForm("f"));
  auto pending = chat.allowFormForChat("f");
  // The agent withdrew the request meanwhile.
  chat.transcript_.replace(computerUseForm("f").close(std::nullopt, true));
  allowances->gate.complete();
  vexa::testing::waitFor(std::move(pending));
  EXPECT_TRUE(chat.submitted_.isEmpty());
  EXPECT_TRUE(chat.allowing().isEmpty());

  // And when the chat ended meanwhile.
  TestChat ended;
  auto more = std::make_shared<TestAllowances>();
  ended.setComputerUse(more);
  ended.transcript_.append(computerUseForm("f"));
  auto waiting = ended.allowFormForChat("f");
  ended.alive_ = false;
  more->gate.complete();
  vexa::testing::waitFor(std::move(waiting));
  EXPECT_TRUE(ended.submitted_.isEmpty());
}

TEST(AgentChat, AllowFormForChatLeavesAllowingOnFailure) {
  TestChat chat;
  auto allowances = std::make_shared<TestAllowances>();
  chat.setComputerUse(allowances);
  chat.transcript_.append(computerUseForm("f"));
  auto pending = chat.allowFormForChat("f");
  allowances->gate.fail(FileSystemError("Could not save the preferences.", "/prefs"));
  EXPECT_THROW(vexa::testing::waitFor(std::move(pending)), FileSystemError);
  EXPECT_TRUE(chat.allowing().isEmpty());
  EXPECT_TRUE(chat.submitted_.isEmpty());
}

TEST(AgentChat, AllowFormForChatIgnoresWhatItCannotAnswer) {
  struct Case {
    const char* name;
    ChatEntry entry;
    bool alive;
    bool allowances;
  };
  ChatForm answered = computerUseForm("f").close(ChatFormAction::decline);
  ChatForm notComputerUse = computerUseForm("f");
  notComputerUse.server = "github";
  const Case cases[] = {
      {"answered", answered, true, true},
      {"not a computer-use request", notComputerUse, true, true},
      {"not alive", computerUseForm("f"), false, true},
      {"no allowances", computerUseForm("f"), true, false},
      {"not a form", ChatApproval{.id = "f"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestChat chat;
    auto allowances = std::make_shared<TestAllowances>();
    if (c.allowances) chat.setComputerUse(allowances);
    chat.alive_ = c.alive;
    chat.transcript_.append(c.entry);
    vexa::testing::waitFor(chat.allowFormForChat("f"));
    EXPECT_EQ(allowances->recorded, 0) << c.name;
    EXPECT_TRUE(chat.allowing().isEmpty()) << c.name;
  }
}
