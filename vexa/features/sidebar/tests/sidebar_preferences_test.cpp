#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vexa/features/sidebar/domain/sidebar_preferences.h"
#include "vexa_chat/src/base/json.h"

namespace vexa {
namespace {

TEST(SidebarPreferences, ClampsWhateverMadeTheValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::function<const SidebarPreferences&(SidebarState&)> change;
    double width, scroll;
    std::optional<double> height;
  };
  const QList<Case> cases{
      {"narrow", [](SidebarState& s) -> const SidebarPreferences& { return s.resize(100); }, 160, 0, std::nullopt},
      {"wide", [](SidebarState& s) -> const SidebarPreferences& { return s.resize(500); }, 320, 0, std::nullopt},
      {"nan width", [&](SidebarState& s) -> const SidebarPreferences& { return s.resize(nan); }, 188, 0, std::nullopt},
      {"infinite width", [&](SidebarState& s) -> const SidebarPreferences& { return s.resize(inf); }, 188, 0, std::nullopt},
      {"negative scroll", [](SidebarState& s) -> const SidebarPreferences& { return s.scrollTo(-5); }, 188, 0, std::nullopt},
      {"far scroll", [](SidebarState& s) -> const SidebarPreferences& { return s.scrollTo(2e7); }, 188, 1e7, std::nullopt},
      {"low list", [](SidebarState& s) -> const SidebarPreferences& { return s.resizeProjects(10); }, 188, 0, 48},
      {"tall list", [](SidebarState& s) -> const SidebarPreferences& { return s.resizeProjects(5000); }, 188, 0, 4000},
      {"nan list", [&](SidebarState& s) -> const SidebarPreferences& { return s.resizeProjects(nan); }, 188, 0,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SidebarState state;
    const SidebarPreferences& value = c.change(state);
    EXPECT_EQ(value.width(), c.width);
    EXPECT_EQ(value.scrollOffset(), c.scroll);
    EXPECT_EQ(value.projectsHeight(), c.height);
  }
  SidebarState state(SidebarPreferences({.projectsHeight = 300.0}));
  EXPECT_EQ(state.resizeProjects(std::nullopt).projectsHeight(), std::nullopt);
  EXPECT_EQ(state.value().copy({.width = 200}).projectsHeight(), std::nullopt);
}

TEST(SidebarState, TellsOnlyRealChanges) {
  int saves = 0;
  SidebarState state(std::nullopt, [&] { ++saves; });
  state.scrollTo(40);
  EXPECT_EQ(saves, 1);
  state.scrollTo(40);
  state.search("");
  EXPECT_EQ(saves, 1);
  state.search("api");  // one change: the query and the scroll reset together
  EXPECT_EQ(saves, 2);
  EXPECT_EQ(state.value().scrollOffset(), 0);
  state.scrollTo(12);
  state.search("api");
  EXPECT_EQ(state.value().scrollOffset(), 12);
  const QSet<QString> before = state.value().collapsed();
  state.toggle("projects");
  EXPECT_TRUE(state.value().collapsed().contains("projects"));
  state.toggle("projects");
  EXPECT_EQ(state.value().collapsed(), before);
  state.sortProjects(ProjectSort::size);
  EXPECT_EQ(saves, 6);
}

TEST(SidebarPreferences, StoredFormReadsLenientlyAndWritesSorted) {
  struct Case {
    const char* name;
    Json stored;
    SidebarPreferences expected;
  };
  const QList<Case> cases{
      {"empty object", Json::object(), SidebarPreferences()},
      {"not an object", Json::array(), SidebarPreferences()},
      {"sort by exact name only", Json{{"projectSort", "Name"}}, SidebarPreferences()},
      {"sort", Json{{"projectSort", "size"}}, SidebarPreferences({.projectSort = ProjectSort::size})},
      {"folds skip non-strings", Json{{"collapsed", Json::array({"a", 1, nullptr, "a"})}},
       SidebarPreferences({.collapsed = {"a"}})},
      {"width as text", Json{{"width", "200"}}, SidebarPreferences()},
      {"stored width beyond the limit", Json{{"width", 500}}, SidebarPreferences({.width = 320})},
      {"height", Json{{"projectsHeight", 10}}, SidebarPreferences({.projectsHeight = 48.0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SidebarPreferences::fromJson(c.stored), c.expected);
  }
  EXPECT_EQ(dumpJsonText(SidebarPreferences().toJson()), R"({"query":"","collapsed":[],"scrollOffset":0.0,"width":188.0})");
  const SidebarPreferences full({.query = "q", .collapsed = {"b", "a", "group:1"}, .projectsHeight = 100.0,
                                 .projectSort = ProjectSort::name});
  EXPECT_EQ(dumpJsonText(full.toJson()),
            R"({"query":"q","collapsed":["a","b","group:1"],"scrollOffset":0.0,"width":188.0,"projectsHeight":100.0,"projectSort":"name"})");
  EXPECT_EQ(SidebarPreferences::fromJson(full.toJson()), full);
  EXPECT_EQ(qHash(full), qHash(SidebarPreferences::fromJson(full.toJson())));
}

}  // namespace
}  // namespace vexa
