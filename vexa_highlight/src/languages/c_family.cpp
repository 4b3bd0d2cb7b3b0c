#include "vexa_highlight/src/languages/scanners.h"

namespace vexa::highlight {

namespace {

const std::u16string_view kEmpty;

// The end of a number starting at `from`; Swift takes no digit separators and no dot that no digit follows.
int cNumberEnd(const Scanner& sc, int from, bool swift) {
  int p = from;
  const bool hex = sc.at(u"0x", p) || sc.at(u"0X", p);
  if (hex) p += 2;
  const int digitsStart = p;
  bool dot = false;
  while (p < sc.end) {
    const int c = sc.s[p];
    const int n = sc.unit(p + 1);
    if (isWordUnit(c)) {
      const bool exponent = hex ? (c == 'p' || c == 'P') : (c == 'e' || c == 'E');
      p += exponent && (n == '+' || n == '-') && isDigit(sc.unit(p + 2)) ? 3 : 1;
    } else if (c == '\'' && !swift && p > from && isWordUnit(n)) {
      ++p;
    } else if (c == '.' && !dot && n != '.') {
      const int b = sc.s[p - 1 >= 0 ? p - 1 : 0];
      const bool hexLetter = (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
      if (isDigit(n) || (!swift && (p == digitsStart || isDigit(b) || (hex && hexLetter)))) {
        ++p;
        dot = true;
      } else {
        break;
      }
    } else {
      break;
    }
  }
  return p;
}

class CScanner : public Scanner {
 public:
  using Scanner::Scanner;

  bool special(int c) override {
    if (c == '#' && onlySpaceBefore(pos)) {
      if (continued()) {
        while (unit(pos) == '#') ++pos;
        lastToken = u"#";
        return true;
      }
      if (directiveLine()) return true;
    }
    if (c == '_' && hasInclude()) return true;
    if (c == '.' && isDigit(unit(pos + 1)) && !wordBefore(pos)) {
      number();
      return true;
    }
    if (c == '[' && unit(pos + 1) == '[' && attribute()) return true;
    if (c == '@' && objcAt()) return true;
    return Scanner::special(c);
  }

  void number() override {
    const int e = cNumberEnd(*this, pos, false);
    mark(pos, e, CodeToken::number);
    pos = e;
    value();
  }

  void word() override {
    const int from = pos;
    const std::u16string_view previousWord = lastWord;
    const std::u16string_view previousToken = lastToken;
    const size_t before = marks.size();
    Scanner::word();
    std::optional<CodeToken> token;
    if (marks.size() > before) {
      token = marks.back().token;
      marks.pop_back();
    }
    const std::u16string_view w = view(from, pos);
    if (!token) {
      if (w == u"defined" && onDirective(from)) {
        token = CodeToken::keyword;
      } else if (w.size() >= 3 && w.substr(w.size() - 2) == u"_t") {
        token = CodeToken::type;
      } else if (at(u"::", pos)) {
        token = CodeToken::type;
      }
    }
    if (token == CodeToken::type && !(language.roleOf(w) & kTypeWord) &&
        !(language.roleOf(previousWord) & kTypeIntroducer)) {
      if (unit(pos) == '(' || usedAsValue(previousWord, previousToken)) token.reset();
    }
    if (token) mark(from, pos, *token);
  }

 private:
  bool usedAsValue(std::u16string_view previousWord, std::u16string_view previousToken) const {
    int q = pos;
    while (isSpace(unit(q))) ++q;
    const int n = unit(q);
    if (at(u"::", q) || n == '&' || n == '*' || n == '<' || n == '{') return false;
    if (previousWord == u"case" || previousWord == u"return") return true;
    if (previousToken == u"=") return true;
    if (n == '=' && unit(q + 1) != '=') return true;
    if (previousToken == u"," || previousToken == u"{") return n == ',' || n == '}';
    if (previousToken == u"(" && n == ')') {
      int r = q + 1;
      while (isSpace(unit(r))) ++r;
      return unit(r) == ';';
    }
    return false;
  }

  bool onDirective(int p) {
    int q = lineStartOf(p);
    while (isBlank(unit(q))) ++q;
    return unit(q) == '#';
  }

  int wordEnd(int p) const {
    while (isWordUnit(unit(p))) ++p;
    return p;
  }

  bool continued() {
    const int ls = lineStartOf(pos);
    if (ls < 2) return false;
    if (s[ls - 2] == '\\') return true;
    return ls >= 3 && s[ls - 2] == '\r' && s[ls - 3] == '\\';
  }

  bool directiveLine() {
    int p = pos + 1;
    while (isBlank(unit(p))) ++p;
    const int nameStart = p;
    p = wordEnd(p);
    const std::u16string_view name = view(nameStart, p);
    const int le = lineEnd(pos);
    if (name == u"pragma") {
      const int w = solid(p);
      const std::u16string_view next = view(w, wordEnd(w));
      if (next != u"mark" && next != u"region" && next != u"endregion") return false;
      mark(pos, le, CodeToken::meta);
      pos = le;
    } else if (name == u"error" || name == u"warning") {
      mark(pos, p, CodeToken::meta);
      mark(solid(p), le, CodeToken::string);
      pos = le;
    } else if (name == u"if") {
      const int zero = solid(p);
      if (unit(zero) != '0' || isWordUnit(unit(zero + 1))) return false;
      const int r = solid(zero + 1);
      int commentStart = -1;
      if (r == le) {
      } else if (at(u"//", r) || at(u"/*", r)) {
        commentStart = r;
      } else {
        return false;
      }
      mark(pos, p, CodeToken::meta);
      mark(zero, zero + 1, CodeToken::number);
      const int found = skippedEnd(le);
      const int from = commentStart >= 0 ? commentStart : le + 1;
      const int to = found < end ? found - 1 : end;
      mark(from, to, CodeToken::comment);
      pos = std::max(found, pos + 1);
    } else {
      return false;
    }
    lastToken = kEmpty;
    return true;
  }

  // The start of the line that ends a block switched off at the line ending at `le`, or the end.
  int skippedEnd(int le) {
    int depth = 0;
    int line = le + 1;
    while (line < end) {
      const int next = lineEnd(line);
      int p = solid(line);
      if (unit(p) == '#') {
        p = solid(p + 1);
        const std::u16string_view name = view(p, wordEnd(p));
        if (name.substr(0, 2) == u"if") {
          ++depth;
        } else if (name == u"endif") {
          if (depth == 0) return line;
          --depth;
        } else if (depth == 0 && (name == u"else" || name.substr(0, 4) == u"elif")) {
          return line;
        }
      }
      line = next + 1;
    }
    return end;
  }

  bool hasInclude() {
    if (wordBefore(pos) || !at(u"__has_include")) return false;
    int p = pos + 13;
    if (at(u"_next", p)) p += 5;
    if (isWordUnit(unit(p))) return false;
    int q = solid(p);
    if (unit(q) != '(') return false;
    q = solid(q + 1);
    if (unit(q) != '<') return false;
    const int gt = findOnLine(q + 1, u">");
    if (gt < 0) return false;
    mark(q, gt + 1, CodeToken::string);
    pos = gt + 1;
    value();
    return true;
  }

  bool attribute() {
    // The first bracket after the opener must start the closing "]]": no bracket inside.
    const int q = findOnLine(pos + 2, u"[]");
    if (q < 0 || s[q] != ']' || unit(q + 1) != ']') return false;
    if (!isLetter(unit(solid(pos + 2)))) return false;
    mark(pos, q + 2, CodeToken::meta);
    pos = q + 2;
    lastToken = u"]";
    lastWord = kEmpty;
    return true;
  }

  bool objcAt() {
    const int n = unit(pos + 1);
    if (isDigit(n)) {
      const int e = cNumberEnd(*this, pos + 1, false);
      mark(pos, e, CodeToken::number);
      pos = e;
      value();
      return true;
    }
    if (!isLetter(n)) return false;
    const int p = wordEnd(pos + 1);
    const std::u16string_view w = view(pos + 1, p);
    if (w == u"YES" || w == u"NO" || w == u"true" || w == u"false") {
      mark(pos, p, CodeToken::literal);
      pos = p;
      value();
      return true;
    }
    if (w != u"property" || !language.atKeywords.count(w)) return false;
    mark(pos, p, CodeToken::keyword);
    pos = p;
    lastToken = kEmpty;
    lastWord = kEmpty;
    const int open = solid(p);
    if (unit(open) != '(') return true;
    const int close = findOnLine(open + 1, u")");
    if (close < 0) return true;
    static const WordSet attributes{u"nonatomic", u"atomic",   u"strong",   u"weak",     u"assign",
                                    u"copy",      u"retain",   u"readonly", u"readwrite", u"getter",
                                    u"setter",    u"unsafe_unretained", u"class", u"direct", u"nullable",
                                    u"nonnull",   u"null_unspecified",  u"null_resettable"};
    for (int q = open + 1; q < close;) {
      if (isLetter(s[q])) {
        const int e = wordEnd(q);
        if (attributes.count(view(q, e))) mark(q, e, CodeToken::keyword);
        q = e;
      } else {
        ++q;
      }
    }
    pos = close + 1;
    lastToken = u")";
    return true;
  }
};

class SwiftScanner : public Scanner {
 public:
  using Scanner::Scanner;

  bool string() override { return raw() || Scanner::string(); }

  void number() override {
    const int e = cNumberEnd(*this, pos, true);
    mark(pos, e, CodeToken::number);
    pos = e;
    value();
  }

  bool special(int c) override {
    if (c == '`') {
      const int partner = findOnLine(pos + 1, u"`");
      if (partner > pos + 1) {
        pos = partner + 1;
        value();
        return true;
      }
    }
    if (c == '$' && isDigit(unit(pos + 1))) {
      int e = pos + 1;
      while (isDigit(unit(e))) ++e;
      mark(pos, e, CodeToken::keyword);
      pos = e;
      value();
      return true;
    }
    return Scanner::special(c);
  }

  void word() override {
    const std::u16string_view previousWord = lastWord;
    const std::u16string_view previousToken = lastToken;
    const size_t before = marks.size();
    const int from = pos;
    Scanner::word();
    if (marks.size() == before) return;
    const std::u16string_view w = view(from, pos);
    const CodeToken token = marks.back().token;
    bool drop = false;
    if (token == CodeToken::type) {
      drop = previousToken == u"(" && !language.types.count(w) && bareArgument();
    } else if (token == CodeToken::keyword) {
      static const WordSet contextual{u"open",     u"prefix",      u"postfix",     u"infix",    u"optional",
                                      u"dynamic",  u"lazy",        u"package",     u"consume",  u"macro",
                                      u"distributed", u"convenience", u"required", u"indirect", u"isolated",
                                      u"sending",  u"borrowing",   u"consuming"};
      drop = (previousToken == u"." && w != u"self" && w != u"init") ||
             (contextual.count(w) && unit(pos) == '(') || previousWord == u"func" ||
             ((previousToken == u"(" || previousToken == u",") && labelAhead());
    }
    if (drop) marks.pop_back();
  }

 private:
  bool labelAhead() const {
    int p = pos;
    if (unit(p) == ':' && unit(p + 1) != ':') return true;
    if (unit(p) != ' ') return false;
    while (unit(p) == ' ') ++p;
    if (!isLetter(unit(p))) return false;
    while (isWordUnit(unit(p))) ++p;
    while (unit(p) == ' ') ++p;
    return unit(p) == ':' && unit(p + 1) != ':';
  }

  bool bareArgument() const {
    int p = pos;
    while (unit(p) == ' ') ++p;
    if (unit(p) != ')') return false;
    ++p;
    while (unit(p) == ' ') ++p;
    const int n = unit(p);
    return n < 0 || n == '\n' || contains(u";,)}", n);
  }

  // Literals framed by one or more "#".
  bool raw() {
    if (s[pos] != '#') return false;
    int h = pos;
    while (unit(h) == '#') ++h;
    const int hashes = h - pos;
    if (unit(h) == '/') {
      std::u16string closer = u"/";
      closer.append(size_t(hashes), u'#');
      if (longestSlashRun(h + 1) < hashes) return false;
      const size_t found = std::u16string_view(s + h + 1, size_t(end - h - 1)).find(closer);
      if (found == std::u16string_view::npos) return false;
      const int e = h + 1 + int(found + closer.size());
      mark(pos, e, CodeToken::string);
      pos = e;
      value();
      return true;
    }
    if (unit(h) != '"') return false;
    const bool triple = at(u"\"\"\"", h);
    std::u16string closer(triple ? 3 : 1, u'"');
    closer.append(size_t(hashes), u'#');
    std::u16string escape = u"\\";
    escape.append(size_t(hashes), u'#');
    const int escapeSize = int(escape.size());
    int segment = pos;
    int p = h + (triple ? 3 : 1);
    while (p < end) {
      if (at(closer, p)) {
        p += int(closer.size());
        break;
      }
      if (s[p] == '\n' && !triple) break;
      if (at(escape, p)) {
        if (unit(p + escapeSize) == '(' && !deep()) {
          Nest nest;
          mark(segment, p, CodeToken::string);
          mark(p, p + escapeSize + 1, CodeToken::meta);
          pos = p + escapeSize + 1;
          const auto savedToken = lastToken;
          const auto savedWord = lastWord;
          lastToken = kEmpty;
          lastWord = kEmpty;
          code(')');
          lastToken = savedToken;
          lastWord = savedWord;
          p = pos;
          if (p < end) {
            mark(p, p + 1, CodeToken::meta);
            ++p;
          }
          segment = p;
          continue;
        }
        p += escapeSize + 1;
        continue;
      }
      ++p;
    }
    pos = std::min(p, end);
    mark(segment, pos, CodeToken::string);
    value();
    return true;
  }

  // The longest run of "#" after any "/" at or after p: a closer with more "#" cannot follow, so
  // no search for one runs to the end again and again.
  int longestSlashRun(int p) {
    if (slashRuns_.empty()) {
      slashRuns_.assign(size_t(end - start + 1), -1);
      int best = -1;
      int run = 0;
      for (int q = end - 1; q >= start; --q) {
        if (s[q] == '/') best = std::max(best, run);
        run = s[q] == '#' ? run + 1 : 0;
        slashRuns_[size_t(q - start)] = best;
      }
    }
    return p >= end ? -1 : slashRuns_[size_t(p - start)];
  }

  std::vector<int> slashRuns_;
};

}  // namespace

std::unique_ptr<Scanner> makeCScanner(const QString& text, const Language& language, CodeMarks& marks, int start, int end) {
  return std::make_unique<CScanner>(text, language, marks, start, end);
}

std::unique_ptr<Scanner> makeSwiftScanner(const QString& text, const Language& language, CodeMarks& marks, int start,
                                          int end) {
  return std::make_unique<SwiftScanner>(text, language, marks, start, end);
}

}  // namespace vexa::highlight
