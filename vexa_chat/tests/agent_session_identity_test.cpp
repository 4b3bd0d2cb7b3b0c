#include <gtest/gtest.h>

#include "vexa_chat/src/activity/agent_session_identity.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/json.h"

using namespace vexa;

namespace {

Json parsed(const char* text) { return parseJson(QByteArray(text)); }

}  // namespace

TEST(AgentProvider, ParsesExactNamesOnly) {
  EXPECT_EQ(parseAgentProvider(Json("codex")), AgentProvider::codex);
  EXPECT_EQ(parseAgentProvider(Json("claudeDesktop")), AgentProvider::claudeDesktop);
  EXPECT_EQ(parseAgentProvider(Json("Codex")), std::nullopt);
  EXPECT_EQ(parseAgentProvider(Json("claude")), std::nullopt);
  EXPECT_EQ(parseAgentProvider(Json(3)), std::nullopt);
  EXPECT_EQ(label(AgentProvider::acp), "ACP agent");
  EXPECT_EQ(label(AgentProvider::claudeCode), "Claude Code");
}

TEST(AgentSessionIdentity, TokenRule) {
  const QString max = QString(128, QLatin1Char('a'));
  struct Case {
    QString text;
    bool valid;
  } cases[] = {
      {"abc", true},         {"A1._:-z", true},          {"9", true},
      {max, true},           {max + "a", false},         {"", false},
      {".a", false},         {"-a", false},              {":a", false},
      {"_a", false},         {"a b", false},             {"a/b", false},
      {"caf\u00e9", false},  {"abc\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AgentSessionIdentity::validToken(c.text), c.valid) << c.text.toStdString();
  EXPECT_FALSE(AgentSessionIdentity::validTokenValue(Json(12)));
  EXPECT_TRUE(AgentSessionIdentity::validTokenValue(Json("x")));
}

TEST(AgentSessionIdentity, ParsesDefaultsAndRoundTrips) {
  const auto minimal = AgentSessionIdentity::parse(parsed(R"({"provider":"codex","providerSessionId":"abc"})"));
  EXPECT_EQ(minimal.provider, AgentProvider::codex);
  EXPECT_EQ(minimal.hostId, "local");
  EXPECT_EQ(minimal.profileNamespaceId, std::nullopt);
  EXPECT_EQ(dumpJson(minimal.toJson()), R"({"provider":"codex","hostId":"local","providerSessionId":"abc"})");

  const auto nullProfile = AgentSessionIdentity::parse(
      parsed(R"({"provider":"acp","hostId":null,"profileNamespaceId":null,"providerSessionId":"s"})"));
  EXPECT_EQ(nullProfile.hostId, "local");
  EXPECT_EQ(nullProfile.profileNamespaceId, std::nullopt);

  AgentSessionIdentity full{AgentProvider::claudeCode, "host-2", QString("work"), "s:1"};
  EXPECT_EQ(dumpJson(full.toJson()),
            R"({"provider":"claudeCode","hostId":"host-2","profileNamespaceId":"work","providerSessionId":"s:1"})");
  EXPECT_EQ(AgentSessionIdentity::parse(full.toJson()), full);

  auto withoutProfile = full;
  withoutProfile.profileNamespaceId.reset();
  EXPECT_NE(withoutProfile, full);
}

TEST(AgentSessionIdentity, RefusesMalformedValues) {
  const std::string id129(129, 'x');
  const std::string id128(128, 'x');
  EXPECT_NO_THROW(AgentSessionIdentity::parse(Json{{"provider", "codex"}, {"providerSessionId", id128}}));
  const Json cases[] = {
      Json::array(),
      Json("codex"),
      parsed(R"({"providerSessionId":"abc"})"),
      parsed(R"({"provider":"Codex","providerSessionId":"abc"})"),
      parsed(R"({"provider":"codex"})"),
      parsed(R"({"provider":"codex","providerSessionId":5})"),
      parsed(R"({"provider":"codex","providerSessionId":".abc"})"),
      parsed(R"({"provider":"codex","providerSessionId":"abc","hostId":""})"),
      parsed(R"({"provider":"codex","providerSessionId":"abc","hostId":"my host"})"),
      parsed(R"({"provider":"codex","providerSessionId":"abc","hostId":7})"),
      parsed(R"({"provider":"codex","providerSessionId":"abc","profileNamespaceId":""})"),
      Json{{"provider", "codex"}, {"providerSessionId", id129}},
  };
  for (const auto& value : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&value - &*std::begin(cases)));
    try {
      AgentSessionIdentity::parse(value);
      ADD_FAILURE() << "parsed " << value.dump();
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message(), "Invalid session identity");
    }
  }
}
