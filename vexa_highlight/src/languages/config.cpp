#include "vexa_highlight/src/languages/scanners.h"

namespace vexa::highlight {

namespace {

// Tab, line feed, carriage return and space.
bool blankUnit(int c) { return isSpace(c); }

// Ignore and attribute files: patterns, negations, macro definitions and attributes.
class IgnoreScanner : public Scanner {
 public:
  using Scanner::Scanner;

  void scanLines() {
    for (int ls = pos; ls < end;) {
      const int le = lineEnd(ls);
      if (le > ls) {
        if (s[ls] == '#') {
          mark(ls, le, CodeToken::comment);
        } else {
          line(ls, le);
        }
      }
      ls = le + 1;
    }
  }

 private:
  void line(int p, int le) {
    if (s[p] == '!') {
      mark(p, p + 1, CodeToken::keyword);
      ++p;
    }
    const bool macro = le - p >= 6 && at(u"[attr]", p);
    if (macro) {
      mark(p, p + 6, CodeToken::meta);
      p += 6;
    }
    const int patternStart = p;
    while (p < le && !blankUnit(s[p])) p += s[p] == '\\' ? 2 : 1;
    p = std::min(p, le);
    if (macro) mark(patternStart, p, CodeToken::property);
    struct Attribute {
      int prefix, name, nameEnd, value, valueEnd;
    };
    std::vector<Attribute> attributes;
    while (p < le) {
      while (p < le && blankUnit(s[p])) ++p;
      if (p >= le) break;
      int e = p;
      while (e < le && !blankUnit(s[e])) ++e;
      // [-!]?[\w.-]+(=\S+)?, with the ASCII word class.
      Attribute a{p, p, p, -1, -1};
      int q = p;
      if (s[q] == '-' || s[q] == '!') a.name = ++q;
      while (q < e && (isDigit(s[q]) || (s[q] < 128 && isLetter(s[q])) || s[q] == '.' || s[q] == '-')) ++q;
      a.nameEnd = q;
      if (a.nameEnd == a.name) return;
      if (q < e) {
        if (s[q] != '=' || q + 1 >= e) return;
        a.value = q + 1;
        a.valueEnd = e;
      }
      attributes.push_back(a);
      p = e;
    }
    for (const Attribute& a : attributes) {
      if (a.name > a.prefix) mark(a.prefix, a.name, CodeToken::keyword);
      mark(a.name, a.nameEnd, CodeToken::property);
      if (a.value >= 0) {
        const std::u16string_view v = view(a.value, a.valueEnd);
        mark(a.value, a.valueEnd, v == u"true" || v == u"false" ? CodeToken::literal : CodeToken::string);
      }
    }
  }
};

// INI, property and environment files, and build setting files (`xcconfig`).
class IniScanner : public Scanner {
 public:
  IniScanner(const QString& text, const Language& language, CodeMarks& marks, int start, int end, bool xcconfig)
      : Scanner(text, language, marks, start, end), xc_(xcconfig) {}

  void scanLines() {
    for (int ls = pos; ls < end;) {
      const int le = lineEnd(ls);
      int next = le + 1;
      int i = ls;
      while (i < le && isBlank(s[i])) ++i;
      bool blankLine = true;
      for (int q = i; q < le && blankLine; ++q) blankLine = blankUnit(s[q]);
      if (continued_) {
        value(i, le, false);
      } else if (blankLine) {
      } else if (xc_ ? at(u"//", i) : contains(u"!#;", s[i])) {
        mark(i, le, CodeToken::comment);
      } else if (xc_ && s[i] == '#') {
        directive(i, le);
      } else if (!xc_ && s[i] == '[') {
        section(i, le);
      } else {
        next = std::max(next, setting(i, le) + 1);
      }
      ls = next;
    }
  }

 private:
  // Marks a setting; gives the end of its value (a later line's end for a quoted value over lines).
  int setting(int i, int le) {
    int k = i;
    if (!xc_ && le - i >= 7 && at(u"export ", i)) {
      mark(i, i + 6, CodeToken::keyword);
      k = i + 6;
      while (k < le && isBlank(s[k])) ++k;
    }
    const int sep = separator(k, le);
    if (sep < 0) {
      value(k, le, false);
      return le;
    }
    key(k, sep);
    return assigned(sep + 1, le);
  }

  int separator(int k, int le) const {
    if (!xc_) {
      int remembered = -1;
      for (int p = k; p < le; ++p) {
        const int c = s[p];
        if (c == '\\') {
          ++p;
        } else if (c == '=') {
          return p;
        } else if (c == ':') {
          if (p + 1 >= le || blankUnit(s[p + 1])) return p;
          if (remembered < 0) remembered = p;
        }
      }
      return remembered;
    }
    int p = k;
    while (p < le && isWordUnit(s[p])) ++p;
    if (p == k) return -1;
    while (p < le && s[p] == '[') {
      while (p < le && s[p] != ']') ++p;
      if (p >= le) return -1;
      ++p;
    }
    while (p < le && isBlank(s[p])) ++p;
    return p < le && s[p] == '=' ? p : -1;
  }

  void key(int k, int sep) {
    int e = sep;
    while (e > k && blankUnit(s[e - 1])) --e;
    if (!xc_) {
      mark(k, e, CodeToken::property);
      return;
    }
    int nameEnd = k;
    while (nameEnd < e && isWordUnit(s[nameEnd])) ++nameEnd;
    mark(k, nameEnd, CodeToken::property);
    mark(nameEnd, e, CodeToken::meta);
  }

  int assigned(int p, int le) {
    while (p < le && isBlank(s[p])) ++p;
    if (!xc_ && p < le && (s[p] == '"' || s[p] == '\'')) {
      const int close = closingQuote(p);
      if (close >= 0) {
        quoted(p, close + 1);
        const int closeLineEnd = lineEnd(close);
        value(close + 1, closeLineEnd, false);
        return closeLineEnd;
      }
    }
    value(p, le, true);
    return le;
  }

  // The closing quote of a value opened at p, also on later lines, or -1. A search that finds none
  // finds none from any later opener of the same quote either, so it is made once.
  int closingQuote(int p) {
    const bool dq = s[p] == '"';
    int& missFrom = dq ? doubleMissFrom_ : singleMissFrom_;
    if (missFrom >= 0 && p + 1 >= missFrom) return -1;
    for (int q = p + 1; q < end; ++q) {
      if (dq && s[q] == '\\') {
        ++q;
      } else if (s[q] == s[p]) {
        return q;
      }
    }
    missFrom = p + 1;
    return -1;
  }

  bool opensQuote(int q) const {
    return s[q] == '"' || (!xc_ && s[q] == '\'' && !(q > 0 && isWordUnit(s[q - 1])));
  }

  void value(int p, int le, bool typed) {
    while (p < le && isBlank(s[p])) ++p;
    const int from = p;
    int commentAt = -1;
    for (int q = p; q < le;) {
      if (opensQuote(q)) {
        const int close = findOnLine(q + 1, s[q] == '"' ? std::u16string_view(u"\"") : std::u16string_view(u"'"));
        if (close >= 0 && close < le) {
          q = close + 1;
          continue;
        }
      }
      if (xc_ ? at(u"//", q) : ((s[q] == '#' || s[q] == ';') && q > 0 && blankUnit(s[q - 1]))) {
        commentAt = q;
        break;
      }
      ++q;
    }
    int textEnd = commentAt >= 0 ? commentAt : le;
    while (textEnd > from && blankUnit(s[textEnd - 1])) --textEnd;
    const std::u16string_view text = view(from, textEnd);
    if (typed && literalWord(text)) {
      mark(from, textEnd, CodeToken::literal);
    } else if (typed && numberText(text)) {
      mark(from, textEnd, CodeToken::number);
    } else {
      pieces(from, textEnd);
    }
    if (commentAt >= 0) mark(commentAt, le, CodeToken::comment);
    continued_ = !xc_ && commentAt < 0 && textEnd > from && s[textEnd - 1] == '\\';
  }

  static bool literalWord(std::u16string_view text) {
    if (text.size() < 2 || text.size() > 5) return false;
    std::u16string lower(text);
    for (char16_t& c : lower) {
      if (c >= 'A' && c <= 'Z') c = char16_t(c + 32);
    }
    return lower == u"true" || lower == u"false" || lower == u"on" || lower == u"off" || lower == u"yes" ||
           lower == u"no";
  }

  // [-+]?digits(.digits)?, ASCII digits only.
  static bool numberText(std::u16string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    const size_t digits = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i == digits) return false;
    if (i < text.size() && text[i] == '.') {
      const size_t fraction = ++i;
      while (i < text.size() && isDigit(text[i])) ++i;
      if (i == fraction) return false;
    }
    return i == text.size();
  }

  void pieces(int from, int to) {
    for (int q = from; q < to;) {
      if (s[q] == '\\') {
        q += 2;
        continue;
      }
      if (opensQuote(q)) {
        const int close = findOnLine(q + 1, s[q] == '"' ? std::u16string_view(u"\"") : std::u16string_view(u"'"));
        if (close >= 0 && close < to) {
          quoted(q, close + 1);
          q = close + 1;
          continue;
        }
      }
      if (s[q] == '$') {
        const int r = reference(q, to);
        if (r > q) {
          mark(q, r, CodeToken::meta);
          q = r;
          continue;
        }
      }
      ++q;
    }
  }

  void quoted(int from, int to) {
    if (s[from] == '\'') {
      mark(from, to, CodeToken::string);
      return;
    }
    int segment = from;
    for (int q = from + 1; q < to - 1;) {
      if (s[q] == '\\') {
        q += 2;
      } else if (s[q] == '$' && reference(q, to - 1) > q) {
        const int r = reference(q, to - 1);
        mark(segment, q, CodeToken::string);
        mark(q, r, CodeToken::meta);
        q = segment = r;
      } else {
        ++q;
      }
    }
    mark(segment, to, CodeToken::string);
  }

  // The end of a "$" reference at q within the limit, or q when there is none.
  int reference(int q, int limit) {
    const int n = unit(q + 1);
    if (n == '(' || n == '{') {
      const int e = balancedEnd(q + 1);
      return e > limit ? q : e;
    }
    int p = q + 1;
    if (p >= limit || !isLetter(s[p])) return q;
    while (p < limit && isWordUnit(s[p])) ++p;
    return p;
  }

  void section(int i, int le) {
    int lastClose = -1;
    int stop = le;
    for (int q = i + 1; q < le;) {
      const int c = s[q];
      if (c == '"') {
        const int close = findOnLine(q + 1, u"\"");
        if (close < 0 || close >= le) {
          stop = q;
          break;
        }
        q = close + 1;
        continue;
      }
      if ((c == '#' || c == ';') && blankUnit(s[q - 1])) {
        stop = q;
        break;
      }
      if (c == ']') lastClose = q;
      ++q;
    }
    const int sectionEnd = lastClose >= 0 ? lastClose + 1 : stop;
    mark(i, sectionEnd, CodeToken::type);
    int r = sectionEnd;
    while (r < le && isBlank(s[r])) ++r;
    if (r < le && (s[r] == '#' || s[r] == ';')) mark(r, le, CodeToken::comment);
  }

  void directive(int i, int le) {
    int p = i + 1;
    while (p < le && isLetter(s[p])) ++p;
    if (p < le && s[p] == '?') ++p;
    mark(i, p, CodeToken::meta);
    value(p, le, false);
  }

  bool xc_;
  bool continued_ = false;
  int doubleMissFrom_ = -1;
  int singleMissFrom_ = -1;
};

}  // namespace

void scanIgnore(const QString& text, const Language& language, CodeMarks& marks, int start, int end) {
  IgnoreScanner(text, language, marks, start, end).scanLines();
}

void scanIni(const QString& text, const Language& language, CodeMarks& marks, int start, int end, bool xcconfig) {
  IniScanner(text, language, marks, start, end, xcconfig).scanLines();
}

}  // namespace vexa::highlight
