#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "vexa_chat/src/transcripts/transcript_step.h"

namespace vexa {

// One entry of an agent's transcript. Its cutting rules are shared by every text that is handed
// to or shown from agents.
struct TranscriptItem {
  std::optional<TranscriptTask> task{};
  std::optional<TranscriptStep> step{};
  QList<QByteArray> images{};
  TranscriptRole role = TranscriptRole::user;
  QString text{};  // for a tool call, a one-line summary
  std::optional<QString> name{};
  std::optional<WallTime> time{};
  bool error = false;
  std::optional<QString> toolId{};
  std::optional<QString> uuid{};

  bool operator==(const TranscriptItem&) const = default;

  // The image of a {"type": "base64", "data": ...} value or a "data:image/..." address; absent
  // when there is none, when it would decode to more than maxBytes, or when it is not Base64.
  static std::optional<QByteArray> imageOf(const Json& value, qsizetype maxBytes = 5'242'880);
  // Trailing white space removed; a text still longer than the limit keeps its first `limit`
  // characters and says how many were left out.
  static QString cut(const QString& text, qsizetype limit = 4000);
  // One trimmed line with white space runs made single spaces, cut with "…" past the limit.
  static QString cutLine(const QString& text, qsizetype limit = 240);
};

}  // namespace vexa
