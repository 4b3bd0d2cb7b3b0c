#include "vexa_highlight/src/scanner.h"

#include <algorithm>

namespace vexa::highlight {

const unsigned char kAsciiClass[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0,
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1,
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0,
};

namespace {

thread_local int nesting = 0;

const std::u16string_view kEmpty;
const std::u16string_view kValue = u"\"";

bool isWordOf(const Language& language, int c) { return isWordUnit(c) || contains(language.wordChars, c); }

}  // namespace

bool capitalised(std::u16string_view word) {
  if (word.size() < 2 || !isUpper(word[0])) return false;
  return std::any_of(word.begin() + 1, word.end(), [](char16_t c) { return c >= 'a' && c <= 'z'; });
}

int& droppedMarks() {
  thread_local int dropped = 0;
  return dropped;
}

Nest::Nest() { ++nesting; }
Nest::~Nest() { --nesting; }
bool Scanner::deep() { return nesting >= kMaxNesting; }

std::unique_ptr<Scanner> makeScanner(const QString& text, const Language& language, CodeMarks& marks, int start,
                                     int end) {
  if (language.scanner) return language.scanner(text, language, marks, start, end);
  return std::make_unique<Scanner>(text, language, marks, start, end);
}

Scanner::Scanner(const QString& text, const Language& language, CodeMarks& marks, int start, int end)
    : text(text),
      s(reinterpret_cast<const char16_t*>(text.utf16())),
      size(int(text.size())),
      language(language),
      marks(marks),
      start(start),
      end(std::min(end, int(text.size()))),
      pos(start) {}

// ---- base operations

void Scanner::dropMark() { ++droppedMarks(); }

int Scanner::lineEnd(int p) {
  if (p >= end) return end;
  if (p >= lineEnd_.from && p <= lineEnd_.at) return lineEnd_.at;
  int q = p;
  while (q < end && s[q] != '\n') ++q;
  lineEnd_ = {p, q};
  return q;
}

int Scanner::lineStartOf(int p) {
  if (p >= lineStartAt_ && p <= lineStartTo_) return lineStartAt_;
  // Never before the range: an embedded scan must not walk back over the whole text each time.
  int q = std::clamp(p, start, size);
  while (q > start && s[q - 1] != '\n') --q;
  lineStartAt_ = q;
  lineStartTo_ = std::max(p, lineEnd(p));
  return q;
}

int Scanner::closing(int p, char16_t opener, char16_t closer) const {
  int depth = 0;
  for (int q = p; q < end; ++q) {
    if (s[q] == opener) {
      ++depth;
    } else if (s[q] == closer) {
      if (depth <= 1) return q + 1;
      --depth;
    }
  }
  return end;
}

bool Scanner::onlySpaceBefore(int p) const {
  int q = p - 1;
  while (q >= 0 && isBlank(s[q])) --q;
  return q < 0 || s[q] == '\n';
}

int Scanner::nextSolid(int p) const { return unit(solid(p)); }

int Scanner::solid(int p) const {
  while (p < end && isBlank(s[p])) ++p;
  return std::min(p, end);
}

int Scanner::entityEnd(int p) const {
  int q = p + 1;
  int count = 0;
  while (q < end && count < 11 && (isWordUnit(s[q]) || s[q] == '#')) {
    ++q;
    ++count;
  }
  return count > 0 && q < end && s[q] == ';' ? q + 1 : -1;
}

void Scanner::sub(const QString& id, int from, int to) {
  const Language* other = languageRecord(id);
  if (!other || from >= std::min(to, end) || deep()) return;
  Nest nest;
  scan(text, *other, from, std::min(to, end), marks);
}

int Scanner::findOnLine(int p, std::u16string_view set) {
  for (Found& f : found_) {
    if (f.set == set.data() && p >= f.from && p <= f.at) return f.hit ? f.at : -1;
  }
  int q = std::max(p, 0);
  while (q < end && s[q] != '\n' && !contains(set, s[q])) ++q;
  const bool hit = q < end && contains(set, s[q]);
  found_[foundNext_] = {set.data(), p, q, hit};
  foundNext_ = (foundNext_ + 1) % 4;
  return hit ? q : -1;
}

int Scanner::balancedEnd(int p) {
  if (p < start || p >= end) return end;
  if (balanced_.empty()) {
    balanced_.assign(size_t(end - start), end);
    std::vector<int> parens, braces;
    for (int q = start; q < end; ++q) {
      const int c = s[q];
      if (c == '(') parens.push_back(q);
      if (c == '{') braces.push_back(q);
      std::vector<int>* open = c == ')' ? &parens : c == '}' ? &braces : nullptr;
      if (open && !open->empty()) {
        balanced_[size_t(open->back() - start)] = q + 1;
        open->pop_back();
      }
    }
  }
  return balanced_[size_t(p - start)];
}

// ---- the generic code scanner

void Scanner::value() {
  lastToken = kValue;
  lastWord = kEmpty;
}

bool Scanner::expressionStart() const {
  if (lastToken.empty()) return true;
  static const WordSet words{u"return", u"typeof", u"case", u"do",   u"else",  u"in",    u"of",
                             u"new",    u"delete", u"void", u"throw", u"yield", u"await", u"instanceof"};
  if (lastToken.size() == 1 && contains(u"(,=:[!&|?{};+-*%<>~^", lastToken[0])) return true;
  return words.count(lastToken) > 0;
}

bool Scanner::nameFollows(int p) const {
  const int c = nextSolid(p);
  return isLetter(c) || contains(u"$#@*{['\"`", c);
}

void Scanner::code(int closer) {
  const int opener = closer == '}' ? '{' : '(';
  int depth = 0;
  while (pos < end) {
    const int at0 = pos;
    const int c = s[pos];
    if (closer >= 0) {
      if (c == closer) {
        if (depth == 0) return;
        --depth;
      } else if (c == opener) {
        ++depth;
      }
    }
    const unsigned starts = c < 128 ? language.starts[c] : 0;
    if (c == ' ' || c == '\t') {
      // Blanks start nothing in any language: pass the run at once.
      while (pos < end && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    } else if ((starts & kStartsComment) && comment()) {
    } else if (language.rustSyntax && c == '\'') {
      tick();
    } else if ((starts & kStartsString) && string()) {
    } else if ((language.specialEverywhere || (starts & kStartsSpecial)) && special(c)) {
    } else if (isDigit(c) && !wordBefore(pos)) {
      number();
    } else if (language.signedNumbers && c == '-' && isDigit(unit(pos + 1)) && expressionStart()) {
      number();
    } else if (isWordOf(language, c)) {
      word();
    } else if (isSpace(c)) {
      ++pos;
    } else {
      lastToken = view(pos, pos + 1);
      lastWord = kEmpty;
      ++pos;
    }
    if (pos <= at0) pos = at0 + 1;  // every step moves on, whatever a hook did
  }
  pos = std::min(pos, end);
}

void Scanner::lineComment() {
  const int e = lineEnd(pos);
  mark(pos, e, CodeToken::comment);
  pos = e;
}

bool Scanner::comment() {
  if (language.shebangComment && pos == 0 && at(u"#!")) {
    lineComment();
    return true;
  }
  for (const std::u16string& marker : language.lineComments) {
    if (!at(marker)) continue;
    if (language.hashAfterSpace && marker == u"#" && !(pos == 0 || isSpace(s[pos - 1]))) continue;
    lineComment();
    return true;
  }
  if (language.blockComment && at(language.blockComment->first)) {
    const std::u16string& open = language.blockComment->first;
    const std::u16string& close = language.blockComment->second;
    int depth = 1;
    int p = pos + int(open.size());
    while (p < end) {
      const char16_t c = s[p];
      if (c == close[0] && at(close, p)) {
        p += int(close.size());
        if (--depth == 0) break;
      } else if (language.nestedComments && c == open[0] && at(open, p)) {
        p += int(open.size());
        ++depth;
      } else {
        ++p;
      }
    }
    p = std::min(p, end);
    mark(pos, p, CodeToken::comment);
    pos = p;
    return true;
  }
  return false;
}

void Scanner::number() {
  const int from = pos;
  if (s[pos] == '-') ++pos;
  const bool hex = at(u"0x") || at(u"0X");
  while (pos < end) {
    const int c = s[pos];
    if (isWordUnit(c)) {
      if (!hex && (c == 'e' || c == 'E') && (unit(pos + 1) == '+' || unit(pos + 1) == '-')) {
        if (isDigit(unit(pos + 2))) {
          pos += 2;
        } else {
          ++pos;
          break;
        }
      } else {
        ++pos;
      }
    } else if (c == '.' && isDigit(unit(pos + 1))) {
      ++pos;
    } else {
      break;
    }
  }
  mark(from, pos, CodeToken::number);
  value();
}

void Scanner::word() {
  const int from = pos;
  if (language.wordChars.empty()) {
    while (pos < end && isWordUnit(s[pos])) ++pos;
  } else {
    while (pos < end && isWordOf(language, s[pos])) ++pos;
  }
  if (language.rubySyntax && (unit(pos) == '?' || unit(pos) == '!') && unit(pos + 1) != '=') ++pos;
  std::u16string_view word = view(from, pos);
  const std::u16string_view previous = lastWord;
  std::optional<CodeToken> token;
  if (language.propertyKeys && onlySpaceBefore(from)) {
    int r = pos;
    while (isWordUnit(unit(r)) || unit(r) == '.' || unit(r) == '-') ++r;
    const int n = nextSolid(r);
    if (n == '=' || n == ':') {
      pos = r;
      word = view(from, pos);
      token = CodeToken::property;
    }
  }
  if (language.rubySyntax && !token && unit(pos) == ':') {
    const int n = unit(pos + 1);
    if (n == ' ' || n == '\n' || n < 0) token = CodeToken::property;
  }
  const bool member = language.memberNames && before(from) == '.' && before(from - 1) != '.';
  if (!token && !member) {
    std::u16string lower;
    std::u16string_view key = word;
    if (language.caseInsensitive) {
      lower.assign(word);
      for (char16_t& c : lower) {
        if (c >= 'A' && c <= 'Z') c = char16_t(c + 32);
      }
      key = lower;
    }
    const unsigned char role = language.roleOf(key);
    const bool introducer = !previous.empty() && (previous.data() == looked_.data() && previous.size() == looked_.size()
                                                      ? lookedRole_
                                                      : language.roleOf(previous)) & kTypeIntroducer;
    if (!language.caseInsensitive) {
      looked_ = word;
      lookedRole_ = role;
    }
    if (role & kLiteral) {
      token = CodeToken::literal;
    } else if ((role & kKeyword) && (!(role & kSoftKeyword) || nameFollows(pos))) {
      token = CodeToken::keyword;
    } else if (role & kTypeWord) {
      token = CodeToken::type;
    } else if (introducer) {
      token = CodeToken::type;
    } else if (language.rustSyntax && unit(pos) == '!' && unit(pos + 1) != '=') {
      ++pos;
      token = CodeToken::meta;
    } else if (language.capitalisedTypes && capitalised(word)) {
      token = CodeToken::type;
    }
  } else if (!token && member && language.capitalisedTypes && capitalised(word)) {
    token = CodeToken::type;
  }
  if (language.wordHook) token = language.wordHook(*this, word, from, token);
  if (token) mark(from, pos, *token);
  lastToken = word;
  lastWord = word;
}

bool Scanner::special(int c) {
  if (language.specialHook && language.specialHook(*this)) return true;
  switch (c) {
    case '$':
      if (language.rubySyntax && isLetter(unit(pos + 1))) {
        int e = pos + 1;
        while (isWordUnit(unit(e))) ++e;
        mark(pos, e, CodeToken::meta);
        pos = e;
        value();
        return true;
      }
      return language.dollarVariables && variable();
    case '#':
      if (language.hashDirectives && onlySpaceBefore(pos)) {
        directive();
        return true;
      }
      if (language.rustSyntax && (at(u"#[") || at(u"#!["))) {
        const int e = closing(s[pos + 1] == '[' ? pos + 1 : pos + 2, '[', ']');
        mark(pos, e, CodeToken::meta);
        pos = e;
        return true;
      }
      if (language.hashLiterals && isLetter(unit(pos + 1))) {
        int e = pos + 1;
        while (isWordUnit(unit(e))) ++e;
        mark(pos, e, CodeToken::meta);
        pos = e;
        value();
        return true;
      }
      return false;
    case '/':
      return language.regexLiterals && expressionStart() && regex();
    case '<': {
      if (!language.jsxElements || !expressionStart()) return false;
      const int n = unit(pos + 1);
      if (!(isLetter(n) || n == '>') || typeParameters() || deep()) return false;
      element();
      value();
      return true;
    }
    case ':': {
      if (!language.rubySyntax) return false;
      if (unit(pos + 1) == ':' || before(pos) == ':' || wordBefore(pos)) return false;
      const int n = unit(pos + 1);
      int e = pos + 2;
      if (n == '"') {
        while (e < end && s[e] != '"') ++e;
        e = std::min(e + 1, end);
      } else if (isLetter(n)) {
        while (isWordUnit(unit(e))) ++e;
        if ((unit(e) == '?' || unit(e) == '!' || unit(e) == '=') && unit(e + 1) != '=') ++e;
      } else {
        return false;
      }
      mark(pos, e, CodeToken::literal);
      pos = e;
      value();
      return true;
    }
    case '@': {
      int p = pos + 1;
      if (language.rubySyntax && unit(p) == '@') ++p;
      if (!(language.annotations || language.rubySyntax) || !isLetter(unit(p))) return false;
      const int nameStart = p;
      while (isWordUnit(unit(p))) ++p;
      if (language.annotations) {
        while (unit(p) == '.' && isLetter(unit(p + 1))) {
          p += 2;
          while (isWordUnit(unit(p))) ++p;
        }
      }
      mark(pos, p, language.atKeywords.count(view(nameStart, p)) ? CodeToken::keyword : CodeToken::meta);
      pos = p;
      value();
      return true;
    }
    default:
      return false;
  }
}

void Scanner::tick() {
  const int q = pos;
  if (unit(q + 1) == '\\') {
    const int le = lineEnd(q);
    for (int p = q + 3; p < le && p - (q + 1) <= 12; ++p) {
      if (s[p] == '\'') {
        mark(q, p + 1, CodeToken::string);
        pos = p + 1;
        value();
        return;
      }
    }
  } else {
    const int c1 = unit(q + 1);
    if (c1 >= 0 && c1 != '\'') {
      const int width = QChar::isHighSurrogate(char16_t(c1)) && unit(q + 2) >= 0 ? 2 : 1;
      if (unit(q + 1 + width) == '\'') {
        mark(q, q + 2 + width, CodeToken::string);
        pos = q + 2 + width;
        value();
        return;
      }
    }
  }
  int p = q + 1;
  while (isWordUnit(unit(p))) ++p;
  mark(q, p, CodeToken::keyword);
  pos = p;
  value();
}

// The closing slash of a regular expression whose body starts at p, or -1. Every (position, in a
// class) state a search passes gets the search's answer, so later searches from inside the same
// line stop where they meet a known state: all searches on a line together pass it at most twice.
int Scanner::regexClose(int p0) {
  const int ls = lineStartOf(p0);
  const int le = lineEnd(p0);
  if (ls != regexLine_) {
    regexLine_ = ls;
    for (auto& memo : regexMemo_) memo.assign(size_t(le - ls + 2), 0);
  }
  thread_local std::vector<std::pair<int, bool>> visited;
  visited.clear();
  bool inClass = false;
  int p = p0;
  int result = -1;
  while (true) {
    if (p >= le) break;
    const int known = regexMemo_[inClass][size_t(p - ls)];
    if (known != 0) {
      result = known - 2;
      break;
    }
    visited.emplace_back(p, inClass);
    const int c = s[p];
    if (c == '\\') {
      p += 2;
    } else if (inClass) {
      if (c == ']') inClass = false;
      ++p;
    } else if (c == '[') {
      inClass = true;
      ++p;
    } else if (c == '/') {
      result = p;
      break;
    } else {
      ++p;
    }
  }
  for (const auto& [q, cls] : visited) regexMemo_[cls][size_t(q - ls)] = result + 2;
  return result;
}

bool Scanner::regex() {
  const int n = unit(pos + 1);
  if (n == '/' || n == '*' || n < 0) return false;
  const int close = regexClose(pos + 1);
  if (close < 0) return false;
  int e = close + 1;
  while (isLetter(unit(e))) ++e;
  mark(pos, e, CodeToken::string);
  pos = e;
  value();
  return true;
}

bool Scanner::variable() {
  const int n = unit(pos + 1);
  if (n == '{') {
    const int e = closing(pos + 1, '{', '}');
    mark(pos, e, CodeToken::meta);
    pos = e;
  } else if (n == '(') {
    if (deep()) {
      ++pos;
      return true;
    }
    Nest nest;
    mark(pos, pos + 2, CodeToken::meta);
    pos += 2;
    lastToken = kEmpty;
    lastWord = kEmpty;
    code(')');
    if (unit(pos) == ')') {
      mark(pos, pos + 1, CodeToken::meta);
      ++pos;
    }
  } else if (isWordUnit(n)) {
    int e = pos + 1;
    while (isWordUnit(unit(e))) ++e;
    mark(pos, e, CodeToken::meta);
    pos = e;
  } else if (contains(u"@*#?!$-", n)) {
    mark(pos, pos + 2, CodeToken::meta);
    pos += 2;
  } else {
    ++pos;
    return true;
  }
  value();
  return true;
}

void Scanner::directive() {
  int p = pos + 1;
  while (isBlank(unit(p))) ++p;
  const int nameStart = p;
  while (isLetter(unit(p))) ++p;
  mark(pos, p, CodeToken::meta);
  const std::u16string_view name = view(nameStart, p);
  pos = p;
  if (name == u"include" || name == u"import" || name == u"include_next") {
    int q = pos;
    while (unit(q) == ' ') ++q;
    if (unit(q) == '<') {
      const int gt = findOnLine(q + 1, u">");
      if (gt >= 0) {
        mark(q, gt + 1, CodeToken::string);
        pos = gt + 1;
      }
    }
  }
  lastToken = kEmpty;
}

bool Scanner::typeParameters() const {
  int p = pos + 1;
  while (isWordUnit(unit(p))) ++p;
  while (unit(p) == ' ') ++p;
  if (unit(p) == ',') return true;
  return at(u"extends", p) && !isWordUnit(unit(p + 7));
}

namespace {
bool isTagUnit(int c) { return isWordUnit(c) || c == '.' || c == '-' || c == ':'; }
}  // namespace

void Scanner::element() {
  Nest nest;
  int p = pos + 1;
  while (isTagUnit(unit(p))) ++p;
  if (p > pos + 1) mark(pos + 1, p, capitalised(view(pos + 1, p)) ? CodeToken::type : CodeToken::keyword);
  pos = p;
  while (pos < end) {
    const int c = s[pos];
    if (c == '>') {
      ++pos;
      children();
      return;
    }
    if (c == '/' && unit(pos + 1) == '>') {
      pos += 2;
      return;
    }
    if (c == '/' && comment()) continue;
    if (c == '\'' || c == '"') {
      int e = pos + 1;
      while (e < end && s[e] != c) ++e;
      e = std::min(e + 1, end);
      mark(pos, e, CodeToken::string);
      pos = e;
    } else if (c == '{') {
      ++pos;
      lastToken = kEmpty;
      if (!deep()) {
        Nest inner;
        code('}');
      }
      if (unit(pos) == '}') ++pos;
    } else if (isLetter(c)) {
      int e = pos;
      while (isWordUnit(unit(e)) || unit(e) == '-' || unit(e) == ':') ++e;
      mark(pos, e, CodeToken::property);
      pos = e;
    } else {
      ++pos;
    }
  }
}

void Scanner::children() {
  while (pos < end) {
    const int c = s[pos];
    if (c == '{') {
      ++pos;
      lastToken = kEmpty;
      if (!deep()) {
        Nest inner;
        code('}');
      }
      if (unit(pos) == '}') ++pos;
    } else if (c == '<' && unit(pos + 1) == '/') {
      int p = pos + 2;
      while (isTagUnit(unit(p))) ++p;
      if (p > pos + 2) mark(pos + 2, p, capitalised(view(pos + 2, p)) ? CodeToken::type : CodeToken::keyword);
      while (p < end && s[p] != '>') ++p;
      pos = std::min(p + 1, end);
      return;
    } else if (c == '<' && (isLetter(unit(pos + 1)) || unit(pos + 1) == '>') && !deep()) {
      element();
    } else if (c == '&' && entityEnd(pos) >= 0) {
      const int e = entityEnd(pos);
      mark(pos, e, CodeToken::literal);
      pos = e;
    } else {
      ++pos;
    }
  }
}

// ---- string literals

bool Scanner::string() {
  const Language& l = language;
  std::u16string_view prefix;
  if (!l.stringPrefixes.empty() && !wordBefore(pos)) {
    for (const std::u16string& candidate : l.stringPrefixes) {
      const int q = pos + int(candidate.size());
      if (q >= end) continue;
      bool match = true;
      for (size_t i = 0; i < candidate.size() && match; ++i) {
        char16_t c = s[pos + int(i)];
        if (l.prefixAnyCase && c >= 'A' && c <= 'Z') c = char16_t(c + 32);
        match = c == candidate[i];
      }
      if (!match) continue;
      const int after = s[q];
      if (contains(l.quotes, after) || (l.rustSyntax && after == '#' && candidate.find(u'r') != std::u16string::npos)) {
        prefix = view(pos, q);
        break;
      }
    }
  }
  const int q = pos + int(prefix.size());
  if (q >= end) return false;
  const int quote = s[q];
  auto prefixHas = [&](const std::u16string& letters) {
    return std::any_of(prefix.begin(), prefix.end(), [&](char16_t c) { return contains(letters, c); });
  };
  const bool verbatim = prefixHas(l.doubledPrefixLetters);
  const bool raw = verbatim || prefixHas(l.rawPrefixLetters);
  if ((l.rustSyntax && raw) || (l.hashLiterals && quote == '#')) {
    int h = q;
    while (h < end && s[h] == '#') ++h;
    if (unit(h) != '"') return false;
    const bool triple = at(u"\"\"\"", h);
    std::u16string closer(triple ? 3 : 1, u'"');
    closer.append(size_t(h - q), u'#');
    const int bodyStart = h + (triple ? 3 : 1);
    const size_t found = std::u16string_view(s + bodyStart, size_t(std::max(0, end - bodyStart))).find(closer);
    const int e = found == std::u16string_view::npos ? end : bodyStart + int(found + closer.size());
    mark(pos, e, CodeToken::string);
    pos = e;
    value();
    return true;
  }
  if (!contains(l.quotes, quote)) return false;
  if (!l.rawPrefixLetters.empty() && prefixHas(l.rawPrefixLetters) && prefix.find(u'R') != std::u16string_view::npos &&
      quote == '"') {
    const int paren = findOnLine(q + 1, u"(");
    if (paren >= 0 && paren - q <= 17) {
      std::u16string closer = u")";
      closer.append(view(q + 1, paren));
      closer.push_back(u'"');
      const size_t found = std::u16string_view(s + paren, size_t(end - paren)).find(closer);
      const int e = found == std::u16string_view::npos ? end : paren + int(found + closer.size());
      mark(pos, e, CodeToken::string);
      pos = e;
      value();
      return true;
    }
  }
  const bool triple = l.tripleQuotes && unit(q + 1) == quote && unit(q + 2) == quote;
  bool interpolating = prefixHas(l.interpolationPrefixLetters);
  if (!interpolating && !raw) interpolating = contains(l.interpolatingQuotes, quote);
  const bool bodyRaw = raw || contains(l.rawQuotes, quote) || (triple && l.rawTripleQuotes);
  const bool multiline = triple || verbatim || contains(l.multilineQuotes, quote);
  quoted(q + (triple ? 3 : 1), view(q, q + (triple ? 3 : 1)), multiline, pos, bodyRaw, verbatim,
         interpolating ? l.interpolation : Interp::none);
  return true;
}

void Scanner::quoted(int bodyStart, std::u16string_view closer, bool multiline, int literalStart, bool raw,
                     bool doubled, Interp interpolation) {
  pos = bodyStart;
  int segment = literalStart;
  bool embedded = false;
  const int closerSize = int(closer.size());
  auto embed = [&](int openerSize, int closeUnit) {
    if (deep()) {  // too deep: the opener is text
      pos += openerSize;
      return;
    }
    Nest nest;
    mark(segment, pos, CodeToken::string);
    mark(pos, pos + openerSize, CodeToken::meta);
    pos += openerSize;
    const auto savedToken = lastToken;
    const auto savedWord = lastWord;
    lastToken = kEmpty;
    lastWord = kEmpty;
    code(closeUnit);
    lastToken = savedToken;
    lastWord = savedWord;
    if (pos < end) {
      mark(pos, pos + 1, CodeToken::meta);
      ++pos;
    }
    segment = pos;
    embedded = true;
  };
  const char16_t first = closer[0];
  while (pos < end) {
    if (s[pos] == first && at(closer)) {
      if (doubled && at(closer, pos + closerSize)) {
        pos += 2 * closerSize;
        continue;
      }
      pos += closerSize;
      break;
    }
    const int c = s[pos];
    if (c == '\n' && !multiline) break;
    if (c == '\\' && !raw) {
      if (interpolation == Interp::swift && unit(pos + 1) == '(') {
        embed(2, ')');
      } else {
        pos += 2;
      }
      continue;
    }
    if (c == '$' && (interpolation == Interp::dollar || interpolation == Interp::dollarBrace ||
                     interpolation == Interp::shell)) {
      const int n = unit(pos + 1);
      int formEnd = -1;
      if (n == '{') {
        if (interpolation != Interp::shell) {
          embed(2, '}');
          continue;
        }
        formEnd = closing(pos + 1, '{', '}');
      } else if (n == '(' && interpolation == Interp::shell) {
        embed(2, ')');
        continue;
      } else if (interpolation == Interp::dollarBrace || n < 0) {
      } else if (isLetter(n)) {
        formEnd = pos + 2;
        while (isWordUnit(unit(formEnd))) ++formEnd;
        if (language.dottedInterpolation) {
          while (unit(formEnd) == '.' && isLetter(unit(formEnd + 1))) {
            formEnd += 2;
            while (isWordUnit(unit(formEnd))) ++formEnd;
          }
        }
      } else if (interpolation == Interp::shell && (isDigit(n) || contains(u"@*#?!-", n))) {
        formEnd = pos + 2;
      }
      if (formEnd < 0) {
        ++pos;
        continue;
      }
      mark(segment, pos, CodeToken::string);
      mark(pos, formEnd, CodeToken::meta);
      pos = formEnd;
      segment = pos;
      continue;
    }
    if (interpolation == Interp::hashBrace && c == '#' && unit(pos + 1) == '{') {
      embed(2, '}');
      continue;
    }
    if (interpolation == Interp::braces && c == '{') {
      if (unit(pos + 1) == '{') {
        pos += 2;
      } else {
        embed(1, '}');
      }
      continue;
    }
    ++pos;
  }
  pos = std::min(pos, end);
  const bool property = language.propertyKeys && !embedded && nextSolid(pos) == ':';
  mark(segment, pos, property ? CodeToken::property : CodeToken::string);
  value();
}

}  // namespace vexa::highlight
