#pragma once

// A reply review as data: the saved link between an author chat and its reviewer chat, its
// rounds and verdicts, the stage it is in and the message that gives a review back.
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <array>
#include <optional>

#include "vexa_chat/src/activity/agent_session_identity.h"
#include "vexa_chat/src/activity/stored_enum.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/chat/chat_entry.h"

namespace vexa {

enum class ChangesScope { sinceStart, lastTurn, live };
enum class ReviewStage { reviewing, interrupted, reviewed, returned, fixing, fixed, changed };

template <>
struct StoredMembers<ChangesScope> {
  static constexpr std::array all{ChangesScope::sinceStart, ChangesScope::lastTurn, ChangesScope::live};
};

QString toStored(ChangesScope scope);
QString toString(ChangesScope scope);  // "ChangesScope.lastTurn"
QString toString(ReviewStage stage);   // "ReviewStage.fixing"

struct ReviewVerdict {
  int findings = 0;
  int unverified = 0;  // what the reviewer could not verify
  bool clean = false;  // the reviewer said there were no findings

  bool operator==(const ReviewVerdict&) const = default;

  QString label() const;
  Json toJson() const;
  static std::optional<ReviewVerdict> fromJson(const Json& value);
  // The verdict a reviewer's reply gives, in whatever form it came.
  static ReviewVerdict of(const QString& reply);
  // A located finding: path, line number and description.
  static const QRegularExpression& line();
};

struct ReviewRound {
  int n = 1;
  WallTime at{};
  QString turn{};  // the entry the round reviews; empty when none
  std::optional<QString> base{};
  std::optional<QString> head{};
  std::optional<ReviewVerdict> verdict{};

  bool operator==(const ReviewRound&) const = default;

  ReviewRound withVerdict(const ReviewVerdict& given) const;
  Json toJson() const;
  static std::optional<ReviewRound> fromJson(const Json& value);
};

struct ReplyReviewChoice {
  AgentProvider provider = AgentProvider::codex;
  QString account{};
  std::optional<QString> model{};
  std::optional<QString> effort{};

  bool operator==(const ReplyReviewChoice&) const = default;

  Json toJson() const;
  static std::optional<ReplyReviewChoice> fromJson(const Json& value);
};

struct ReplyReviewLink {
  QString source{};
  AgentProvider provider = AgentProvider::claudeCode;
  QString entry{};
  QString digest{};
  QString reviewer{};
  ReplyReviewChoice choice{};
  bool plan = false;
  bool repository = false;
  bool changes = false;
  bool team = false;
  std::optional<ChangesScope> scope{};
  bool automatic = false;  // replies are relayed between the two chats by themselves
  QList<ReviewRound> rounds{};

  bool operator==(const ReplyReviewLink&) const = default;

  static constexpr qsizetype kMaxRounds = 20;

  Json toJson() const;
  static std::optional<ReplyReviewLink> fromJson(const Json& value);

  ReviewRound lastRound() const;
  std::optional<QString> base() const;
  ReplyReviewLink withRound(const ReviewRound& round) const;
  ReplyReviewLink withVerdict(const ReviewVerdict& verdict) const;
  QString feedback(const QString& review) const;
  bool sourceChanged(const ChatEntryList& authorEntries) const;
  ReviewStage stage(const std::optional<ReviewVerdict>& fallback, bool reviewerAlive,
                    const std::optional<ChatEntryList>& authorEntries, bool authorBusy) const;
};

}  // namespace vexa
