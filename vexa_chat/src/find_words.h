#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace vexa {

// A search query split into lower-case words: whether a text matches, and where the words occur.
class FindWords {
 public:
  explicit FindWords(const QString& query);

  // The query's words in query order, duplicates kept.
  const QStringList& words() const { return words_; }
  // True when the text holds every word, in any order; never for an empty query.
  bool foundIn(const QString& text) const;
  // Where the words occur, as merged (start, end) pairs of UTF-16 offsets, end exclusive.
  QList<std::pair<qsizetype, qsizetype>> rangesIn(const QString& text) const;

  bool operator==(const FindWords&) const = default;

 private:
  QStringList words_;
};

}  // namespace vexa
