#include "vexa/core/agents/runs/agent_run_binding.h"

#include <QFile>
#include <QRegularExpression>

#include "vexa_chat/src/activity/agent_session_identity.h"
#include "vexa_chat/src/base/atomic_file.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/tokens.h"

namespace vexa {

AgentRunBinding AgentRunBinding::create(QString attemptId, QString channel, QString runId, QString worktree) {
  return AgentRunBinding{std::move(runId), std::move(attemptId), std::move(worktree), newToken(),
                         std::move(channel)};
}

Json AgentRunBinding::toJson() const {
  Json out = Json::object();
  out["format"] = 1;
  out["runId"] = runId;
  out["attemptId"] = attemptId;
  out["worktree"] = worktree;
  out["token"] = token;
  out["channel"] = channel;
  return out;
}

void AgentRunBinding::write(const QString& file) const { replaceFileAtomically(file, dumpJson(toJson()), 0600); }

AgentRunBinding AgentRunBinding::read(const QString& file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) {
    throw FileSystemError(QStringLiteral("Cannot read ") + file + QStringLiteral(": ") + in.errorString(), file);
  }
  Json value;
  try {
    value = parseJson(in.readAll());
  } catch (const Failure&) {
    throw;
  } catch (const std::exception&) {
    throw FormatError(QStringLiteral("Invalid run binding"));
  }
  return parse(value);
}

AgentRunBinding AgentRunBinding::parse(const Json& value) {
  static const QRegularExpression tokenForm(QStringLiteral("^[0-9a-f]{64}\\z"));
  const auto invalid = [] { return FormatError(QStringLiteral("Invalid run binding")); };
  if (!value.is_object()) throw invalid();
  const auto format = value.find("format");
  if (format == value.end() || !format->is_number() || format->get<double>() != 1.0) throw invalid();
  const auto text = [&](const char* key) {
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) throw invalid();
    return it->get<QString>();
  };
  if (!AgentSessionIdentity::validTokenValue(value.value("runId", Json())) ||
      !AgentSessionIdentity::validTokenValue(value.value("attemptId", Json()))) {
    throw invalid();
  }
  AgentRunBinding out{text("runId"), text("attemptId"), text("worktree"), text("token"), text("channel")};
  if (!tokenForm.match(out.token).hasMatch()) throw invalid();
  return out;
}

bool AgentRunBinding::matches(const Json& value) const {
  if (!value.is_string()) return false;
  const QString given = value.get<QString>();
  if (given.size() != token.size()) return false;
  return tokensEqual(given, token);
}

}  // namespace vexa
