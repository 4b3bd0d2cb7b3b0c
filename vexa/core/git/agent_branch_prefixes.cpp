#include "vexa/core/git/agent_branch_prefixes.h"

#include <QRegularExpression>
#include <algorithm>

namespace vexa {

const QStringList& AgentBranchPrefixes::builtIn() {
  static const QStringList prefixes{QStringLiteral("claude/"), QStringLiteral("codex/")};
  return prefixes;
}

std::optional<QString> AgentBranchPrefixes::problem(const QString& prefix) {
  if (prefix.isEmpty() || !prefix.endsWith(QLatin1Char('/'))) {
    return QStringLiteral("A prefix ends with /, such as agent/.");
  }
  if (prefix.size() > maxLength) return QStringLiteral("A prefix has at most 64 characters.");
  static const QRegularExpression allowed(
      QStringLiteral("^[^\\x{00}-\\x{20}\\x{7f}~^:?*\\[\\\\]+\\z"));
  const QStringList segments = prefix.chopped(1).split(QLatin1Char('/'));
  for (const QString& segment : segments) {
    const bool bad = segment.isEmpty() || segment.startsWith(QLatin1Char('.')) ||
                     segment.startsWith(QLatin1Char('-')) || segment.endsWith(QLatin1String(".lock")) ||
                     segment.contains(QLatin1String("..")) || segment.contains(QLatin1String("@{")) ||
                     !allowed.match(segment).hasMatch();
    if (bad) return prefix + QStringLiteral(" is not the start of a branch name Git allows.");
  }
  for (const QString& builtIn : builtIn()) {
    if (prefix.startsWith(builtIn)) return builtIn + QStringLiteral(" branches always count.");
  }
  return std::nullopt;
}

std::optional<QString> AgentBranchPrefixes::owned(const QString& branch,
                                                  const QStringList& prefixes) {
  std::optional<QString> longest;
  for (const QString& prefix : prefixes) {
    if (branch.startsWith(prefix) && (!longest || prefix.size() > longest->size())) longest = prefix;
  }
  return longest;
}

std::optional<QString> AgentBranchPrefixes::offered(const QString& branch,
                                                    const QStringList& prefixes) {
  const int slash = branch.indexOf(QLatin1Char('/'));
  if (slash < 1 || matches(branch, prefixes)) return std::nullopt;
  const QString prefix = branch.left(slash + 1);
  if (problem(prefix)) return std::nullopt;
  return prefix;
}

bool AgentBranchPrefixes::matches(const QString& branch, const QStringList& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const QString& prefix) { return branch.startsWith(prefix); });
}

}  // namespace vexa
