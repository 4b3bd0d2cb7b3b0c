#include <gtest/gtest.h>

#include "vexa/app/restoration/json_snapshot.h"
#include "vexa/app/restoration/saved_window.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {
namespace {

const QString kOid = QString(40, u'a');
const QString kParent = QString(64, u'b');

GitChange change(QString path, ChangeScope scope = ChangeScope::unstaged) {
  GitChange c;
  c.path = std::move(path);
  c.scope = scope;
  c.status = QStringLiteral("M");
  if (scope == ChangeScope::commit) {
    c.beforeRef = kParent;
    c.afterRef = kOid;
  } else if (scope == ChangeScope::staged) {
    c.beforeRef = QStringLiteral("HEAD");
    c.afterRef = QStringLiteral(":");
  } else {
    c.beforeRef = QStringLiteral(":");
  }
  return c;
}

WindowContext repositoryContext(QString workspace = QStringLiteral("w1")) {
  return WindowContext{std::move(workspace), QStringLiteral("/home/u/repo"), std::nullopt};
}

// A page with only the keys that have no default.
Json minimalPage(const WindowContext& context) {
  Json page = Json::object();
  page["context"] = contextJson(context);
  page["draft"] = "";
  page["filter"] = "";
  page["imagesOnly"] = false;
  page["history"] = true;
  page["sessions"] = false;
  return page;
}

// A valid window of two pages in one workspace, showing the repository.
Json windowJson() {
  const WindowContext repo = repositoryContext();
  const WindowContext home{QStringLiteral("w1"), std::nullopt, std::nullopt};
  Json window = Json::object();
  window["id"] = QString(32, u'c');
  window["current"] = contextJson(repo);
  window["pages"] = Json::array({minimalPage(home), minimalPage(repo)});
  Json trail = Json::object();
  trail["contexts"] = Json::array({contextJson(home), contextJson(repo)});
  trail["position"] = 1;
  window["trails"] = Json::object({{"w1", trail}});
  window["updatedAt"] = "2026-03-04T05:06:07.123";
  window["closed"] = false;
  return window;
}

QString failureOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return QStringLiteral("(no failure)");
}

TEST(SavedWindowTest, FullWindowRoundTripsThroughJsonText) {
  SavedPage page;
  page.context = WindowContext{QStringLiteral("w1"), QStringLiteral("C:\\src\\repo"),
                               change(QStringLiteral("a/b.txt"))};
  page.projectId = QStringLiteral("p1");
  page.commonDir = QStringLiteral("/home/u/repo/.git");
  page.draft = QStringLiteral("Fix the thing\n\nBody ✓");
  page.ui.filter = QStringLiteral("src");
  page.ui.changeGroup = ChangeGroup::staged;
  page.ui.changeKinds = {ChangeKind::added, ChangeKind::conflicted};
  page.ui.imagesOnly = page.ui.showVxignored = page.ui.filesTree = page.ui.commitHidden = true;
  page.ui.hideWhitespace = page.ui.wrapLines = page.ui.history = page.ui.historyLocal = true;
  page.ui.sessions = page.ui.pipelines = page.ui.activity = page.ui.hosts = true;
  page.ui.selected = change(QStringLiteral("x.txt"), ChangeScope::staged);
  page.ui.historySelected = change(QStringLiteral("y.txt"), ChangeScope::commit);
  page.ui.historySelected->oldPath = QStringLiteral("old/y.txt");
  page.ui.commit = GitCommit{kOid, {kParent, kOid}, QStringLiteral("Ann"),
                             QStringLiteral("2026-01-01T00:00:00+01:00"), QStringLiteral("Subject")};
  page.historyRef = QStringLiteral("refs/heads/main");
  page.ciSelection = Json::parse(R"({"host":"gitlab.com","provider":"gitlab","future":[1,{"x":2}]})");
  page.ciLog = Json::parse(R"({"key":"run-1","line":12,"overrides":{"a":true}})");
  page.reviewDrafts = Json::parse(R"({"pr/1":{"body":"Looks good","viewed":["a"]}})");
  page.panes.sidebarWidth = 200.5;
  page.panes.fileWidth = 300;
  page.panes.composerWidth = 250;
  page.panes.chatListWidth = 400;
  page.panes.historyHeight = 100;
  page.panes.ciRunsWidth = 300;
  page.panes.ciJobsWidth = 330;
  page.panes.ciJobsHeight = 90;
  page.ciLogWrap = false;

  SavedWindow window;
  window.id = newWindowId();
  window.current = page.context;
  window.pages = {page};
  SavedTrail trail;
  trail.contexts = {page.context};
  trail.position = 0;
  trail.sidebar = Json::parse(R"({"query":"q","collapsed":["b","a"],"width":190.0,"new":null})");
  trail.sessions = Json::parse(R"({"sort":"recent"})");
  trail.chats = Json::parse(R"({})");
  trail.activity = Json::parse(R"({"view":"mine","scroll":3})");
  window.trails = {{QStringLiteral("w1"), trail}};
  window.updatedAt = QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9, 10), Qt::LocalTime);
  window.closed = true;
  window.terminals = {Json::parse(R"({"folder":"/r","tabs":[{"panes":{"kind":"leaf"}}],"selected":0,"visible":true})")};
  window.terminalHeight = 320;

  const Json written = window.toJson();
  const SavedWindow read = SavedWindow::fromJson(parseJson(dumpJson(written)));
  EXPECT_EQ(read, window);
  // Raw records of other stores come back byte for byte.
  EXPECT_EQ(dumpJson(read.toJson()), dumpJson(written));

  QStringList keys;
  for (auto it = written["pages"][0].begin(); it != written["pages"][0].end(); ++it) {
    keys << fromStd(it.key());
  }
  EXPECT_EQ(keys.size(), 40);
  EXPECT_EQ(keys.first(), QStringLiteral("context"));
  EXPECT_EQ(keys.last(), QStringLiteral("ciLogWrap"));
  EXPECT_EQ(fromStd(written["updatedAt"].get<std::string>()), QStringLiteral("2026-05-06T07:08:09.010"));
}

TEST(SavedWindowTest, PageWithOnlyRequiredKeysTakesDefaults) {
  const SavedPage page = SavedPage::fromJson(minimalPage(repositoryContext()));
  SavedPage expected;
  expected.context = repositoryContext();
  expected.ui.history = true;
  EXPECT_EQ(page, expected);
  EXPECT_EQ(page.ciSelection, Json::object());
  EXPECT_FALSE(page.ciLog);
  EXPECT_EQ(page.panes.sidebarWidth, 188);
  EXPECT_TRUE(page.ciLogWrap);

  const SavedWindow window = SavedWindow::fromJson(windowJson());
  EXPECT_TRUE(window.terminals.isEmpty());
  EXPECT_EQ(window.terminalHeight, 240);
  EXPECT_EQ(window.updatedAt, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 123), Qt::LocalTime));
}

TEST(SavedWindowTest, RequiredPageKeysHaveNoDefault) {
  for (const char* key : {"context", "draft", "filter", "imagesOnly", "history", "sessions"}) {
    Json page = minimalPage(repositoryContext());
    page.erase(key);
    EXPECT_THROW(SavedPage::fromJson(page), FormatError) << key;
  }
  Json wrongType = minimalPage(repositoryContext());
  wrongType["pipelines"] = "yes";
  EXPECT_THROW(SavedPage::fromJson(wrongType), FormatError);
}

TEST(SavedWindowTest, ReadingNormalisesValues) {
  Json page = minimalPage(repositoryContext());
  page["changeKinds"] = Json::array({"added", "sideways", "added"});
  page["changeGroup"] = "sometimes";
  page["sidebarWidth"] = 100;
  page["fileWidth"] = 5000.5;
  page["ciLog"] = Json::parse(R"({"line":4})");  // no key: cannot be restored
  const SavedPage read = SavedPage::fromJson(page);
  EXPECT_EQ(read.ui.changeKinds, std::set<ChangeKind>{ChangeKind::added});
  EXPECT_EQ(read.ui.changeGroup, ChangeGroup::all);
  EXPECT_EQ(read.panes.sidebarWidth, 160);
  EXPECT_EQ(read.panes.fileWidth, 720);
  EXPECT_FALSE(read.ciLog);

  Json window = windowJson();
  window["terminalHeight"] = 1000;
  EXPECT_EQ(SavedWindow::fromJson(window).terminalHeight, 600);
  window["terminalHeight"] = nullptr;
  EXPECT_EQ(SavedWindow::fromJson(window).terminalHeight, 240);

  // A trail's preferences are kept only when they are objects.
  window["trails"]["w1"]["sidebar"] = "wide";
  window["trails"]["w1"]["activity"] = Json::object({{"view", "all"}});
  const SavedWindow readWindow = SavedWindow::fromJson(window);
  const SavedTrail& trail = *readWindow.trail(QStringLiteral("w1"));
  EXPECT_FALSE(trail.sidebar);
  EXPECT_EQ(trail.activity, Json::object({{"view", "all"}}));
}

TEST(SavedWindowTest, SelectionsOfCommitScopeMoveToHistory) {
  const GitChange committed = change(QStringLiteral("c.txt"), ChangeScope::commit);
  Json page = minimalPage(repositoryContext());
  page["selected"] = changeJson(committed);
  SavedPage read = SavedPage::fromJson(page);
  EXPECT_FALSE(read.ui.selected);
  EXPECT_EQ(read.ui.historySelected, committed);

  const GitChange other = change(QStringLiteral("d.txt"), ChangeScope::commit);
  page["historySelected"] = changeJson(other);
  read = SavedPage::fromJson(page);
  EXPECT_FALSE(read.ui.selected);
  EXPECT_EQ(read.ui.historySelected, other);

  GitChange resolved = change(QStringLiteral("r.txt"), ChangeScope::resolved);
  page["selected"] = changeJson(resolved);
  EXPECT_EQ(SavedPage::fromJson(page).ui.selected->scope, ChangeScope::conflict);
}

TEST(SavedWindowTest, ContextsAndTheirKeys) {
  GitChange c = change(QStringLiteral("docs/a.md"));
  const WindowContext single{QStringLiteral("w"), QStringLiteral("C:\\src\\repo"), c};
  EXPECT_EQ(single.key(), QStringLiteral("w|C:\\src\\repo|") + c.id());
  EXPECT_EQ(single.label(), QStringLiteral("vexa · repo · docs/a.md"));
  EXPECT_EQ(repositoryContext().key(), QStringLiteral("w1|/home/u/repo|repository"));
  EXPECT_EQ(repositoryContext().label(), QStringLiteral("vexa · repo"));
  const WindowContext home{QStringLiteral("w"), std::nullopt, std::nullopt};
  EXPECT_EQ(home.key(), QStringLiteral("w|launcher"));
  EXPECT_EQ(home.label(), QStringLiteral("vexa"));

  // A home page drops its change, but the change is still checked.
  Json json = contextJson(home);
  json["change"] = changeJson(c);
  EXPECT_EQ(readContext(json).key(), QStringLiteral("w|launcher"));
  EXPECT_FALSE(readContext(json).change);
  json["change"]["path"] = "../escape";
  EXPECT_EQ(failureOf([&] { readContext(json); }), QStringLiteral("Invalid saved file path"));
}

TEST(SavedWindowTest, ChangeRecordsRefuseUnsafeValues) {
  struct Case {
    const char* key;
    Json value;
    const char* scope;
    QString failure;
  };
  const QString path = QStringLiteral("Invalid saved file path");
  const QString revision = QStringLiteral("Invalid saved Git revision");
  const QString immutable = QStringLiteral("Commit comparisons require immutable revisions");
  const QString ok = QStringLiteral("(no failure)");
  const std::vector<Case> cases = {
      {"path", "a/../b", "unstaged", path},
      {"path", "..", "unstaged", path},
      {"path", "/etc/passwd", "unstaged", path},
      {"path", "\\share\\x", "unstaged", path},
      {"path", "C:/x", "unstaged", path},
      {"path", "d:\\x", "unstaged", path},
      {"path", std::string("a\0b", 3), "unstaged", path},
      {"oldPath", "x\\..\\y", "unstaged", path},
      {"path", "a/..b/c..d", "unstaged", ok},
      {"path", "C:x", "unstaged", ok},
      {"beforeRef", "main", "unstaged", revision},
      {"beforeRef", QString(40, u'A'), "unstaged", revision},
      {"afterRef", QString(39, u'a'), "unstaged", revision},
      {"afterRef", QString(64, u'f'), "unstaged", ok},
      {"afterRef", "HEAD", "commit", immutable},
      {"afterRef", ":", "commit", immutable},
      {"afterRef", nullptr, "commit", immutable},
      {"beforeRef", ":", "commit", immutable},
      {"beforeRef", nullptr, "commit", ok},
      {"scope", "sideways", nullptr, QStringLiteral("Expected a change scope at \"scope\"")},
      {"beforeAbsent", nullptr, "unstaged", QStringLiteral("Expected a boolean at \"beforeAbsent\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    Json json = changeJson(change(QStringLiteral("f.txt"), ChangeScope::commit));
    if (c.scope) json["scope"] = c.scope;
    json[c.key] = c.value;
    EXPECT_EQ(failureOf([&] { readChange(json); }), c.failure) << c.key << " " << json.dump();
  }
  EXPECT_FALSE(readChange(Json()));
}

TEST(SavedWindowTest, SelectedCommitMustNameCommits) {
  Json page = minimalPage(repositoryContext());
  page["commit"] = commitJson(GitCommit{kOid, {kParent}, "a", "d", "s"});
  EXPECT_TRUE(SavedPage::fromJson(page).ui.commit);
  page["commit"]["parents"] = Json::array({kParent, "HEAD"});
  EXPECT_EQ(failureOf([&] { SavedPage::fromJson(page); }), QStringLiteral("Invalid saved commit"));
  page["commit"] = commitJson(GitCommit{"main", {}, "a", "d", "s"});
  EXPECT_EQ(failureOf([&] { SavedPage::fromJson(page); }), QStringLiteral("Invalid saved commit"));
}

TEST(SavedWindowTest, WindowStructureIsChecked) {
  const QString window = QStringLiteral("Invalid saved window");
  const QString navigation = QStringLiteral("Invalid saved navigation");
  const QString current = QStringLiteral("Invalid current page");
  const WindowContext other{QStringLiteral("w1"), QStringLiteral("/other"), std::nullopt};
  struct Case {
    const char* name;
    std::function<void(Json&)> edit;
    QString failure;
  };
  const std::vector<Case> cases = {
      {"upper-case id", [](Json& w) { w["id"] = QString(32, u'C'); }, window},
      {"short id", [](Json& w) { w["id"] = QString(31, u'c'); }, window},
      {"current not a page", [&](Json& w) { w["current"] = contextJson(other); }, window},
      {"two pages, one context", [](Json& w) { w["pages"][0] = w["pages"][1]; }, window},
      {"no trail for current", [](Json& w) { w["trails"] = {{"w2", w["trails"]["w1"]}}; }, window},
      {"position past end", [](Json& w) { w["trails"]["w1"]["position"] = 2; }, navigation},
      {"negative position", [](Json& w) { w["trails"]["w1"]["position"] = -1; }, navigation},
      {"trail lists a dropped page",
       [&](Json& w) { w["trails"]["w1"]["contexts"].push_back(contextJson(other)); }, navigation},
      {"trail of another workspace",
       [](Json& w) { w["trails"]["w2"] = w["trails"]["w1"]; }, navigation},
      {"current trail entry differs", [](Json& w) { w["trails"]["w1"]["position"] = 0; }, current},
      {"page no trail lists", [&](Json& w) {
         Json extra = minimalPage(other);
         w["pages"].push_back(extra);
       }, QStringLiteral("(no failure)")},
      {"fractional position", [](Json& w) { w["trails"]["w1"]["position"] = 1.0; },
       QStringLiteral("Expected an integer at \"position\"")},
      {"bad date", [](Json& w) { w["updatedAt"] = "yesterday"; },
       QStringLiteral("Expected an ISO 8601 date and time at \"updatedAt\"")},
      {"zoned date", [](Json& w) { w["updatedAt"] = "2026-03-04T05:06:07.123456Z"; },
       QStringLiteral("(no failure)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json json = windowJson();
    c.edit(json);
    EXPECT_EQ(failureOf([&] { SavedWindow::fromJson(json); }), c.failure) << c.name;
  }
}

TEST(JsonSnapshotTest, EqualityIsJsonEquality) {
  EXPECT_TRUE(jsonValuesEqual(Json::parse(R"({"a":1})"), Json::parse(R"({"a":1.0})")));
  EXPECT_TRUE(jsonValuesEqual(Json::parse(R"({"a":1,"b":[true,null]})"),
                              Json::parse(R"({"b":[true,null],"a":1})")));
  EXPECT_FALSE(jsonValuesEqual(Json::parse("[1,2]"), Json::parse("[2,1]")));
  EXPECT_FALSE(jsonValuesEqual(Json::parse(R"({"a":null})"), Json::object()));
  EXPECT_FALSE(jsonValuesEqual(Json::parse(R"({"a":{"b":1}})"), Json::parse(R"({"a":{"b":2}})")));
  EXPECT_FALSE(jsonValuesEqual(Json("1"), Json(1)));
}

TEST(JsonSnapshotTest, SnapshotIsIndependentOfTheLiveValue) {
  Json live = Json::parse(R"({"drafts":{"pr":"text"}})");
  const Json frozen = jsonValueSnapshot(live);
  live["drafts"]["pr"] = "changed";
  EXPECT_EQ(frozen["drafts"]["pr"], "text");
  Json withBinary = Json::object();
  withBinary["bytes"] = Json::binary({1, 2, 3});
  EXPECT_EQ(failureOf([&] { jsonValueSnapshot(withBinary); }), QStringLiteral("Expected a JSON value"));
}

}  // namespace
}  // namespace vexa
