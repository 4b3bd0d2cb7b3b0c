#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <array>
#include <optional>

#include "vexa_chat/src/activity/stored_enum.h"

namespace vexa {

using Json = nlohmann::ordered_json;

// The kind of coding agent behind a chat, a run or a discovered session.
enum class AgentProvider { claudeCode, codex, claudeDesktop, acp };

template <>
struct StoredMembers<AgentProvider> {
  static constexpr std::array all{AgentProvider::claudeCode, AgentProvider::codex,
                                  AgentProvider::claudeDesktop, AgentProvider::acp};
};

QString toStored(AgentProvider provider);
QString label(AgentProvider provider);
// The member named by a JSON value exactly, or absent (also for values that are not text).
std::optional<AgentProvider> parseAgentProvider(const Json& value);

// One agent session across the whole system. Token rules also serve run, attempt and report
// event ids.
struct AgentSessionIdentity {
  AgentProvider provider = AgentProvider::claudeCode;
  QString hostId = QStringLiteral("local");
  std::optional<QString> profileNamespaceId{};
  QString providerSessionId{};

  bool operator==(const AgentSessionIdentity&) const = default;

  // 1 to 128 characters: an ASCII letter or digit, then ASCII letters, digits, ".", "_", ":", "-".
  static bool validToken(const QString& text);
  // The same test for any JSON value: true only for text that is a token.
  static bool validTokenValue(const Json& value);

  // Fails with the FormatError "Invalid session identity".
  static AgentSessionIdentity parse(const Json& value);
  Json toJson() const;
};

}  // namespace vexa
