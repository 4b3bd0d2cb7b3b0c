#include <gtest/gtest.h>

#include "vexa/core/workspaces/account_profile.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/json.h"

using namespace vexa;
using namespace std::chrono_literals;

namespace {
AccountProfile account(AccountProvider provider, QString host = {}) {
  AccountProfile a;
  a.id = "account-1";
  a.label = "Mine";
  a.provider = provider;
  a.host = std::move(host);
  return a;
}
}  // namespace

TEST(AccountProfile, HostsAndTransport) {
  struct Case {
    AccountProvider provider;
    QString host;
    QString hostName;
    QString transportHost;
  };
  const Case cases[] = {
      {AccountProvider::github, "https://git.example.com:8443/org/path", "git.example.com:8443",
       "git.example.com:8443"},
      {AccountProvider::github, "git.example.com", "git.example.com", "git.example.com"},
      {AccountProvider::github, "", "", "github.com"},
      {AccountProvider::gitlab, "", "", "gitlab.com"},
      {AccountProvider::codex, "", "", "github.com"},
      {AccountProvider::gitlab, "file:///only/a/path", "file:///only/a/path", "file:///only/a/path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    const AccountProfile a = account(c.provider, c.host);
    EXPECT_EQ(a.hostName(), c.hostName) << c.host.toStdString();
    EXPECT_EQ(a.transportHost(), c.transportHost) << c.host.toStdString();
  }

  AccountProfile hub = account(AccountProvider::github);
  EXPECT_FALSE(hub.hasTransport());
  EXPECT_EQ(hub.transportDetail(), "");
  hub.sshKeyPath = "~/.ssh/id_ed25519";
  hub.httpsToken = true;
  EXPECT_TRUE(hub.hasTransport());
  EXPECT_EQ(hub.transportDetail(), "SSH key ~/.ssh/id_ed25519 · HTTPS token for github.com");
  AccountProfile identity = account(AccountProvider::git);
  identity.sshKeyPath = "~/.ssh/key";
  EXPECT_FALSE(identity.hasTransport());
  EXPECT_EQ(identity.transportDetail(), "");
}

TEST(AccountProfile, Details) {
  AccountProfile identity = account(AccountProvider::git);
  identity.authorName = "Ada Lovelace";
  identity.authorEmail = "ada@example.com";
  EXPECT_EQ(identity.detail(), "Ada Lovelace <ada@example.com>");
  identity.signing = "none";
  EXPECT_EQ(identity.detail(), "Ada Lovelace <ada@example.com> · not signed");
  identity.signingKey = "KEY";
  identity.signing = "ssh";
  EXPECT_EQ(identity.signingDetail(), "signed with SSH key KEY");
  identity.signing = "openpgp";
  EXPECT_EQ(identity.signingDetail(), "signed with OpenPGP key KEY");
  identity.signing = "x509";
  EXPECT_EQ(identity.signingDetail(), "signed with X.509 certificate KEY");
  identity.signing = "other";
  EXPECT_EQ(identity.signingDetail(), "");

  EXPECT_EQ(account(AccountProvider::gitlab).detail(), "GitLab");
  AccountProfile hub = account(AccountProvider::github, "https://ghe.example.com/");
  hub.login = "ada";
  EXPECT_EQ(hub.detail(), "GitHub · ada · ghe.example.com");
  EXPECT_EQ(toText(AccountProvider::claude), "AccountProvider.claude");
  EXPECT_EQ(label(AccountProvider::git), "Git identity");
}

TEST(AccountProfile, JsonRoundTrip) {
  AccountProfile a = account(AccountProvider::github);
  a.login = "ada";
  a.verifiedUserId = "42";
  a.httpsToken = true;
  EXPECT_EQ(dumpJsonText(a.toJson()),
            R"({"id":"account-1","label":"Mine","provider":"github","login":"ada","host":"","authorName":"",)"
            R"("authorEmail":"","verifiedUserId":"42","sshKeyPath":"","httpsToken":true,"signing":"","signingKey":""})");
  EXPECT_EQ(AccountProfile::fromJson(a.toJson()), a);
  const AccountProfile used = a.withLastUsedAt(WallTime(1'700'000'000'000'001us));
  EXPECT_EQ(used.toJson().back(), "2023-11-14T22:13:20.000001Z");
  EXPECT_EQ(AccountProfile::fromJson(used.toJson()), used);
  EXPECT_EQ(used.withLastUsedAt(std::nullopt), a);
  EXPECT_EQ(newAccountId(WallTime(1'700'000'000'000'001us)), "account-1700000000000001");
}

TEST(AccountProfile, Reading) {
  const auto read = [](const char* text) { return AccountProfile::fromJson(parseJson(QString(text))); };
  const AccountProfile minimal = read(R"({"id":"a","label":"L","provider":"codex","login":null,"lastUsedAt":17})");
  EXPECT_EQ(minimal.login, "");
  EXPECT_EQ(minimal.lastUsedAt, std::nullopt);
  EXPECT_FALSE(minimal.httpsToken);
  EXPECT_EQ(read(R"({"id":"a","label":"L","provider":"git","lastUsedAt":"not a time"})").lastUsedAt,
            std::nullopt);
  EXPECT_EQ(read(R"({"id":"a","label":"L","provider":"git","lastUsedAt":"2024-05-01T11:30:00+02:00"})").lastUsedAt,
            WallTime(std::chrono::sys_days(std::chrono::year(2024) / 5 / 1) + 9h + 30min));
  const char* failures[] = {
      R"({"id":"a","label":"L","provider":"bitbucket"})",
      R"({"id":"a","label":"L"})",
      R"({"id":"a","provider":"git"})",
      R"({"id":"a","label":"L","provider":"git","login":3})",
      R"({"id":"a","label":"L","provider":"git","httpsToken":"yes"})",
      R"({"id":"a","label":"L","provider":"git","verifiedUserId":1})",
  };
  for (const char* text : failures) EXPECT_THROW(read(text), FormatError) << text;
}
