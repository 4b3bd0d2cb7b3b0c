#include "vexa_highlight/src/code_highlight.h"

#include <QHashFunctions>
#include <new>

#include "vexa_highlight/src/language.h"
#include "vexa_highlight/src/languages/scanners.h"
#include "vexa_highlight/src/scanner.h"

namespace vexa {

QString toString(CodeToken token) {
  static const char* const names[] = {"keyword", "literal", "string",  "comment", "number", "type",
                                      "meta",    "property", "added",  "removed", "hunk"};
  return QStringLiteral("CodeToken.") + QLatin1String(names[int(token)]);
}

QString CodeMark::toString() const {
  return QStringLiteral("%1 %2-%3").arg(vexa::toString(token)).arg(start).arg(end);
}

size_t qHash(const CodeMark& mark, size_t seed) noexcept { return qHashMulti(seed, mark.start, mark.end, int(mark.token)); }

CodeMarks CodeHighlight::marks(const QString& text, const std::optional<QString>& language, int limit) {
  CodeMarks marks;
  if (!language || text.size() > limit) return marks;
  const highlight::Language* record = highlight::languageRecord(*language);
  if (!record) return marks;
  try {
    highlight::scan(text, *record, 0, int(text.size()), marks);
  } catch (const std::bad_alloc&) {
    // Never fails: what was marked before memory ran out is still in order.
  }
  return marks;
}

std::vector<CodeMarks> CodeHighlight::lines(const QString& text, const std::optional<QString>& language, int limit) {
  return byLine(text, marks(text, language, limit));
}

std::optional<QString> CodeHighlight::languageOf(const QString& path, const std::optional<QString>& firstLine) {
  return highlight::languageOf(path, firstLine);
}

bool CodeHighlight::knows(const QString& language) { return highlight::languageRecord(language) != nullptr; }

namespace highlight {
std::vector<LineMarks> diffMarks(const QString& diff, const QString& language, const std::optional<QString>& before,
                                 const std::optional<QString>& after);
std::vector<LineMarks> changedWords(const QString& diff, int budget);
void scanDiff(const QString& text, CodeMarks& marks, int start, int end);
std::vector<std::optional<QString>> enclosing(const QString& diff, const QString& language,
                                              const std::optional<QString>& before, const std::optional<QString>& after);
}  // namespace highlight

std::vector<std::optional<QString>> CodeHighlight::enclosing(const QString& diff, const QString& language,
                                                             const std::optional<QString>& before,
                                                             const std::optional<QString>& after) {
  try {
    return highlight::enclosing(diff, language, before, after);
  } catch (const std::bad_alloc&) {
    return std::vector<std::optional<QString>>(size_t(diff.count(QLatin1Char('\n')) + 1));
  }
}

std::vector<LineMarks> CodeHighlight::diff(const QString& diff, const QString& language,
                                           const std::optional<QString>& before, const std::optional<QString>& after) {
  try {
    return highlight::diffMarks(diff, language, before, after);
  } catch (const std::bad_alloc&) {
    return std::vector<LineMarks>(size_t(diff.count(QLatin1Char('\n')) + 1));
  }
}

std::vector<LineMarks> CodeHighlight::changedWords(const QString& diff, int budget) {
  try {
    return highlight::changedWords(diff, budget);
  } catch (const std::bad_alloc&) {
    return std::vector<LineMarks>(size_t(diff.count(QLatin1Char('\n')) + 1));
  }
}

std::vector<CodeMarks> CodeHighlight::byLine(const QString& text, const CodeMarks& marks) {
  std::vector<int> starts{0};
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('\n')) starts.push_back(int(i + 1));
  }
  const int lineCount = int(starts.size());
  const int length = int(text.size());
  auto lines = std::vector<CodeMarks>(size_t(lineCount));
  // The last position of line j: its LF, or the text's end.
  auto lineLast = [&](int j) { return j + 1 < lineCount ? starts[size_t(j + 1)] - 1 : length; };
  int cursor = 0;
  for (const CodeMark& mark : marks) {
    while (cursor + 1 < lineCount && starts[size_t(cursor + 1)] <= mark.start) ++cursor;
    for (int j = cursor; j < lineCount && (j == cursor || mark.end > starts[size_t(j)]); ++j) {
      const int from = std::max(mark.start, starts[size_t(j)]);
      const int to = std::min(mark.end, lineLast(j));
      if (from < to) lines[size_t(j)].push_back({from - starts[size_t(j)], to - starts[size_t(j)], mark.token});
    }
  }
  return lines;
}

namespace highlight {

void scan(const QString& text, const Language& language, int start, int end, CodeMarks& marks) {
  switch (language.kind) {
    case Kind::code:
      makeScanner(text, language, marks, start, end)->run();
      return;
    case Kind::diff:
      scanDiff(text, marks, start, end);
      return;
    case Kind::toml:
      scanToml(text, language, marks, start, end);
      return;
    case Kind::cmake:
      scanCMake(text, language, marks, start, end);
      return;
    case Kind::make:
      scanMake(text, language, marks, start, end);
      return;
    case Kind::docker:
      scanDocker(text, language, marks, start, end);
      return;
    case Kind::yaml:
      scanYaml(text, language, marks, start, end);
      return;
    case Kind::ignore:
      scanIgnore(text, language, marks, start, end);
      return;
    case Kind::ini:
    case Kind::xcconfig:
      scanIni(text, language, marks, start, end, language.kind == Kind::xcconfig);
      return;
    case Kind::css:
    case Kind::scss:
      scanCss(text, language, marks, start, end, language.kind == Kind::scss);
      return;
    case Kind::html:
    case Kind::xml:
      scanMarkup(text, language, marks, start, end, language.kind == Kind::html);
      return;
    case Kind::markdown:
      scanMarkdown(text, language, marks, start, end);
      return;
  }
}

}  // namespace highlight

}  // namespace vexa
