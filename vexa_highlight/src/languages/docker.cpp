#include <unordered_map>

#include "vexa_highlight/src/languages/scanners.h"

namespace vexa::highlight {

namespace {

bool asciiWord(int c) { return c >= 0 && c < 128 && isWordUnit(c); }

std::u16string upper(std::u16string_view word) {
  std::u16string out(word);
  for (char16_t& c : out) {
    if (c >= 'a' && c <= 'z') c = char16_t(c - 32);
  }
  return out;
}

class DockerScanner : public Scanner {
 public:
  using Scanner::Scanner;

  void scanAll() {
    for (int ls = pos; ls < end;) {
      int p = ls;
      while (p < end && isBlank(s[p])) ++p;
      if (p < end && s[p] == '#') {
        const int le = lineEnd(p);
        mark(p, le, CodeToken::comment);
        ls = le + 1;
        continue;
      }
      const int le = logicalEnd(ls);
      instruction(p, le);
      ls = le + 1;
    }
  }

 private:
  int logicalEnd(int ls) {
    int current = ls;
    int e = lineEnd(ls);
    while (e < end) {
      int t = e;
      while (t > current && isSpace(s[t - 1])) --t;
      if (!(t > current && s[t - 1] == '\\')) break;
      int next = e + 1;
      while (next < end) {
        const int nle = lineEnd(next);
        int q = next;
        while (q < nle && isSpace(s[q])) ++q;
        if (q < nle && s[q] != '#') break;
        next = nle + 1;
      }
      if (next >= end) {
        e = end;
        break;
      }
      current = next;
      e = lineEnd(next);
    }
    // Here-documents opened on the logical line extend it to their delimiter lines.
    for (int q = ls; q + 1 < e; ++q) {
      if (s[q] != '<' || s[q + 1] != '<' || (q > 0 && s[q - 1] == '<')) continue;
      int p = q + 2;
      const bool tabs = unit(p) == '-';
      if (tabs) ++p;
      while (p < end && isWhiteSpace(s[p])) ++p;
      if (unit(p) == '"' || unit(p) == '\'') ++p;
      const int wordStart = p;
      while (asciiWord(unit(p))) ++p;
      if (p == wordStart) continue;
      const int found = delimiterLine(view(wordStart, p), tabs, e + 1);
      if (found >= 0) e = found;
      q = p - 1;
    }
    return e;
  }

  // The end of the first line at or after `from` that reads the delimiter (leading tabs dropped when
  // `tabs`, trailing white space dropped), or -1. Lines are indexed once, so the search for every
  // opener is a lookup.
  int delimiterLine(std::u16string_view word, bool tabs, int from) {
    Index& index = indexes_[tabs ? 1 : 0];
    if (!index.built) {
      index.built = true;
      for (int ls = start; ls < end;) {
        const int le = lineEnd(ls);
        int a = ls;
        while (tabs && a < le && s[a] == '\t') ++a;
        int b = le;
        while (b > a && isWhiteSpace(s[b - 1])) --b;
        if (b > a && std::all_of(s + a, s + b, [](char16_t c) { return asciiWord(c); })) index.lines[view(a, b)].first.push_back({ls, le});
        ls = le + 1;
      }
    }
    const auto it = index.lines.find(word);
    if (it == index.lines.end()) return -1;
    auto& [lines, cursor] = it->second;
    while (cursor < lines.size() && lines[cursor].first < from) ++cursor;
    return cursor < lines.size() ? lines[cursor].second : -1;
  }

  int skip(int p, int e) const {
    while (p < e && contains(u"\t\n\r \\", s[p])) ++p;
    return p;
  }

  void instruction(int p, int le) {
    int w = p;
    while (w < le && isLetter(s[w])) ++w;
    const std::u16string word = upper(view(p, w));
    static const WordSet instructions{u"ADD",    u"ARG",        u"CMD",     u"COPY",    u"ENTRYPOINT", u"ENV",
                                      u"EXPOSE", u"FROM",       u"HEALTHCHECK", u"LABEL", u"MAINTAINER", u"ONBUILD",
                                      u"RUN",    u"SHELL",      u"STOPSIGNAL", u"USER", u"VOLUME",     u"WORKDIR"};
    if (!instructions.count(word) || (w < le && !isSpace(s[w]))) return;
    mark(p, w, CodeToken::keyword);
    if (word == u"ONBUILD") {
      instruction(skip(w, le), le);
    } else if (word == u"HEALTHCHECK") {
      const int q = flags(w, le);
      if (q < le) instruction(q, le);
    } else if (word == u"RUN" || word == u"CMD" || word == u"ENTRYPOINT") {
      const int q = flags(w, le);
      if (q >= end || s[q] != '[') {
        sub(QStringLiteral("shell"), q, le);
      } else {
        arguments(q, le, word);
      }
    } else {
      arguments(w, le, word);
    }
  }

  int flags(int p, int le) {
    p = skip(p, le);
    while (at(u"--", p) && p < le) {
      const int from = p;
      while (p < le && !contains(u"\t\n\r =", s[p])) ++p;
      mark(from, p, CodeToken::property);
      while (p < le && !isSpace(s[p])) ++p;
      p = skip(p, le);
    }
    return p;
  }

  void arguments(int p, int le, const std::u16string& word) {
    bool firstKey = word == u"ENV" || word == u"ARG";
    const bool keyed = firstKey || word == u"LABEL";
    for (int q = p; q < le;) {
      const int c = s[q];
      const bool afterBlank = q == 0 || isSpace(s[q - 1]);
      if (c == '"' || c == '\'') {
        int r = q + 1;
        while (r < le && s[r] != c) r += s[r] == '\\' ? 2 : 1;
        r = std::min(r + 1, le);
        mark(q, r, CodeToken::string);
        q = r;
      } else if (c == '$' && unit(q + 1) == '{') {
        const int r = std::min(balancedEnd(q + 1), le);
        mark(q, r, CodeToken::meta);
        q = r;
      } else if (c == '$' && isLetter(unit(q + 1))) {
        int r = q + 1;
        while (r < le && isWordUnit(s[r])) ++r;
        mark(q, r, CodeToken::meta);
        q = r;
      } else if (c == '-' && unit(q + 1) == '-' && afterBlank) {
        int r = q;
        while (r < le && !contains(u"\t\n\r =", s[r])) ++r;
        mark(q, r, CodeToken::property);
        q = r;
      } else if (isLetter(c) && afterBlank) {
        int r = q;
        while (r < le && (isWordUnit(s[r]) || s[r] == '.' || s[r] == '-')) ++r;
        if (word == u"FROM" && upper(view(q, r)) == u"AS") {
          mark(q, r, CodeToken::keyword);
        } else if (firstKey || (keyed && unit(r) == '=')) {
          mark(q, r, CodeToken::property);
        }
        firstKey = false;
        q = r;
      } else {
        ++q;
      }
    }
  }

  struct Index {
    bool built = false;
    std::unordered_map<std::u16string_view, std::pair<std::vector<std::pair<int, int>>, size_t>> lines;
  };
  Index indexes_[2];
};

}  // namespace

void scanDocker(const QString& text, const Language& language, CodeMarks& marks, int start, int end) {
  DockerScanner(text, language, marks, start, end).scanAll();
}

}  // namespace vexa::highlight
