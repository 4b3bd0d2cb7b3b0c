#include <gtest/gtest.h>

#include "vexa/core/preview/preview_stores.h"
#include "vexa/core/preview/preview_tabs.h"
#include "vexa_chat/src/base/json.h"

using namespace vexa;

namespace {

Json serverTab(const QString& worktree, int port, const QString& path = "/") {
  Json tab = Json::object();
  tab["worktree"] = worktree;
  tab["url"] = QString("http://localhost:%1%2").arg(port).arg(path);
  tab["title"] = "Page";
  tab["open"] = true;
  return tab;
}

std::optional<PreviewTab> readOne(const char* json) { return PreviewTab::read(parseJson(QString(json))); }

}  // namespace

TEST(PreviewTab, ReadingServerPages) {
  struct Case {
    const char* url;
    std::optional<QString> kept;  // the URL as kept, or dropped
    QString keyPort;
  };
  const Case cases[] = {
      {"http://localhost/app", "http://localhost/app", "80"},
      {"https://localhost", "https://localhost/", "443"},
      {"http://127.0.0.1:5173/a?q=1#top", "http://127.0.0.1:5173/a", "5173"},
      {"http://[::1]:8080/", "http://[::1]:8080/", "8080"},
      {"http://LOCALHOST:3000/", "http://localhost:3000/", "3000"},
      {"http://localhost:0/", std::nullopt, ""},
      {"http://example.com:3000/", std::nullopt, ""},
      {"http://user:pw@localhost:3000/", std::nullopt, ""},
      {"http://@localhost:3000/", std::nullopt, ""},
      {"ws://localhost:3000/", std::nullopt, ""},
      {"wss://localhost:3000/", std::nullopt, ""},
      {"http://localhost:99999/", std::nullopt, ""},
      {"not a url at all", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    Json value = Json::object();
    value["worktree"] = "/w/app";
    value["url"] = c.url;
    const auto tab = PreviewTab::read(value);
    ASSERT_EQ(tab.has_value(), c.kept.has_value()) << c.url;
    if (!tab) continue;
    EXPECT_EQ(tab->url.toString(QUrl::FullyEncoded), *c.kept) << c.url;
    EXPECT_EQ(tab->key(), "/w/app|" + c.keyPort) << c.url;
    EXPECT_EQ(tab->readRoot, std::nullopt);
    EXPECT_FALSE(tab->toJson().contains("readRoot"));
  }
}

TEST(PreviewTab, ReadingFilePages) {
  struct Case {
    const char* json;
    std::optional<QString> readRoot;  // absent: dropped
  };
  const Case cases[] = {
      {R"({"worktree":"/w/app/","url":"file:///w/app/site/index.html"})", "/w/app/site"},
      {R"({"worktree":"/w/app","url":"file:///w/app/site/INDEX.HTM"})", "/w/app/site"},
      {R"({"worktree":"/w/app","url":"file:///w/app/site/a/b.html","readRoot":"/w/app/site"})", "/w/app/site"},
      {R"({"worktree":"/w/app","url":"file:///w/app/index.html","readRoot":"/w/app"})", "/w/app"},
      {R"({"worktree":"/w/app","url":"file:///w/other/index.html"})", std::nullopt},
      {R"({"worktree":"/w/app","url":"file:///w/app/../other/index.html"})", std::nullopt},
      {R"({"worktree":"/w/app","url":"file:///w/app/notes.md"})", std::nullopt},
      {R"({"worktree":"/w/app","url":"file://server/w/app/index.html"})", std::nullopt},
      {R"({"worktree":"/w/app","url":"file:///w/app/site/index.html","readRoot":7})", std::nullopt},
      {R"({"worktree":"/w/app","url":"file:///w/app/site/index.html","readRoot":"/w"})", std::nullopt},
      {R"({"worktree":"/w/app","url":"file:///w/app/site/index.html","readRoot":"/w/app/other"})", std::nullopt},
      {R"({"worktree":"/w/app","url":"file:///w/app/site/index.html","readRoot":"site"})", std::nullopt},
      {R"({"worktree":"w/app","url":"file:///w/app/site/index.html"})", std::nullopt},
      {R"({"worktree":3,"url":"file:///w/app/site/index.html"})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    const auto tab = readOne(c.json);
    ASSERT_EQ(tab.has_value(), c.readRoot.has_value()) << c.json;
    if (!tab) continue;
    EXPECT_EQ(tab->readRoot, c.readRoot) << c.json;
    EXPECT_EQ(tab->worktree, "/w/app");
    EXPECT_EQ(tab->key(), "/w/app|" + tab->url.toString(QUrl::FullyEncoded));
    EXPECT_EQ(PreviewTab::read(tab->toJson()), tab) << c.json;
  }
}

TEST(PreviewTab, TitleOpenAndLimits) {
  Json value = serverTab("/w", 3000);
  value["title"] = QString(300, u'x');
  value.erase("open");
  auto tab = PreviewTab::read(value);
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->title.size(), 200);
  EXPECT_TRUE(tab->open);
  value.erase("title");
  value["open"] = nullptr;
  EXPECT_EQ(PreviewTab::read(value)->title, "Preview");
  EXPECT_TRUE(PreviewTab::read(value)->open);
  value["open"] = "false";
  EXPECT_TRUE(PreviewTab::read(value)->open);
  value["open"] = false;
  EXPECT_FALSE(PreviewTab::read(value)->open);
  value["worktree"] = "/" + QString(4096, u'a');
  EXPECT_FALSE(PreviewTab::read(value));
  value["worktree"] = "/w";
  value["url"] = "http://localhost/" + QString(8192, u'a');
  EXPECT_FALSE(PreviewTab::read(value));
}

TEST(PreviewTabs, Bounds) {
  // 2,000 valid tabs over many worktrees: at most 64, all from the first 1,024 elements.
  Json many = Json::array();
  for (int i = 0; i < 2000; ++i) many.push_back(serverTab(QString("/w/%1").arg(i), 3000));
  const PreviewTabs fromMany = PreviewTabs::fromJson(many);
  EXPECT_EQ(fromMany.tabs().size(), 64);
  EXPECT_EQ(fromMany.tabs().last().worktree, "/w/63");

  // Only the first 1,024 elements are looked at: later tabs never come in even when room remains.
  Json late = Json::array();
  for (int i = 0; i < 1024; ++i) late.push_back(Json("junk"));
  late.push_back(serverTab("/w/late", 3000));
  EXPECT_TRUE(PreviewTabs::fromJson(late).tabs().isEmpty());

  // The 17th tab of one worktree goes; other worktrees' tabs after it stay.
  Json crowded = Json::array();
  for (int port = 1; port <= 17; ++port) crowded.push_back(serverTab("/w/a", port));
  crowded.push_back(serverTab("/w/b", 1));
  const PreviewTabs bounded = PreviewTabs::fromJson(crowded);
  ASSERT_EQ(bounded.tabs().size(), 17);
  EXPECT_EQ(bounded.tabs()[15].url.port(), 16);
  EXPECT_EQ(bounded.tabs()[16].worktree, "/w/b");

  // One port of one worktree is one tab, whatever the path, however the worktree was written.
  Json duplicates = Json::array();
  duplicates.push_back(serverTab("/w/a", 3000, "/first"));
  duplicates.push_back(serverTab("/w//a/", 3000, "/second"));
  const PreviewTabs single = PreviewTabs::fromJson(duplicates);
  ASSERT_EQ(single.tabs().size(), 1);
  EXPECT_EQ(single.tabs()[0].url.path(), "/first");

  EXPECT_TRUE(PreviewTabs::fromJson(Json::object()).tabs().isEmpty());
}

TEST(PreviewTabs, PutAndWithout) {
  PreviewTabs tabs;
  const auto a = PreviewTab::read(serverTab("/w/a", 3000));
  const auto b = PreviewTab::read(serverTab("/w/a/sub", 4000));
  const auto c = PreviewTab::read(serverTab("/w/ab", 5000));
  const auto a2 = PreviewTab::read(serverTab("/w/a", 3000, "/other"));
  tabs = tabs.put(*a).put(*b).put(*c).put(*a2);
  ASSERT_EQ(tabs.tabs().size(), 3);
  EXPECT_EQ(tabs.tabs()[0], *a2);
  EXPECT_EQ(tabs.tabs()[1], *c);
  const PreviewTabs left = tabs.without("/w/a");
  ASSERT_EQ(left.tabs().size(), 1);
  EXPECT_EQ(left.tabs()[0], *c);
  EXPECT_EQ(PreviewTabs::fromJson(tabs.toJson()), tabs);
  EXPECT_TRUE(isPreviewHtml("a/B.HtMl"));
  EXPECT_FALSE(isPreviewHtml("a.xhtml.txt"));
}

TEST(PreviewStores, ReadingPutWithout) {
  const Json stored = parseJson(QString(R"({
    "/w/a": "0f8fad5b-d9cb-469f-a165-70867728950e",
    "relative/b": "0f8fad5b-d9cb-469f-a165-70867728950e",
    "/w/c": "not-a-uuid",
    "/w/d": 5,
    "/w/a/sub": "0F8FAD5B-D9CB-469F-A165-70867728950F",
    "/x": "0f8fad5b-d9cb-469f-a165-70867728951a"
  })"));
  const PreviewStores stores = PreviewStores::fromJson(stored);
  ASSERT_EQ(stores.ids().size(), 3);
  EXPECT_EQ(stores.of("/w/a/"), QString("0f8fad5b-d9cb-469f-a165-70867728950e"));
  EXPECT_EQ(stores.of("/w/a/sub"), QString("0F8FAD5B-D9CB-469F-A165-70867728950F"));
  EXPECT_EQ(stores.of("/w/c"), std::nullopt);

  const PreviewStores moved = stores.put("/w//a", "11111111-2222-4333-8444-555555555555");
  ASSERT_EQ(moved.ids().size(), 3);
  EXPECT_EQ(moved.ids().last().first, "/w//a");
  EXPECT_EQ(moved.ids().first().first, "/w/a/sub");

  const PreviewStores cleared = stores.without("/w/a");
  ASSERT_EQ(cleared.ids().size(), 1);
  EXPECT_EQ(cleared.ids()[0].first, "/x");
  EXPECT_EQ(PreviewStores::fromJson(stores.toJson()), stores);
  EXPECT_TRUE(PreviewStores::fromJson(Json::array()).ids().isEmpty());
}

TEST(PreviewStores, NewIdsAreVersionFour) {
  for (int i = 0; i < 200; ++i) {
    const QString id = PreviewStores::newId();
    ASSERT_TRUE(PreviewStores::isId(id)) << id.toStdString();
    EXPECT_EQ(id, id.toLower());
    const QStringList groups = id.split('-');
    EXPECT_EQ(groups[2][0], u'4');
    EXPECT_TRUE(QString("89ab").contains(groups[3][0])) << id.toStdString();
  }
}
