// Model, effort, mode and folder changes of a Claude Code chat over a recorded channel, and the
// rules that keep a declined API key out of a session.
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/agents/chat/claude_chat.h"
#include "vexa_chat/src/base/clock.h"

namespace vexa {
namespace {

const QString kId = QStringLiteral("0b6f0f1e-3c4d-4e5f-8a9b-0c1d2e3f4a5b");

struct Session {
  QStringList written;
  FakeClock clock;
  std::unique_ptr<ClaudeChat> chat;
  Session() {
    ClaudeChat::StartOptions options;
    options.clock = &clock;
    chat = ClaudeChat::over(QStringLiteral("/work"), kId,
                            [this](const QString& line) { written.append(line); return true; }, options);
  }
  void feed(const QByteArray& line) { chat->receiveOutput(line + "\n"); }
  Json last() const { return parseJson(written.last()); }
  QByteArray lastId() const { return QByteArray::fromStdString(last()["request_id"].get<std::string>()); }
  void answer(const QByteArray& body) {
    feed(R"({"type":"control_response","response":{"subtype":"success","request_id":")" + lastId() +
         R"(","response":)" + body + "}}");
  }
  void refuse(const QByteArray& error) {
    feed(R"({"type":"control_response","response":{"subtype":"error","request_id":")" + lastId() +
         R"(","error":")" + error + "\"}}");
  }
  void init(const QByteArray& version, const QByteArray& model = "claude-opus-4") {
    feed(R"({"type":"system","subtype":"init","session_id":")" + kId.toUtf8() + R"(","claude_code_version":")" +
         version + R"(","model":")" + model + R"(","permissionMode":"default"})");
  }
  QString lastNotice() const {
    for (qsizetype i = chat->entries().size() - 1; i >= 0; --i) {
      if (const auto* notice = chat->entries()[i].as<ChatNotice>()) return notice->text;
    }
    return {};
  }
};

TEST(ClaudeSettings, ModelsAreLearnedAfterTheHandshake) {
  Session s;
  s.answer("{}");  // the handshake
  EXPECT_EQ(s.last()["request"], Json({{"subtype", "list_models"}}));
  s.answer(R"({"models":[{"value":"default","displayName":"Default","resolvedModel":"claude-opus-4","supportedEffortLevels":["low","high",3]},{"displayName":"no value"},{"value":"haiku","description":"Fast","resolvedModel":"claude-haiku-4"}]})");
  const QList<ChatModel> models = s.chat->models();
  ASSERT_EQ(models.size(), 2);
  EXPECT_TRUE(models[0].isDefault);
  EXPECT_EQ(models[0].efforts, (QStringList{"low", "high"}));
  EXPECT_EQ(models[1].label, QStringLiteral("haiku"));
  EXPECT_EQ(models[1].description, QStringLiteral("Fast"));

  // The model is the listed value the session's reported model resolves from, until one is set.
  EXPECT_EQ(s.chat->model(), std::nullopt);
  s.init("2.1.60", "claude-haiku-4");
  EXPECT_EQ(s.chat->model(), QStringLiteral("haiku"));
  auto setting = s.chat->setModel(QStringLiteral("default"));
  EXPECT_EQ(s.last()["request"]["subtype"], "set_model");
  s.answer(R"({"model":"claude-opus-4"})");
  EXPECT_EQ(s.chat->model(), QStringLiteral("default"));

  auto effort = s.chat->setEffort(QStringLiteral("high"));
  EXPECT_EQ(s.last()["request"]["settings"], Json({{"effortLevel", "high"}}));
  s.answer("{}");
  EXPECT_EQ(s.chat->effort(), QStringLiteral("high"));
}

TEST(ClaudeSettings, AnOlderClaudeCodeTakesNoFlagSettings) {
  Session s;
  s.init("2.1.49");
  s.answer("{}");
  s.answer(R"({"models":[{"value":"default","supportedEffortLevels":["low"]}]})");
  EXPECT_TRUE(s.chat->models()[0].efforts.isEmpty());
  const qsizetype before = s.written.size();
  auto effort = s.chat->setEffort(QStringLiteral("low"));
  EXPECT_EQ(s.written.size(), before) << "nothing is sent";
  EXPECT_EQ(s.chat->cannotAddFolder(),
            QStringLiteral("Claude Code 2.1.49 cannot take a folder while it runs. Update Claude Code to add one."));
  const std::pair<const char*, bool> versions[] = {{"2.1.49", true}, {"2.1.50", false}, {"2.1.50-beta", false},
                                                   {"2.2", false},   {"2.1", true},     {"x.9.9", true}};
  for (const auto& [version, older] : versions) {
    SCOPED_TRACE(version);
    EXPECT_EQ(ClaudeChat::olderThan(QString::fromLatin1(version)), older);
  }
}

TEST(ClaudeSettings, PermissionModes) {
  Session s;
  const qsizetype before = s.written.size();
  auto codex = s.chat->setPermissionMode(ChatPermissionMode::codexFullAccess);
  EXPECT_EQ(s.written.size(), before);
  auto plan = s.chat->setPermissionMode(ChatPermissionMode::plan);
  s.answer(R"({"mode":"no such mode"})");
  EXPECT_EQ(s.chat->permissionMode(), ChatPermissionMode::plan);
  auto accept = s.chat->setPermissionMode(ChatPermissionMode::acceptEdits);
  s.refuse(QByteArray(301, 'x'));
  EXPECT_EQ(s.lastNotice(), QStringLiteral("Claude Code did not switch to ") + label(ChatPermissionMode::acceptEdits) +
                                QStringLiteral(": ") + QString(300, QLatin1Char('x')) + QStringLiteral("…"));
}

TEST(ClaudeSettings, AddingFolders) {
  QTemporaryDir dir;
  const QString real = QDir(dir.path()).canonicalPath() + "/real";
  QDir().mkpath(real);
  QFile::link(real, dir.path() + "/link");
  Session s;
  std::optional<std::optional<QString>> result;
  auto add = [&](QString folder) -> QCoro::Task<> { result = co_await s.chat->addFolder(std::move(folder)); };

  auto first = add(dir.path() + "/link");
  EXPECT_EQ(s.chat->cannotAddFolder(), QStringLiteral("A folder is being added."));
  EXPECT_EQ(s.last()["request"]["settings"]["permissions"]["additionalDirectories"], Json({(dir.path() + "/link").toStdString()}));
  s.answer("{}");
  EXPECT_EQ(s.last()["request"]["subtype"], "list_permission_rules");
  s.answer(R"({"state":{"workspaceDirectories":[{"path":")" + real.toUtf8() + R"("}]}})");
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, std::nullopt) << "listed under its resolved path";
  EXPECT_EQ(s.chat->folders(), QStringList{dir.path() + "/link"});

  result.reset();
  auto second = add(dir.path() + "/other");
  s.answer("{}");
  s.answer(R"({"state":{"workspaceDirectories":[]}})");
  // The previous list goes back, so a later attempt starts from the same settings.
  EXPECT_EQ(s.last()["request"]["settings"]["permissions"]["additionalDirectories"], Json({(dir.path() + "/link").toStdString()}));
  ASSERT_TRUE(result && *result);
  EXPECT_EQ(**result, QStringLiteral("Claude Code did not take the folder while it runs. Update Claude Code, or start a new chat with this folder."));
  EXPECT_EQ(s.chat->cannotAddFolder(), std::nullopt);
}

TEST(ClaudeSettings, ADeclinedApiKeyStaysOut) {
  QTemporaryDir dir;
  const QString home = dir.path() + "/home";
  const QString key = QStringLiteral("sk-ant-0123456789abcdefghijKLMNOPQRST");
  testing::writeFile(home + "/.claude.json",
                     R"({"customApiKeyResponses":{"rejected":[")" + key.right(20).toUtf8() + R"(","short-key"]}})");
  struct Case {
    const char* name;
    QList<std::pair<QString, QString>> environment;
    bool kept;
  };
  const Case cases[] = {
      {"declined by its last 20 characters", {{"HOME", home}, {"ANTHROPIC_API_KEY", key}}, false},
      {"any letter case of the name", {{"HOME", home}, {"anthropic_api_key", key}}, false},
      {"a short key compared whole", {{"HOME", home}, {"ANTHROPIC_API_KEY", " short-key "}}, false},
      {"another key", {{"HOME", home}, {"ANTHROPIC_API_KEY", "sk-other"}}, true},
      {"unreadable configuration", {{"HOME", dir.path() + "/nobody"}, {"ANTHROPIC_API_KEY", key}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = ClaudeChat::withoutDeclinedKey(c.environment);
    EXPECT_EQ(result.size() == c.environment.size(), c.kept);
  }
  // Where the configuration file is.
  const QList<std::pair<QString, QString>> plain{{"HOME", home}};
  EXPECT_EQ(ClaudeChat::globalConfig(plain), home + "/.claude.json");
  EXPECT_EQ(ClaudeChat::globalConfig({{"HOME", home}, {"CLAUDE_CONFIG_DIR", dir.path() + "/c"}}), dir.path() + "/c/.claude.json");
  EXPECT_EQ(ClaudeChat::globalConfig({{"HOME", home}, {"CLAUDE_CODE_CUSTOM_OAUTH_URL", "https://x"}}),
            home + "/.claude-custom-oauth.json");
  testing::writeFile(home + "/.claude/.config.json", "{}");
  EXPECT_EQ(ClaudeChat::globalConfig(plain), home + "/.claude/.config.json") << "the legacy file wins";
}

}  // namespace
}  // namespace vexa
