#include <QRegularExpression>

#include "vexa_highlight/src/languages/scanners.h"

namespace vexa::highlight {

namespace {

bool blankOrEnd(int c) { return c < 0 || isSpace(c); }

class YamlScanner : public Scanner {
 public:
  using Scanner::Scanner;

  void scanAll() {
    int blockIndent = -1;
    for (int ls = pos; ls < end;) {
      const int le = lineEnd(ls);
      int content = ls;
      while (content < le && isBlank(s[content])) ++content;
      int indent = content - ls;
      const bool blankLine = content == le || (s[content] == '\r' && content + 1 == le);
      if (blockIndent >= 0) {
        if (blankLine || indent > blockIndent) {
          mark(content, le, CodeToken::string);
          ls = le + 1;
          continue;
        }
        blockIndent = -1;
      }
      if (blankLine) {
        ls = le + 1;
        continue;
      }
      pos = content;
      if (depth_ > 0) {
        flow(le);
      } else if (s[ls] == '%') {
        mark(ls, le, CodeToken::meta);
      } else {
        if (content == ls && (at(u"---", ls) || at(u"...", ls)) && blankOrEnd(ls + 3 < le ? s[ls + 3] : -1)) {
          mark(ls, ls + 3, CodeToken::meta);
          pos = ls + 3;
          while (pos < le && isBlank(s[pos])) ++pos;
        }
        while (pos < le && s[pos] == '-' && blankOrEnd(pos + 1 < le ? s[pos + 1] : -1)) {
          indent = pos - ls;
          ++pos;
          while (pos < le && isBlank(s[pos])) ++pos;
        }
        const int colon = keyEnd(le);
        if (colon >= 0) {
          int e = colon;
          while (e > pos && isBlank(s[e - 1])) --e;
          mark(pos, e, CodeToken::property);
          indent = pos - ls;
          pos = colon + 1;
        }
        if (value(le)) blockIndent = indent;
      }
      ls = le + 1;
    }
  }

 private:
  bool value(int le) {
    while (pos < le && isBlank(s[pos])) ++pos;
    properties(le);
    if (pos >= le) return false;
    const int c = s[pos];
    if (c == '"' || c == '\'') {
      const int e = quoteEnd(pos, le);
      mark(pos, e, CodeToken::string);
      pos = e;
      comment(le);
      return false;
    }
    if (c == '#') {
      mark(pos, le, CodeToken::comment);
      pos = le;
      return false;
    }
    if (c == '|' || c == '>') {
      const int from = pos;
      while (pos < le && !isSpace(s[pos])) ++pos;
      mark(from, pos, CodeToken::meta);
      comment(le);
      return true;
    }
    if (c == '[' || c == '{') {
      flow(le);
      return false;
    }
    const int from = pos;
    int q = pos;
    while (q < le && !(s[q] == '#' && q > 0 && isSpace(s[q - 1]))) ++q;
    int e = q;
    while (e > from && isSpace(s[e - 1])) --e;
    plain(from, e);
    pos = q;
    comment(le);
    return false;
  }

  void plain(int from, int to) {
    if (from >= to) return;
    const std::u16string_view word = view(from, to);
    std::u16string lower(word);
    for (char16_t& c : lower) {
      if (c >= 'A' && c <= 'Z') c = char16_t(c + 32);
    }
    static const WordSet literals{u"true", u"false", u"null", u"yes", u"no", u"on", u"off", u"~"};
    thread_local const QRegularExpression number(QStringLiteral(
        "^[-+]?(?:[0-9][0-9_]*(?:\\.[0-9]*)?(?:[eE][-+]?[0-9]+)?|\\.[0-9]+|0x[0-9a-fA-F_]+|0o[0-7_]+|\\.(?:inf|Inf|INF|nan|NaN|NAN))$"));
    if (literals.count(lower)) {
      mark(from, to, CodeToken::literal);
    } else if (number.match(QStringView(text).mid(from, to - from)).hasMatch()) {
      mark(from, to, CodeToken::number);
    } else {
      mark(from, to, CodeToken::string);
    }
  }

  void comment(int le) {
    while (pos < le && isBlank(s[pos])) ++pos;
    if (pos < le && s[pos] == '#') {
      mark(pos, le, CodeToken::comment);
      pos = le;
    }
  }

  int quoteEnd(int q, int le) const {
    const int quote = s[q];
    for (int p = q + 1; p < le; ++p) {
      if (quote == '"' && s[p] == '\\') {
        ++p;
      } else if (quote == '\'' && s[p] == '\'' && p + 1 < le && s[p + 1] == '\'') {
        ++p;
      } else if (s[p] == quote) {
        return p + 1;
      }
    }
    return le;
  }

  void properties(int le) {
    while (pos < le && contains(u"&*!", s[pos])) {
      const int from = pos;
      while (pos < le && !contains(u"\t\n\r ,]}", s[pos])) ++pos;
      mark(from, pos, CodeToken::meta);
      while (pos < le && isBlank(s[pos])) ++pos;
    }
  }

  int keyEnd(int le) const {
    if (pos >= le) return -1;
    const int c = s[pos];
    if (c == '"' || c == '\'') {
      int p = quoteEnd(pos, le);
      while (p < le && isBlank(s[p])) ++p;
      return p < le && s[p] == ':' ? p : -1;
    }
    if (contains(u"[{&*!|>%@`#", c)) return -1;
    for (int p = pos; p < le; ++p) {
      if (s[p] == ':' && blankOrEnd(p + 1 < le ? s[p + 1] : -1)) return p;
      if (s[p] == '#' && p > pos && isSpace(s[p - 1])) return -1;
    }
    return -1;
  }

  void flow(int le) {
    while (pos < le) {
      const int c = s[pos];
      if (c == '#' && (pos == 0 || isSpace(s[pos - 1]))) {
        mark(pos, le, CodeToken::comment);
        pos = le;
      } else if (isSpace(c) || c == ',' || c == ':') {
        ++pos;
      } else if (c == '!' || c == '&' || c == '*') {
        properties(le);
      } else if (c == '"' || c == '\'') {
        const int e = quoteEnd(pos, le);
        int n = e;
        while (n < le && isBlank(s[n])) ++n;
        mark(pos, e, n < le && s[n] == ':' ? CodeToken::property : CodeToken::string);
        pos = e;
      } else if (c == '[' || c == '{') {
        ++depth_;
        ++pos;
      } else if (c == ']' || c == '}') {
        if (depth_ > 0) --depth_;
        ++pos;
      } else {
        const int from = pos;
        bool key = false;
        while (pos < le) {
          const int d = s[pos];
          if (contains(u"[]{},", d)) break;
          if (d == ':' && blankOrEnd(pos + 1 < le ? s[pos + 1] : -1)) {
            key = true;
            break;
          }
          if (d == '#' && pos > from && isSpace(s[pos - 1])) break;
          ++pos;
        }
        int e = pos;
        while (e > from && isSpace(s[e - 1])) --e;
        if (key) {
          mark(from, e, CodeToken::property);
        } else {
          plain(from, e);
        }
        if (pos == from) ++pos;
      }
    }
  }

  int depth_ = 0;
};

}  // namespace

void scanYaml(const QString& text, const Language& language, CodeMarks& marks, int start, int end) {
  YamlScanner(text, language, marks, start, end).scanAll();
}

}  // namespace vexa::highlight
