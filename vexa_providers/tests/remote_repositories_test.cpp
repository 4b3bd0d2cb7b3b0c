#include <gtest/gtest.h>

#include "testing/test_support.h"
#include "vexa_providers/src/ci_failure.h"
#include "vexa_providers/src/remote_repositories.h"
#include "vexa_providers/tests/fake_code_host.h"

using namespace vexa;
using vexa::testing::FakeCodeHost;

TEST(RemoteRepositories, ReadsTheAccountBehindAToken) {
  FakeCodeHost host;
  host.answerJson("/api/v4/user", R"({"id": 42, "username": "ada", "login": "not-this"})");
  host.answerJson("/api/v3/user", R"({"id": "7", "login": "octo"})");
  RemoteRepositories gitlab(CiProvider::gitlab, host.origin(), "glpat");
  EXPECT_EQ(vexa::testing::waitFor(gitlab.account()), (ProviderAccount{"42", "ada"}));
  EXPECT_EQ(host.requests().back().headers.value("authorization"), "Bearer glpat");
  RemoteRepositories github(CiProvider::github, host.origin(), "ghp");
  EXPECT_EQ(vexa::testing::waitFor(github.verify("7")), QString("octo"));
  try {
    vexa::testing::waitFor(github.verify("8"));
    ADD_FAILURE() << "another account was accepted";
  } catch (const CiFailure& failure) {
    EXPECT_EQ(failure.message(), "The saved token now belongs to another GitHub account. Connect this account again.");
    EXPECT_TRUE(failure.reconnect());
  }
}

TEST(RemoteRepositories, AnIncompleteAccountIsAnUnsupportedResponse) {
  FakeCodeHost host;
  RemoteRepositories github(CiProvider::github, host.origin(), "ghp");
  for (const QByteArray& body : {QByteArray(R"({"id": "007", "login": "octo"})"), QByteArray(R"({"id": 7, "login": ""})"),
                                QByteArray(R"([1])"), QByteArray("\xff{")}) {
    SCOPED_TRACE(body.toStdString());
    host.answerJson("/api/v3/user", body);
    try {
      vexa::testing::waitFor(github.account());
      ADD_FAILURE() << "accepted";
    } catch (const CiFailure& failure) {
      EXPECT_EQ(failure.message(), "GitHub returned an unsupported response.");
    }
  }
  host.answerJson("/api/v3/user", "{}", 401);
  int renewals = 0;
  github.renewToken([&renewals](QString rejected) -> QCoro::Task<std::optional<QString>> {
    ++renewals;
    co_return std::nullopt;
  });
  EXPECT_THROW(vexa::testing::waitFor(github.account()), CiFailure);
  EXPECT_EQ(renewals, 1);
}

TEST(RemoteRepositories, HostsTheApiCannotServeAreRefused) {
  for (const QString& host : {QString("api.github.com"), QString("octo.ghe.com")}) {
    SCOPED_TRACE(host.toStdString());
    RemoteRepositories github(CiProvider::github, host, "t");
    EXPECT_THROW(vexa::testing::waitFor(github.account()), CiFailure);
  }
  EXPECT_THROW(RemoteRepositories(CiProvider::gitlab, "http://gitlab.example", "t"), CiFailure);
}

TEST(RemoteRepositories, CloneAddressesAreChecked) {
  const QUrl expected("https://git.example:443");
  struct Case {
    QString value;
    bool https;
    bool ok;
  };
  const QList<Case> cases = {
      {"https://git.example/a/b.git", true, true},
      {"https://GIT.EXAMPLE/a/b.git", true, true},
      {"https://git.example/a/b.git?x=1", true, false},
      {"https://git.example/a/b.git#f", true, false},
      {"https://u@git.example/a/b.git", true, false},
      {"https://git.example/a/\tb.git", true, false},
      {"https://git.example:8443/a/b.git", true, false},
      {"https://other.example/a/b.git", true, false},
      {"http://git.example/a/b.git", true, false},
      {"git@git.example:a/b.git", false, true},
      {"ssh://git@git.example:2222/a/b.git", false, true},
      {"git.example:a/b.git", false, false},
      {"-oProxyCommand=x@git.example:a", false, false},
      {"ssh://git@git.example/a b.git", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    const std::optional<QString> checked =
        c.https ? RemoteRepositories::checkedHttpsUrl(c.value, expected) : RemoteRepositories::checkedSshUrl(c.value);
    EXPECT_EQ(checked.has_value(), c.ok);
  }
}

TEST(CiRemote, HostsAreNormalisedToHttpsOrigins) {
  struct Case {
    QString host;
    QString origin;  // empty: refused
  };
  const QList<Case> cases = {
      {" GitLab.Example ", "https://gitlab.example"},
      {"https://git.example:443/", "https://git.example"},
      {"https://git.example:8443", "https://git.example:8443"},
      {"http://git.example", ""},
      {"https://u@git.example", ""},
      {"https://git.example/path", ""},
      {"https://git.example/?q", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host.toStdString());
    try {
      EXPECT_EQ(CiRemote::normalizeHost(c.host), c.origin);
    } catch (const CiFailure& failure) {
      EXPECT_TRUE(c.origin.isEmpty());
      EXPECT_EQ(failure.message(), "Enter an HTTPS provider host, for example github.com or gitlab.com.");
    }
  }
  EXPECT_EQ(CiRemote::providerOf("GitHub.com"), CiProvider::github);
  EXPECT_EQ(CiRemote::providerOf("api.github.com"), std::nullopt);
}
