#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

#include "vexa_highlight/src/code_highlight.h"
#include "vexa_highlight/src/scanner.h"
#include "vexa_highlight/tests/hostile_texts.h"

namespace vexa {
namespace {

// Every list keeps the invariants consumers rely on, and no scanner appended out of order (such a
// mark is dropped, which would hide a scanner fault).
void expectSound(const QString& text, const CodeMarks& marks, int droppedBefore) {
  int last = 0;
  for (const CodeMark& m : marks) {
    ASSERT_LT(m.start, m.end);
    ASSERT_GE(m.start, last);
    ASSERT_LE(m.end, text.size());
    last = m.end;
  }
  EXPECT_EQ(highlight::droppedMarks(), droppedBefore) << "a scanner appended marks out of order";
}

TEST(RobustnessTest, HostileTextsNeitherFailNorOverflow) {
  for (const testing::HostileText& hostile : testing::hostileTexts()) {
    SCOPED_TRACE(hostile.name);
    const QString text = hostile.make(200000);
    const int dropped = highlight::droppedMarks();
    expectSound(text, CodeHighlight::marks(text, QString::fromLatin1(hostile.language), int(text.size())), dropped);
  }
}

TEST(RobustnessTest, DeepNestingOnASmallStackBecomesText) {
  // Worker threads may have small stacks: nesting past the cap is plain text, not recursion.
  bool done = false;
  std::unique_ptr<QThread> thread(QThread::create([&] {
    for (const testing::HostileText& hostile : testing::hostileTexts()) {
      const QString text = hostile.make(100000);
      CodeHighlight::marks(text, QString::fromLatin1(hostile.language), int(text.size()));
    }
    done = true;
  }));
  thread->setStackSize(512 * 1024);
  thread->start();
  ASSERT_TRUE(thread->wait(QDeadlineTimer(300000)));
  EXPECT_TRUE(done);

  // Past the cap the opener stays inside the string.
  const QString deep = testing::repeated("`${", 3 * 200);
  const CodeMarks marks = CodeHighlight::marks(deep, QStringLiteral("javascript"));
  const auto metas = std::count_if(marks.begin(), marks.end(), [](const CodeMark& m) { return m.token == CodeToken::meta; });
  EXPECT_EQ(metas, highlight::kMaxNesting);
}

TEST(RobustnessTest, ArbitraryBytesInEveryLanguage) {
  // Random code units, lone surrogates and NULs included, through every code language.
  quint32 seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  const char16_t alphabet[] = u"\"'`$#@{}()[]<>/\\*!?:;=,.-+%&|^~ \t\r\n0123456789aAzZ_xXeEpPrRbBfFuUL\0\xD800\xDC00\x00E9";
  const int alphabetSize = int(sizeof(alphabet) / sizeof(char16_t));
  for (const char* language : {"dart", "javascript", "typescript", "tsx", "json", "c", "cpp", "objective-c", "swift",
                               "java", "kotlin", "scala", "groovy", "csharp", "go", "rust", "python", "shell", "ruby",
                               "sql", "css", "scss", "html", "xml", "markdown"}) {
    SCOPED_TRACE(language);
    for (int round = 0; round < 40; ++round) {
      QString text;
      for (int i = 0; i < 3000; ++i) text += QChar(alphabet[next() % alphabetSize]);
      const int dropped = highlight::droppedMarks();
      expectSound(text, CodeHighlight::marks(text, QString::fromLatin1(language)), dropped);
      // An embedded range: marks stay inside it.
      ASSERT_NO_FATAL_FAILURE(expectSound(text, CodeHighlight::marks(text.left(1000), QString::fromLatin1(language)), dropped));
    }
  }
}

// ---- real files from the installed Debian packages

struct Tree {
  const char* name;
  QStringList roots;
  // Which files of the tree to take, and the languages `languageOf` must name for them.
  std::function<bool(const QString& path, const QString& firstLine)> take;
  QStringList expected;
  qint64 budget;  // bytes of the bounded sample
};

QString firstLineOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readLine(200)).trimmed();
}

bool shellShebang(const QString& line) {
  if (!line.startsWith(QStringLiteral("#!"))) return false;
  const QString program = line.mid(2).trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char('/'), -1);
  const QString viaEnv = line.section(QLatin1Char(' '), 1, 1);
  return program == QStringLiteral("sh") || program == QStringLiteral("bash") || program == QStringLiteral("dash") ||
         (program == QStringLiteral("env") && (viaEnv == QStringLiteral("sh") || viaEnv == QStringLiteral("bash")));
}

std::vector<Tree> trees() {
  auto suffix = [](std::initializer_list<const char*> suffixes) {
    QStringList list;
    for (const char* s : suffixes) list << QString::fromLatin1(s);
    return [list](const QString& path, const QString&) {
      return std::any_of(list.begin(), list.end(), [&](const QString& s) { return path.endsWith(s); });
    };
  };
  return {
      {"C and C++ headers", {QStringLiteral("/usr/include")}, suffix({".h", ".hpp", ".hh"}),
       {QStringLiteral("cpp"), QStringLiteral("objective-c")}, 24 << 20},
      {"Python", {QStringLiteral("/usr/lib/python3"), QStringLiteral("/usr/lib/python3.11")}, suffix({".py"}),
       {QStringLiteral("python")}, 16 << 20},
      {"shell scripts", {QStringLiteral("/usr/bin"), QStringLiteral("/usr/share/git-core/templates/hooks")},
       [](const QString&, const QString& first) { return shellShebang(first); }, {QStringLiteral("shell")}, 6 << 20},
      {"SQL", {QStringLiteral("/usr/share/postgresql"), QStringLiteral("/usr/share/postgresql-common")}, suffix({".sql"}),
       {QStringLiteral("sql")}, 4 << 20},
      {"Java", {QStringLiteral("/usr/share/java"), QStringLiteral("/usr/lib/jvm")}, suffix({".java"}),
       {QStringLiteral("java")}, 4 << 20},
      {"Go", {QStringLiteral("/usr/share/doc"), QStringLiteral("/usr/lib/go")}, suffix({".go"}), {QStringLiteral("go")}, 4 << 20},
      {"JavaScript", {QStringLiteral("/usr/lib/node_modules"), QStringLiteral("/usr/share/javascript")}, suffix({".js"}),
       {QStringLiteral("javascript")}, 4 << 20},
      // Configuration files the same scanners must survive.
      {"CMake", {QStringLiteral("/usr/share/cmake-3.25"), QStringLiteral("/usr/lib/x86_64-linux-gnu/cmake")},
       suffix({".cmake"}), {QStringLiteral("cmake")}, 4 << 20},
      {"configuration files",
       {QStringLiteral("/usr/share/doc"), QStringLiteral("/usr/share/dpkg"), QStringLiteral("/usr/share/perl"),
        QStringLiteral("/usr/share/postgresql-common"), QStringLiteral("/usr/lib/llvm-14"),
        QStringLiteral("/usr/lib/python3")},
       [](const QString& path, const QString&) {
         const QString name = path.section(QLatin1Char('/'), -1);
         for (const char* suffix : {".yaml", ".yml", ".toml", ".ini", ".mk"}) {
           if (name.endsWith(QLatin1String(suffix))) return true;
         }
         return name == QStringLiteral("Makefile") || name.startsWith(QStringLiteral("Dockerfile"));
       },
       {QStringLiteral("yaml"), QStringLiteral("toml"), QStringLiteral("ini"), QStringLiteral("makefile"),
        QStringLiteral("dockerfile")},
       4 << 20},
      {"style sheets", {QStringLiteral("/usr/share/doc"), QStringLiteral("/usr/share/javascript"),
                        QStringLiteral("/usr/lib/python3")},
       suffix({".css", ".scss", ".less"}), {QStringLiteral("css"), QStringLiteral("scss")}, 4 << 20},
      {"HTML and SVG", {QStringLiteral("/usr/share/doc"), QStringLiteral("/usr/share/icons")},
       suffix({".html", ".htm", ".svg", ".xml"}), {QStringLiteral("html"), QStringLiteral("xml")}, 8 << 20},
      {"Markdown", {QStringLiteral("/usr/share/doc"), QStringLiteral("/usr/lib/node_modules"),
                    QStringLiteral("/usr/lib/python3")},
       // Licences are often prose alone, which has no marks.
       [](const QString& path, const QString&) {
         return (path.endsWith(QStringLiteral(".md")) || path.endsWith(QStringLiteral(".markdown"))) &&
                !path.section(QLatin1Char('/'), -1).startsWith(QStringLiteral("LICEN"), Qt::CaseInsensitive);
       },
       {QStringLiteral("markdown")}, 6 << 20},
  };
}

void PrintTo(const Tree& tree, std::ostream* os) { *os << tree.name; }

class CorpusTest : public ::testing::TestWithParam<Tree> {};

TEST_P(CorpusTest, RealFilesKeepTheInvariants) {
  const Tree& tree = GetParam();
  struct Candidate {
    QString path;
    qint64 size;
  };
  std::vector<Candidate> candidates;
  qint64 total = 0;
  for (const QString& root : tree.roots) {
    QDirIterator it(root, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QFileInfo info = it.fileInfo();
      if (info.size() == 0 || info.size() > (8 << 20) || !info.isReadable()) continue;
      if (!tree.take(path, firstLineOf(path))) continue;
      candidates.push_back({path, info.size()});
      total += info.size();
    }
  }
  if (candidates.empty()) {
    GTEST_SKIP() << "no " << tree.name << " files installed";
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.path < b.path; });
  // Every k-th file, so the sample spreads over the whole tree and stays within the budget.
  const size_t stride = size_t(std::max<qint64>(1, (total + tree.budget - 1) / tree.budget));
  int files = 0;
  for (size_t i = 0; i < candidates.size(); i += stride) {
    const QString& path = candidates[i].path;
    SCOPED_TRACE(path.toStdString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(file.readAll());
    const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
    const std::optional<QString> language = CodeHighlight::languageOf(path, firstLine);
    ASSERT_TRUE(language && tree.expected.contains(*language)) << language.value_or(QStringLiteral("none")).toStdString();
    const int dropped = highlight::droppedMarks();
    const CodeMarks marks = CodeHighlight::marks(text, language, int(text.size()));
    ASSERT_NO_FATAL_FAILURE(expectSound(text, marks, dropped));
    if (text.size() > 200) {
      EXPECT_FALSE(marks.empty());
    }
    ++files;
  }
  EXPECT_GT(files, 0);
  std::cout << tree.name << ": " << files << " of " << candidates.size() << " files\n";
}

INSTANTIATE_TEST_SUITE_P(Debian, CorpusTest, ::testing::ValuesIn(trees()),
                         [](const ::testing::TestParamInfo<Tree>& info) {
                           QString name = QString::fromLatin1(info.param.name);
                           name.remove(QLatin1Char(' '));
                           name.replace(QLatin1Char('+'), QLatin1Char('P'));
                           name.remove(QLatin1Char(','));
                           return name.toStdString();
                         });

}  // namespace
}  // namespace vexa
