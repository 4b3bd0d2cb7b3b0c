#include <gtest/gtest.h>

#include <QStringList>

#include "vexa_highlight/src/code_highlight.h"

namespace vexa {
namespace {

struct EnclosingCase {
  const char* name;
  const char* language;
  const char* after;
  const char* diff;
  std::optional<const char*> expected;
};

TEST(EnclosingTest, HeadersOfHunks) {
  const EnclosingCase cases[] = {
      {"function", "cpp", "int f(int a) {\n  int x;\n  return x;\n}\n", "@@ -3,1 +3,1 @@\n-  return y;\n+  return x;",
       "int f(int a)"},
      {"class", "java", "class A {\n  int x;\n  int y;\n}\n", "@@ -3,1 +3,1 @@\n-  int z;\n+  int y;", "class A"},
      {"multi-line parameters", "cpp", "void f(\n    int a,\n    int b\n) {\n  go();\n}\n",
       "@@ -5,1 +5,1 @@\n-  stop();\n+  go();", "void f(\u2026)"},
      {"signature in a comment", "cpp", "// int g(int a) {\nint x;\n  y();\n", "@@ -3,1 +3,1 @@\n-  z();\n+  y();",
       std::nullopt},
      {"control lines are passed", "cpp", "void f() {\n  if (a) {\n    b();\n  }\n}\n",
       "@@ -3,1 +3,1 @@\n-    c();\n+    b();", "void f()"},
      {"top-level statement", "python", "x = 1\n  y\n", "@@ -2,1 +2,1 @@\n-  z\n+  y", std::nullopt},
      {"blank change", "cpp", "void f() {\n\n}\n", "@@ -2,1 +2,1 @@\n-  \n+", std::nullopt},
      {"no numbers", "cpp", "void f() {\n x;\n}\n", "@@ -a +b @@\n+ x;", std::nullopt},
      {"markdown heading", "markdown", "# Top\n```\n# not\n```\ntext\n", "@@ -5,1 +5,1 @@\n-old\n+text", "# Top"},
      {"yaml key", "yaml", "a:\n  b:\n    c: 1\n", "@@ -3,1 +3,1 @@\n-    c: 2\n+    c: 1", "b:"},
  };
  for (const EnclosingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString diff = QString::fromUtf8(c.diff);
    const auto headers = CodeHighlight::enclosing(diff, QString::fromLatin1(c.language), std::nullopt, QString::fromUtf8(c.after));
    ASSERT_EQ(headers.size(), size_t(diff.count(QLatin1Char('\n')) + 1));
    const std::optional<QString> expected = c.expected ? std::optional(QString::fromUtf8(*c.expected)) : std::nullopt;
    EXPECT_EQ(headers[0], expected);
  }
}

TEST(EnclosingTest, SidesAndLongHeaders) {
  const QString diff = QStringLiteral("@@ -2,1 +2,1 @@\n-  a();\n+  b();");
  const QString before = QStringLiteral("void old() {\n  a();\n}\n");
  EXPECT_EQ(CodeHighlight::enclosing(diff, QStringLiteral("cpp"), before, std::nullopt)[0], QStringLiteral("void old()"));
  EXPECT_EQ(CodeHighlight::enclosing(diff, QStringLiteral("cpp"), std::nullopt, std::nullopt)[0], std::nullopt);
  const QString name(200, QLatin1Char('n'));
  const QString after = QStringLiteral("void %1() {\n  b();\n}\n").arg(name);
  const auto header = CodeHighlight::enclosing(diff, QStringLiteral("cpp"), std::nullopt, after)[0];
  ASSERT_TRUE(header);
  EXPECT_EQ(header->size(), 120);
  EXPECT_TRUE(header->endsWith(QChar(0x2026)));
}

}  // namespace
}  // namespace vexa
