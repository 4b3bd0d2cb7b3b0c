#include "vexa_highlight/src/languages/scanners.h"

namespace vexa::highlight {

namespace {

bool makeWordUnit(int c) { return isWordUnit(c) || c == '.' || c == '-'; }

class MakeScanner : public Scanner {
 public:
  using Scanner::Scanner;

  void scanAll() {
    bool continued = false;
    bool recipe = false;
    bool define = false;
    for (int ls = pos; ls < end;) {
      const int le = lineEnd(ls);
      if (define) {
        const int p = solid(ls);
        if (at(u"endef", p)) {
          mark(p, p + 5, CodeToken::keyword);
          define = false;
        } else {
          references(ls, le, false);
        }
      } else if (continued) {
        references(ls, le, recipe);
      } else if (s[ls] == '\t') {
        recipeAt(ls + 1, le);
        recipe = true;
      } else {
        define = line(ls, le);
        recipe = false;
      }
      int t = le;
      while (t > ls && contains(u"\t\n\r ", s[t - 1])) --t;
      continued = t > ls && s[t - 1] == '\\';
      ls = le + 1;
    }
  }

 private:
  int wordEnd(int p, int le) const {
    while (p < le && makeWordUnit(s[p])) ++p;
    return p;
  }

  bool line(int p, int le) {
    p = solid(p);
    if (p >= le) return false;
    if (s[p] == '#') {
      mark(p, le, CodeToken::comment);
      return false;
    }
    const int e = wordEnd(p, le);
    const std::u16string_view word = view(p, e);
    static const WordSet directives{u"ifeq",    u"ifneq",  u"ifdef",    u"ifndef",   u"else",   u"endif",
                                    u"include", u"-include", u"sinclude", u"define", u"endef", u"export",
                                    u"unexport", u"override", u"vpath",  u"undefine", u"private"};
    if (!directives.count(word) || (e < le && !contains(u"\t (", s[e]))) {
      statement(p, le, false);
      return false;
    }
    mark(p, e, CodeToken::keyword);
    if (word == u"define") {
      const int n = solid(e);
      mark(n, wordEnd(n, le), CodeToken::property);
      return true;
    }
    if (word == u"else") return line(e, le);
    if (word == u"export" || word == u"unexport" || word == u"override" || word == u"private") {
      statement(e, le, true);
      return false;
    }
    references(e, le, false);
    return false;
  }

  void statement(int p, int le, bool names) {
    p = solid(p);
    int q = p;
    for (; q < le; ++q) {
      const int c = s[q];
      if (c == '$' && (unit(q + 1) == '(' || unit(q + 1) == '{')) {
        q = std::min(referenceEnd(q), le) - 1;
      } else if (c == '#') {
        break;
      } else if (c == '=') {
        assignment(p, q, le);
        return;
      } else if (contains(u"?+!", c) && unit(q + 1) == '=') {
        assignment(p, q, le);
        return;
      } else if (c == ':') {
        if (at(u":=", q) || at(u"::=", q) || at(u":::=", q)) {
          assignment(p, q, le);
        } else {
          rule(p, q, le);
        }
        return;
      }
    }
    if (names) {
      namesAt(p, q, CodeToken::property);
      references(q, le, false);
    } else {
      references(p, le, false);
    }
  }

  void assignment(int from, int op, int le) {
    int e = op;
    while (e > from && isBlank(s[e - 1])) --e;
    namesAt(from, e, CodeToken::property);
    int eq = op;
    while (eq < le && s[eq] != '=') ++eq;
    references(eq + 1, le, false);
  }

  void rule(int from, int colon, int le) {
    int e = colon;
    while (e > from && isBlank(s[e - 1])) --e;
    const std::u16string_view targets = view(from, e);
    bool special = targets.size() > 1 && targets[0] == '.';
    for (size_t i = 1; i < targets.size() && special; ++i) special = isUpper(targets[i]) || targets[i] == '_';
    const int prerequisites = unit(colon + 1) == ':' ? colon + 2 : colon + 1;
    int semicolon = -1;
    for (int q = prerequisites; q < le; ++q) {
      if (s[q] == ';') {
        semicolon = q;
        break;
      }
    }
    const int stop = semicolon >= 0 ? semicolon : le;
    for (int q = prerequisites; q < stop; ++q) {
      if (s[q] == '$') {
        q = std::min(referenceEnd(q), stop) - 1;
      } else if (s[q] == '#') {
        break;
      } else if (s[q] == '=') {
        statement(colon + 1, le, false);
        return;
      }
    }
    // Targets are marked only once the line is known to be no target-specific variable.
    namesAt(from, e, special ? CodeToken::keyword : CodeToken::type);
    references(prerequisites, stop, false);
    if (semicolon >= 0) recipeAt(semicolon + 1, le);
  }

  void namesAt(int p, int e, CodeToken kind) {
    while (p < e) {
      if (isBlank(s[p])) {
        ++p;
      } else if (s[p] == '$') {
        const int r = std::min(referenceEnd(p), e);
        mark(p, r, CodeToken::meta);
        p = std::max(r, p + 1);
      } else {
        const int from = p;
        while (p < e && !isBlank(s[p]) && s[p] != '$') ++p;
        mark(from, p, kind);
      }
    }
  }

  // A reference never runs past its line here: an unclosed one would otherwise cover later lines.
  int referenceEnd(int p) {
    const int n = unit(p + 1);
    if (n == '(' || n == '{') return balancedEnd(p + 1);
    if (n == '\n' || n < 0) return p + 1;
    return p + 2;
  }

  void recipeAt(int p, int le) {
    while (p < le && contains(u"@-+", s[p])) {
      mark(p, p + 1, CodeToken::keyword);
      ++p;
    }
    references(p, le, true);
  }

  void references(int from, int to, bool recipe) {
    for (int q = from; q < to;) {
      const int c = s[q];
      if (c == '#' && (recipe ? (q == from || isSpace(s[q - 1])) : !(q > 0 && s[q - 1] == '\\'))) {
        mark(q, to, CodeToken::comment);
        return;
      }
      if (c == '$') {
        int r = std::min(referenceEnd(q), to);
        if (recipe && unit(q + 1) == '$' && isWordUnit(unit(q + 2))) {
          r = q + 2;
          while (r < to && isWordUnit(s[r])) ++r;
        }
        if (r > q + 1) mark(q, r, CodeToken::meta);
        q = std::max(r, q + 1);
        continue;
      }
      if (recipe && (c == '"' || (c == '\'' && !wordBefore(q)))) {
        const int close = findOnLine(q + 1, c == '"' ? std::u16string_view(u"\"") : std::u16string_view(u"'"));
        if (close >= 0 && close < to) {
          stringAt(q, close + 1, to);
          q = close + 1;
          continue;
        }
      }
      ++q;
    }
  }

  void stringAt(int from, int to, int lineLimit) {
    const bool dq = s[from] == '"';
    int segment = from;
    for (int q = from + 1; q < to - 1;) {
      if (s[q] != '$') {
        ++q;
        continue;
      }
      int r = std::min(referenceEnd(q), std::min(to - 1, lineLimit));
      if (unit(q + 1) == '$') {
        if (dq && isWordUnit(unit(q + 2))) {
          r = q + 2;
          while (r < to - 1 && isWordUnit(s[r])) ++r;
        } else {
          q += 2;
          continue;
        }
      }
      if (r <= q + 1) {
        ++q;
        continue;
      }
      mark(segment, q, CodeToken::string);
      mark(q, r, CodeToken::meta);
      q = segment = r;
    }
    mark(segment, to, CodeToken::string);
  }
};

}  // namespace

void scanMake(const QString& text, const Language& language, CodeMarks& marks, int start, int end) {
  MakeScanner(text, language, marks, start, end).scanAll();
}

}  // namespace vexa::highlight
