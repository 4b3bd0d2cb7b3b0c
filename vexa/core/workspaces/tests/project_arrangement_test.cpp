#include <gtest/gtest.h>

#include <QSet>

#include "vexa/core/workspaces/project_arrangement.h"
#include "vexa_chat/src/base/failure.h"

using namespace vexa;

namespace {

// "a b:G c d:G | c": members in order with their groups, then the pins.
WorkspaceProfile workspace(const QString& text) {
  const QStringList halves = text.split(QLatin1Char('|'));
  WorkspaceProfile::Values values;
  QSet<QString> groups;
  for (const QString& word : halves[0].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QStringList parts = word.split(QLatin1Char(':'));
    WorkspaceProject member;
    member.projectId = parts[0];
    member.path = "/r/" + parts[0];
    if (parts.size() > 1) {
      member.groupId = parts[1];
      if (!groups.contains(parts[1])) values.groups.append({parts[1], "Group " + parts[1], "/r"});
      groups.insert(parts[1]);
    }
    values.projects.append(member);
  }
  if (halves.size() > 1) values.pinned = halves[1].split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return WorkspaceProfile("w", "W", values);
}

// The same notation back, from the record.
QString text(const WorkspaceProfile& profile) {
  QStringList words;
  for (const WorkspaceProject& member : profile.projects) {
    words << member.projectId + (member.groupId ? ":" + *member.groupId : QString());
  }
  return words.join(' ') + " | " + profile.pinned.join(' ');
}

QString ids(const QList<WorkspaceProject>& members) {
  QStringList list;
  for (const WorkspaceProject& member : members) list << member.projectId;
  return list.join(' ');
}

ProjectPlace beside(const QString& project, bool after = false) { return {.projectId = project, .after = after}; }
ProjectPlace besideGroup(const QString& group, bool after = false) { return {.groupId = group, .after = after}; }
ProjectPlace intoGroup(const QString& group) { return {.into = true, .groupId = group}; }

}  // namespace

TEST(ProjectArrangement, DisplayOrderAndGather) {
  WorkspaceProfile first = workspace("a b:G c d:G | c");
  EXPECT_EQ(ids(ProjectArrangement(first).arranged()), "c a b d");
  WorkspaceProfile second = workspace("a:G b c:G");
  ProjectArrangement arrangement(second);
  EXPECT_EQ(ids(arrangement.arranged()), "a c b");
  arrangement.gather();
  EXPECT_EQ(text(second), "a:G c:G b | ");
  EXPECT_EQ(ProjectPlace({.pinned = true, .into = true, .projectId = "p", .groupId = "g", .after = true}).toString(),
            "ProjectPlace(pinned, into, p, group g, after)");
}

TEST(ProjectArrangement, PlacingProjects) {
  struct Case {
    const char* name;
    const char* start;
    QString project;
    ProjectPlace place;
    bool changed;
    const char* result;
  };
  const Case cases[] = {
      {"pinned grouped project beside an ungrouped one", "a b:G c:G | b", "b", beside("a", true), true,
       "a b c:G | "},
      {"after a group, not into it", "b a:G c:G", "b", besideGroup("G", true), true, "a:G c:G b | "},
      {"into a group goes before its first member", "a:G b c:G", "b", intoGroup("G"), true, "b:G a:G c:G | "},
      {"only member beside its own group", "a b:G", "b", besideGroup("G"), false, "a b:G | "},
      {"alone in its group, into it again", "a b:G", "b", intoGroup("G"), false, "a b:G | "},
      {"alone and pinned, into its group unpins", "a b:G | b", "b", intoGroup("G"), true, "a b:G | "},
      {"last member leaves: the group goes", "a b:G", "b", beside("a"), true, "b a | "},
      {"beside itself", "a b", "a", beside("a"), false, "a b | "},
      {"anchor gone", "a b", "a", beside("x"), false, "a b | "},
      {"into the pinned list after a pin", "a b c | a", "c", {.pinned = true, .projectId = "a", .after = true},
       true, "a b c | a c"},
      {"pinned start", "a b c | a", "c", {.pinned = true}, true, "a b c | c a"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    WorkspaceProfile profile = workspace(test.start);
    EXPECT_EQ(ProjectArrangement(profile).placeProject(test.project, test.place), test.changed);
    EXPECT_EQ(text(profile), test.result);
  }
}

TEST(ProjectArrangement, PlacingGroupsAndPins) {
  WorkspaceProfile profile = workspace("a:G b:H c:H d:G e");
  ProjectArrangement arrangement(profile);
  // Beside a member of its own group: nothing to do.
  EXPECT_FALSE(arrangement.placeGroup("G", beside("d")));
  EXPECT_EQ(text(profile), "a:G d:G b:H c:H e | ");
  // Beside a member of another group: after that group's last member, or before its first.
  EXPECT_TRUE(arrangement.placeGroup("G", beside("c", true)));
  EXPECT_EQ(text(profile), "b:H c:H a:G d:G e | ");
  EXPECT_TRUE(arrangement.placeGroup("H", beside("e", true)));
  EXPECT_EQ(text(profile), "a:G d:G e b:H c:H | ");
  EXPECT_TRUE(arrangement.placeGroup("G", beside("c")));
  EXPECT_EQ(text(profile), "e a:G d:G b:H c:H | ");
  EXPECT_FALSE(arrangement.placeGroup("G", besideGroup("G")));
  EXPECT_THROW(arrangement.placeGroup("G", intoGroup("H")), ArgumentError);
  EXPECT_THROW(arrangement.placeGroup("X", beside("e")), StateError);

  EXPECT_TRUE(arrangement.setPinned("e", true));
  EXPECT_FALSE(arrangement.setPinned("e", true));
  EXPECT_TRUE(arrangement.setPinned("e", false));
  EXPECT_THROW(arrangement.setPinned("x", true), StateError);
}
