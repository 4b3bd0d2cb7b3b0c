#include <QRegularExpression>
#include <optional>

#include "vexa_highlight/src/languages/scanners.h"

namespace vexa::highlight {

namespace {

struct MarkdownPatterns {
  QRegularExpression fence{QStringLiteral("^(`{3,}|~{3,})\\s*([\\w+#.-]*)")};
  QRegularExpression list{QStringLiteral("^(?:[-*+]|\\d{1,9}[.)])(?=[ \\t]|$)")};
  QRegularExpression underline{QStringLiteral("^(?:=+|-+)[ \\t]*$")};
  QRegularExpression heading{QStringLiteral("^#{1,6}(?:[ \\t]|$)")};
  QRegularExpression rule{QStringLiteral("^(?:(?:-[ \\t]*){3,}|(?:\\*[ \\t]*){3,}|(?:_[ \\t]*){3,})$")};
  QRegularExpression html{QStringLiteral("^</?[A-Za-z][\\w-]*(?:[\\s/>]|$)")};
  QRegularExpression definition{QStringLiteral("^\\[(?!\\^)[^\\]]+\\]:[ \\t]*")};
  QRegularExpression autolink{
      QStringLiteral("^<(?:[A-Za-z][\\w+.-]{1,31}:[^\\s<>]*|[\\w.+-]+@[\\w-]+(?:\\.[\\w-]+)+)>")};
  QRegularExpression tag{QStringLiteral("^</?[A-Za-z][\\w-]*(?:\\s[^<>]*)?/?>")};
};

const MarkdownPatterns& patterns() {
  thread_local const MarkdownPatterns p;
  return p;
}

bool blankText(QStringView v) {
  for (QChar c : v) {
    if (!c.isSpace()) return false;
  }
  return true;
}

class MarkdownScanner : public Scanner {
 public:
  using Scanner::Scanner;

  void scanAll() {
    const MarkdownPatterns& p = patterns();
    int line = pos;
    if (pos == 0) line = frontMatter();
    QString fenceRun;
    std::optional<QString> fenceLanguage;
    int bodyStart = 0;
    int paragraphStart = -1;
    size_t paragraphMarks = 0;
    bool inList = false;
    bool inHtml = false;
    while (line < end) {
      const int le = lineEnd(line);
      const int next = le + 1;
      int cs = line;
      while (cs < le && isBlank(s[cs])) ++cs;
      const int indent = cs - line;
      int ce = le;
      if (ce > cs && s[ce - 1] == '\r') --ce;
      const QStringView content = QStringView(text).mid(cs, ce - cs);
      const bool blank = blankText(content);
      const bool shallow = indent < 4;

      if (!fenceRun.isEmpty()) {
        if (closesFence(content, fenceRun)) {
          if (fenceLanguage) sub(*fenceLanguage, bodyStart, line);
          mark(cs, le, CodeToken::meta);
          fenceRun.clear();
        }
        line = next;
        continue;
      }
      int listLength = 0;
      if (!blank) {
        const auto m = p.list.match(content);
        if (m.hasMatch()) listLength = int(m.capturedLength());
      }
      if (!blank && indent == 0 && listLength == 0) inList = false;
      if (const auto m = p.fence.match(content); m.hasMatch()) {
        fenceRun = m.captured(1);
        fenceLanguage = m.capturedLength(2) > 0 ? std::optional<QString>(m.captured(2)) : std::nullopt;
        mark(cs, le, CodeToken::meta);
        paragraphStart = -1;
        bodyStart = std::min(next, end);
        line = next;
        continue;
      }
      if (blank) {
        inHtml = false;
        paragraphStart = -1;
        line = next;
        continue;
      }
      if (inHtml) {
        sub(QStringLiteral("html"), cs, le);
        line = next;
        continue;
      }
      if (indent >= 4 && paragraphStart < 0 && !inList) {
        mark(cs, le, CodeToken::string);
        line = next;
        continue;
      }
      if (shallow && paragraphStart >= 0 && p.underline.match(content).hasMatch()) {
        marks.resize(paragraphMarks);
        mark(paragraphStart, le, CodeToken::keyword);
        paragraphStart = -1;
        line = next;
        continue;
      }
      if (shallow && (p.heading.match(content).hasMatch() || content.startsWith(u'>'))) {
        mark(cs, le, content.startsWith(u'>') ? CodeToken::comment : CodeToken::keyword);
        paragraphStart = -1;
        line = next;
        continue;
      }
      if (shallow && p.rule.match(content).hasMatch()) {
        mark(cs, le, CodeToken::meta);
        paragraphStart = -1;
        line = next;
        continue;
      }
      if (shallow && end - cs >= 4 && at(u"<!--", cs)) {
        const size_t found = view(cs + 4, int(text.size())).find(u"-->");
        const int to = found == std::u16string_view::npos ? end : std::min(cs + 4 + int(found) + 3, end);
        mark(cs, to, CodeToken::comment);
        paragraphStart = -1;
        line = lineEnd(to - 1) + 1;
        continue;
      }
      if (shallow && paragraphStart < 0 && p.html.match(content).hasMatch()) {
        sub(QStringLiteral("html"), cs, le);
        inHtml = true;
        line = next;
        continue;
      }
      if (shallow && paragraphStart < 0) {
        if (const auto m = p.definition.match(content); m.hasMatch()) {
          destination(cs + int(m.capturedLength()), le);
          line = next;
          continue;
        }
      }
      if (listLength > 0) {
        mark(cs, cs + listLength, CodeToken::keyword);
        inList = true;
        paragraphStart = -1;
      } else if (paragraphStart < 0) {
        paragraphStart = line;
        paragraphMarks = marks.size();
      }
      inline_(cs + listLength, le);
      line = next;
    }
    if (!fenceRun.isEmpty() && fenceLanguage) sub(*fenceLanguage, bodyStart, end);
  }

 private:
  // The position after front matter, or 0 without any.
  int frontMatter() {
    if (!(at(u"---\n", 0) || at(u"---\r\n", 0))) return 0;
    const int second = lineEnd(0) + 1;
    for (int line = second; line < end; line = lineEnd(line) + 1) {
      const int le = lineEnd(line);
      int e = le;
      while (e > line && s[e - 1] <= ' ' && isSpace(s[e - 1])) --e;
      const std::u16string_view v = view(line, e);
      if (v == u"---" || v == u"...") {
        mark(0, 3, CodeToken::meta);
        sub(QStringLiteral("yaml"), second, line);
        mark(line, line + 3, CodeToken::meta);
        return le + 1;
      }
    }
    return 0;
  }

  static bool closesFence(QStringView content, const QString& run) {
    int e = int(content.size());
    while (e > 0 && content[e - 1].isSpace()) --e;
    if (e < run.size()) return false;
    for (int i = 0; i < e; ++i) {
      if (content[i] != run[0]) return false;
    }
    return true;
  }

  void inline_(int p, int le) {
    const MarkdownPatterns& pt = patterns();
    while (p < le) {
      const int c = s[p];
      if (c == '\\') {
        p += 2;
      } else if (c == '`') {
        p = codeSpan(p, le);
      } else if (c == '<') {
        // An autolink or a tag ends at the first '>' and holds no '<': only that much goes to the
        // patterns, which would otherwise read the rest of a long line at every '<'.
        const int close = findOnLine(p + 1, u"<>");
        const QStringView rest =
            QStringView(text).mid(p, close >= 0 && close < le && s[close] == '>' ? close + 1 - p : 0);
        if (at(u"<!--", p)) {
          const size_t found = view(p + 4, le).find(u"-->");
          const int to = found == std::u16string_view::npos ? le : p + 4 + int(found) + 3;
          mark(p, to, CodeToken::comment);
          p = to;
        } else if (const auto m = pt.autolink.match(rest); m.hasMatch()) {
          mark(p, p + int(m.capturedLength()), CodeToken::property);
          p += int(m.capturedLength());
        } else if (const auto t = pt.tag.match(rest); t.hasMatch()) {
          sub(QStringLiteral("html"), p, p + int(t.capturedLength()));
          p += int(t.capturedLength());
        } else {
          ++p;
        }
      } else if (c == ']' && unit(p + 1) == '(') {
        p = destination(p + 2, le);
        if (unit(p) == ')') ++p;
      } else {
        ++p;
      }
    }
  }

  // A code span from the backquote run at p, or the position after the run when nothing closes it on
  // the line. The runs of a line are listed once, with the next run at least as long as each, so a
  // line of unmatched runs is read in one pass.
  int codeSpan(int p, int le) {
    if (runsLine_ != le) {
      runsLine_ = le;
      runs_.clear();
      for (int q = p; q < le;) {
        if (s[q] != '`') {
          ++q;
          continue;
        }
        const int from = q;
        while (q < le && s[q] == '`') ++q;
        runs_.push_back({from, q - from, -1});
      }
      std::vector<int> stack;
      for (int i = int(runs_.size()) - 1; i >= 0; --i) {
        while (!stack.empty() && runs_[size_t(stack.back())].length < runs_[size_t(i)].length) stack.pop_back();
        runs_[size_t(i)].nextAtLeast = stack.empty() ? -1 : stack.back();
        stack.push_back(i);
      }
      runIndex_ = 0;
    }
    while (runIndex_ < runs_.size() && runs_[runIndex_].start + runs_[runIndex_].length <= p) ++runIndex_;
    if (runIndex_ >= runs_.size()) return p + 1;
    const Run& run = runs_[runIndex_];
    const int length = run.start + run.length - p;
    // The first later run at least this long: skip runs too short along the chain of longer ones.
    int j = runIndex_ + 1 < runs_.size() ? int(runIndex_ + 1) : -1;
    while (j >= 0 && runs_[size_t(j)].length < length) j = runs_[size_t(j)].nextAtLeast;
    if (j < 0) return run.start + run.length;
    const int close = runs_[size_t(j)].start + length;
    mark(p, close, CodeToken::string);
    return close;
  }

  int destination(int p, int limit) {
    int q = p;
    int depth = 0;
    while (q < limit) {
      const int c = s[q];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') break;
      if (c == '(') ++depth;
      if (c == ')') {
        if (depth == 0) break;
        --depth;
      }
      ++q;
    }
    mark(p, q, CodeToken::property);
    int r = q;
    while (r < limit && isBlank(s[r])) ++r;
    const int quote = unit(r);
    if (quote != '"' && quote != '\'') return q;
    const int close = findOnLine(r + 1, quote == '"' ? std::u16string_view(u"\"") : std::u16string_view(u"'"));
    if (close < 0 || close >= limit) return q;
    mark(r, close + 1, CodeToken::string);
    return close + 1;
  }

  struct Run {
    int start;
    int length;
    int nextAtLeast;
  };
  int runsLine_ = -1;
  std::vector<Run> runs_;
  size_t runIndex_ = 0;
};

}  // namespace

void scanMarkdown(const QString& text, const Language& language, CodeMarks& marks, int start, int end) {
  MarkdownScanner(text, language, marks, start, end).scanAll();
}

}  // namespace vexa::highlight
