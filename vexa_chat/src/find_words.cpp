#include "vexa_chat/src/find_words.h"

#include <algorithm>

namespace vexa {

FindWords::FindWords(const QString& query) {
  const QString lower = query.trimmed().toLower();
  qsizetype i = 0;
  while (i < lower.size()) {
    while (i < lower.size() && lower[i].isSpace()) ++i;
    const qsizetype start = i;
    while (i < lower.size() && !lower[i].isSpace()) ++i;
    if (i > start) words_.append(lower.mid(start, i - start));
  }
}

bool FindWords::foundIn(const QString& text) const {
  if (words_.isEmpty()) return false;
  const QString lower = text.toLower();
  return std::all_of(words_.begin(), words_.end(),
                     [&](const QString& word) { return lower.contains(word); });
}

QList<std::pair<qsizetype, qsizetype>> FindWords::rangesIn(const QString& text) const {
  using Range = std::pair<qsizetype, qsizetype>;
  if (words_.isEmpty() || text.isEmpty()) return {};
  const QString lower = text.toLower();
  // A lower-case form of another length would put the offsets out of step with the text.
  if (lower.size() != text.size()) return {};
  QList<Range> ranges;
  for (const QString& word : words_) {
    qsizetype from = 0;
    while (true) {
      const qsizetype at = lower.indexOf(word, from);
      if (at < 0) break;
      ranges.append({at, at + word.size()});
      from = at + word.size();
    }
  }
  if (ranges.size() < 2) return ranges;
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const Range& a, const Range& b) { return a.first < b.first; });
  QList<Range> merged{ranges.first()};
  for (qsizetype i = 1; i < ranges.size(); ++i) {
    Range& last = merged.last();
    if (ranges[i].first <= last.second) last.second = std::max(last.second, ranges[i].second);
    else merged.append(ranges[i]);
  }
  return merged;
}

}  // namespace vexa
