#include <gtest/gtest.h>

#include "vexa/app/windows/changes_view.h"
#include "vexa/features/repository/bloc/repository_page_state.h"
#include "vexa/features/repository/domain/change_rows.h"
#include "vexa/features/repository/domain/repository_layout.h"

namespace vexa {
namespace {

GitChange change(const QString& path, ChangeScope scope = ChangeScope::unstaged, const QString& status = "M") {
  GitChange made;
  made.path = path;
  made.scope = scope;
  made.status = status;
  return made;
}

// How each row reads: "scope:Staged 2", "folder:src/app/lib 1 @0", "file:a.txt @1".
QStringList describe(const QList<ChangeRow>& rows) {
  QStringList out;
  for (const ChangeRow& row : rows) {
    if (auto* scope = std::get_if<ChangeScopeRow>(&row)) {
      out << QStringLiteral("scope:%1 %2").arg(scopeLabel(scope->scope)).arg(scope->count);
    } else if (auto* folder = std::get_if<ChangeFolderRow>(&row)) {
      out << QStringLiteral("folder:%1 %2 @%3").arg(folder->name).arg(folder->count).arg(folder->depth);
    } else {
      const auto& file = std::get<ChangeFileRow>(row);
      out << QStringLiteral("file:%1 @%2").arg(file.change.path).arg(file.depth);
    }
  }
  return out;
}

TEST(ChangePathOrderTest, NaturalCaseInsensitiveWithExactTies) {
  struct Case {
    const char* first;
    const char* second;
    int expected;
  };
  const Case cases[] = {
      {"file2", "file10", -1}, {"File1", "file2", -1}, {"a01", "a1", -1}, {"b", "b1", -1},
      {"B", "b", -1},          {"x/10/y", "x/9/y", 1}, {"same", "same", 0},
      // Long equal prefixes, also ending inside a number.
      {"src/module12/part3/file19.cpp", "src/module12/part3/file2.cpp", 1},
      {"src/module12/part3/file100.cpp", "src/module12/part3/file1000.cpp", -1},
      {"src/module12/part3/FILE7.cpp", "src/module12/part3/file7.cpp", -1},
      {"src/module12/part3/file007.cpp", "src/module12/part3/file7.cpp", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " vs " + c.second);
    EXPECT_EQ(compareChangePaths(QString::fromUtf8(c.first), QString::fromUtf8(c.second)), c.expected);
    EXPECT_EQ(compareChangePaths(QString::fromUtf8(c.second), QString::fromUtf8(c.first)), -c.expected);
  }
}

TEST(ChangeRowsTest, GroupsInScopeOrderWithUntrackedUnderUnstaged) {
  const QList<GitChange> changes{change("z.txt"), change("new.txt", ChangeScope::untracked, "?"),
                                 change("b.txt", ChangeScope::staged, "A"), change("c.txt", ChangeScope::conflict, "U")};
  EXPECT_EQ(describe(buildChangeRows(changes, false)),
            QStringList({"scope:Conflict 1", "file:c.txt @0", "scope:Staged 1", "file:b.txt @0", "scope:Unstaged 2",
                         "file:new.txt @0", "file:z.txt @0"}));
}

TEST(ChangeRowsTest, TreeCompactsSingleFoldersAndFoldsCollapsedOnes) {
  const QList<GitChange> changes{change("src/app/lib/x.dart"), change("src/main.cpp"), change("src/util/a.h"),
                                 change("src/main.cpp", ChangeScope::staged), change("src/z/deep.h", ChangeScope::staged)};
  EXPECT_EQ(describe(buildChangeRows({changes[0]}, true)),
            QStringList({"scope:Unstaged 1", "folder:src/app/lib 1 @0", "file:src/app/lib/x.dart @1"}));
  // A folder with a file and subfolders is not compacted; subfolders come before its files.
  EXPECT_EQ(describe(buildChangeRows(changes, true, {QStringLiteral("staged:src")})),
            QStringList({"scope:Staged 2", "folder:src 2 @0", "scope:Unstaged 3", "folder:src 3 @0",
                         "folder:app/lib 1 @1", "file:src/app/lib/x.dart @2", "folder:util 1 @1",
                         "file:src/util/a.h @2", "file:src/main.cpp @1"}));
}

TEST(ChangeRowsTest, TargetsLabelTheirStageableAndUnstageableChanges) {
  const QList<GitChange> all{change("src/a.txt"), change("src/b.txt", ChangeScope::untracked, "?"),
                             change("src/a.txt", ChangeScope::staged)};
  const ChangeMenuTarget folder = ChangeMenuTarget::folder(ChangeFolderRow{ChangeScope::unstaged, "src", "src", 0, 2}, all);
  EXPECT_EQ(folder.stageLabel(all), "Stage folder changes (2)");
  EXPECT_EQ(folder.discardLabel(), "Discard changes (2)…");
  EXPECT_TRUE(folder.unstageable().isEmpty());
  const ChangeMenuTarget staged = ChangeMenuTarget::ofScope(ChangeScope::staged, all);
  EXPECT_EQ(staged.unstageLabel(), "Unstage group changes (1)");
  EXPECT_EQ(ChangeMenuTarget::file(all[0]).stageLabel(all), "Stage file");
}

TEST(ChangeListSummaryTest, CountsShownHiddenAndFiltered) {
  struct Case {
    int visible, all, hidden;
    bool history;
    const char* expected;
  };
  const Case cases[] = {
      {0, 0, 0, false, "0 changed files"}, {12, 12, 0, false, "12 changed files"},
      {1, 1, 0, false, "1 changed file"},  {10, 12, 2, false, "10 files · 2 hidden"},
      {3, 12, 2, false, "3 of 10 files · 2 hidden"}, {0, 4, 4, false, "No changes · 4 hidden"},
      {7, 7, 0, true, "7 commit files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(changeListSummary(c.visible, c.all, c.hidden, c.history), QString::fromUtf8(c.expected));
  }
}

TEST(ChangeFilterTest, HidesVxignoredAndNarrowsByGroupKindAndText) {
  ChangeFilter filter;
  GitChange ignored = change("notes.md");
  ignored.vxignored = true;
  EXPECT_FALSE(filter.includes(ignored));
  filter.showVxignored = true;
  EXPECT_TRUE(filter.includes(ignored));
  filter.group = ChangeGroup::staged;
  EXPECT_FALSE(filter.includes(change("a")));
  EXPECT_TRUE(filter.includes(change("a"), false));
  EXPECT_TRUE(filter.active());
  filter = {};
  filter.kinds = {ChangeKind::added};
  EXPECT_TRUE(filter.includes(change("n", ChangeScope::staged, "A")));
  EXPECT_FALSE(filter.includes(change("m")));
  filter = {.filter = "SRC"};
  EXPECT_TRUE(filter.includes(change("lib/src/x")));
  EXPECT_FALSE(filter.includes(change("lib/x")));
}

TEST(RepositoryLayoutTest, WidthsFollowTheWindowAndStoredSizesStay) {
  WindowUi ui;
  PaneSizes panes;
  // Wide from 1200, roomy from 780 × 540.
  EXPECT_FALSE(RepositoryLayout::of(1199, 800, ui, panes, 1, true).wide);
  EXPECT_TRUE(RepositoryLayout::of(1200, 800, ui, panes, 1, true).wide);
  EXPECT_FALSE(RepositoryLayout::of(779, 800, ui, panes, 1, true).roomy);
  EXPECT_TRUE(RepositoryLayout::of(780, 540, ui, panes, 1, true).roomy);
  EXPECT_FALSE(RepositoryLayout::of(780, 539, ui, panes, 1, true).roomy);

  // 1200 with the commit beside at 282: 1200 − 290 − 328 = 582; hidden commit panel: 836 capped to 720.
  EXPECT_DOUBLE_EQ(RepositoryLayout::of(1200, 800, ui, panes, 1, true).fileMax, 582);
  EXPECT_DOUBLE_EQ(RepositoryLayout::of(1200, 800, ui, panes, 1, true).composerMax, 384);
  ui.commitHidden = true;
  EXPECT_DOUBLE_EQ(RepositoryLayout::of(1200, 800, ui, panes, 1, true).commitRoom, 36);
  EXPECT_DOUBLE_EQ(RepositoryLayout::of(1200, 800, ui, panes, 1, true).fileMax, 720);
  ui.commitHidden = false;
  EXPECT_DOUBLE_EQ(RepositoryLayout::of(800, 800, ui, panes, 1, true).fileMax, 472);
  EXPECT_DOUBLE_EQ(RepositoryLayout::of(400, 800, ui, panes, 1, true).fileMax, 220);

  // A stored width beyond the bound is shown clamped, never rewritten.
  panes.fileWidth = 700;
  const RepositoryLayout narrow = RepositoryLayout::of(1200, 800, ui, panes, 1, true);
  EXPECT_DOUBLE_EQ(narrow.fileWidth, 582);
  EXPECT_DOUBLE_EQ(panes.fileWidth, 700);
  EXPECT_DOUBLE_EQ(RepositoryLayout::of(1600, 800, ui, panes, 1, true).fileWidth, 700);

  // A text scale of 2.0 counts as 1.6; the graph stays within 80 … 720, its minimum never above its maximum.
  EXPECT_DOUBLE_EQ(RepositoryLayout::paneScale(2.0), 1.6);
  const RepositoryLayout low = RepositoryLayout::of(1200, 300, ui, panes, 2.0, true);
  EXPECT_DOUBLE_EQ(low.graphMax, 80);
  EXPECT_DOUBLE_EQ(low.graphMin, 80);
  EXPECT_DOUBLE_EQ(RepositoryLayout::of(1200, 2000, ui, panes, 1, true).graphMax, 720);
  EXPECT_DOUBLE_EQ(RepositoryLayout::of(1200, 700, ui, panes, 2.0, true).graphMax, 700 - 52 - 352);
}


TEST(PageOperationTest, GitOutputKeepsTheLastLinesAndCountsTheDropped) {
  PageOperation operation;
  operation.addLine("Receiving objects:  10%", true);
  operation.addLine("Receiving objects: 100%", false);
  EXPECT_EQ(operation.output, QStringList({"Receiving objects: 100%"}));
  for (int i = 0; i < PageOperation::kKeptLines + 4; ++i) operation.addLine(QString::number(i), false);
  EXPECT_EQ(operation.output.size(), PageOperation::kKeptLines);
  EXPECT_EQ(operation.dropped, 5);
  EXPECT_EQ(operation.output.first(), "4");
  EXPECT_TRUE(operation.shownOutput().startsWith("5 earlier lines dropped; the last 2000 are shown.\n4\n"));
}

}  // namespace
}  // namespace vexa
