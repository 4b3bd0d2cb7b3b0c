#include "vexa/core/agents/runs/mcp_launch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

namespace vexa {

std::optional<McpLaunch> McpLaunch::find(std::optional<QString> executable) {
  const QString program = executable ? *executable : QCoreApplication::applicationFilePath();
  const QString candidate = QFileInfo(program).absolutePath() + QStringLiteral("/vexa-mcp");
  const QFileInfo info(candidate);
  if (info.exists() && info.isFile()) return McpLaunch{{candidate}, true};
  // No source-checkout form: the helper is only ever the shipped program.
  return std::nullopt;
}

QStringList McpLaunch::arguments(const QStringList& repositories, const std::optional<QString>& chats,
                                 const std::optional<QString>& computer, const std::optional<QString>& run) const {
  QStringList out = commandLine.mid(1);
  for (const QString& repository : repositories) out << QStringLiteral("--allow") << repository;
  if (run) out << QStringLiteral("--run") << *run;
  if (chats) out << QStringLiteral("--chats") << *chats;
  if (computer) out << QStringLiteral("--computer") << *computer;
  return out;
}

namespace {

Json server(const McpLaunch& launch, const QStringList& arguments) {
  Json entry = Json::object();
  entry["command"] = launch.commandLine.first();
  Json args = Json::array();
  for (const QString& argument : arguments) args.push_back(argument);
  entry["args"] = args;
  return entry;
}

}  // namespace

QString McpLaunch::json(const QStringList& repositories) const {
  Json servers = Json::object();
  servers["vexa"] = server(*this, arguments(repositories));
  Json out = Json::object();
  out["mcpServers"] = servers;
  return QString::fromStdString(out.dump(2));
}

QString McpLaunch::claudeCode(const QStringList& repositories, const std::optional<QString>& chats,
                              const std::optional<QString>& computer, const QString& name) const {
  QStringList words{QStringLiteral("claude"), QStringLiteral("mcp"), QStringLiteral("add"), QStringLiteral("--scope"),
                    QStringLiteral("user"), name, QStringLiteral("--"), commandLine.first()};
  return line(words + arguments(repositories, chats, computer));
}

QString McpLaunch::codex(const QStringList& repositories, const std::optional<QString>& computer,
                         const QString& name) const {
  QStringList words{QStringLiteral("codex"), QStringLiteral("mcp"), QStringLiteral("add"), name, QStringLiteral("--"),
                    commandLine.first()};
  return line(words + arguments(repositories, std::nullopt, computer));
}

QString McpLaunch::quote(const QString& word) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=@%+-]+\\z"));
  if (plain.match(word).hasMatch()) return word;
  QString quoted = word;
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString McpLaunch::line(const QStringList& words) {
  QStringList out;
  for (const QString& word : words) out << quote(word);
  return out.join(QLatin1Char(' '));
}

QString claudeTools(const McpLaunch& launch, const QString& repository, const std::optional<QString>& chats,
                    const std::optional<QString>& computer) {
  Json servers = Json::object();
  servers["vexa"] = server(launch, launch.arguments({repository}, chats, computer));
  Json out = Json::object();
  out["mcpServers"] = servers;
  return dumpJsonText(out);
}

Json codexTools(const McpLaunch& launch, const QString& repository, const std::optional<QString>& chats,
                const std::optional<QString>& computer) {
  Json entry = server(launch, launch.arguments({repository}, chats, computer));
  if (chats || computer) entry["tool_timeout_sec"] = 300;
  Json servers = Json::object();
  servers["vexa"] = entry;
  Json out = Json::object();
  out["mcp_servers"] = servers;
  return out;
}

}  // namespace vexa
