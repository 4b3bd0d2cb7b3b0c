#include <QRegularExpression>
#include <QString>

#include "vexa_highlight/src/code_highlight.h"
#include "vexa_highlight/src/language.h"

#include "vexa_highlight/src/diff_lines.h"
#include "vexa_highlight/src/scanner.h"

namespace vexa::highlight {

namespace {

// Decimal digits at p (at least one); large numbers are capped rather than overflowing.
bool digits(QStringView line, qsizetype& p, int& value) {
  const qsizetype from = p;
  qint64 n = 0;
  while (p < line.size() && isDigit(line[p].unicode())) {
    n = std::min<qint64>(n * 10 + (line[p].unicode() - '0'), 1 << 30);
    ++p;
  }
  value = int(n);
  return p > from;
}

bool literal(QStringView line, qsizetype& p, QStringView text) {
  if (!line.mid(p).startsWith(text)) return false;
  p += text.size();
  return true;
}

}  // namespace

QStringView withoutReturn(QStringView text) {
  return text.endsWith(QLatin1Char('\r')) ? text.chopped(1) : text;
}

bool parseHunkHeader(QStringView line, bool exactlyTwo, int& oldStart, int& oldCount, int& newStart, int& newCount) {
  qsizetype p = 0;
  while (p < line.size() && line[p] == QLatin1Char('@')) ++p;
  if (p < 2 || (exactlyTwo && p != 2)) return false;
  oldCount = newCount = 1;
  if (!literal(line, p, u" -") || !digits(line, p, oldStart)) return false;
  if (literal(line, p, u",") && !digits(line, p, oldCount)) return false;
  if (!literal(line, p, u" +") || !digits(line, p, newStart)) return false;
  if (literal(line, p, u",") && !digits(line, p, newCount)) return false;
  return literal(line, p, u" @@");
}

DiffNumbers numbers(const QStringList& lines) {
  DiffNumbers result;
  result.newer.assign(size_t(lines.size()), std::nullopt);
  result.older.assign(size_t(lines.size()), std::nullopt);
  const bool hunks = std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(QStringLiteral("@@")); });
  int nextOld = 0, oldLeft = 0, nextNew = 0, newLeft = 0;
  if (!hunks) nextOld = nextNew = 1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    const QChar c = line.isEmpty() ? QChar() : line[0];
    if (!hunks) {
      if (c == QLatin1Char('-') || c == QLatin1Char(' ')) result.older[size_t(i)] = nextOld++;
      if (c == QLatin1Char('+') || c == QLatin1Char(' ')) result.newer[size_t(i)] = nextNew++;
      continue;
    }
    int a, b, d, e;
    if (parseHunkHeader(line, true, a, b, d, e)) {
      nextOld = a;
      oldLeft = b;
      nextNew = d;
      newLeft = e;
    } else if (c == QLatin1Char('-') && oldLeft > 0) {
      result.older[size_t(i)] = nextOld++;
      --oldLeft;
    } else if (c == QLatin1Char('+') && newLeft > 0) {
      result.newer[size_t(i)] = nextNew++;
      --newLeft;
    } else if (c == QLatin1Char(' ') && oldLeft > 0 && newLeft > 0) {
      result.older[size_t(i)] = nextOld++;
      result.newer[size_t(i)] = nextNew++;
      --oldLeft;
      --newLeft;
    } else if (line.startsWith(QStringLiteral("\\ No newline"))) {
    } else {
      oldLeft = newLeft = 0;
    }
  }
  return result;
}

namespace {

// The white space the language rules mean, spelled out: Qt's \s (PCRE's, without Unicode properties) leaves out
// the Unicode spaces, and \w, \d and \b stay ASCII as the patterns mean.
#define VEXA_WS "[\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]"

struct Patterns {
  QRegularExpression signature{QStringLiteral(
      "[A-Za-z_$][A-Za-z0-9_$]*" VEXA_WS "*(?:<[^()]*>)?" VEXA_WS "*\\([^;]*\\)[^;=(){]*(?:\\{|=>)" VEXA_WS "*$")};
  QRegularExpression declares{QStringLiteral(
      "(?:^|" VEXA_WS ")(?:class|enum|mixin|extension|struct|union|interface|trait|impl|protocol|object|module|namespace|"
      "record|typedef|type|def|fn|func|function|fun|sub|proc|macro|get|set)" VEXA_WS "+[A-Za-z_$]")};
  QRegularExpression yamlKey{QStringLiteral("^" VEXA_WS "*(?:- )?[A-Za-z0-9_.$\"'-]+:" VEXA_WS "*$")};
  QRegularExpression opens{QStringLiteral("[A-Za-z_$][A-Za-z0-9_$]*" VEXA_WS "*(?:<[^()]{0,200}>)?" VEXA_WS "*\\($")};
  QRegularExpression control{QStringLiteral(
      "^" VEXA_WS "*(?:\\}" VEXA_WS "*)?(?:if|else|elif|for|foreach|while|do|switch|case|when|catch|except|try|finally|"
      "with|using|lock|synchronized|guard|defer|return|unless|until|loop|match|select)\\b")};
  QRegularExpression heading{QStringLiteral("^#{1,6}" VEXA_WS)};
};

#undef VEXA_WS

// Reentrant, not shared: each thread gets its own compiled patterns.
const Patterns& patterns() {
  thread_local const Patterns p;
  return p;
}

bool blankText(QStringView text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return isWhiteSpace(c.unicode()); });
}

QString trimmedText(QStringView text) {
  qsizetype a = 0, b = text.size();
  while (a < b && isWhiteSpace(text[a].unicode())) ++a;
  while (b > a && isWhiteSpace(text[b - 1].unicode())) --b;
  return text.mid(a, b - a).toString();
}

int indentWidth(QStringView line) {
  int width = 0;
  for (const QChar c : line) {
    if (c == QLatin1Char(' ')) {
      width += 1;
    } else if (c == QLatin1Char('\t')) {
      width += 4;
    } else {
      break;
    }
  }
  return width;
}

QString bare(QStringView line, const CodeMarks& marks) {
  QString out = line.toString();
  for (const CodeMark& m : marks) {
    if (m.token != CodeToken::string && m.token != CodeToken::comment) continue;
    for (int i = std::max(0, m.start); i < std::min(m.end, int(out.size())); ++i) out[i] = QLatin1Char(' ');
  }
  return out;
}

std::vector<bool> fenced(const QStringList& lines) {
  std::vector<bool> flags(size_t(lines.size()), false);
  QString open;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    qsizetype p = 0;
    while (p < lines[i].size() && isWhiteSpace(lines[i][p].unicode())) ++p;
    const QStringView rest = QStringView(lines[i]).mid(p);
    const QString marker = rest.startsWith(QLatin1String("```")) ? QStringLiteral("```")
                           : rest.startsWith(QLatin1String("~~~")) ? QStringLiteral("~~~")
                                                                    : QString();
    if (open.isEmpty()) {
      if (!marker.isEmpty()) {
        open = marker;
        flags[size_t(i)] = true;
      }
    } else {
      flags[size_t(i)] = true;
      if (marker == open) open.clear();
    }
  }
  return flags;
}

std::optional<QString> finish(QString found) {
  found = trimmedText(found);
  if (found.endsWith(QLatin1Char('{'))) found = trimmedText(QStringView(found).chopped(1));
  if (found.size() > 120) found = found.left(119) + QChar(0x2026);
  return found;
}

std::optional<QString> enclosingAt(const QStringList& lines, const std::vector<CodeMarks>& marks, int number,
                                   int changeWidth, const QString& language, const std::vector<bool>* fences) {
  const Patterns& p = patterns();
  const int startIndex = std::min(number - 2, int(lines.size()) - 1);
  const bool markdown = language == QStringLiteral("markdown");
  const bool yaml = language == QStringLiteral("yaml");
  int bound = changeWidth;
  int pendingCloser = -1;  // none
  for (int index = startIndex; index >= 0 && index >= startIndex - 5000; --index) {
    const QStringView line = withoutReturn(lines[index]);
    if (markdown) {
      if ((!fences || !(*fences)[size_t(index)]) && p.heading.match(line).hasMatch()) return trimmedText(line);
      continue;
    }
    if (blankText(line)) continue;
    const int width = indentWidth(line);
    if (width >= bound && !(pendingCloser >= 0 && pendingCloser >= width)) continue;
    if (line.size() > 1000) {
      bound = width;
      pendingCloser = -1;
      continue;
    }
    const QString bareLine = bare(line, size_t(index) < marks.size() ? marks[size_t(index)] : CodeMarks{});
    const QString lead = trimmedText(bareLine);
    if (lead.startsWith(QLatin1Char(')')) || lead.startsWith(QLatin1Char(']'))) {
      pendingCloser = width;
      continue;
    }
    if (!blankText(bareLine) && !p.control.match(bareLine).hasMatch()) {
      if (pendingCloser == width && p.opens.match(bareLine).hasMatch()) {
        QString head = trimmedText(line);
        head.chop(1);
        while (!head.isEmpty() && isWhiteSpace(head.back().unicode())) head.chop(1);
        return head + QStringLiteral("(\u2026)");
      }
      const bool found = yaml ? p.yamlKey.match(bareLine).hasMatch()
                              : p.declares.match(bareLine).hasMatch() || p.signature.match(bareLine).hasMatch();
      if (found) return finish(line.toString());
      if (width == 0) return std::nullopt;
    }
    bound = width;
    pendingCloser = -1;
  }
  return std::nullopt;
}

// The digits after the first `sign` that digits follow.
std::optional<int> numberAfter(QStringView header, QChar sign) {
  for (qsizetype i = 0; i + 1 < header.size(); ++i) {
    if (header[i] != sign || !isDigit(header[i + 1].unicode())) continue;
    qint64 n = 0;
    for (qsizetype j = i + 1; j < header.size() && isDigit(header[j].unicode()); ++j)
      n = std::min<qint64>(n * 10 + (header[j].unicode() - '0'), 1 << 30);
    return int(n);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::optional<QString>> enclosing(const QString& diff, const QString& language,
                                              const std::optional<QString>& before, const std::optional<QString>& after) {
  const QStringList lines = diff.split(QLatin1Char('\n'));
  std::vector<std::optional<QString>> result(size_t(lines.size()));
  if (!CodeHighlight::knows(language)) return result;
  const DiffNumbers numbered = numbers(lines);
  const bool newSide = after.has_value();
  const std::optional<QString>& text = newSide ? after : before;
  if (!text) return result;
  const QString lowered = language.toLower();
  QStringList sideLines;
  std::vector<CodeMarks> sideMarks;
  std::vector<bool> fences;
  bool prepared = false;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (!lines[i].startsWith(QStringLiteral("@@"))) continue;
    std::optional<int> newNumber = numberAfter(lines[i], QLatin1Char('+'));
    std::optional<int> oldNumber = numberAfter(lines[i], QLatin1Char('-'));
    if (!newNumber || !oldNumber) continue;
    std::optional<QString> changed;
    for (qsizetype j = i + 1; j < lines.size() && !lines[j].startsWith(QStringLiteral("@@")); ++j) {
      const QString& line = lines[j];
      if ((line.startsWith(QLatin1Char('+')) || line.startsWith(QLatin1Char('-'))) && !blankText(QStringView(line).mid(1))) {
        changed = line.mid(1);
        break;
      }
      if (numbered.newer[size_t(j)]) newNumber = *numbered.newer[size_t(j)] + 1;
      if (numbered.older[size_t(j)]) oldNumber = *numbered.older[size_t(j)] + 1;
    }
    if (!changed) continue;
    if (!prepared) {
      prepared = true;
      sideLines = text->split(QLatin1Char('\n'));
      sideMarks = CodeHighlight::lines(*text, language, CodeHighlight::kFileLimit);
      if (lowered == QStringLiteral("markdown")) fences = fenced(sideLines);
    }
    result[size_t(i)] = enclosingAt(sideLines, sideMarks, newSide ? *newNumber : *oldNumber, indentWidth(*changed), lowered,
                                    lowered == QStringLiteral("markdown") ? &fences : nullptr);
  }
  return result;
}

}  // namespace vexa::highlight
