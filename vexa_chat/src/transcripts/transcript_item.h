#pragma once

#include <QString>

namespace vexa {

// One entry of an agent's transcript. Its cutting rules are shared by every text that is handed
// to or shown from agents.
struct TranscriptItem {
  // Trailing white space removed; a text still longer than the limit keeps its first `limit`
  // characters and says how many were left out.
  static QString cut(const QString& text, qsizetype limit = 4000);
  // One trimmed line with white space runs made single spaces, cut with "…" past the limit.
  static QString cutLine(const QString& text, qsizetype limit = 240);
};

}  // namespace vexa
