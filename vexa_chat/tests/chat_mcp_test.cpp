#include <gtest/gtest.h>

#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/chat/chat_mcp.h"

using namespace vexa;

TEST(ChatMcpServer, ErrorOfTrimsAndCuts) {
  EXPECT_EQ(ChatMcpServer::errorOf(Json("  broken \n")), "broken");
  const QString whole(600, u'e');
  EXPECT_EQ(ChatMcpServer::errorOf(Json(toStd(whole))), whole);
  const auto cut = ChatMcpServer::errorOf(Json(toStd(QString(601, u'e'))));
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->size(), 600);
  EXPECT_EQ(*cut, QString(599, u'e') + QChar(0x2026));
  EXPECT_FALSE(ChatMcpServer::errorOf(Json(5)).has_value());
  EXPECT_FALSE(ChatMcpServer::errorOf(Json(" \t\n")).has_value());
  EXPECT_FALSE(ChatMcpServer::errorOf(Json()).has_value());
}

TEST(ChatMcpServer, ProblemIdentityAndText) {
  ChatMcpServer server{"github", ChatMcpState::failed, ChatMcpScope::user, {}, "boom", 3};
  EXPECT_EQ(server.problem(), QString("github") + QChar(0) + "failed" + QChar(0) + "boom");
  server.error.reset();
  EXPECT_EQ(server.problem(), QString("github") + QChar(0) + "failed" + QChar(0));
  EXPECT_EQ(toText(ChatMcpState::ready), "ChatMcpState.ready");
  EXPECT_EQ(toText(ChatMcpReconnect::nextTurn), "ChatMcpReconnect.nextTurn");
  EXPECT_EQ(fromStored<ChatMcpScope>("claudeAi"), ChatMcpScope::claudeAi);
  const ChatMcpServer a{"x", ChatMcpState::ready, ChatMcpScope::local, ChatMcpTransport::http, {}, 2};
  EXPECT_EQ(a, (ChatMcpServer{"x", ChatMcpState::ready, ChatMcpScope::local, ChatMcpTransport::http, {}, 2}));
  EXPECT_EQ(qHash(a), qHash(ChatMcpServer(a)));
  EXPECT_NE(a, (ChatMcpServer{"x", ChatMcpState::ready, ChatMcpScope::local, {}, {}, 2}));
}

TEST(ChatMcpConfig, FirstProblemOfTheForm) {
  const auto stdio = [](QString name, QString command) {
    return ChatMcpConfig{.name = name, .transport = ChatMcpTransport::stdio, .command = command};
  };
  const auto remote = [](ChatMcpTransport transport, QString url) {
    return ChatMcpConfig{.name = "srv", .transport = transport, .url = url};
  };
  ChatMcpConfig blankVariable = stdio("srv", "node");
  blankVariable.env = {{"OK", "1"}, {"   ", "x"}};
  ChatMcpConfig blankHeader = remote(ChatMcpTransport::http, "https://mcp.example.com");
  blankHeader.headers = {{"", std::nullopt}};
  ChatMcpConfig badNameBlankCommand = stdio("a.b", " ");
  const QString address = "Give the server's http:// or https:// address.";
  struct Case {
    ChatMcpConfig config;
    std::optional<QString> problem;
  };
  const Case cases[] = {
      {stdio("", "node"), "Name the server."},
      {stdio(QString(64, u'a'), "node"), std::nullopt},
      {stdio(QString(65, u'a'), "node"), "A name is at most 64 characters."},
      {stdio("my.server", "node"), "Use letters, digits, - and _ only."},
      {stdio("my-server_2", "node"), std::nullopt},
      {badNameBlankCommand, "Use letters, digits, - and _ only."},
      {stdio("srv", "  "), "Name the command to run."},
      {remote(ChatMcpTransport::sse, "ftp://mcp.example.com"), address},
      {remote(ChatMcpTransport::http, "https://"), address},
      {remote(ChatMcpTransport::http, "not a url"), address},
      {remote(ChatMcpTransport::http, " HTTP://localhost:8080/mcp "), std::nullopt},
      {remote(ChatMcpTransport::sse, "https://mcp.example.com/sse"), std::nullopt},
      {blankVariable, "Name each variable and header."},
      {blankHeader, "Name each variable and header."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    EXPECT_EQ(c.config.problem(), c.problem) << c.config.name.toStdString() << " " << c.config.url.toStdString();
  }
}

TEST(ChatMcpConfig, MergedKeepsStoredValuesForAbsentOnes) {
  const auto merged = ChatMcpConfig::merged({{"A", "1"}, {"B", std::nullopt}, {"C", std::nullopt}},
                                            Json::parse(R"({"B": 2, "Z": "z"})"));
  EXPECT_EQ(merged, (QList<std::pair<QString, QString>>{{"A", "1"}, {"B", "2"}}));
  EXPECT_EQ(ChatMcpConfig::merged({{"A", std::nullopt}}, Json::parse(R"({"A": "kept"})")),
            (QList<std::pair<QString, QString>>{{"A", "kept"}}));
}

TEST(ChatMcpNotes, SettleForgetsNotesWhoseStateChanged) {
  const auto servers = [](std::optional<ChatMcpState> state) {
    QMap<QString, ChatMcpServer> map;
    if (state) map.insert("gh", ChatMcpServer{"gh", *state, ChatMcpScope::user, {}, {}, {}});
    return map;
  };
  ChatMcpNotes notes;
  notes.note("gh", "Signing in…", ChatMcpState::failed);
  notes.note("gone", "Removed", std::nullopt);
  EXPECT_FALSE(notes.settle(servers(ChatMcpState::failed)));
  EXPECT_EQ(notes.words(), (QMap<QString, QString>{{"gh", "Signing in…"}, {"gone", "Removed"}}));
  EXPECT_TRUE(notes.settle(servers(ChatMcpState::ready)));
  EXPECT_EQ(notes.words(), (QMap<QString, QString>{{"gone", "Removed"}}));
  // A note made for an unlisted server goes once the server is listed.
  notes.note("gh", "again", ChatMcpState::ready);
  EXPECT_TRUE(notes.settle(servers(std::nullopt)));
  EXPECT_EQ(notes.words(), (QMap<QString, QString>{{"gone", "Removed"}}));
}
