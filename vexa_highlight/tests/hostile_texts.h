#pragma once

#include <QString>
#include <functional>
#include <vector>

// Texts built to make a careless scanner deep or quadratic: nesting openers that never close, and
// openers whose closer a scanner would search for again and again. Shared by the tests (nothing may
// fail or overflow the stack) and the benchmark (time must grow linearly).
namespace vexa::testing {

struct HostileText {
  const char* name;
  const char* language;
  std::function<QString(int size)> make;
};

inline QString repeated(const char* unit, int size) {
  const QString piece = QString::fromLatin1(unit);
  QString text;
  text.reserve(size + piece.size());
  while (text.size() < size) text += piece;
  return text;
}

inline std::vector<HostileText> hostileTexts() {
  auto numbered = [](const char* format, int size) {
    QString text;
    for (int i = 0; text.size() < size; ++i) text += QString::fromLatin1(format).arg(i);
    return text;
  };
  return {
      {"template interpolation", "javascript", [](int n) { return repeated("`${", n); }},
      {"shell substitution", "shell", [](int n) { return repeated("echo \"$(", n); }},
      {"markup into script", "jsx", [](int n) { return repeated("x=<a b={<i>{", n); }},
      {"format fields", "python", [](int n) { return repeated("f'{x:{", n); }},
      {"swift interpolation", "swift", [](int n) { return repeated("\"\\(", n); }},
      {"ruby interpolation", "ruby", [](int n) { return repeated("\"#{%Q(#{", n); }},
      {"heredoc scripts", "shell", [](int n) { return repeated("bash <<A\n", n) + QStringLiteral("\nA\n"); }},
      {"regex on one line", "javascript", [](int n) { return repeated("(/[", n); }},
      {"regex per line", "ruby", [](int n) { return repeated("x = /[a\n", n); }},
      {"unclosed heredocs", "shell", [](int n) { return repeated("cat <<EOF\n", n); }},
      {"distinct heredocs", "shell", [=](int n) { return numbered("cat <<E%1\n", n); }},
      {"ruby heredocs", "ruby", [=](int n) { return numbered("f(<<-E%1)\n", n); }},
      {"generic angles", "csharp", [](int n) { return repeated("Ab<", n); }},
      {"namespace line", "csharp", [](int n) { return QStringLiteral("using ") + repeated("Ab.", n); }},
      {"attribute brackets", "cpp", [](int n) { return repeated("[[a ", n); }},
      {"has_include", "c", [](int n) { return repeated("__has_include(<a ", n); }},
      {"property lists", "objective-c", [](int n) { return repeated("@property (a ", n); }},
      {"swift regex", "swift", [](int n) { return repeated("#/a", n); }},
      {"swift hashes", "swift", [](int n) { return repeated("##/a/#", n); }},
      {"array assignments", "shell", [](int n) { return QStringLiteral("export ") + repeated("a[ ", n); }},
      {"quoted delimiters", "shell", [](int n) { return repeated("cat <<\"a ", n); }},
      {"directives", "c", [](int n) { return repeated("#if 0\n#if 1\n", n); }},
      {"defined", "c", [](int n) { return QStringLiteral("#if ") + repeated("defined ", n); }},
      {"char literals", "rust", [](int n) { return repeated("'\\", n); }},
      {"backquotes", "kotlin", [](int n) { return repeated("`a", n); }},
      {"unclosed quoted values", "ini", [](int n) { return repeated("a = \"x\n", n); }},
      {"value references", "ini", [](int n) { return QStringLiteral("a = ") + repeated("${(", n); }},
      {"toml keys", "toml", [](int n) { return QStringLiteral("{") + repeated("a . \"b . ", n); }},
      {"toml tables", "toml", [](int n) { return repeated("[\"a\n", n); }},
      {"cmake generators", "cmake", [](int n) { return QStringLiteral("x(\"") + repeated("$<a$<", n); }},
      {"cmake references", "cmake", [](int n) { return repeated("$ENVX{ ", n); }},
      {"make references", "makefile", [](int n) { return repeated("x = $(a\n", n); }},
      {"make strings", "makefile", [](int n) { return QStringLiteral("\t") + repeated("\"$(", n); }},
      {"docker heredocs", "dockerfile", [](int n) { return repeated("RUN <<EOF\n", n); }},
      {"css declarations", "css", [](int n) { return QStringLiteral("a{") + repeated("b:c ", n); }},
      {"scss interpolation", "scss", [](int n) { return repeated("a\"#{", n); }},
      {"css comments", "css", [](int n) { return repeated("/*", n); }},
      {"markup templates", "html", [](int n) { return repeated("{{ ", n); }},
      {"markup braces", "html", [](int n) { return repeated("<a {", n); }},
      {"markup attributes", "html", [](int n) { return repeated("<a b=\"", n); }},
      {"markup scripts", "html", [](int n) { return repeated("<script></scrip", n); }},
      {"markdown comments", "markdown", [](int n) { return repeated("<!--\n", n); }},
      {"markdown inline comments", "markdown", [](int n) { return repeated("a <!-- ", n); }},
      {"markdown code spans", "markdown", [](int n) { return repeated("``a` ", n); }},
      {"markdown links", "markdown", [](int n) { return repeated("](\"x ", n); }},
      {"markdown tags", "markdown", [](int n) { return repeated("a <b c ", n); }},
      {"diff lines", "diff", [](int n) { return repeated("@@ -1,100000 +1,100000 @@\n-a\n+b\n ", n); }},
  };
}

}  // namespace vexa::testing
