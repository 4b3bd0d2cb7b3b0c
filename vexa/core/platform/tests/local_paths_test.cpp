#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

#include "testing/test_support.h"
#include "vexa/core/platform/folder_lister.h"
#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/base/failure.h"

using namespace vexa;

namespace {

const PathStyle windows(PathRules::windows, [] { return QStringLiteral("C:\\work"); });
const PathStyle posix(PathRules::posix, [] { return QStringLiteral("/work"); });

struct PairCase {
  const PathStyle* style;
  QString a;
  QString b;
  bool expected;
};

struct InsideCase {
  const PathStyle* style;
  QString folder;
  QString path;
  std::optional<QString> expected;
};

}  // namespace

TEST(LocalPaths, Same) {
  const PairCase cases[] = {
      {&windows, "C:\\Repo\\", "c:/repo", true},
      {&windows, "C:\\repo", "D:\\repo", false},
      {&windows, "C:\\repo\\a\\..\\b", "C:\\repo\\b", true},
      {&windows, "src", "C:\\work\\src", true},           // relative against the current folder
      {&windows, "\\work\\src", "C:\\work\\src", true},   // rooted takes the current drive
      {&windows, "\\\\srv\\Share\\x", "//SRV/share/x/", true},
      {&windows, "C:\\Ä", "C:\\ä", false},                // only ASCII letters fold
      {&windows, "C:", "C:\\", false},                    // a drive letter alone is no root
      {&posix, "/a/b/", "/a/b", true},
      {&posix, "/a/B", "/a/b", false},
      {&posix, "/a\\b", "/a/b", false},                   // "\" is a name character here
      {&posix, "b/./c/../", "/work/b", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    EXPECT_EQ(c.style->same(c.a, c.b), c.expected) << c.a.toStdString() << " | " << c.b.toStdString();
  }
}

TEST(LocalPaths, WithinAndInside) {
  const PairCase within[] = {
      {&windows, "C:\\repo", "C:\\repo", true},
      {&windows, "C:\\repo", "C:\\repo\\a\\..\\b", true},
      {&windows, "C:\\repo", "C:\\repository", false},
      {&windows, "C:\\repo", "C:\\", false},
      {&posix, "/repo", "/repo/x", true},
      {&posix, "/repo", "/repository/x", false},
  };
  for (const auto& c : within) {
    EXPECT_EQ(c.style->within(c.a, c.b), c.expected) << c.a.toStdString() << " | " << c.b.toStdString();
  }
  const InsideCase inside[] = {
      {&windows, "C:\\repo", "C:\\repo\\src\\main.c", QString("src/main.c")},
      {&windows, "C:\\repo", "C:\\other", std::nullopt},
      {&windows, "C:\\repo", "C:\\repo\\", QString("")},
      {&windows, "c:/REPO", "C:\\repo\\Src\\Main.c", QString("Src/Main.c")},
      {&windows, "C:\\repo", "D:\\repo\\x", std::nullopt},
      {&posix, "/repo", "/repo/src/main.c", QString("src/main.c")},
      {&posix, "/repo/", "/repo", QString("")},
      {&posix, "/", "/etc/hosts", QString("etc/hosts")},
      {&posix, "/repo", "/Repo/x", std::nullopt},
  };
  for (const auto& c : inside) {
    EXPECT_EQ(c.style->inside(c.folder, c.path), c.expected)
        << c.folder.toStdString() << " | " << c.path.toStdString();
  }
}

TEST(LocalPaths, NameParentAbsoluteJoin) {
  struct Case {
    const PathStyle* style;
    QString path;
    QString name;
    QString parent;
    bool absolute;
  };
  const Case cases[] = {
      {&windows, "C:\\a\\b", "b", "C:\\a", true},
      {&windows, "C:\\a", "a", "C:\\", true},
      {&windows, "C:\\a\\b\\\\", "b", "C:\\a", true},
      {&windows, "C:\\", "C:\\", "C:\\", true},
      {&windows, "\\\\srv\\share\\a", "a", "\\\\srv\\share", true},
      {&windows, "\\\\srv\\share", "\\\\srv\\share", "\\\\srv\\share", true},
      {&windows, "\\a", "a", "\\", true},
      {&windows, "C:a", "C:a", ".", false},
      {&windows, "name", "name", ".", false},
      {&windows, "a/b", "b", "a", false},
      {&posix, "/a/b/", "b", "/a", true},
      {&posix, "/a", "a", "/", true},
      {&posix, "/", "/", "/", true},
      {&posix, "a\\b", "a\\b", ".", false},
      {&posix, "", "", ".", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(c.style->name(c.path), c.name);
    EXPECT_EQ(c.style->parent(c.path), c.parent);
    EXPECT_EQ(c.style->isAbsolute(c.path), c.absolute);
  }

  struct JoinCase {
    const PathStyle* style;
    QString a, b, c, expected;
  };
  const JoinCase joins[] = {
      {&windows, "C:\\a", "b", "c", "C:\\a\\b\\c"},
      {&windows, "C:\\a\\", "", "b", "C:\\a\\b"},
      {&windows, "C:\\a", "D:\\x", "y", "D:\\x\\y"},
      {&windows, "C:\\a", "\\\\srv\\share", "y", "\\\\srv\\share\\y"},
      {&windows, "C:\\a\\b", "\\x", "", "C:\\x"},
      {&windows, "\\\\srv\\share\\a", "\\x", "", "\\\\srv\\share\\x"},
      {&windows, "rel", "\\x", "", "\\x"},
      {&windows, "a/", "b", "", "a/b"},
      {&posix, "/a", "b", "c", "/a/b/c"},
      {&posix, "/a/", "b", "", "/a/b"},
      {&posix, "/a", "/b", "c", "/b/c"},
      {&posix, "", "", "c", "c"},
  };
  for (const auto& j : joins) {
    EXPECT_EQ(j.style->join(j.a, j.b, j.c), j.expected) << j.a.toStdString() << " + " << j.b.toStdString();
  }
}

TEST(LocalPaths, SeparatorsHomeAndTilde) {
  EXPECT_EQ(windows.portable("C:\\a/b"), "C:/a/b");
  EXPECT_EQ(windows.native("C:/a\\b"), "C:\\a\\b");
  EXPECT_EQ(posix.portable("a\\b"), "a\\b");
  EXPECT_EQ(posix.native("a/b"), "a/b");
  EXPECT_EQ(windows.searchPathSeparator(), ";");
  EXPECT_EQ(LocalPaths::searchPathSeparator(), ":");

  EXPECT_EQ(windows.home(Environment{{"USERPROFILE", ""}, {"HOME", "C:\\h"}}), QString("C:\\h"));
  EXPECT_EQ(windows.home(Environment{{"USERPROFILE", "C:\\u"}, {"HOME", "C:\\h"}}), QString("C:\\u"));
  EXPECT_EQ(windows.home(Environment{}), std::nullopt);
  EXPECT_EQ(posix.home(Environment{{"USERPROFILE", "/u"}}), std::nullopt);
  EXPECT_EQ(posix.home(Environment{{"HOME", "/home/me"}}), QString("/home/me"));

  const QString home = "C:\\Users\\me";
  EXPECT_EQ(windows.tilde("C:\\Users\\me", home), "~");
  EXPECT_EQ(windows.tilde("C:/Users/me/.ssh/id", home), "~\\.ssh\\id");
  EXPECT_EQ(windows.tilde("D:\\elsewhere", home), "D:\\elsewhere");
  EXPECT_EQ(windows.tilde("C:\\x", QString("")), "C:\\x");
  EXPECT_EQ(posix.tilde("/home/me/src/app", QString("/home/me")), "~/src/app");
  EXPECT_EQ(posix.tilde("/home/meme", QString("/home/me")), "/home/meme");
}

TEST(LocalPaths, ProgramNames) {
  const Environment pathext{{"PATHEXT", ".EXE;;.CMD"}};
  EXPECT_EQ(windows.programNames("node.exe", pathext), QStringList{"node.exe"});
  EXPECT_EQ(windows.programNames("claude", pathext), (QStringList{"claude.exe", "claude.cmd", "claude"}));
  EXPECT_EQ(windows.programNames("git", Environment{}),
            (QStringList{"git.com", "git.exe", "git.bat", "git.cmd", "git"}));
  // A leading dot is no extension; a dot in a folder name does not count.
  EXPECT_EQ(windows.programNames(".tool", pathext), (QStringList{".tool.exe", ".tool.cmd", ".tool"}));
  EXPECT_EQ(windows.programNames("C:\\v1.2\\tool", pathext).size(), 3);
  EXPECT_EQ(posix.programNames("claude", pathext), QStringList{"claude"});
}

TEST(FolderLister, ListsKindsWithoutFollowingLinks) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile file(dir.filePath("notes.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("hello");
  file.close();
  ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
  ASSERT_EQ(::symlink("sub", QFile::encodeName(dir.filePath("link")).constData()), 0);
  ASSERT_EQ(::symlink("missing", QFile::encodeName(dir.filePath("dangling")).constData()), 0);

  const auto entries = vexa::testing::waitFor(FolderLister::create()->list(dir.path()));
  QMap<QString, FolderEntry> byName;
  for (const auto& entry : entries) byName.insert(entry.name, entry);
  ASSERT_EQ(byName.size(), 4);
  const qint64 modified = QFileInfo(dir.filePath("notes.txt")).lastModified().toMSecsSinceEpoch();
  EXPECT_EQ(byName["notes.txt"], (FolderEntry{FolderEntryKind::file, modified, "notes.txt", 5}));
  EXPECT_EQ(byName["sub"], (FolderEntry{FolderEntryKind::folder, 0, "sub", 0}));
  EXPECT_EQ(byName["link"], (FolderEntry{FolderEntryKind::other, 0, "link", 0}));
  EXPECT_EQ(byName["dangling"].kind, FolderEntryKind::other);
}

TEST(FolderLister, MissingFolderFails) {
  QTemporaryDir dir;
  const QString missing = dir.filePath("gone");
  try {
    vexa::testing::waitFor(FolderLister::create()->list(missing));
    FAIL() << "listing a missing folder succeeded";
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.path(), missing);
    EXPECT_EQ(error.osError(), ENOENT);
  }
}
