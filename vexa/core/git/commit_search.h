#pragma once

#include <QString>

namespace vexa {

// Which part of a commit a history search looks in.
enum class CommitSearchField { message, author, hash, path, content };

// A history search.
struct CommitSearch {
  CommitSearchField field = CommitSearchField::message;
  QString text;
  bool operator==(const CommitSearch&) const = default;

  // What a hash search accepts: 4 to 64 hexadecimal digits of either case.
  static bool matchesHash(const QString& text);
};

}  // namespace vexa
