#include "vexa_ui/src/diff/diff_code.h"

#include <QStringList>
#include <algorithm>
#include <list>
#include <set>

#include "vexa_ui/src/diff/diff_highlighter.h"
#include "vexa_ui/src/theme/theme_extensions.h"

namespace vexa {

namespace {

struct CacheEntry {
  std::optional<QString> language;
  QString text;
  DiffMarks marks;
};

// Most recently used at the back.
std::list<CacheEntry>& cache() {
  static std::list<CacheEntry> entries;
  return entries;
}

// The first mark whose end lies after s, when it starts at or before s.
const CodeMark* covering(const std::vector<CodeMark>& marks, int s) {
  for (const auto& mark : marks) {
    if (mark.end > s) return mark.start <= s ? &mark : nullptr;
  }
  return nullptr;
}

}  // namespace

bool DiffCode::looksLikeDiff(const QString& text) {
  if (text.startsWith(QStringLiteral("@@")) || text.contains(QStringLiteral("\n@@"))) return true;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (line.isEmpty()) continue;
    const QChar c = line.at(0);
    if (c != QLatin1Char('+') && c != QLatin1Char('-') && c != QLatin1Char(' ') && c != QLatin1Char('\\')) return false;
  }
  return true;
}

DiffMarks DiffCode::of(const QString& text, const QString& path) {
  const std::optional<QString> language = CodeHighlight::languageOf(path);
  auto& entries = cache();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->language == language && it->text == text) {
      entries.splice(entries.end(), entries, it);
      return entries.back().marks;
    }
  }
  DiffMarks marks;
  if (text.size() <= kMaxMarkedLength && looksLikeDiff(text)) {
    if (DiffHighlighter* highlight = DiffHighlighter::installed()) {
      if (language) marks.syntax = highlight->diff(text, *language);
      marks.words = highlight->changedWords(text, kWordBudget);
    }
  }
  entries.push_back({language, text, marks});
  if (int(entries.size()) > kCacheSize) entries.pop_front();
  return marks;
}

int DiffCode::cachedTexts() { return int(cache().size()); }

std::vector<DiffRun> DiffCode::line(const QString& line, const LineMarks& marks, const SyntaxColors& syntax,
                                    const LineColors& colors, int tabWidth, const LineMarks& words) {
  if (line.isEmpty()) return {DiffRun{QStringLiteral(" ")}};
  tabWidth = std::max(1, tabWidth);
  static const std::vector<CodeMark> none;
  const std::vector<CodeMark>& syntaxMarks = marks ? *marks : none;
  const bool useWords = colors.word && words;
  const std::vector<CodeMark>& wordMarks = useWords ? *words : none;
  QString content = line.mid(1);
  if (line.size() >= 2 && line.endsWith(QLatin1Char('\r'))) content.chop(1);
  const int n = int(content.size());
  int t = n;
  while (t > 0 && (content.at(t - 1) == QLatin1Char(' ') || content.at(t - 1) == QLatin1Char('\t'))) --t;
  const bool hasTrailing = colors.trailing && t < n;

  std::set<int> bounds{0, n};
  if (hasTrailing) bounds.insert(t);
  for (const auto* list : {&syntaxMarks, &wordMarks}) {
    for (const auto& mark : *list) {
      bounds.insert(std::clamp(mark.start, 0, n));
      bounds.insert(std::clamp(mark.end, 0, n));
    }
  }
  std::vector<DiffRun> runs;
  runs.push_back(DiffRun{line.left(1), colors.sign});
  int column = 0;
  for (auto it = bounds.begin(); it != bounds.end(); ++it) {
    auto next = std::next(it);
    if (next == bounds.end()) break;
    const int s = *it;
    const int e = *next;
    QString text;
    for (int i = s; i < e; ++i) {
      const QChar c = content.at(i);
      if (c == QLatin1Char('\t')) {
        const int spaces = tabWidth - column % tabWidth;
        text += QString(spaces, QLatin1Char(' '));
        column += spaces;
      } else {
        text += c;
        ++column;
      }
    }
    DiffRun run{text};
    if (const CodeMark* mark = covering(syntaxMarks, s)) {
      run.color = colorOf(mark->token, syntax);
      run.italic = mark->token == CodeToken::comment;
    }
    if (hasTrailing && s >= t) {
      run.background = colors.trailing;
    } else if (useWords && covering(wordMarks, s)) {
      run.background = colors.word;
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

DiffCode::LineColors DiffCode::lineColors(const QString& line, const StatusColors& status) {
  if (line.startsWith(QLatin1Char('+'))) {
    return {status.success.toQColor(), status.removedWord.toQColor(), status.addedWord.toQColor()};
  }
  if (line.startsWith(QLatin1Char('-'))) return {status.error.toQColor(), std::nullopt, status.removedWord.toQColor()};
  return {};
}

std::optional<QColor> DiffCode::lineTint(const QString& line, const StatusColors& status, bool skipHeaders) {
  if (skipHeaders && (line.startsWith(QStringLiteral("+++")) || line.startsWith(QStringLiteral("---")))) {
    return std::nullopt;
  }
  if (line.startsWith(QLatin1Char('+'))) return status.addedLine.toQColor();
  if (line.startsWith(QLatin1Char('-'))) return status.removedLine.toQColor();
  return std::nullopt;
}

std::optional<QColor> DiffCode::colorOf(CodeToken kind, const SyntaxColors& syntax) {
  switch (kind) {
    case CodeToken::keyword:
      return syntax.keyword.toQColor();
    case CodeToken::string:
      return syntax.string.toQColor();
    case CodeToken::number:
    case CodeToken::literal:
      return syntax.number.toQColor();
    case CodeToken::comment:
      return syntax.comment.toQColor();
    case CodeToken::type:
      return syntax.type.toQColor();
    case CodeToken::meta:
      return syntax.meta.toQColor();
    case CodeToken::property:
      return syntax.property.toQColor();
    case CodeToken::hunk:
    case CodeToken::added:
    case CodeToken::removed:
      return std::nullopt;
  }
  return std::nullopt;
}

int DiffCode::columns(const QString& text, int tabWidth) {
  tabWidth = std::max(1, tabWidth);
  int sum = 0;
  for (const char32_t cp : text.toUcs4()) {
    if (cp == U'\t') {
      sum += tabWidth - sum % tabWidth;
    } else {
      sum += cp <= 255 ? 1 : 2;
    }
  }
  return sum;
}

}  // namespace vexa
