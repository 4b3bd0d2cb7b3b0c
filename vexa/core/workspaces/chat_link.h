#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "vexa_chat/src/base/json.h"

namespace vexa {

// What a chat keeps across resumes: its chat project and the folders beyond its working folder.
struct ChatLink {
  std::optional<QString> project;
  QStringList folders;  // distinct, normalised

  // Fails with FormatError "Not a chat link", "Invalid chat link project" or "Invalid chat link folders".
  static ChatLink fromJson(const Json& value);
  Json toJson() const;
  bool empty() const { return !project && folders.isEmpty(); }
  bool operator==(const ChatLink&) const = default;
};

// A chat folder: 1 to 4096 characters, absolute on POSIX or Windows.
bool validChatFolder(const QString& folder);
// Trailing separators removed (not at a root), first occurrence kept.
QStringList distinctChatFolders(const QStringList& folders);
// A session's key among the links: its id in lower case; FormatError "Invalid session ID".
QString chatSessionKey(const QString& sessionId);

}  // namespace vexa
