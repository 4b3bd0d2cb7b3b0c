#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace vexa {

// "vexa.git": one line per git run (arguments, folder, outcome, duration). Off by default; turned on
// with QT_LOGGING_RULES="vexa.git.debug=true".
Q_DECLARE_LOGGING_CATEGORY(gitLog)

// The logged form of a git command line: tokens, credentials in URLs and user names removed, the
// home folder as "~".
QString scrubbedGitCommand(const QStringList& arguments, const std::optional<QString>& folder);

// Logs one run of git when the category is on; `outcome` is "exit 0", "timed out", ...
void logGitRun(const QStringList& arguments, const std::optional<QString>& folder, const QString& outcome,
               std::chrono::milliseconds duration);

}  // namespace vexa
