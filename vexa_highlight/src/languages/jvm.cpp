#include "vexa_highlight/src/languages/scanners.h"

namespace vexa::highlight {

namespace {

const std::u16string_view kEmpty;

bool afterDot(const Scanner& sc, int start) { return sc.before(start) == '.'; }

std::u16string_view nameAt(const Scanner& sc, int p) {
  int e = p;
  while (isWordUnit(sc.unit(e))) ++e;
  return sc.view(p, e);
}

bool beforeDeclaration(const Scanner& sc, const WordSet& words) {
  const int p = sc.solid(sc.pos);
  return sc.unit(p) == '@' || words.count(nameAt(sc, p)) > 0;
}

bool backquoted(Scanner& sc) {
  const int partner = sc.findOnLine(sc.pos + 1, u"`");
  if (partner < 0) return false;
  sc.pos = partner + 1;
  sc.value();
  return true;
}

bool lineEndOrEnd(int n) { return n < 0 || n == '\n' || n == '\r'; }

// Whole words of a type declaration in [from, to).
bool typeDeclaration(const Scanner& sc, int from, int to) {
  static const WordSet words{u"class", u"struct", u"interface", u"record", u"where"};
  for (int p = from; p < to;) {
    if (isWordUnit(sc.s[p])) {
      int e = p;
      while (e < to && isWordUnit(sc.s[e])) ++e;
      if (!sc.wordBefore(p) && !isWordUnit(sc.unit(e)) && words.count(sc.view(p, e))) return true;
      p = e;
    } else {
      ++p;
    }
  }
  return false;
}

// The position behind the ">" that balances the "<" at p on its line, or -1. One pass over the
// line answers every "<" on it, so a line of many generic names is not searched again per name.
int closingAngle(Scanner& sc, int p) {
  Scanner::LineMemo& memo = sc.lineMemo[0];
  std::vector<int>& answers = memo.answers;
  const int ls = sc.lineStartOf(p);
  if (memo.line != ls) {
    memo.line = ls;
    const int le = sc.lineEnd(p);
    answers.assign(size_t(le - ls + 1), -1);
    std::vector<int> open;
    for (int q = ls; q <= le; ++q) {
      const int c = sc.unit(q);
      if (c == '<') {
        open.push_back(q);
      } else if (c == '>') {
        if (!open.empty()) {
          answers[size_t(open.back() - ls)] = q + 1;
          open.pop_back();
        }
      } else if (!(isWordUnit(c) || contains(u" ,.?[]():", c))) {
        open.clear();
      }
    }
  }
  return answers[size_t(p - ls)];
}

bool cast(const Scanner& sc, int start, int close) {
  int q = start - 1;
  while (q >= 0 && isSpace(sc.s[q])) --q;
  if (q >= 0 && sc.s[q] == '(') --q;
  while (q >= 0 && isBlank(sc.s[q])) --q;
  bool operand = true;
  if (q >= 0 && isWordUnit(sc.s[q])) {
    const int e = q + 1;
    while (q >= 0 && isWordUnit(sc.s[q])) --q;
    const std::u16string_view w = sc.view(q + 1, e);
    static const WordSet always{u"typeof", u"sizeof", u"default", u"catch"};
    static const WordSet operandWords{u"return", u"await", u"throw", u"in", u"case"};
    if (always.count(w)) return true;
    if (!operandWords.count(w)) return false;
  } else if (q >= 0 && (sc.s[q] == ')' || sc.s[q] == ']')) {
    operand = false;
  }
  if (!operand) return false;
  const int c = sc.unit(sc.solid(close + 1));
  return isWordUnit(c) || contains(u"\"$'(@", c);
}

std::optional<CodeToken> csharpName(Scanner& sc, int start) {
  if (afterDot(sc, start)) return std::nullopt;
  const int ls = sc.lineStartOf(start);
  const bool lineFound = start - ls <= 400 && (ls == 0 || sc.s[ls - 1] == '\n');
  if (lineFound) {
    int p = sc.solid(ls);
    std::u16string_view first = nameAt(sc, p);
    if (first == u"global") {
      p = sc.solid(p + 6);
      first = nameAt(sc, p);
    }
    if (first == u"using" || first == u"namespace") {
      // Once per line: whether the rest of it holds "(" or "=".
      Scanner::LineMemo& memo = sc.lineMemo[1];
      bool& plain = memo.flag;
      if (memo.line != ls) {
        memo.line = ls;
        plain = true;
        for (int q = p; q < sc.lineEnd(p) && plain; ++q) plain = sc.s[q] != '(' && sc.s[q] != '=';
      }
      if (plain) return std::nullopt;
    }
  }
  const int c = sc.unit(sc.pos);
  if (c == '<') {
    const int close = closingAngle(sc, sc.pos);
    if (close < 0 || sc.nextSolid(close) == '(') return std::nullopt;
    return CodeToken::type;
  }
  if (c == '?') {
    return contains(u"(.?[", sc.unit(sc.pos + 1)) ? std::nullopt : std::optional(CodeToken::type);
  }
  if (c == '[') {
    const int n = sc.unit(sc.pos + 1);
    return n == ']' || n == ',' ? std::optional(CodeToken::type) : std::nullopt;
  }
  if (c == '.' || c == '>') return CodeToken::type;
  const int mp = sc.solid(sc.pos);
  const int m = sc.unit(mp);
  if (mp > sc.pos && (isLetter(m) || m == '@')) {
    static const WordSet afterName{u"and", u"as", u"in", u"is", u"not", u"or", u"switch", u"when", u"where", u"with"};
    return afterName.count(nameAt(sc, mp)) ? std::nullopt : std::optional(CodeToken::type);
  }
  const std::u16string_view previous = sc.lastToken;
  auto baseList = [&]() -> std::optional<CodeToken> {
    if (!lineFound) return std::nullopt;
    int depth = 0;
    for (int q = ls; q < start; ++q) {
      if (sc.s[q] == '(') ++depth;
      if (sc.s[q] == ')') --depth;
    }
    if (depth != 0) return std::nullopt;
    if (previous != u":" && !typeDeclaration(sc, ls, start)) return std::nullopt;
    return CodeToken::type;
  };
  const bool lineEnds = lineEndOrEnd(m);
  if (previous == u"<") return CodeToken::type;
  if (previous == u"{") return m == '{' ? std::optional(CodeToken::type) : std::nullopt;
  if (previous == u",") {
    if (m == '{') return CodeToken::type;
    return lineEnds || m == ',' ? baseList() : std::nullopt;
  }
  if (previous == u"(") {
    if (m == '{') return CodeToken::type;
    if (m == ')' && cast(sc, start, mp)) return CodeToken::type;
    return std::nullopt;
  }
  if (previous == u":") return lineEnds || m == ',' || m == '{' ? baseList() : std::nullopt;
  return std::nullopt;
}

bool csharpAttribute(Scanner& sc) {
  const int at = sc.pos;
  bool onParameter = false;
  if (!sc.onlySpaceBefore(at)) {
    int q = at - 1;
    while (q >= 0 && isBlank(sc.s[q])) --q;
    if (q < 0 || (sc.s[q] != '(' && sc.s[q] != ',')) return false;
    onParameter = true;
  }
  const int first = sc.solid(at + 1);
  const std::u16string_view firstWord = nameAt(sc, first);
  if (firstWord.empty()) return false;
  const int firstEnd = first + int(firstWord.size());
  const bool target = sc.unit(firstEnd) == ':' && sc.unit(firstEnd + 1) != ':';
  const int nameStart = target ? sc.solid(firstEnd + 1) : first;
  if (!isUpper(sc.unit(nameStart))) return false;
  if (onParameter) {
    const int close = sc.findOnLine(nameStart + int(nameAt(sc, nameStart).size()), u"]");
    if (close < 0 || !isLetter(sc.nextSolid(close + 1))) return false;
  }
  if (Scanner::deep()) return false;
  Nest nest;
  if (target) sc.mark(first, firstEnd, CodeToken::keyword);
  int p = nameStart;
  while (true) {
    const int from = p;
    while (isWordUnit(sc.unit(p))) ++p;
    while (sc.unit(p) == '.' && isLetter(sc.unit(p + 1))) {
      p += 2;
      while (isWordUnit(sc.unit(p))) ++p;
    }
    if (p == from) break;
    sc.mark(from, p, CodeToken::meta);
    p = sc.solid(p);
    if (sc.unit(p) == '(') {
      sc.pos = p + 1;
      sc.lastToken = u"(";
      sc.lastWord = kEmpty;
      sc.code(')');
      p = sc.pos;
      if (sc.unit(p) == ')') ++p;
      p = sc.solid(p);
    }
    if (sc.unit(p) != ',') break;
    p = sc.solid(p + 1);
  }
  sc.pos = p;
  if (sc.unit(sc.pos) == ']') ++sc.pos;
  sc.value();
  return true;
}

}  // namespace

bool shebang(Scanner& sc) {
  if (!sc.at(u"#!")) return false;
  if (sc.pos > 0 && sc.s[sc.pos - 1] != '\n') return false;
  const int e = sc.lineEnd(sc.pos);
  sc.mark(sc.pos, e, CodeToken::comment);
  sc.pos = e;
  return true;
}

std::optional<CodeToken> javaWord(Scanner& sc, std::u16string_view word, int start, std::optional<CodeToken> token) {
  if (word == u"non" && sc.at(u"-sealed", sc.pos) && !isWordUnit(sc.unit(sc.pos + 7))) {
    sc.pos += 7;
    return CodeToken::keyword;
  }
  static const WordSet contextual{u"exports", u"module", u"permits", u"record", u"requires",
                                  u"sealed",  u"var",    u"when",    u"yield"};
  if (token == CodeToken::keyword && contextual.count(word)) {
    const int n = sc.nextSolid(sc.pos);
    if (!afterDot(sc, start) && (isWordUnit(n) || n == '\'' || n == '"')) return CodeToken::keyword;
    return std::nullopt;
  }
  return token;
}

bool kotlinSpecial(Scanner& sc) {
  const int c = sc.s[sc.pos];
  if (c == '#') return shebang(sc);
  if (c == '`') return backquoted(sc);
  if (c != '@' || !isLetter(sc.unit(sc.pos + 1))) return false;
  int p = sc.pos + 1;
  while (isWordUnit(sc.unit(p))) ++p;
  if (sc.unit(p) != ':' || !isLetter(sc.unit(p + 1))) return false;
  ++p;
  while (isWordUnit(sc.unit(p))) ++p;
  while (sc.unit(p) == '.' && isLetter(sc.unit(p + 1))) {
    p += 2;
    while (isWordUnit(sc.unit(p))) ++p;
  }
  sc.mark(sc.pos, p, CodeToken::meta);
  sc.pos = p;
  sc.value();
  return true;
}

std::optional<CodeToken> kotlinWord(Scanner& sc, std::u16string_view word, int start, std::optional<CodeToken> token) {
  const int n = sc.nextSolid(sc.pos);
  const std::u16string_view previous = sc.lastWord;
  if (token == CodeToken::type) return previous == u"fun" && n == '(' ? std::nullopt : token;
  if (token != CodeToken::keyword) return token;
  static const WordSet parameterModifiers{u"crossinline", u"noinline", u"out", u"reified", u"vararg"};
  static const WordSet declarationModifiers{
      u"abstract", u"actual",   u"annotation", u"companion", u"const",    u"data",    u"enum",
      u"expect",   u"external", u"final",      u"infix",     u"inline",   u"inner",   u"internal",
      u"lateinit", u"open",     u"operator",   u"override",  u"private",  u"protected", u"public",
      u"sealed",   u"suspend",  u"tailrec",    u"value"};
  static const WordSet declarationWords = [] {
    WordSet words = declarationModifiers;
    words.insert(parameterModifiers.begin(), parameterModifiers.end());
    for (auto w : {u"class", u"constructor", u"fun", u"get", u"interface", u"object", u"set", u"typealias", u"val",
                   u"var"})
      words.insert(w);
    return words;
  }();
  bool pass;
  if (word == u"get" || word == u"set") {
    if (previous == u"fun") return std::nullopt;
    pass = n == '(' || n == ';' || n == '}' || lineEndOrEnd(n);
  } else if (word == u"init") {
    pass = n == '{';
  } else if (word == u"constructor") {
    pass = n == '(';
  } else if (word == u"by" || word == u"where" || parameterModifiers.count(word)) {
    pass = isLetter(n);
  } else if (declarationModifiers.count(word)) {
    pass = beforeDeclaration(sc, declarationWords) || (word == u"suspend" && n == '(');
  } else {
    return token;
  }
  return pass && !afterDot(sc, start) ? token : std::nullopt;
}

bool scalaSpecial(Scanner& sc) {
  const int c = sc.s[sc.pos];
  if (c == '#') return shebang(sc);
  if (c == '`') return backquoted(sc);
  return false;
}

std::optional<CodeToken> scalaWord(Scanner& sc, std::u16string_view word, int start, std::optional<CodeToken> token) {
  const std::u16string_view previous = sc.lastWord;
  if (token == CodeToken::type) return previous == u"val" || previous == u"var" ? std::nullopt : token;
  static const WordSet soft{u"derives", u"end",  u"extension",   u"infix", u"inline",
                            u"opaque",  u"open", u"transparent", u"using"};
  if (token != CodeToken::keyword || !soft.count(word)) return token;
  static const WordSet declarationWords{u"abstract", u"case",     u"class",  u"def",      u"enum",   u"final",
                                        u"given",    u"implicit", u"infix",  u"inline",   u"lazy",   u"object",
                                        u"opaque",   u"open",     u"override", u"private", u"protected", u"sealed",
                                        u"trait",    u"transparent", u"type", u"val",     u"var"};
  const int n = sc.nextSolid(sc.pos);
  bool pass;
  if (word == u"extension") {
    pass = n == '(' || n == '[';
  } else if (word == u"end") {
    pass = isLetter(n) && sc.onlySpaceBefore(start);
  } else if (word == u"derives" || word == u"using") {
    pass = isLetter(n);
  } else {
    pass = beforeDeclaration(sc, declarationWords);
  }
  return pass && !afterDot(sc, start) ? token : std::nullopt;
}

bool csharpSpecial(Scanner& sc) {
  const int c = sc.s[sc.pos];
  if (c == '#' && sc.onlySpaceBefore(sc.pos)) {
    static const WordSet wholeLine{u"endregion", u"error", u"line", u"nullable", u"pragma", u"region", u"warning"};
    if (!wholeLine.count(nameAt(sc, sc.solid(sc.pos + 1)))) return false;
    const int e = sc.lineEnd(sc.pos);
    sc.mark(sc.pos, e, CodeToken::meta);
    sc.pos = e;
    sc.lastToken = kEmpty;
    return true;
  }
  if (c == '@' && isLetter(sc.unit(sc.pos + 1))) {
    int p = sc.pos + 1;
    while (isWordUnit(sc.unit(p))) ++p;
    sc.pos = p;
    sc.value();
    return true;
  }
  if (c == '[') return csharpAttribute(sc);
  return false;
}

std::optional<CodeToken> csharpWord(Scanner& sc, std::u16string_view word, int start, std::optional<CodeToken> token) {
  const int n = sc.nextSolid(sc.pos);
  if (token == CodeToken::keyword) {
    if (word == u"get" || word == u"set" || word == u"init") {
      if (!(n == ';' || n == '{' || lineEndOrEnd(n) || sc.at(u"=>", sc.solid(sc.pos)))) return std::nullopt;
    } else if (word == u"record") {
      if (!isLetter(n)) return std::nullopt;
    } else if (word == u"async") {
      if (!isLetter(n) && n != '(') return std::nullopt;
    }
    return afterDot(sc, start) ? std::nullopt : token;
  }
  if (!token && capitalised(word)) return csharpName(sc, start);
  return token;
}

}  // namespace vexa::highlight
