#include <optional>

#include "vexa_highlight/src/languages/scanners.h"

namespace vexa::highlight {

namespace {

enum class CssMode { selector, value, prelude };

bool nameStarter(int c) { return c > 127 || (c >= 0 && (kAsciiClass[c] & 1)); }
bool nameUnit(int c) { return nameStarter(c) || isDigit(c) || c == '-'; }
bool isHex(int c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool numberUnit(int c) { return isWordUnit(c) || c == '.' || c == '%'; }

bool oneOf(const QString& word, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (word == QLatin1String(w)) return true;
  }
  return false;
}

class CssScanner : public Scanner {
 public:
  CssScanner(const QString& text, const Language& language, CodeMarks& marks, int start, int end, bool scss,
             bool inlineStyle = false, CssMode mode = CssMode::selector)
      : Scanner(text, language, marks, start, end), scss_(scss), depth_(inlineStyle ? 1 : 0), mode_(mode) {}

  void scanAll() {
    while (pos < end) {
      const int c = s[pos];
      const int n = unit(pos + 1);
      if (c == '/' && n == '*') {
        const int close = find(u"*/", pos + 2);
        const int to = close < 0 ? end : close + 2;
        mark(pos, to, CodeToken::comment);
        pos = to;
      } else if (scss_ && c == '/' && n == '/' && before(pos) != ':') {
        const int e = lineEnd(pos);
        mark(pos, e, CodeToken::comment);
        pos = e;
      } else if (c == '"' || c == '\'') {
        cssString();
      } else if (scss_ && c == '#' && n == '{' && !deep()) {
        interpolation();
      } else if (c == '@' && nameStarter(n)) {
        atWord();
      } else if (c == '{' || c == ';' || c == '}') {
        if (c == '{') ++depth_;
        if (c == '}' && depth_ > 0) --depth_;
        mode_ = CssMode::selector;
        atRule_.clear();
        parens_ = 0;
        ++pos;
      } else if (scss_ && c == '$' && nameStarter(n)) {
        const int from = pos++;
        name(CodeToken::meta, from);
        if (mode_ == CssMode::selector && nextSolid(pos) == ':') {
          pos = solid(pos) + 1;
          mode_ = CssMode::value;
        }
      } else if (mode_ == CssMode::selector && depth_ > 0 && (nameStarter(c) || c == '-') && declarationStart()) {
        // declarationStart moved past the ':'.
      } else if (mode_ == CssMode::prelude) {
        inPrelude(c);
      } else if (mode_ == CssMode::value) {
        inValue(c);
      } else {
        inSelector(c);
      }
    }
  }

 private:
  int find(std::u16string_view needle, int from) const {
    const std::u16string_view rest = view(std::min(from, end), end);
    const size_t at = rest.find(needle);
    return at == std::u16string_view::npos ? -1 : from + int(at);
  }

  void atWord() {
    const int from = pos;
    int q = pos + 1;
    while (nameUnit(unit(q))) ++q;
    const int sb = solidBefore(from);
    if (scss_ && (mode_ != CssMode::selector || unit(q) == ':' || (sb >= 0 && !contains(u"\n\r{};/>", sb)))) {
      mark(from, q, CodeToken::meta);
      pos = q;
      if (mode_ == CssMode::selector) {
        if (pos < end) ++pos;
        mode_ = CssMode::value;
      }
      return;
    }
    mark(from, q, CodeToken::keyword);
    atRule_ = text.mid(from + 1, q - from - 1).toLower();
    mode_ = CssMode::prelude;
    parens_ = 0;
    pos = q;
  }

  // Marks a declaration's property and moves into its value when the name at the cursor has one.
  bool declarationStart() {
    const int colon = declaration();
    if (colon < 0) return false;
    int e = colon;
    while (e > pos && isSpace(s[e - 1])) --e;
    mark(pos, e, CodeToken::property);
    pos = colon + 1;
    mode_ = CssMode::value;
    return true;
  }

  void inSelector(int c) {
    const int n = unit(pos + 1);
    const int from = pos;
    if ((c == '.' || c == '#' || (scss_ && c == '%')) && (nameStarter(n) || n == '-' || n == '\\')) {
      ++pos;
      name(CodeToken::type, from);
    } else if (c == ':' && (n == ':' || nameStarter(n) || n == '-')) {
      pos += n == ':' ? 2 : 1;
      name(CodeToken::meta, from);
    } else if (isDigit(c)) {
      while (numberUnit(unit(pos))) ++pos;
      mark(from, pos, CodeToken::number);
    } else if (nameStarter(c) || c == '&' || c == '*') {
      ++pos;
      name(CodeToken::keyword, from);
      if (scss_ && view(from, pos) == u"when") {
        mode_ = CssMode::prelude;
        atRule_ = QStringLiteral("when");
      }
    } else if (c == '[') {
      attribute();
    } else {
      ++pos;
    }
  }

  void inValue(int c) {
    const int n = unit(pos + 1);
    const int from = pos;
    if (c == '#' && isWordUnit(n)) {
      ++pos;
      name(CodeToken::number, from);
    } else if (c == '(' || c == ')') {
      if (c == '(') ++parens_;
      else if (parens_ > 0) --parens_;
      ++pos;
    } else if ((c == 'U' || c == 'u') && n == '+' && isHex(unit(pos + 2))) {
      pos += 2;
      while (isHex(unit(pos)) || unit(pos) == '?' || unit(pos) == '-') ++pos;
      mark(from, pos, CodeToken::number);
    } else if (isDigit(c) || (c == '.' && isDigit(n)) ||
               ((c == '-' || c == '+') && !wordBefore(pos) && (isDigit(n) || (n == '.' && isDigit(unit(pos + 2)))))) {
      ++pos;
      while (numberUnit(unit(pos))) ++pos;
      mark(from, pos, CodeToken::number);
    } else if (c == '!' && nameStarter(n)) {
      ++pos;
      name(CodeToken::keyword, from);
    } else if (c == '-' && n == '-') {
      name(CodeToken::property, from);
    } else if (!nameStarter(c) && !(c == '-' && nameStarter(n))) {
      ++pos;
    } else if (cssWord()) {
      mark(from, pos, nextSolid(pos) == ':' ? CodeToken::property : CodeToken::literal);
    }
  }

  void inPrelude(int c) {
    const int n = unit(pos + 1);
    const int from = pos;
    if ((c == '%' || c == '.') && (nameStarter(n) || n == '-')) {
      ++pos;
      name(CodeToken::type, from);
      return;
    }
    if (c == ':' && (parens_ == 0 || function_ == QLatin1String("selector")) && (nameStarter(n) || n == ':')) {
      pos += n == ':' ? 2 : 1;
      name(CodeToken::meta, from);
      return;
    }
    if (c == '(' || c == ')' || (!nameStarter(c) && !(c == '-' && nameStarter(n)))) {
      inValue(c);
      return;
    }
    if (!cssWord()) return;
    const QString w = text.mid(from, pos - from).toLower();
    const bool mediaLike = oneOf(atRule_, {"media", "supports", "container", "import", "custom-media"});
    std::optional<CodeToken> kind;
    if (oneOf(w, {"and", "or", "not", "only", "in", "as", "from", "through", "to", "if", "with", "hide", "show"})) {
      kind = CodeToken::keyword;
    } else if (oneOf(w, {"true", "false", "null"})) {
      kind = CodeToken::literal;
    } else if (nextSolid(pos) == ':') {
      kind = CodeToken::property;
    } else if (solidBefore(from) == ':') {
      kind = CodeToken::literal;
    } else if (mediaLike && parens_ > 0 && (contains(u"<>=", nextSolid(pos)) || contains(u"<>=", solidBefore(from)))) {
      kind = CodeToken::property;
    } else if (mediaLike && parens_ == 0 && oneOf(w, {"all", "print", "screen", "speech"})) {
      kind = CodeToken::literal;
    }
    if (kind) mark(from, pos, *kind);
  }

  // A word from the cursor; false for a function name (the cursor then stands at its "(").
  bool cssWord() {
    const int from = pos++;
    while (true) {
      const int c = unit(pos);
      if (isWordUnit(c) || c == '-' || (scss_ && c == '.' && nameStarter(unit(pos + 1)))) {
        ++pos;
      } else {
        break;
      }
    }
    if (unit(pos) != '(') return true;
    function_ = text.mid(from, pos - from).toLower();
    if (function_ == QLatin1String("url")) {
      int q = pos + 1;
      while (q < end && isSpace(s[q])) ++q;
      if (unit(q) != '"' && unit(q) != '\'') {
        const int close = find(u")", pos + 1);
        mark(pos + 1, close < 0 ? end : close, CodeToken::string);
        pos = close < 0 ? end : close + 1;
      }
    }
    return false;
  }

  void name(CodeToken kind, int from) {
    while (pos < end) {
      const int c = s[pos];
      if (nameUnit(c)) {
        ++pos;
      } else if (c == '\\' && pos + 1 < end && s[pos + 1] != '\n') {
        pos += 2;
      } else {
        break;
      }
    }
    mark(from, pos, kind);
  }

  void attribute() {
    ++pos;
    while (isBlank(unit(pos))) ++pos;
    const int from = pos;
    while (nameUnit(unit(pos))) ++pos;
    mark(from, pos, CodeToken::property);
    while (pos < end && s[pos] != ']' && s[pos] != '\n') {
      const int c = s[pos];
      if (c == '"' || c == '\'') {
        cssString();
      } else if (c == '=') {
        const int v = ++pos;
        while (nameUnit(unit(pos))) ++pos;
        mark(v, pos, CodeToken::string);
      } else {
        ++pos;
      }
    }
    if (unit(pos) == ']') ++pos;
  }

  // The ':' of the declaration that starts at the cursor, or -1. The search result is kept, so the
  // names of a long selector inside a block ask for it once.
  int declaration() {
    if (!(memo_.from >= 0 && pos >= memo_.from && pos <= memo_.stop)) {
      memo_ = {pos, end, Stop::end, {}, 0};
      int q = pos;
      while (q < end) {
        const int c = s[q];
        if (c == '"' || c == '\'') {
          int r = q + 1;
          while (r < end && s[r] != c) r += s[r] == '\\' ? 2 : 1;
          if (r >= end) break;
          q = r + 1;
          continue;
        }
        if (c == '#' && unit(q + 1) == '{') {
          q = balancedEnd(q + 1);
          continue;
        }
        if (c == ':') memo_.colons.push_back(q);
        if (c == ';' || c == '}' || c == '{') {
          memo_.stop = q;
          memo_.kind = c == '{' ? Stop::brace : Stop::semicolon;
          break;
        }
        ++q;
      }
      memo_.stop = std::min(memo_.stop, end);
    }
    while (memo_.next < memo_.colons.size() && memo_.colons[memo_.next] < pos) ++memo_.next;
    if (memo_.next == memo_.colons.size()) return -1;
    const int colon = memo_.colons[memo_.next];
    if (memo_.kind != Stop::brace) return colon;
    if (!contains(u"\t\n\r ", unit(colon + 1))) return -1;
    for (int q = colon + 1; q < memo_.stop; ++q) {
      if (!isSpace(s[q])) return -1;
    }
    return colon;
  }

  void cssString() {
    const int q = s[pos];
    int part = pos;
    int p = pos + 1;
    while (p < end) {
      const int c = s[p];
      if (c == '\n') break;
      if (c == '\\') {
        p += 2;
      } else if (c == q) {
        ++p;
        break;
      } else if (scss_ && c == '#' && unit(p + 1) == '{' && !deep()) {
        mark(part, p, CodeToken::string);
        pos = p;
        interpolation();
        p = part = pos;
      } else {
        ++p;
      }
    }
    p = std::min(p, end);
    mark(part, p, CodeToken::string);
    pos = p;
  }

  void interpolation() {
    mark(pos, pos + 2, CodeToken::meta);
    const int after = balancedEnd(pos + 1);
    const bool closed = after > pos + 2 && after <= end && s[after - 1] == '}';
    const int inner = closed ? after - 1 : end;
    {
      Nest nest;
      CssScanner(text, language, marks, pos + 2, inner, true, false, CssMode::value).scanAll();
    }
    if (closed) mark(inner, after, CodeToken::meta);
    pos = closed ? after : end;
  }

  int solidBefore(int p) const {
    int q = p - 1;
    while (q >= 0 && isBlank(s[q])) --q;
    return q < 0 ? -1 : s[q];
  }

  enum class Stop { end, semicolon, brace };
  struct Declarations {
    int from = -1;
    int stop = -1;
    Stop kind = Stop::end;
    std::vector<int> colons;
    size_t next = 0;
  };

  bool scss_;
  int depth_;
  CssMode mode_;
  QString atRule_;
  int parens_ = 0;
  QString function_;
  Declarations memo_;
};

}  // namespace

void scanCss(const QString& text, const Language& language, CodeMarks& marks, int start, int end, bool scss) {
  CssScanner(text, language, marks, start, end, scss).scanAll();
}

void scanInlineStyle(const QString& text, CodeMarks& marks, int start, int end) {
  const Language* css = languageRecord(QStringLiteral("css"));
  if (!css || Scanner::deep()) return;
  Nest nest;
  CssScanner(text, *css, marks, start, end, false, true).scanAll();
}

}  // namespace vexa::highlight
