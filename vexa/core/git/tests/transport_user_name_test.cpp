#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/git/tests/git_remote_fixture.h"

namespace vexa {
namespace {

using testing::IsolatedGit;

TEST(TokenUserNameTest, TheHelperIsAskedWithTheTransportsUserName) {
  IsolatedGit isolated;
  QTemporaryDir dir;
  GitService service;
  for (const auto& [given, expected] : QList<std::pair<std::optional<QString>, QString>>{
           {QString("oauth2"), "oauth2"}, {std::nullopt, "x-access-token"}, {QString("bad name\n"), "x-access-token"}}) {
    GitTransport token{"Lab", std::nullopt, QString("git.example.test"), QString("tok-1"), given};
    auto invocation = testing::waitFor(service.transportInvocation(token, false, true));
    GitRunOptions options;
    options.environment = invocation.environment;
    options.input = QByteArray("protocol=https\nhost=git.example.test\n\n");
    QStringList arguments = invocation.options;
    arguments << "credential" << "fill";
    EXPECT_EQ(QString::fromUtf8(testing::waitFor(service.run(dir.path(), arguments, options))),
              "protocol=https\nhost=git.example.test\nusername=" + expected + "\npassword=tok-1\n");
  }
  testing::waitFor(service.dispose());
}

}  // namespace
}  // namespace vexa
