#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vexa {

// The rules for branch-name prefixes that mark branches as agents' ("claude/", "codex/" and the
// user's own, such as "agent/"). The built-in two always count and are never listed.
class AgentBranchPrefixes {
 public:
  static constexpr int maxLength = 64;
  static const QStringList& builtIn();

  // What is wrong with a prefix the user wants to list, or absent when it is acceptable.
  static std::optional<QString> problem(const QString& prefix);
  // The longest listed prefix the branch begins with.
  static std::optional<QString> owned(const QString& branch, const QStringList& prefixes);
  // The prefix to offer for counting this branch as an agent's.
  static std::optional<QString> offered(const QString& branch, const QStringList& prefixes);
  static bool matches(const QString& branch, const QStringList& prefixes);
};

}  // namespace vexa
