#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "vexa_chat/src/activity/stored_enum.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

using Json = nlohmann::ordered_json;

enum class AgentProgressPhase { investigating, implementing, verifying, blocked, readyForReview };

template <>
struct StoredMembers<AgentProgressPhase> {
  static constexpr std::array all{AgentProgressPhase::investigating, AgentProgressPhase::implementing,
                                  AgentProgressPhase::verifying, AgentProgressPhase::blocked,
                                  AgentProgressPhase::readyForReview};
};

QString toStored(AgentProgressPhase phase);
QString label(AgentProgressPhase phase);
std::optional<AgentProgressPhase> parseAgentProgressPhase(const Json& value);

// A refused progress report. The agent gets the code and the sentence word for word, so that it
// can correct its next report.
class AgentProgressError : public Failure {
 public:
  explicit AgentProgressError(QString message) : Failure(std::move(message)) {}
  QString code() const { return QStringLiteral("invalid_report"); }
  QString kind() const override { return QStringLiteral("AgentProgressError"); }
  // "invalid_report: <message>"
  QString toString() const override { return code() + QStringLiteral(": ") + message(); }
};

// A progress report as an agent sends it, once validated.
struct AgentProgressReport {
  QString eventId{};
  long long sequence = 0;
  AgentProgressPhase phase = AgentProgressPhase::investigating;
  QString summary{};
  std::optional<QString> nextStep{};
  QStringList relatedPaths{};

  bool operator==(const AgentProgressReport&) const = default;

  // Throws AgentProgressError at the first rule the received object breaks.
  static AgentProgressReport validate(const Json& received);
  // A path relative to the worktree that cannot leave it.
  static bool relativePath(const QString& path);

  // What the activity journal stores: the paths as one text joined with "\n".
  Json toPayload() const;
  Json toJson() const;
};

// The progress kept on a run record.
struct AgentProgress {
  AgentProgressPhase phase = AgentProgressPhase::investigating;
  QString summary{};
  std::optional<QString> nextStep{};
  QStringList relatedPaths{};
  WallTime reportedAt{};
  long long revision = 0;

  bool operator==(const AgentProgress&) const = default;

  // For payloads the caller has checked (see AgentProgressReport::toPayload).
  static AgentProgress fromPayload(const Json& payload, WallTime reportedAt, long long revision);
  // Fails with the FormatError "Invalid progress".
  static AgentProgress parse(const Json& value);
  Json toJson() const;
};

}  // namespace vexa
