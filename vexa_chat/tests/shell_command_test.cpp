#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include "vexa_chat/src/chat/shell_command.h"

using namespace vexa;

namespace {

// The words bash itself makes of the command, as printf's arguments.
QStringList bashWords(const QString& command) {
  QProcess bash;
  bash.start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-c"),
                                      QStringLiteral("printf '%s\\0' ") + command});
  EXPECT_TRUE(bash.waitForFinished(30000));
  EXPECT_EQ(bash.exitCode(), 0) << command.toStdString();
  const QByteArray out = bash.readAllStandardOutput();
  QStringList words;
  qsizetype start = 0;
  for (qsizetype i = 0; i < out.size(); ++i) {
    if (out.at(i) == '\0') {
      words << QString::fromUtf8(out.mid(start, i - start));
      start = i + 1;
    }
  }
  return words;
}

}  // namespace

TEST(ShellCommand, SplitsLikeBash) {
  ASSERT_FALSE(QStandardPaths::findExecutable("bash").isEmpty());
  const QString commands[] = {
      "git commit -m 'fix: a b'",
      "echo a\\ b",
      "  ls   -la\t src/ ",
      "echo '' \"\" x",
      "echo \"a \\\"quoted\\\" \\\\ word\" 'it''s'",
      "echo \"cost \\$5 and \\`x\\`\"",
      "echo \"keep \\n and \\t\"",
      "echo 'no \\escapes $HOME here'",
      "a\"b\"'c'd\\e",
      "echo \"line one\nline two\"",
      "echo \"joined \\\nhere\"",
      "echo split\\\nword",
      "echo end \\\n",
      "npm run test -- --grep=\"a b\" --ci",
      "python3 -c \"print('hi, there')\"",
      "echo é ü 😀 =x a=b",
      "git log --format=%H%n%s -n 3",
      "curl -H 'Authorization: Bearer t' http://127.0.0.1:8080/x",
      "echo 'multi\nline'",
  };
  for (const QString& command : commands) {
    const auto words = ShellCommand::split(command);
    ASSERT_TRUE(words) << command.toStdString();
    EXPECT_EQ(*words, bashWords(command)) << command.toStdString();
  }
}

TEST(ShellCommand, RefusesShellSyntaxAndMalformedLines) {
  const QString refused[] = {
      "ls | wc", "echo $HOME", "rm *.tmp", "cd ~", "a && b", "a; b", "echo `date`", "echo \"$HOME\"",
      "echo \"`date`\"", "cat < in", "echo > out", "(cd x)", "echo {a,b}", "echo a # note", "ls [ab]",
      "echo hi!", "a & ", "echo 'open", "echo \"open", "echo end\\", "echo \"tail\\",
      // An unquoted line break separates commands.
      "git status\nrm -rf build", "echo a\n\nb",
  };
  for (const QString& command : refused) EXPECT_EQ(ShellCommand::split(command), std::nullopt) << command.toStdString();
  EXPECT_EQ(ShellCommand::split("\n  git status \n\n"), QStringList({"git", "status"}));
  EXPECT_EQ(ShellCommand::split(""), QStringList());
  EXPECT_EQ(ShellCommand::split("''"), QStringList({""}));
}

TEST(ShellCommand, UnwrapsShellScripts) {
  struct Case {
    QString command;
    std::optional<ShellScript> script;
  } cases[] = {
      {"bash -lc 'npm test'", ShellScript{"npm test", "bash -lc"}},
      {"/bin/zsh -c \"echo hi\"", ShellScript{"echo hi", "zsh -c"}},
      {"sh -cl 'a && b'", ShellScript{"a && b", "sh -cl"}},
      {"/usr/bin/dash -c x", ShellScript{"x", "dash -c"}},
      {"bash -lc a && b", std::nullopt},
      {"bash -lc 'a' extra", std::nullopt},
      {"bash -x 'a'", std::nullopt},
      {"bash -LC 'a'", std::nullopt},
      {"fish -c 'a'", std::nullopt},
      {"bash.exe -c 'a'", std::nullopt},
      {"C:\\\\bin\\\\bash -c 'a'", std::nullopt},
      {"Bash -c 'a'", std::nullopt},
      {"bash -c", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ShellCommand::unwrap(c.command), c.script) << c.command.toStdString();
  EXPECT_EQ(ShellCommand::readable("bash -lc 'npm test'"), "npm test");
  EXPECT_EQ(ShellCommand::readable("ls | wc"), "ls | wc");

  EXPECT_TRUE(ShellCommand::runsScript({"bash", "-c", "x", "y"}));
  EXPECT_TRUE(ShellCommand::runsScript({"/bin/sh", "-lc", "x"}));
  EXPECT_FALSE(ShellCommand::runsScript({"bash", "-c"}));
  EXPECT_FALSE(ShellCommand::runsScript({"fish", "-c", "x"}));
  EXPECT_FALSE(ShellCommand::runsScript({"bash", "-e", "x"}));
}

TEST(ShellCommand, Headlines) {
  QString words;
  while (words.size() < 250) words += "word ";
  words = words.left(250);
  const QString wide = "a" + QString(398, QLatin1Char(' ')) + "b" + QString(100, QLatin1Char('c'));
  struct Case {
    QString command, headline;
  } cases[] = {
      {"bash -lc 'npm test'", "npm test"},
      {"  git   status  \n", "git status"},
      {"echo one\necho two\necho three", "echo one echo two echo three"},
      {"bash -lc 'line one\n  line two'", "line one line two"},
      {words, words.left(200) + "…"},
      {QString(200, QLatin1Char('x')), QString(200, QLatin1Char('x'))},
      {QString(201, QLatin1Char('x')), QString(200, QLatin1Char('x')) + "…"},
      // Only the first 400 characters count; they collapse to "a b", still marked as cut.
      {wide, "a b…"},
      {"\u00A0\u3000x\u2028y\uFEFF", "x y"},
      {QString(199, QLatin1Char('x')) + "😀z", QString(199, QLatin1Char('x')) + "…"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShellCommand::headline(c.command), c.headline) << c.command.toStdString();

  // 500 characters whose first 400 collapse to 150: those 150 and "…".
  QString collapsing = "xx", collapsed = "xx";
  for (int i = 0; i < 74; ++i) {
    collapsing += "    x";
    collapsed += " x";
  }
  collapsing = collapsing.leftJustified(400, QLatin1Char(' ')) + QString(100, QLatin1Char('y'));
  ASSERT_EQ(collapsing.size(), 500);
  ASSERT_EQ(collapsed.size(), 150);
  EXPECT_EQ(ShellCommand::headline(collapsing), collapsed + "…");
}
