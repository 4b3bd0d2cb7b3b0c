#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <optional>

namespace vexa {

// An agent that speaks the Agent Client Protocol over its standard streams: one row of the
// built-in table.
struct AcpAgent {
  QString id;             // "gemini": what a chat reports as its agent
  QString label;          // "Gemini CLI": every message of its chats names it so
  QString command;        // "gemini": the program to look for (and what a user runs to sign in)
  QStringList arguments;  // "--acp": protocol mode over standard input and output

  bool operator==(const AcpAgent&) const = default;

  // The built-in table, in the order every list of found agents keeps.
  static const QList<AcpAgent>& known();
  // The agents installed on this computer, searched in the folders of the application's PATH
  // and the usual install folders.
  static QCoro::Task<QList<struct FoundAcpAgent>> find();
  // The agents found in these folders, in table order: the first executable file (links
  // followed) named as the command in the first folder that has one.
  static QCoro::Task<QList<struct FoundAcpAgent>> installed(QStringList folders);
  // The folders to search: the search path's entries, then the usual install folders.
  static QStringList folders(const QString& home, const std::optional<QString>& searchPath);
  // The PATH an agent starts with: its own folder, the usual install folders, then the search path.
  static QString pathFor(const QString& executable, const QString& home, const std::optional<QString>& searchPath);
};

struct FoundAcpAgent {
  AcpAgent agent;
  QString executable;

  bool operator==(const FoundAcpAgent&) const = default;
};

}  // namespace vexa
