#include "vexa_chat/src/activity/agent_session_identity.h"

#include "vexa_chat/src/activity/stored_enum_json.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

QString toStored(AgentProvider provider) {
  switch (provider) {
    case AgentProvider::claudeCode: return QStringLiteral("claudeCode");
    case AgentProvider::codex: return QStringLiteral("codex");
    case AgentProvider::claudeDesktop: return QStringLiteral("claudeDesktop");
    case AgentProvider::acp: return QStringLiteral("acp");
  }
  return {};
}

QString label(AgentProvider provider) {
  switch (provider) {
    case AgentProvider::claudeCode: return QStringLiteral("Claude Code");
    case AgentProvider::codex: return QStringLiteral("Codex");
    case AgentProvider::claudeDesktop: return QStringLiteral("Claude Desktop");
    case AgentProvider::acp: return QStringLiteral("ACP agent");
  }
  return {};
}

std::optional<AgentProvider> parseAgentProvider(const Json& value) {
  return fromStoredJson<AgentProvider>(value);
}

bool AgentSessionIdentity::validToken(const QString& text) {
  if (text.isEmpty() || text.size() > 128) return false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    const bool alnum = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    if (alnum) continue;
    if (i == 0) return false;
    if (c != u'.' && c != u'_' && c != u':' && c != u'-') return false;
  }
  return true;
}

bool AgentSessionIdentity::validTokenValue(const Json& value) {
  return value.is_string() && validToken(fromStd(value.get<std::string>()));
}

AgentSessionIdentity AgentSessionIdentity::parse(const Json& value) {
  const auto invalid = [] { return FormatError(QStringLiteral("Invalid session identity")); };
  if (!value.is_object()) throw invalid();
  const auto provider = fromStoredMember<AgentProvider>(value, "provider");
  if (!provider) throw invalid();
  AgentSessionIdentity identity;
  identity.provider = *provider;
  auto host = value.find("hostId");
  if (host != value.end() && !host->is_null()) {
    if (!validTokenValue(*host)) throw invalid();
    identity.hostId = fromStd(host->get<std::string>());
  }
  auto profile = value.find("profileNamespaceId");
  if (profile != value.end() && !profile->is_null()) {
    if (!validTokenValue(*profile)) throw invalid();
    identity.profileNamespaceId = fromStd(profile->get<std::string>());
  }
  auto session = value.find("providerSessionId");
  if (session == value.end() || !validTokenValue(*session)) throw invalid();
  identity.providerSessionId = fromStd(session->get<std::string>());
  return identity;
}

Json AgentSessionIdentity::toJson() const {
  Json json = Json::object();
  json["provider"] = toStored(provider);
  json["hostId"] = hostId;
  if (profileNamespaceId) json["profileNamespaceId"] = *profileNamespaceId;
  json["providerSessionId"] = providerSessionId;
  return json;
}

}  // namespace vexa
