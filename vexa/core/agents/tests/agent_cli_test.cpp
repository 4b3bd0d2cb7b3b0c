// Finding agent programs, telling agent processes apart, the run binding file and the helper's
// configurations.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/agents/runs/agent_cli.h"
#include "vexa/core/agents/runs/agent_run_binding.h"
#include "vexa/core/agents/runs/mcp_launch.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {
namespace {



// A program that prints a text for "--version" (and counts its runs) and exits with a code.
void writeProgram(const QString& path, const QString& output, int code = 0) {
  const QString counter = path + QStringLiteral(".runs");
  testing::writeFile(path, QStringLiteral("#!/bin/sh\necho x >> '%1'\nprintf '%s\\n' '%2'\nexit %3\n")
                               .arg(counter, output)
                               .arg(code)
                               .toUtf8());
  ::chmod(QFile::encodeName(path).constData(), 0755);
}

int runsOf(const QString& path) {
  QFile file(path + QStringLiteral(".runs"));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return file.readAll().count('\n');
}

class AgentCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AgentCli::forget();
    AgentCli::useClock(&clock);
    for (const char* name : {"home", "a", "b"}) QDir().mkpath(dir.path() + QLatin1Char('/') + QLatin1String(name));
  }
  void TearDown() override {
    AgentCli::useClock(nullptr);
    AgentCli::forget();
  }
  QString at(const QString& relative) const { return dir.path() + QLatin1Char('/') + relative; }
  Environment environment() const {
    return {{QStringLiteral("HOME"), at(QStringLiteral("home"))},
            {QStringLiteral("PATH"), at(QStringLiteral("a")) + QStringLiteral("::") + at(QStringLiteral("b"))}};
  }

  QTemporaryDir dir;
  FakeClock clock;
};

TEST_F(AgentCliTest, CandidatesPutTheHomeBinFirstAndSkipEmptyEntries) {
  const auto env = environment();
  EXPECT_EQ(AgentCli::candidates(QStringLiteral("claude"), at(QStringLiteral("home")), env.value(QStringLiteral("PATH")), env),
            (QStringList{at(QStringLiteral("home/.local/bin/claude")), at(QStringLiteral("a/claude")),
                         at(QStringLiteral("b/claude"))}));
}

TEST_F(AgentCliTest, PicksTheNewestRunnableProgram) {
  struct Case {
    const char* name;
    QString first;
    int firstCode;
    QString second;
    const char* expected;  // "a" or "b"
  };
  const Case cases[] = {
      {"newer second wins", QStringLiteral("1.2.0"), 0, QStringLiteral("1.10.0"), "b"},
      {"equal keeps the first", QStringLiteral("claude 2.0.14 (Claude Code)"), 0, QStringLiteral("2.0.14"), "a"},
      {"no version is replaced", QStringLiteral("no number"), 0, QStringLiteral("1.0.0"), "b"},
      {"a failing program loses", QStringLiteral("9.9.9"), 1, QStringLiteral("1.0.0"), "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentCli::forget();
    writeProgram(at(QStringLiteral("a/claude")), c.first, c.firstCode);
    writeProgram(at(QStringLiteral("b/claude")), c.second);
    const auto found = testing::waitFor(AgentCli::locate(QStringLiteral("claude"), environment()));
    EXPECT_EQ(found, at(QLatin1String(c.expected) + QStringLiteral("/claude")));
  }
}

TEST_F(AgentCliTest, AFailingProgramIsStillAnsweredAndProbedOncePerFile) {
  const QString program = at(QStringLiteral("a/claude"));
  writeProgram(program, QStringLiteral("1.0.0"), 1);
  EXPECT_EQ(testing::waitFor(AgentCli::locate(QStringLiteral("claude"), environment())), program);
  EXPECT_EQ(testing::waitFor(AgentCli::locate(QStringLiteral("claude"), environment())), program);
  EXPECT_EQ(runsOf(program), 1) << "an unchanged file is not run again";
  // A new file (another size) is probed again, and now runs.
  writeProgram(program, QStringLiteral("1.0.1 build"), 0);
  EXPECT_EQ(testing::waitFor(AgentCli::versionOf(program)), QStringLiteral("1.0.1"));
  EXPECT_EQ(runsOf(program), 2);
  EXPECT_EQ(testing::waitFor(AgentCli::locate(QStringLiteral("missing"), environment())), std::nullopt);
}

TEST_F(AgentCliTest, OverlappingLookupsShareOneRun) {
  const QString program = at(QStringLiteral("b/claude"));
  writeProgram(program, QStringLiteral("2.1.0"));
  auto first = AgentCli::locate(QStringLiteral("claude"), environment());
  auto second = AgentCli::locate(QStringLiteral("claude"), environment());
  EXPECT_EQ(testing::waitFor(std::move(first)), program);
  EXPECT_EQ(testing::waitFor(std::move(second)), program);
  EXPECT_EQ(runsOf(program), 1);
  // A found program is trusted for five minutes, then searched again (the probe stays cached).
  clock.advance(std::chrono::seconds(301));
  EXPECT_EQ(testing::waitFor(AgentCli::locate(QStringLiteral("claude"), environment())), program);
  EXPECT_EQ(runsOf(program), 1);
}

TEST(AgentReleases, VersionsAndComparisons) {
  EXPECT_EQ(AgentCli::versionIn(QStringLiteral("claude 2.0.14 (Claude Code)")), QStringLiteral("2.0.14"));
  EXPECT_EQ(AgentCli::versionIn(QStringLiteral("version 7")), std::nullopt);
  EXPECT_EQ(AgentCli::versionIn(QStringLiteral("v1.2.3-beta.1 x")), QStringLiteral("1.2.3-beta.1"));
  EXPECT_EQ(AgentReleases::compare(QStringLiteral("1.10.0"), QStringLiteral("1.2.0")), 1);
  EXPECT_EQ(AgentReleases::compare(QStringLiteral("1.2"), QStringLiteral("1.2.0")), 0);
  EXPECT_EQ(AgentReleases::compare(QStringLiteral("1.2.0-rc1"), QStringLiteral("1.2.0")), -1);
  EXPECT_EQ(AgentReleases::compare(QStringLiteral("x.1"), QStringLiteral("1.2.0")), std::nullopt);
  EXPECT_TRUE(AgentCli::inApp(QStringLiteral("/Applications/Claude.app/Contents/MacOS/claude")));
}

TEST(AgentProcessMatch, CommandLines) {
  const QString codex = QStringLiteral("/usr/local/bin/codex");
  const AgentProcessMatch match({{QStringLiteral("codex"), {codex}},
                                 {QStringLiteral("claude"), {QStringLiteral("/opt/claude/bin/claude")}}});
  const QString id = QStringLiteral("0B6F0F1E-3C4D-4E5F-8A9B-0C1D2E3F4A5B");
  EXPECT_EQ(AgentProcessMatch::arguments(codex + QStringLiteral(" resume ") + id, codex), QStringLiteral("resume ") + id);
  EXPECT_EQ(match.resumedCodexSession(codex + QStringLiteral(" resume ") + id), id.toLower());
  EXPECT_EQ(match.resumedCodexSession(codex + QStringLiteral(" resume ") + id + QStringLiteral(" --yolo")), id.toLower());
  EXPECT_EQ(match.resumedCodexSession(codex + QStringLiteral(" resume ") + id + QStringLiteral("x")), std::nullopt);
  EXPECT_EQ(match.commandOf(codex + QStringLiteral("x resume")), std::nullopt);
  EXPECT_EQ(match.commandOf(QStringLiteral("/opt/claude/bin/claude -p")), QStringLiteral("claude"));
  EXPECT_EQ(match.commandOf(QStringLiteral("codex /usr/local/bin/codex exec")), QStringLiteral("codex"));
  EXPECT_EQ(match.commandOf(QStringLiteral("/usr/bin/node /usr/local/bin/codex")), QStringLiteral("codex"));
  EXPECT_EQ(match.commandOf(QStringLiteral("/usr/bin/node other.js")), std::nullopt);
}

// ---- the run binding ----

TEST(AgentRunBinding, WritesPrivatelyAndReadsBack) {
  QTemporaryDir dir;
  const QString file = dir.path() + QStringLiteral("/runs/17000-0badf00d.binding.json");
  const auto binding = AgentRunBinding::create(QStringLiteral("17000-0badf00d"), dir.path() + QStringLiteral("/reports"),
                                               QStringLiteral("17000-0badf00d"), dir.path());
  EXPECT_NE(binding.token, AgentRunBinding::create({}, {}, {}, {}).token);
  binding.write(file);
  EXPECT_EQ(AgentRunBinding::read(file), binding);
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  struct stat folder {};
  ASSERT_EQ(::stat(QFile::encodeName(dir.path() + QStringLiteral("/runs")).constData(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_TRUE(binding.matches(Json(binding.token.toStdString())));
  EXPECT_FALSE(binding.matches(Json(binding.token.left(63).toStdString())));
  EXPECT_FALSE(binding.matches(Json((binding.token + QLatin1Char('0')).toStdString())));
  EXPECT_FALSE(binding.matches(Json(7)));
}

TEST(AgentRunBinding, RefusesMalformedFiles) {
  const auto valid = AgentRunBinding::create(QStringLiteral("a"), QStringLiteral("/c"), QStringLiteral("r"), QStringLiteral("/w"))
                         .toJson();
  const std::pair<const char*, std::function<void(Json&)>> cases[] = {
      {"format 2", [](Json& j) { j["format"] = 2; }},
      {"no format", [](Json& j) { j.erase("format"); }},
      {"upper-case token", [](Json& j) { j["token"] = std::string(63, 'a') + "A"; }},
      {"63 digits", [](Json& j) { j["token"] = std::string(63, 'a'); }},
      {"65 digits", [](Json& j) { j["token"] = std::string(65, 'a'); }},
      {"run id of 129", [](Json& j) { j["runId"] = std::string(129, 'r'); }},
      {"run id with a hyphen first", [](Json& j) { j["runId"] = "-r"; }},
      {"worktree not text", [](Json& j) { j["worktree"] = 1; }},
  };
  EXPECT_NO_THROW(AgentRunBinding::parse(valid));
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    Json value = valid;
    change(value);
    try {
      AgentRunBinding::parse(value);
      ADD_FAILURE() << "accepted";
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message(), QStringLiteral("Invalid run binding"));
    }
  }
}

// ---- the helper's configurations ----

TEST(McpLaunch, ConfigurationsAndCommandLines) {
  QTemporaryDir dir;
  EXPECT_EQ(McpLaunch::find(dir.path() + QStringLiteral("/vexa")), std::nullopt);
  testing::writeFile(dir.path() + QStringLiteral("/vexa-mcp"), "x");
  const auto shipped = McpLaunch::find(dir.path() + QStringLiteral("/vexa"));
  ASSERT_TRUE(shipped);
  EXPECT_EQ(shipped->commandLine, QStringList{dir.path() + QStringLiteral("/vexa-mcp")});
  EXPECT_TRUE(shipped->arguments({}).isEmpty());

  const McpLaunch launch{{QStringLiteral("/opt/My Tools/vexa-mcp")}, true};
  EXPECT_EQ(launch.json({}), QStringLiteral("{\n  \"mcpServers\": {\n    \"vexa\": {\n      \"command\": \"/opt/My Tools/vexa-mcp\",\n      \"args\": []\n    }\n  }\n}"));
  EXPECT_EQ(launch.claudeCode({QStringLiteral("/src/app")}),
            QStringLiteral("claude mcp add --scope user vexa -- '/opt/My Tools/vexa-mcp' --allow /src/app"));
  EXPECT_EQ(launch.codex({QStringLiteral("/src/app")}, QStringLiteral("/c.json"), QStringLiteral("vexa-computer")),
            QStringLiteral("codex mcp add vexa-computer -- '/opt/My Tools/vexa-mcp' --allow /src/app --computer /c.json"));
  EXPECT_EQ(McpLaunch::quote(QString()), QStringLiteral("''"));
  EXPECT_EQ(McpLaunch::quote(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
  EXPECT_EQ(claudeTools(launch, QStringLiteral("/w"), QStringLiteral("/chats.json")),
            QStringLiteral(R"({"mcpServers":{"vexa":{"command":"/opt/My Tools/vexa-mcp","args":["--allow","/w","--chats","/chats.json"]}}})"));
  EXPECT_FALSE(codexTools(launch, QStringLiteral("/w"))["mcp_servers"]["vexa"].contains("tool_timeout_sec"));
  EXPECT_EQ(codexTools(launch, QStringLiteral("/w"), std::nullopt, QStringLiteral("/c"))["mcp_servers"]["vexa"]["tool_timeout_sec"], 300);
  EXPECT_EQ(launch.arguments({QStringLiteral("/a")}, QStringLiteral("/c"), std::nullopt, QStringLiteral("/r")),
            (QStringList{QStringLiteral("--allow"), QStringLiteral("/a"), QStringLiteral("--run"), QStringLiteral("/r"),
                         QStringLiteral("--chats"), QStringLiteral("/c")}));
}

}  // namespace
}  // namespace vexa
