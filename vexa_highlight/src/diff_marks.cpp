#include <QStringList>

#include "vexa_highlight/src/code_highlight.h"
#include "vexa_highlight/src/diff_lines.h"
#include "vexa_highlight/src/language.h"
#include "vexa_highlight/src/scanner.h"

namespace vexa::highlight {

// Highlights a diff as a text of its own: headers, hunk lines, added and removed lines.
void scanDiff(const QString& text, CodeMarks& marks, int start, int end) {
  static const QLatin1String headers[] = {
      QLatin1String("diff "),           QLatin1String("index "),        QLatin1String("new file mode"),
      QLatin1String("deleted file mode"), QLatin1String("old mode"),    QLatin1String("new mode"),
      QLatin1String("similarity index"), QLatin1String("dissimilarity index"), QLatin1String("rename from"),
      QLatin1String("rename to"),       QLatin1String("copy from"),     QLatin1String("copy to"),
      QLatin1String("Binary files "),   QLatin1String("Only in "),      QLatin1String("GIT binary patch"),
      QLatin1String("+++ "),            QLatin1String("--- "),          QLatin1String("\\")};
  end = std::min(end, int(text.size()));
  int oldLeft = 0;
  int newLeft = 0;
  for (int ls = start; ls < end;) {
    int le = ls;
    while (le < end && text[le] != QLatin1Char('\n')) ++le;
    const QStringView content = withoutReturn(QStringView(text).mid(ls, le - ls));
    std::optional<CodeToken> token;
    bool decided = false;
    if (oldLeft > 0 || newLeft > 0) {
      const QChar c = content.isEmpty() ? QLatin1Char(' ') : content[0];
      decided = true;
      if (c == QLatin1Char(' ')) {
        --oldLeft;
        --newLeft;
      } else if (c == QLatin1Char('+')) {
        token = CodeToken::added;
        --newLeft;
      } else if (c == QLatin1Char('-')) {
        token = CodeToken::removed;
        --oldLeft;
      } else if (c == QLatin1Char('\\')) {
        token = CodeToken::meta;
      } else {
        oldLeft = newLeft = 0;
        decided = false;
      }
    }
    if (!decided) {
      int a, d;
      if (parseHunkHeader(content, false, a, oldLeft, d, newLeft)) {
        token = CodeToken::hunk;
      } else if (content.startsWith(QLatin1String("@@"))) {
        oldLeft = newLeft = 0;
        token = CodeToken::hunk;
      } else if (content == QLatin1String("---") || content == QLatin1String("-- ") ||
                 std::any_of(std::begin(headers), std::end(headers), [&](QLatin1String h) { return content.startsWith(h); })) {
        token = CodeToken::meta;
      } else if (content.startsWith(QLatin1Char('+'))) {
        token = CodeToken::added;
      } else if (content.startsWith(QLatin1Char('-'))) {
        token = CodeToken::removed;
      }
    }
    if (token && ls < le && (marks.empty() || marks.back().end <= ls)) marks.push_back({ls, le, *token});
    ls = le + 1;
  }
}

std::vector<LineMarks> diffMarks(const QString& diff, const QString& language, const std::optional<QString>& before,
                                 const std::optional<QString>& after) {
  const QStringList lines = diff.split(QLatin1Char('\n'));
  auto entries = std::vector<LineMarks>(size_t(lines.size()));
  if (!CodeHighlight::knows(language)) return entries;
  const DiffNumbers numbered = numbers(lines);
  auto contentOf = [&](qsizetype i) { return QStringView(lines[i]).mid(1); };
  // Marks of a whole side's line, cut to the diff line's content.
  auto fit = [](CodeMarks marks, int length) {
    CodeMarks fitted;
    for (CodeMark m : marks) {
      m.end = std::min(m.end, length);
      if (m.start < m.end) fitted.push_back(m);
    }
    return fitted;
  };
  const std::pair<const std::optional<QString>*, const std::vector<std::optional<int>>*> sides[] = {
      {&after, &numbered.newer}, {&before, &numbered.older}};
  for (const auto& [text, side] : sides) {
    if (!*text || (*text)->size() > CodeHighlight::kFileLimit) continue;
    const QStringList textLines = (*text)->split(QLatin1Char('\n'));
    std::vector<CodeMarks> lineMarks;
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const auto& number = (*side)[size_t(i)];
      if (!number || entries[size_t(i)] || *number < 1 || *number > textLines.size()) continue;
      const QString& textLine = textLines[*number - 1];
      const QStringView content = contentOf(i);
      if (textLine != content && withoutReturn(textLine) != withoutReturn(content)) continue;
      if (lineMarks.empty()) lineMarks = CodeHighlight::lines(**text, language, CodeHighlight::kFileLimit);
      entries[size_t(i)] = fit(lineMarks[size_t(*number - 1)], int(content.size()));
    }
  }
  for (qsizetype segment = 0; segment < lines.size();) {
    qsizetype next = segment + 1;
    while (next < lines.size() && !lines[next].startsWith(QStringLiteral("@@"))) ++next;
    for (const auto* side : {&numbered.newer, &numbered.older}) {
      std::vector<qsizetype> collected;
      bool missing = false;
      for (qsizetype i = segment; i < next; ++i) {
        if (!(*side)[size_t(i)]) continue;
        collected.push_back(i);
        missing = missing || !entries[size_t(i)];
      }
      if (!missing) continue;
      QString joined;
      for (size_t k = 0; k < collected.size(); ++k) {
        if (k > 0) joined += QLatin1Char('\n');
        joined += contentOf(collected[k]);
      }
      const std::vector<CodeMarks> perLine =
          CodeHighlight::byLine(joined, CodeHighlight::marks(joined, language, CodeHighlight::kFileLimit));
      for (size_t k = 0; k < collected.size(); ++k) {
        if (!entries[size_t(collected[k])]) entries[size_t(collected[k])] = perLine[k];
      }
    }
    segment = next;
  }
  return entries;
}

}  // namespace vexa::highlight
