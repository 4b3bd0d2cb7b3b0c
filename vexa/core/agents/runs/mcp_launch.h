#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "vexa_chat/src/base/json.h"

namespace vexa {

// How the agents' helper program is started, and the configurations that carry it to an agent.
struct McpLaunch {
  QStringList commandLine;  // the program, then its fixed leading arguments; never empty
  bool shipped = true;

  bool operator==(const McpLaunch&) const = default;

  // The helper beside the executable (the running application's by default), or none: then the
  // agents start without its tools.
  static std::optional<McpLaunch> find(std::optional<QString> executable = std::nullopt);

  QStringList arguments(const QStringList& repositories, const std::optional<QString>& chats = std::nullopt,
                        const std::optional<QString>& computer = std::nullopt,
                        const std::optional<QString>& run = std::nullopt) const;
  QString json(const QStringList& repositories) const;
  QString claudeCode(const QStringList& repositories, const std::optional<QString>& chats = std::nullopt,
                     const std::optional<QString>& computer = std::nullopt,
                     const QString& name = QStringLiteral("vexa")) const;
  QString codex(const QStringList& repositories, const std::optional<QString>& computer = std::nullopt,
                const QString& name = QStringLiteral("vexa")) const;
  static QString quote(const QString& word);
  static QString line(const QStringList& words);
};

// The per-chat configuration of a Claude Code chat ("--mcp-config"), compact JSON.
QString claudeTools(const McpLaunch& launch, const QString& repository,
                    const std::optional<QString>& chats = std::nullopt,
                    const std::optional<QString>& computer = std::nullopt);
// The per-chat configuration map of a Codex chat.
Json codexTools(const McpLaunch& launch, const QString& repository, const std::optional<QString>& chats = std::nullopt,
                const std::optional<QString>& computer = std::nullopt);

}  // namespace vexa
