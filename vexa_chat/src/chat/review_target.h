#pragma once

// The requests a reply review sends to its reviewer chat: for an answer or a plan, and for a
// chat's uncommitted changes pinned as two git trees; and the read-only review team.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "vexa_chat/src/chat/chat_entry.h"
#include "vexa_chat/src/chat/chat_group_template.h"
#include "vexa_chat/src/chat/reply_review.h"

namespace vexa {

class AgentChat;

struct ReplyReviewTarget {
  QString entry{};
  QString text{};
  bool plan = false;
  QList<ChatText> requests{};  // the sent user messages before the entry
  QString digest{};

  bool operator==(const ReplyReviewTarget&) const = default;

  static constexpr qsizetype kMaxRequest = 64'000;

  static QString fingerprint(const QString& text);
  // Fails with a StateError when the entry is gone or is neither a message nor a plan proposal.
  static ReplyReviewTarget of(const AgentChat& chat, const QString& entryId, const QString& text, bool plan);
  static ReplyReviewTarget of(const ChatEntryList& entries, const QString& entryId, const QString& text, bool plan);

  QString prompt(const QString& focus, const QSet<QString>& selectedRequests, bool repository) const;
  // Fails with a StateError when the request would be longer than 64,000 characters.
  static QString again(bool plan, int round, const QString& revised);
};

struct ReviewPin {
  ChangesScope scope = ChangesScope::live;
  std::optional<QString> base{};
  std::optional<QString> head{};
  QStringList paths{};
  bool resumed = false;
  bool recovered = false;

  bool operator==(const ReviewPin&) const = default;
};

// The user's last sent message, or absent.
std::optional<ChatText> lastSentRequest(const ChatEntryList& entries);

struct ChangesReview {
  static QString task(bool alone, const QString& focus, const ReviewPin& pin);
  static QString again(bool alone, const ReviewPin& pin, const std::optional<QString>& previousHead,
                       const QString& authorReply, int round);
  // Everyone works here and cannot change the worktree.
  static ChatGroupTemplate team(const ChatGroupTemplate& from);
};

// Quoted material between two lines of double quotes, longer than any run of them inside, so
// the material cannot close the quote.
QString quotedAsData(const QString& text);

}  // namespace vexa
