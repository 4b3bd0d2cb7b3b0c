#include <QStringList>
#include <unordered_map>

#include "vexa_highlight/src/code_highlight.h"
#include "vexa_highlight/src/diff_lines.h"
#include "vexa_highlight/src/language.h"
#include "vexa_highlight/src/scanner.h"

namespace vexa::highlight {

namespace {

struct Word {
  int start;
  std::u16string_view text;
};

using Words = std::vector<Word>;

struct Bag {
  std::unordered_map<std::u16string_view, int> counts;
  int total = 0;
};

struct Range {
  int start;
  int end;
};

bool blank(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return isWhiteSpace(c); });
}

Words wordsOf(std::u16string_view content) {
  Words words;
  const int n = int(content.size());
  for (int p = 0; p < n;) {
    const int from = p;
    const char16_t c = content[size_t(p)];
    if (c == ' ' || c == '\t') {
      while (p < n && (content[size_t(p)] == ' ' || content[size_t(p)] == '\t')) ++p;
    } else if (isWordUnit(c)) {
      while (p < n && isWordUnit(content[size_t(p)])) ++p;
    } else {
      ++p;
    }
    words.push_back({from, content.substr(size_t(from), size_t(p - from))});
  }
  return words;
}

Bag bagOf(const Words& words) {
  Bag bag;
  for (const Word& w : words) {
    if (blank(w.text)) continue;
    ++bag.counts[w.text];
    ++bag.total;
  }
  return bag;
}

double alike(const Bag& a, const Bag& b, qint64& work) {
  if (a.total == 0 && b.total == 0) return 0;
  const bool aSmall = a.counts.size() <= b.counts.size();
  const Bag& small = aSmall ? a : b;
  const Bag& other = aSmall ? b : a;
  work += qint64(small.counts.size());
  int common = 0;
  for (const auto& [word, count] : small.counts) {
    const auto it = other.counts.find(word);
    if (it != other.counts.end()) common += std::min(count, it->second);
  }
  return 2.0 * common / double(a.total + b.total);
}

std::vector<std::pair<int, int>> pairsOf(const std::vector<Bag>& removed, const std::vector<Bag>& added, qint64 budget,
                                         qint64& work) {
  const int m = int(removed.size());
  const int n = int(added.size());
  std::vector<std::pair<int, int>> pairs;
  qint64 distinct = 0;
  for (const Bag& bag : removed) distinct += qint64(bag.counts.size());
  const qint64 average = distinct / m;
  if (qint64(m) * n > 1024 || budget < qint64(m) * n * (average + 1)) {
    if (m != n) return pairs;
    for (int k = 0; k < m; ++k) {
      if (alike(removed[size_t(k)], added[size_t(k)], work) >= 0.5) pairs.emplace_back(k, k);
    }
    return pairs;
  }
  std::vector<std::vector<double>> best(size_t(m + 1), std::vector<double>(size_t(n + 1), 0.0));
  std::vector<std::vector<double>> sim(size_t(m), std::vector<double>(size_t(n), 0.0));
  for (int r = 1; r <= m; ++r) {
    for (int c = 1; c <= n; ++c) {
      const double s = alike(removed[size_t(r - 1)], added[size_t(c - 1)], work);
      sim[size_t(r - 1)][size_t(c - 1)] = s;
      double g = best[size_t(r - 1)][size_t(c)] > best[size_t(r)][size_t(c - 1)] ? best[size_t(r - 1)][size_t(c)]
                                                                                  : best[size_t(r)][size_t(c - 1)];
      if (s >= 0.5 && best[size_t(r - 1)][size_t(c - 1)] + s > g) g = best[size_t(r - 1)][size_t(c - 1)] + s;
      best[size_t(r)][size_t(c)] = g;
    }
  }
  for (int r = m, c = n; r > 0 && c > 0;) {
    const double s = sim[size_t(r - 1)][size_t(c - 1)];
    if (s >= 0.5 && best[size_t(r)][size_t(c)] == best[size_t(r - 1)][size_t(c - 1)] + s) {
      pairs.emplace_back(r - 1, c - 1);
      --r;
      --c;
    } else if (best[size_t(r)][size_t(c)] == best[size_t(r - 1)][size_t(c)]) {
      --r;
    } else {
      --c;
    }
  }
  std::reverse(pairs.begin(), pairs.end());
  return pairs;
}

// A changed range without white space at its ends, unless it holds nothing else.
Range trimmed(const Words& words, Range range) {
  auto first = std::lower_bound(words.begin(), words.end(), range.start,
                                [](const Word& w, int start) { return w.start < start; });
  std::u16string joined;
  for (auto it = first; it != words.end() && it->start < range.end; ++it) joined.append(it->text);
  if (blank(joined)) return range;
  size_t lead = 0;
  while (lead < joined.size() && isWhiteSpace(joined[lead])) ++lead;
  size_t trail = 0;
  while (trail < joined.size() && isWhiteSpace(joined[joined.size() - 1 - trail])) ++trail;
  return {range.start + int(lead), range.end - int(trail)};
}

std::vector<Range> rangesOf(const Words& words, int from, const std::vector<bool>& changed) {
  std::vector<Range> ranges;
  for (size_t i = 0; i < changed.size(); ++i) {
    if (!changed[i]) continue;
    const Word& w = words[size_t(from) + i];
    const Range r{w.start, w.start + int(w.text.size())};
    if (ranges.empty()) {
      ranges.push_back(r);
    } else if (ranges.back().end == r.start) {
      ranges.back().end = r.end;
    } else if (i >= 2 && changed[i - 2] && !changed[i - 1] && blank(words[size_t(from) + i - 1].text) &&
               words[size_t(from) + i - 1].start == ranges.back().end) {
      ranges.back().end = r.end;
    } else {
      ranges.push_back(r);
    }
  }
  for (Range& range : ranges) range = trimmed(words, range);
  return ranges;
}

struct LineChange {
  qint64 cost = 0;
  std::vector<Range> added;
  std::vector<Range> removed;
};

std::optional<LineChange> changed(const Words& a, const Words& b, qint64 budget) {
  const int na = int(a.size());
  const int nb = int(b.size());
  int prefix = 0;
  while (prefix < std::min(na, nb) && a[size_t(prefix)].text == b[size_t(prefix)].text) ++prefix;
  int suffix = 0;
  while (suffix < std::min(na, nb) - prefix && a[size_t(na - 1 - suffix)].text == b[size_t(nb - 1 - suffix)].text) ++suffix;
  const int m = na - prefix - suffix;
  const int n = nb - prefix - suffix;
  if (budget < qint64(m) * n) return std::nullopt;
  const int width = n + 1;
  std::vector<int> table(size_t(m + 1) * size_t(width), 0);
  auto at = [&](int j, int k) -> int& { return table[size_t(j) * size_t(width) + size_t(k)]; };
  for (int j = m - 1; j >= 0; --j) {
    for (int k = n - 1; k >= 0; --k) {
      at(j, k) = a[size_t(prefix + j)].text == b[size_t(prefix + k)].text ? at(j + 1, k + 1) + 1
                                                                          : std::max(at(j + 1, k), at(j, k + 1));
    }
  }
  std::vector<bool> changedA(size_t(m), true);
  std::vector<bool> changedB(size_t(n), true);
  for (int j = 0, k = 0; j < m && k < n;) {
    if (a[size_t(prefix + j)].text == b[size_t(prefix + k)].text) {
      changedA[size_t(j++)] = false;
      changedB[size_t(k++)] = false;
    } else if (at(j + 1, k) < at(j, k + 1)) {
      ++k;
    } else {
      ++j;
    }
  }
  return LineChange{qint64(m) * n + na + nb, rangesOf(b, prefix, changedB), rangesOf(a, prefix, changedA)};
}

}  // namespace

std::vector<LineMarks> changedWords(const QString& diff, int budget) {
  const QStringList lines = diff.split(QLatin1Char('\n'));
  const int count = int(lines.size());
  auto result = std::vector<LineMarks>(size_t(count));
  const DiffNumbers numbered = numbers(lines);
  auto removedLine = [&](int i) { return numbered.older[size_t(i)] && !numbered.newer[size_t(i)]; };
  auto addedLine = [&](int i) { return numbered.newer[size_t(i)] && !numbered.older[size_t(i)]; };
  qint64 remaining = budget;
  for (int i = 0; i < count && remaining > 0;) {
    if (!removedLine(i)) {
      ++i;
      continue;
    }
    const int removedFrom = i;
    while (i < count && removedLine(i)) ++i;
    const int removedTo = i;
    while (i < count && lines[i].startsWith(QLatin1Char('\\'))) ++i;
    const int addedFrom = i;
    while (i < count && addedLine(i)) ++i;
    const int addedTo = i;
    if (addedTo == addedFrom) continue;
    auto wordsOfLine = [&](int line) {
      const QStringView content = withoutReturn(lines[line]).mid(1);
      if (content.size() > 2000) return Words();
      return wordsOf(std::u16string_view(reinterpret_cast<const char16_t*>(content.utf16()), size_t(content.size())));
    };
    std::vector<Words> removedWords, addedWords;
    std::vector<Bag> removedBags, addedBags;
    qint64 work = 0;
    for (int l = removedFrom; l < removedTo; ++l) {
      removedWords.push_back(wordsOfLine(l));
      work += qint64(removedWords.back().size());
      removedBags.push_back(bagOf(removedWords.back()));
    }
    for (int l = addedFrom; l < addedTo; ++l) {
      addedWords.push_back(wordsOfLine(l));
      work += qint64(addedWords.back().size());
      addedBags.push_back(bagOf(addedWords.back()));
    }
    const auto pairs = pairsOf(removedBags, addedBags, remaining, work);
    remaining -= work;
    for (const auto& [r, a] : pairs) {
      if (remaining < 1) break;
      const auto change = changed(removedWords[size_t(r)], addedWords[size_t(a)], remaining);
      if (!change) continue;
      CodeMarks removedMarks, addedMarks;
      for (const Range& range : change->removed) removedMarks.push_back({range.start, range.end, CodeToken::removed});
      for (const Range& range : change->added) addedMarks.push_back({range.start, range.end, CodeToken::added});
      result[size_t(removedFrom + r)] = removedMarks;
      result[size_t(addedFrom + a)] = addedMarks;
      remaining -= change->cost;
    }
  }
  return result;
}

}  // namespace vexa::highlight
