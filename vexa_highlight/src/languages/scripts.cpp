#include <algorithm>
#include <unordered_map>

#include "vexa_highlight/src/languages/scanners.h"

namespace vexa::highlight {

namespace {

const std::u16string_view kEmpty;
const std::u16string_view kNul(u"\0", 1);

// A pending heredoc.
struct Heredoc {
  int bodyStart = 0;
  int endLineStart = 0;
  int endLineEnd = 0;
  Interp interpolation = Interp::none;
  bool script = false;
};

// The lines of a range by their content after stripping leading characters of a set (and one
// trailing CR), so that finding a heredoc's end line is a lookup, not a search to the end of the
// text for every opener. Lookups come at ascending positions, so each chain is walked once.
class LineIndex {
 public:
  LineIndex(const Scanner& sc, std::u16string_view strip) {
    lines_.reserve(size_t(std::count(sc.s + sc.start, sc.s + sc.end, u'\n') + 1));
    for (int ls = sc.start; ls < sc.end;) {
      int le = ls;
      while (le < sc.end && sc.s[le] != '\n') ++le;
      int p = ls;
      while (p < le && contains(strip, sc.s[p])) ++p;
      int e = le;
      if (e > p && sc.s[e - 1] == '\r') --e;
      lines_.push_back({ls, le, sc.view(p, e)});
      ls = le + 1;
    }
    next_.assign(lines_.size(), -1);
    size_t capacity = 16;
    while (capacity < lines_.size() * 2) capacity *= 2;
    table_.assign(capacity, {});
    mask_ = capacity - 1;
    for (int i = int(lines_.size()) - 1; i >= 0; --i) {
      Entry& entry = slot(lines_[size_t(i)].content);
      entry.content = lines_[size_t(i)].content;
      next_[size_t(i)] = entry.head;
      entry.head = i;
    }
  }

  // The first line at or after `from` whose content is `content`: {start, end}, or {-1, -1}.
  std::pair<int, int> find(std::u16string_view content, int from) {
    Entry& entry = slot(content);
    int i = entry.head;
    while (i >= 0 && lines_[size_t(i)].start < from) i = next_[size_t(i)];
    entry.head = i;
    if (i < 0) return {-1, -1};
    return {lines_[size_t(i)].start, lines_[size_t(i)].end};
  }

 private:
  struct Line {
    int start;
    int end;
    std::u16string_view content;
  };
  // One open-addressing table, no allocation per line: chains of equal lines run through next_.
  struct Entry {
    std::u16string_view content;
    int head = -1;
  };

  Entry& slot(std::u16string_view content) {
    for (size_t i = std::hash<std::u16string_view>()(content) & mask_;; i = (i + 1) & mask_) {
      Entry& entry = table_[i];
      // A slot is free until a content is stored (a stored view is never null, even when empty).
      if (entry.content.data() == nullptr || entry.content == content) return entry;
    }
  }

  std::vector<Line> lines_;
  std::vector<int> next_;
  std::vector<Entry> table_;
  size_t mask_ = 0;
};

class ScriptScanner : public Scanner {
 public:
  using Scanner::Scanner;

 protected:
  bool queue(std::u16string_view delimiter, std::u16string_view strip, Interp interpolation, bool script = false) {
    const int bodyStart = heredocs_.empty() ? lineEnd(pos) + 1 : heredocs_.back().endLineEnd + 1;
    if (bodyStart >= end) return false;
    std::unique_ptr<LineIndex>& index = strip.empty() ? plain_ : strip == u"\t" ? tabs_ : blanks_;
    if (!index) index = std::make_unique<LineIndex>(*this, strip);
    const auto [lineStart, lineEndAt] = index->find(delimiter, bodyStart);
    if (lineStart < 0) return false;
    heredocs_.push_back({bodyStart, lineStart, lineEndAt, interpolation, script});
    return true;
  }

  bool queued() const { return !heredocs_.empty(); }

  void heredocBodies() {
    for (const Heredoc& h : heredocs_) {
      const int lineEndAt = std::min(h.endLineEnd, end);
      if (h.script && !deep()) {
        {
          Nest nest;
          makeScanner(text, language, marks, h.bodyStart, h.endLineStart)->run();
        }
        mark(h.endLineStart, lineEndAt, CodeToken::string);
      } else if (h.interpolation == Interp::none || h.script) {
        mark(h.bodyStart, lineEndAt, CodeToken::string);
      } else {
        interpolated(h.bodyStart, lineEndAt, h.interpolation);
      }
    }
    pos = std::max(pos, heredocs_.back().endLineEnd);
    heredocs_.clear();
  }

  void interpolated(int from, int to, Interp interpolation) {
    if (from >= to) return;
    if (deep()) {
      mark(from, to, CodeToken::string);
      return;
    }
    Nest nest;
    makeScanner(text, language, marks, from, to)->quoted(from, kNul, true, from, false, false, interpolation);
  }

 private:
  std::vector<Heredoc> heredocs_;
  std::unique_ptr<LineIndex> plain_, tabs_, blanks_;
};

// ---- Python

class PythonScanner : public ScriptScanner {
 public:
  using ScriptScanner::ScriptScanner;

  void word() override {
    const int from = pos;
    const int p = from + (at(u"match") ? 5 : at(u"case") ? 4 : 0);
    if (p > from && !isWordUnit(unit(p)) && !softKeyword(from, p)) {
      const std::u16string_view w = view(from, p);
      pos = p;
      lastToken = w;
      lastWord = w;
      return;
    }
    Scanner::word();
  }

  void code(int closer) override {
    if (closer != '}') {
      Scanner::code(closer);
      return;
    }
    field();
  }

 private:
  bool softKeyword(int from, int to) const {
    if (!onlySpaceBefore(from) || unit(to) != ' ') return false;
    const int q = solid(to);
    const int c = unit(q);
    return isWordUnit(c) || contains(u"([{\"'", c) || (c == '-' && unit(q + 1) != '=');
  }

  // A replacement field; the cursor stands behind its "{" and is left on its "}".
  void field() {
    int close = pos;
    for (int depth = 1; close < end; ++close) {
      if (s[close] == '{') ++depth;
      if (s[close] == '}' && --depth == 0) break;
    }
    int q = pos;
    for (int level = 0; q < close;) {
      const int c = s[q];
      if (c == '"' || c == '\'') {
        int r = q + 1;
        while (r < close && s[r] != c) ++r;
        q = r < close ? r + 1 : close;
        continue;
      }
      if (c == '(' || c == '[' || c == '{') {
        ++level;
      } else if (c == ')' || c == ']' || c == '}') {
        --level;
      } else if (level == 0 && (c == ':' || (c == '!' && unit(q + 1) != '='))) {
        break;
      }
      ++q;
    }
    const int expressionEnd = std::min(q, close);
    if (!deep()) {
      Nest nest;
      makeScanner(text, language, marks, pos, expressionEnd)->run();
    }
    for (int p = expressionEnd; p < close;) {
      if (s[p] != '{' || deep()) {
        ++p;
        continue;
      }
      Nest nest;
      mark(p, p + 1, CodeToken::meta);
      pos = p + 1;
      field();
      if (pos < end && s[pos] == '}') {
        mark(pos, pos + 1, CodeToken::meta);
        ++pos;
      }
      p = std::max(pos, p + 1);
    }
    pos = close;
  }
};

// ---- Ruby

class RubyScanner : public ScriptScanner {
 public:
  using ScriptScanner::ScriptScanner;

  bool expressionStart() const override {
    static const WordSet words{u"if", u"elsif", u"unless", u"when", u"while", u"until", u"and", u"or", u"not", u"then"};
    return Scanner::expressionStart() || words.count(lastToken) > 0;
  }

  bool special(int c) override {
    if (c == '\n' && queued()) {
      heredocBodies();
      return true;
    }
    if (c == '<' && heredoc()) return true;
    if (c == '%' && percent()) return true;
    return Scanner::special(c);
  }

  bool comment() override {
    if (at(u"=begin") && (pos == 0 || s[pos - 1] == '\n')) {
      const size_t found = std::u16string_view(s + pos, size_t(end - pos)).find(u"\n=end");
      const int e = found == std::u16string_view::npos ? end : lineEnd(pos + int(found) + 1);
      mark(pos, e, CodeToken::comment);
      pos = e;
      return true;
    }
    return Scanner::comment();
  }

 private:
  bool heredoc() {
    if (!at(u"<<")) return false;
    int p = pos + 2;
    std::u16string_view strip;
    if (unit(p) == '~' || unit(p) == '-') {
      strip = u" \t";
      ++p;
    }
    int quote = -1;
    if (contains(u"'\"`", unit(p))) quote = s[p++];
    const int wordStart = p;
    if (!isLetter(unit(p))) return false;
    while (isWordUnit(unit(p))) ++p;
    const std::u16string_view delimiter = view(wordStart, p);
    if (quote >= 0) {
      if (unit(p) != quote) return false;
      ++p;
    }
    if (!queue(delimiter, strip, quote == '\'' ? Interp::none : Interp::hashBrace)) return false;
    mark(pos, p, CodeToken::string);
    pos = p;
    value();
    return true;
  }

  bool percent() {
    int p = pos + 1;
    int type = -1;
    int delimiter;
    if (contains(u"qQwWiIrsx", unit(p))) {
      type = s[p];
      delimiter = unit(p + 1);
      if (delimiter < 0 || isWordUnit(delimiter) || isSpace(delimiter)) return false;
      p += 2;
    } else {
      delimiter = unit(p);
      if (!contains(u"([{<|!/^", delimiter) || !expressionStart()) return false;
      p += 1;
    }
    int closer = delimiter;
    if (delimiter == '(') closer = ')';
    if (delimiter == '[') closer = ']';
    if (delimiter == '{') closer = '}';
    if (delimiter == '<') closer = '>';
    const bool nests = closer != delimiter;
    for (int level = 0; p < end;) {
      const int c = s[p];
      if (c == '\\') {
        p += 2;
      } else if (nests && c == delimiter) {
        ++level;
        ++p;
      } else if (c == closer) {
        ++p;
        if (level-- == 0) break;
      } else {
        ++p;
      }
    }
    p = std::min(p, end);
    if (type == 'r') {
      while (isLetter(unit(p))) ++p;
    }
    if (type == 'i' || type == 'I' || type == 's') {
      mark(pos, p, CodeToken::literal);
    } else if (type == 'q' || type == 'w') {
      mark(pos, p, CodeToken::string);
    } else {
      interpolated(pos, p, Interp::hashBrace);
    }
    pos = p;
    value();
    return true;
  }
};

// ---- SQL

class SqlScanner : public ScriptScanner {
 public:
  using ScriptScanner::ScriptScanner;

  bool string() override {
    const int c = s[pos];
    int quoteAt = pos;
    bool escapes = false;
    if (contains(u"EeNnXxBb", c) && unit(pos + 1) == '\'' && !wordBefore(pos)) {
      quoteAt = pos + 1;
      escapes = c == 'E' || c == 'e';
    }
    const int quote = s[quoteAt];
    if (quote != '"' && quote != '\'' && quote != '`') return false;
    quoted(quoteAt + 1, view(quoteAt, quoteAt + 1), quote == '\'', pos, !escapes, true);
    return true;
  }

  bool special(int c) override {
    if (c == '$') return parameter();
    return Scanner::special(c);
  }

 private:
  bool parameter() {
    const int n = unit(pos + 1);
    int p = pos + 1;
    if (isDigit(n)) {
      while (isDigit(unit(p))) ++p;
    } else if (n == '$') {
      p = pos + 2;
    } else if (isLetter(n)) {
      while (isWordUnit(unit(p))) ++p;
      if (unit(p) != '$') return false;
      ++p;
    } else {
      return false;
    }
    mark(pos, p, CodeToken::meta);
    pos = p;
    value();
    return true;
  }
};

// ---- Go

class GoScanner : public ScriptScanner {
 public:
  using ScriptScanner::ScriptScanner;

  void word() override {
    const int from = pos;
    const int place = typePlace(from);
    const size_t before = marks.size();
    Scanner::word();
    carriedPlace_ = 0;
    if (marks.size() == before) {
      const int next = unit(pos);
      if (place != 0 && next == '.' && isLetter(unit(pos + 1))) {
        carriedPlace_ = place;
      } else if (next == '{' || (place != 0 && next != '(' && (place == 2 || capitalised(view(from, pos))))) {
        mark(from, pos, CodeToken::type);
      }
    }
    previousWord_ = view(from, pos);
    previousWordEnd_ = pos;
  }

 private:
  int typePlace(int from) const {
    const int b = before(from);
    const int bb = before(from - 1);
    if (carriedPlace_ != 0 && b == '.') return carriedPlace_;
    if (isBlank(b)) return afterName(from - 1) ? 2 : 0;
    if (b == '(') return bb == '.' || (previousWord_ == u"new" && previousWordEnd_ == from - 1) ? 2 : 0;
    if (b == ']') return 2;
    if (b == '*') {
      if (isBlank(bb)) return afterName(from - 2) ? 2 : 0;
      if (bb == '(') return before(from - 2) == '.' ? 2 : 1;
      if (bb == ']') return 2;
      if (bb == ',' || bb == '[') return 1;
    }
    return 0;
  }

  // Whether the blanks ending at `at` follow a name.
  bool afterName(int at) const {
    int q = at;
    while (q >= 0 && isBlank(s[q])) --q;
    if (q < 0) return false;
    if (s[q] == ')') return true;
    if (previousWordEnd_ != q + 1 || previousWord_.empty() || !isLetter(previousWord_[0])) return false;
    return previousWord_ == u"chan" ||
           (!language.keywords.count(previousWord_) && !language.literals.count(previousWord_));
  }

  std::u16string_view previousWord_;
  int previousWordEnd_ = -1;
  int carriedPlace_ = 0;
};

// ---- Rust

class RustScanner : public ScriptScanner {
 public:
  using ScriptScanner::ScriptScanner;

  void word() override {
    if (s[pos] == 'r' && unit(pos + 1) == '#' && isLetter(unit(pos + 2))) {
      const int from = pos;
      pos += 2;
      while (isWordUnit(unit(pos))) ++pos;
      lastToken = view(from, pos);
      lastWord = lastToken;
      return;
    }
    const int from = pos;
    const size_t before = marks.size();
    Scanner::word();
    if (marks.size() == before && pos - from == 1 && isUpper(s[from])) mark(from, pos, CodeToken::type);
  }
};

// ---- shell

class ShellScanner : public ScriptScanner {
 public:
  using ScriptScanner::ScriptScanner;

  void code(int closer) override {
    if (closer != ')') {
      Scanner::code(closer);
      return;
    }
    const State saved = state_;
    if (unit(pos) == '(') {
      mark(pos, pos + 1, CodeToken::meta);
      ++pos;
      state_.commandNext = false;
      ++arithmetic_;
      Scanner::code(')');
      --arithmetic_;
      if (pos < end) {
        mark(pos, pos + 1, CodeToken::meta);
        ++pos;
      }
    } else {
      separate();
    }
    Scanner::code(')');
    state_ = saved;
  }

  bool string() override {
    begin();
    return Scanner::string();
  }

  bool special(int c) override {
    begin();
    switch (c) {
      case '\n':
        if (queued()) {
          heredocBodies();
          return true;
        }
        separate();
        return false;
      case '!':
      case '{':
        if (state_.commandWord && isSpace(unit(pos + 1))) state_.commandNext = true;
        return false;
      case '&':
        if (before(pos) == '>' || before(pos) == '<' || unit(pos + 1) == '>') return false;
        separate();
        return false;
      case '(':
        if (before(pos) == '=') {
          state_.commandNext = false;
        } else {
          separate();
        }
        return false;
      case ')':
      case ';':
      case '|':
        separate();
        return false;
      case '.':
        if (state_.commandWord && isSpace(unit(pos + 1))) {
          mark(pos, pos + 1, CodeToken::keyword);
          ++pos;
          state_.commandNext = false;
          return true;
        }
        return false;
      case '\\':
        pos = std::min(pos + 2, end);
        return true;
      case '$':
        if (unit(pos + 1) == '\'') {
          quoted(pos + 2, u"'", true, pos);
          return true;
        }
        return Scanner::special(c);
      case '<':
        return arithmetic_ == 0 && heredoc();
      default:
        return false;
    }
  }

  void number() override {
    const int from = pos;
    int p = pos;
    while (isDigit(unit(p))) ++p;
    if (unit(p) == '.' && isDigit(unit(p + 1))) {
      p += 2;
      while (isDigit(unit(p))) ++p;
    }
    const int b = before(from);
    const bool place = startsShellWord(from) || contains(u"[,:", b) || (b == '=' && assigned(from - 1));
    if (place && (delimiter(p) || contains(u",]}:", unit(p)))) {
      mark(from, p, CodeToken::number);
      pos = p;
      value();
      return;
    }
    pos = p;
    while (isWordUnit(unit(pos))) ++pos;
  }

  void word() override {
    const int from = pos;
    while (isWordUnit(unit(pos))) ++pos;
    const std::u16string_view w = view(from, pos);
    lastToken = w;
    lastWord = w;
    const bool startsWord = from == wordStart_ && delimiter(from - 1);
    if (startsWord && (state_.commandWord || state_.declaring) && assigns(pos)) {
      mark(from, pos, CodeToken::meta);
      state_.commandNext = state_.commandWord;
      return;
    }
    if (!startsWord || !delimiter(pos)) return;
    if (language.literals.count(w)) {
      mark(from, pos, CodeToken::literal);
    } else if (w == u"in" && state_.awaitingIn) {
      mark(from, pos, CodeToken::keyword);
      state_.awaitingIn = false;
    } else if (language.keywords.count(w) && state_.commandWord) {
      mark(from, pos, CodeToken::keyword);
    }
    if (state_.commandWord) {
      static const WordSet prefixes{u"if",   u"then",    u"else",    u"elif", u"do",    u"while", u"until", u"time",
                                    u"exec", u"command", u"builtin", u"sudo", u"nohup", u"env",   u"xargs"};
      static const WordSet declaring{u"export", u"local", u"readonly", u"declare", u"typeset", u"alias", u"env"};
      state_.command = w;
      if (prefixes.count(w)) state_.commandNext = true;
      if (declaring.count(w)) state_.declaring = true;
      if (w == u"for" || w == u"select" || w == u"case") state_.awaitingIn = true;
    }
  }

 private:
  struct State {
    bool commandNext = true;
    bool commandWord = false;
    bool declaring = false;
    bool awaitingIn = false;
    std::u16string_view command;
  };

  bool delimiter(int p) const { return p < 0 || p >= end || contains(u"\t\n\r ;|&()<>", s[p]); }
  bool startsShellWord(int p) const { return !delimiter(p) && delimiter(p - 1); }

  void begin() {
    if (wordStart_ == pos) return;
    wordStart_ = pos;
    if (startsShellWord(pos)) {
      state_.commandWord = state_.commandNext;
      state_.commandNext = false;
    }
  }

  void separate() {
    state_.commandNext = true;
    state_.command = kEmpty;
    state_.declaring = false;
    state_.awaitingIn = false;
  }

  bool assigns(int p) {
    if (unit(p) == '+') {
      ++p;
    } else if (unit(p) == '[') {
      const int close = findOnLine(p + 1, u"]");
      if (close < 0) return false;
      p = close + 1;
    }
    return unit(p) == '=' && unit(p + 1) != '=';
  }

  bool assigned(int at) const {
    int q = at - 1;
    while (q >= 0 && isWordUnit(s[q])) --q;
    return q < at - 1 && isLetter(s[q + 1]) && delimiter(q);
  }

  bool heredoc() {
    if (!at(u"<<") || at(u"<<<")) return false;
    int p = pos + 2;
    std::u16string_view strip;
    if (unit(p) == '-') {
      strip = u"\t";
      ++p;
    }
    while (isBlank(unit(p))) ++p;
    const int delimiterStart = p;
    std::u16string word;
    bool quotedWord = false;
    while (p < end) {
      const int c = s[p];
      if (c == '"' || c == '\'') {
        const int close = findOnLine(p + 1, c == '"' ? u"\"" : u"'");
        if (close < 0) return false;
        word.append(view(p + 1, close));
        quotedWord = true;
        p = close + 1;
      } else if (c == '\\') {
        quotedWord = true;
        ++p;
      } else if (isWordUnit(c) || c == '-' || c == '.') {
        word.push_back(char16_t(c));
        ++p;
      } else {
        break;
      }
    }
    if (word.empty() || !isLetter(word[0])) return false;
    static const WordSet shells{u"sh", u"bash", u"zsh", u"dash", u"ksh"};
    const bool script = state_.commandNext || shells.count(state_.command);
    const Interp interpolation = script || quotedWord ? Interp::none : Interp::shell;
    if (!queue(word, strip, interpolation, script)) return false;
    mark(delimiterStart, p, CodeToken::string);
    pos = p;
    return true;
  }

  State state_;
  int wordStart_ = -1;
  int arithmetic_ = 0;
};

template <typename T>
std::unique_ptr<Scanner> make(const QString& text, const Language& language, CodeMarks& marks, int start, int end) {
  return std::make_unique<T>(text, language, marks, start, end);
}

}  // namespace

std::unique_ptr<Scanner> makeGoScanner(const QString& text, const Language& language, CodeMarks& marks, int start, int end) {
  return make<GoScanner>(text, language, marks, start, end);
}
std::unique_ptr<Scanner> makeRustScanner(const QString& text, const Language& language, CodeMarks& marks, int start,
                                         int end) {
  return make<RustScanner>(text, language, marks, start, end);
}
std::unique_ptr<Scanner> makePythonScanner(const QString& text, const Language& language, CodeMarks& marks, int start,
                                           int end) {
  return make<PythonScanner>(text, language, marks, start, end);
}
std::unique_ptr<Scanner> makeRubyScanner(const QString& text, const Language& language, CodeMarks& marks, int start,
                                         int end) {
  return make<RubyScanner>(text, language, marks, start, end);
}
std::unique_ptr<Scanner> makeSqlScanner(const QString& text, const Language& language, CodeMarks& marks, int start,
                                        int end) {
  return make<SqlScanner>(text, language, marks, start, end);
}
std::unique_ptr<Scanner> makeShellScanner(const QString& text, const Language& language, CodeMarks& marks, int start,
                                          int end) {
  return make<ShellScanner>(text, language, marks, start, end);
}

}  // namespace vexa::highlight
