#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vexa {

// A command that only starts a shell on a script ("bash -lc 'npm test'").
struct ShellScript {
  QString script{};
  // The shell's name and its flag, as "bash -lc".
  QString shell{};

  bool operator==(const ShellScript&) const = default;
};

// Reading the shell commands agents run, for approval cards, step lists and prefix rules.
// Nothing is executed.
class ShellCommand {
 public:
  // The words of a plain command line under POSIX quoting, or absent when the line uses any shell
  // syntax beyond words and quotes (operators, expansions, globs, several commands) or is malformed.
  static std::optional<QStringList> split(const QString& command);
  // For exactly shell, script flag, script: the script and the shell; otherwise absent.
  static std::optional<ShellScript> unwrap(const QString& command);
  // The inner script when the command unwraps, else the command.
  static QString readable(const QString& command);
  // One line of at most 200 characters (and a "…" when cut).
  static QString headline(const QString& command);
  // Whether already split arguments start a script through a shell.
  static bool runsScript(const QStringList& arguments);
};

}  // namespace vexa
