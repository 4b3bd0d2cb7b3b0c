#include <gtest/gtest.h>

#include "vexa/core/preview/live_preview_ownership.h"

namespace vexa {
namespace {

TEST(LivePreviewOwnership, APortTwoWorktreesClaimBelongsToNeither) {
  LivePreviewOwnership ownership;
  int changes = 0;
  QObject::connect(&ownership, &LivePreviewOwnership::changed, [&] { ++changes; });
  const int terminal = 0, servers = 0;
  ownership.replace(&terminal, "/w/a", {5173, 3000}, {"pid:10"});
  ownership.replace(&servers, "/w/b", {5173});
  EXPECT_EQ(ownership.portsOf("/w/a"), QSet<int>{3000});
  EXPECT_TRUE(ownership.portsOf("/w/b").isEmpty());
  EXPECT_FALSE(ownership.allows("/w/a", QUrl("http://localhost:5173/")));
  ownership.remove(&servers);
  EXPECT_TRUE(ownership.allows("/w/a", QUrl("http://localhost:5173/")));
  EXPECT_EQ(changes, 3);

  // The same claim written differently changes nothing; ports out of range alone drop the claim.
  ownership.replace(&terminal, "/w/./a/", {3000, 5173}, {"pid:10"});
  EXPECT_EQ(changes, 3);
  ownership.replace(&terminal, "/w/a", {0, 70000});
  EXPECT_TRUE(ownership.claims().isEmpty());
  EXPECT_EQ(changes, 4);
  ownership.replace(&terminal, "/w/a", {0});
  EXPECT_EQ(changes, 4);
}

TEST(LivePreviewOwnership, AllowsOnlyLoopbackPagesOnOwnedPorts) {
  LivePreviewOwnership ownership;
  const int key = 0;
  ownership.replace(&key, "/w/a", {80, 8080});
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"http://localhost/", true},       {"https://localhost/", false},      {"ws://localhost/", false},
      {"ws://127.0.0.1:8080/s", true},   {"http://[::1]:8080/", true},        {"http://me@localhost:8080/", false},
      {"http://example.com:8080/", false}, {"file:///w/a/index.html", false}, {"http://localhost:9999/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(ownership.allows("/w/a", QUrl(c.url)), c.allowed);
  }
}

TEST(LivePreviewOwnership, RemovingAMainWorktreeDropsTheWorktreesInsideIt) {
  LivePreviewOwnership ownership;
  int changes = 0;
  QObject::connect(&ownership, &LivePreviewOwnership::changed, [&] { ++changes; });
  const int a = 0, b = 0, c = 0;
  ownership.replace(&a, "/w/main", {1});
  ownership.replace(&b, "/w/main/.worktrees/x", {2});
  ownership.replace(&c, "/w/mainly", {3});
  ownership.removeWorktree("/w/main");
  EXPECT_EQ(ownership.claims().size(), 1);
  EXPECT_EQ(ownership.portsOf("/w/mainly"), QSet<int>{3});
  ownership.removeWorktree("/w/none");
  EXPECT_EQ(changes, 5);
}

}  // namespace
}  // namespace vexa
