#include <gtest/gtest.h>

#include "vexa/features/sidebar/domain/project_lines.h"

namespace vexa {
namespace {

TEST(ProjectSort, NamesCompareNaturallyAndOnlyIdenticalTextsAreEqual) {
  struct Case {
    QString a, b;
    int sign;
  };
  const QList<Case> cases{{"item2", "ITEM10", -1}, {"Item2", "item10", -1}, {"app", "apple", -1},
                          {"", "a", -1},           {"B", "b", -1},          {"01", "1", -1},
                          {"007", "7", -1},        {"9", "10", -1},         {"same", "same", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE((c.a + " vs " + c.b).toStdString());
    EXPECT_EQ(compareNames(c.a, c.b), c.sign);
    EXPECT_EQ(compareNames(c.b, c.a), -c.sign);
  }
}

struct Item {
  QString name;
  std::optional<QString> group;
  std::optional<qint64> bytes;
  bool operator==(const Item&) const = default;
};

QStringList sortedNames(const QList<Item>& items, ProjectSort sort, QHash<QString, QString> groupNames,
                        QHash<QString, qint64> groupSizes = {}) {
  const QList<Item> sorted = sortProjects<Item>(
      items, sort, [](const Item& i) { return i.bytes; }, [](const Item& i) { return i.group; },
      [&](const QString& g) -> std::optional<qint64> {
        if (groupSizes.contains(g)) return groupSizes.value(g);
        return std::nullopt;
      },
      [&](const QString& g) { return groupNames.value(g); }, [](const Item& i) { return i.name; });
  QStringList names;
  for (const Item& i : sorted) names << i.name;
  return names;
}

TEST(ProjectSort, GroupsStayTogetherAndTiesKeepTheManualOrder) {
  const QList<Item> items{{"b", {}, {}}, {"z", "g1", {}}, {"c", {}, {}}, {"y", "g1", {}}};
  EXPECT_EQ(sortedNames(items, ProjectSort::manual, {{"g1", "A"}}), (QStringList{"b", "z", "c", "y"}));
  EXPECT_EQ(sortedNames(items, ProjectSort::name, {{"g1", "A"}}), (QStringList{"y", "z", "b", "c"}));
  const QList<Item> twins{{"p", "g1", {}}, {"q", "g2", {}}, {"r", "g1", {}}};
  EXPECT_EQ(sortedNames(twins, ProjectSort::name, {{"g1", "same"}, {"g2", "same"}}), (QStringList{"p", "r", "q"}));
  const QList<Item> sized{{"five", {}, 5}, {"none", {}, {}}, {"nine", {}, 9}, {"none2", {}, {}}};
  EXPECT_EQ(sortedNames(sized, ProjectSort::size, {}), (QStringList{"nine", "five", "none", "none2"}));
}

TEST(ProjectLines, PinnedHeadingGroupsAndFolds) {
  const auto member = [](QString id, std::optional<QString> group = std::nullopt) {
    WorkspaceProject project;
    project.projectId = id;
    project.groupId = group;
    return project;
  };
  const QHash<QString, ProjectGroup> groups{{"g", ProjectGroup{"g", "Group", ""}}};
  const QList<WorkspaceProject> others{member("a"), member("b", "g"), member("c", "gone"), member("d", "g")};
  const auto keys = [](const QList<ProjectLine>& lines) {
    QStringList out;
    for (const ProjectLine& line : lines) out << line.key();
    return out;
  };
  const auto none = [](const QString&) { return false; };
  EXPECT_EQ(keys(projectLines(none, groups, {}, others)),
            (QStringList{"project:a", "group:g", "project:b", "project:d", "project:c"}));
  const auto folded = [](const QString& key) { return key == "pinned" || key == "group:g"; };
  EXPECT_EQ(keys(projectLines(folded, groups, {member("p")}, others)),
            (QStringList{"pinned", "project:a", "group:g", "project:c"}));
  EXPECT_EQ(keys(projectLines(none, groups, {member("p")}, {})), (QStringList{"pinned", "pinned:p"}));

  EXPECT_EQ((ProjectPlace{.pinned = true, .after = true}.toString()), "ProjectPlace(pinned, after)");
  EXPECT_EQ((ProjectPlace{.projectId = "p", .groupId = "g"}), (ProjectPlace{.projectId = "p", .groupId = "g"}));
  EXPECT_EQ(ProjectFolderMissing("/gone").toString(), "Folder missing: /gone");
}

}  // namespace
}  // namespace vexa
