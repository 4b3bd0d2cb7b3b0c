#include "vexa/core/agents/acp/acp_agents.h"

#include <QFileInfo>

#include "vexa/core/agents/chat/agent_process.h"
#include "vexa/core/platform/local_paths.h"

namespace vexa {

namespace {

QStringList usualFolders(const QString& home) {
  return {home + QStringLiteral("/.local/bin"),       QStringLiteral("/opt/homebrew/bin"),
          QStringLiteral("/usr/local/bin"),           home + QStringLiteral("/.bun/bin"),
          home + QStringLiteral("/.npm-global/bin"),  home + QStringLiteral("/.cargo/bin"),
          home + QStringLiteral("/.grok/bin"),        home + QStringLiteral("/.opencode/bin")};
}

QStringList entriesOf(const std::optional<QString>& searchPath) {
  if (!searchPath) return {};
  return searchPath->split(LocalPaths::searchPathSeparator(), Qt::SkipEmptyParts);
}

// A file (links followed) that may be run: folders and files without an executable bit do not
// count.
bool runnable(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.isExecutable();
}

}  // namespace

const QList<AcpAgent>& AcpAgent::known() {
  static const QList<AcpAgent> table{
      {QStringLiteral("gemini"), QStringLiteral("Gemini CLI"), QStringLiteral("gemini"), {QStringLiteral("--acp")}},
      {QStringLiteral("opencode"), QStringLiteral("OpenCode"), QStringLiteral("opencode"), {QStringLiteral("acp")}},
      {QStringLiteral("cursor"), QStringLiteral("Cursor"), QStringLiteral("cursor-agent"), {QStringLiteral("acp")}},
      {QStringLiteral("grok-build"), QStringLiteral("Grok"), QStringLiteral("grok"),
       {QStringLiteral("agent"), QStringLiteral("stdio")}},
      {QStringLiteral("github-copilot-cli"), QStringLiteral("Copilot"), QStringLiteral("copilot"),
       {QStringLiteral("--acp")}},
      {QStringLiteral("goose"), QStringLiteral("goose"), QStringLiteral("goose"), {QStringLiteral("acp")}},
      {QStringLiteral("qwen-code"), QStringLiteral("Qwen Code"), QStringLiteral("qwen"), {QStringLiteral("--acp")}},
      {QStringLiteral("kimi"), QStringLiteral("Kimi CLI"), QStringLiteral("kimi"), {QStringLiteral("acp")}},
      {QStringLiteral("kilo"), QStringLiteral("Kilo"), QStringLiteral("kilo"), {QStringLiteral("acp")}},
      {QStringLiteral("auggie"), QStringLiteral("Auggie CLI"), QStringLiteral("auggie"), {QStringLiteral("--acp")}},
      {QStringLiteral("cline"), QStringLiteral("Cline"), QStringLiteral("cline"), {QStringLiteral("--acp")}},
      {QStringLiteral("devin"), QStringLiteral("Devin"), QStringLiteral("devin"), {QStringLiteral("acp")}},
      {QStringLiteral("mistral-vibe"), QStringLiteral("Mistral Vibe"), QStringLiteral("vibe-acp"), {}},
      {QStringLiteral("amp-acp"), QStringLiteral("Amp"), QStringLiteral("amp-acp"), {}},
      {QStringLiteral("stakpak"), QStringLiteral("Stakpak"), QStringLiteral("stakpak"), {QStringLiteral("acp")}},
      {QStringLiteral("vtcode"), QStringLiteral("VT Code"), QStringLiteral("vtcode"), {QStringLiteral("acp")}},
  };
  return table;
}

QStringList AcpAgent::folders(const QString& home, const std::optional<QString>& searchPath) {
  return entriesOf(searchPath) + usualFolders(home);
}

QCoro::Task<QList<FoundAcpAgent>> AcpAgent::find() {
  Environment environment;
  for (const auto& [name, value] : processEnvironment()) environment.insert(name, value);
  const QString home = LocalPaths::home(environment).value_or(QString());
  std::optional<QString> searchPath;
  if (environment.contains(QStringLiteral("PATH"))) searchPath = environment.value(QStringLiteral("PATH"));
  QList<FoundAcpAgent> found = co_await installed(folders(home, searchPath));
  co_return found;
}

QCoro::Task<QList<FoundAcpAgent>> AcpAgent::installed(QStringList folders) {
  folders.removeDuplicates();
  QList<FoundAcpAgent> found;
  for (const AcpAgent& agent : known()) {
    std::optional<QString> executable;
    for (const QString& folder : folders) {
      for (const QString& name : LocalPaths::programNames(agent.command)) {
        const QString candidate = folder + QLatin1Char('/') + name;
        if (runnable(candidate)) {
          executable = candidate;
          break;
        }
      }
      if (executable) break;
    }
    if (executable) found.append({agent, *executable});
  }
  co_return found;
}

QString AcpAgent::pathFor(const QString& executable, const QString& home, const std::optional<QString>& searchPath) {
  QStringList path{LocalPaths::parent(executable)};
  path += usualFolders(home);
  path += entriesOf(searchPath);
  path.removeDuplicates();
  return path.join(LocalPaths::searchPathSeparator());
}

}  // namespace vexa
