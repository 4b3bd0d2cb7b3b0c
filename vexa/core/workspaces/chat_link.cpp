#include "vexa/core/workspaces/chat_link.h"

#include <QRegularExpression>

#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

QString normalised(QString folder) {
  static const QRegularExpression driveRoot(QStringLiteral("^[A-Za-z]:[\\\\/]\\z"));
  while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))) &&
         !driveRoot.match(folder).hasMatch()) {
    folder.chop(1);
  }
  return folder;
}

}  // namespace

bool validChatFolder(const QString& folder) {
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
  if (folder.isEmpty() || folder.size() > 4096) return false;
  return folder.startsWith(QLatin1Char('/')) || drive.match(folder).hasMatch();
}

QStringList distinctChatFolders(const QStringList& folders) {
  QStringList result;
  for (const QString& folder : folders) {
    const QString clean = normalised(folder);
    if (!result.contains(clean)) result << clean;
  }
  return result;
}

QString chatSessionKey(const QString& sessionId) {
  const QString key = sessionId.toLower();
  if (key.isEmpty() || key.size() > 256) throw FormatError(QStringLiteral("Invalid session ID"));
  return key;
}

ChatLink ChatLink::fromJson(const Json& value) {
  if (!value.is_object()) throw FormatError(QStringLiteral("Not a chat link"));
  ChatLink link;
  if (auto project = value.find("project"); project != value.end()) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}\\z"));
    if (!project->is_string() || !pattern.match(fromStd(project->get<std::string>())).hasMatch()) {
      throw FormatError(QStringLiteral("Invalid chat link project"));
    }
    link.project = fromStd(project->get<std::string>());
  }
  if (auto folders = value.find("folders"); folders != value.end()) {
    const QString invalid = QStringLiteral("Invalid chat link folders");
    if (!folders->is_array() || folders->size() > 32) throw FormatError(invalid);
    QStringList list;
    for (const Json& folder : *folders) {
      if (!folder.is_string() || !validChatFolder(fromStd(folder.get<std::string>()))) throw FormatError(invalid);
      list << fromStd(folder.get<std::string>());
    }
    link.folders = distinctChatFolders(list);
  }
  return link;
}

Json ChatLink::toJson() const {
  Json json = Json::object();
  if (project) json["project"] = *project;
  if (!folders.isEmpty()) {
    Json list = Json::array();
    for (const QString& folder : folders) list.push_back(folder);
    json["folders"] = std::move(list);
  }
  return json;
}

}  // namespace vexa
