#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/git/vx_ignore.h"
#include "vexa_chat/src/base/failure.h"

using namespace vexa;

TEST(VxIgnore, MatchesLikeGitignore) {
  struct Case {
    const char* rules;
    const char* path;
    bool ignored;
  } cases[] = {
      {"*.log", "debug.log", true},
      {"*.log", "a/b/debug.log", true},
      {"/debug.log", "debug.log", true},
      {"/debug.log", "a/debug.log", false},
      {"build/", "build/out.o", true},
      {"build/", "src/build/x", true},
      {"build/", "build", false},
      {"docs/*.md", "docs/a.md", true},
      {"docs/*.md", "docs/sub/a.md", false},
      {"docs/**/*.md", "docs/a.md", true},
      {"docs/**/*.md", "docs/sub/a.md", true},
      {"**/tmp", "x/y/tmp/file", true},
      {"logs/**", "logs/a/b", true},
      {"*.txt\n!keep.txt", "keep.txt", false},
      {"*.txt\n!keep.txt", "other.txt", true},
      {"tmp/\n!tmp/keep", "tmp/keep", true},
      {"a**b", "axxb", true},
      {"a**b", "a/b", false},
      {"[!a]x", "bx", true},
      {"[!a]x", "ax", false},
      {"a[!b]c", "a/c", false},
      {"[!-a]x", "bx", true},
      {"[!-a]x", "-x", false},
      {"[[:digit:]]x", "7x", true},
      {"[abc", "[abc", true},
      {"[abc", "a", false},
      {"with\\ ", "with ", true},
      {"trailing   ", "trailing", true},
      {"\\#hash", "#hash", true},
      {"#comment", "#comment", false},
      {"\\!bang", "!bang", true},
      {"cr\r\n", "cr", true},
      {"?.c", "a.c", true},
      {"?.c", "ab.c", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    const VxIgnore rules = VxIgnore::parse(QString::fromUtf8(c.rules));
    EXPECT_EQ(rules.matches(QString::fromUtf8(c.path)), c.ignored)
        << "rules: " << c.rules << " path: " << c.path;
  }
  EXPECT_FALSE(VxIgnore().matches("anything"));
  EXPECT_THROW(VxIgnore::parse("[z-a]"), FormatError);
}

TEST(VxIgnore, MarksOnlyWorkingTreeChangesWhollyCovered) {
  const VxIgnore rules = VxIgnore::parse("gen/\n");
  auto make = [](ChangeScope scope, QString path, std::optional<QString> old = {}) {
    GitChange c;
    c.scope = scope;
    c.path = std::move(path);
    c.oldPath = std::move(old);
    return c;
  };
  const QList<GitChange> changes = {
      make(ChangeScope::staged, "gen/a"),
      make(ChangeScope::untracked, "gen/b"),
      make(ChangeScope::untracked, "src/c"),
      make(ChangeScope::unstaged, "gen/d", QString("src/d")),
      make(ChangeScope::unstaged, "gen/e", QString("gen/old-e")),
  };
  const QList<GitChange> marked = rules.mark(changes);
  ASSERT_EQ(marked.size(), changes.size());
  const bool expected[] = {false, true, false, false, true};
  for (int i = 0; i < marked.size(); ++i) {
    EXPECT_EQ(marked[i].vxignored, expected[i]) << i;
    EXPECT_EQ(marked[i].withVxignored(false), changes[i]);
  }
}

TEST(VxIgnore, MarkingRemembersFoldersYetDecidesEachPathAsMatchesDoes) {
  // Folder answers are remembered within one call: paths in one folder, a folder taken back by a
  // later rule, and the same folder met again after others must each still decide alone.
  const VxIgnore rules = VxIgnore::parse("build/\n!build/keep/\n*.log\n!keep.log\nsrc/**/gen/\ndocs/*.md\n");
  const QStringList paths = {"build/a.o",     "build/keep/b.o", "src/x/gen/c.cpp", "src/x/d.cpp",
                             "src/x/gen/e.h", "keep.log",       "a/keep.log",      "a/b/trace.log",
                             "docs/a.md",     "docs/sub/b.md",  "build/c.o",       "src/x/e.log"};
  QList<GitChange> changes;
  for (const QString& path : paths) {
    GitChange change;
    change.scope = ChangeScope::untracked;
    change.path = path;
    changes << change;
  }
  const QList<GitChange> marked = rules.mark(changes);
  ASSERT_EQ(marked.size(), paths.size());
  for (qsizetype i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i].toStdString());
    EXPECT_EQ(marked[i].vxignored, rules.matches(paths[i]));
  }
  EXPECT_TRUE(marked[1].vxignored);    // nothing inside an ignored folder is taken back
  EXPECT_FALSE(marked[5].vxignored);   // keep.log is taken back
  EXPECT_FALSE(marked[9].vxignored);   // docs/*.md does not reach below docs
}

TEST(VxIgnore, ReadsOnlyASmallRegularUtf8File) {
  QTemporaryDir dir;
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  EXPECT_TRUE(VxIgnore::readSync(dir.path()).isEmpty());
  write(".vxignore", "*.o\n");
  EXPECT_TRUE(VxIgnore::readSync(dir.path()).matches("x.o"));
  EXPECT_TRUE(vexa::testing::waitFor(VxIgnore::read(dir.path())).matches("x.o"));

  write(".vxignore", QByteArray(65'537, '#'));
  EXPECT_EQ(VxIgnore::textSync(dir.path()), std::nullopt);
  write(".vxignore", "\xff\xfe*.o\n");
  EXPECT_EQ(VxIgnore::textSync(dir.path()), std::nullopt);

  QFile::remove(dir.filePath(".vxignore"));
  write("real-rules", "*.o\n");
  ASSERT_TRUE(QFile::link(dir.filePath("real-rules"), dir.filePath(".vxignore")));
  EXPECT_EQ(VxIgnore::textSync(dir.path()), std::nullopt);

  QFile::remove(dir.filePath(".vxignore"));
  write(".vxignore", "[z-a]\n");
  EXPECT_THROW(VxIgnore::readSync(dir.path()), FormatError);
  EXPECT_TRUE(vexa::testing::waitFor(VxIgnore::read(dir.path())).isEmpty());
}
