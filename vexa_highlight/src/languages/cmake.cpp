#include "vexa_highlight/src/languages/scanners.h"

namespace vexa::highlight {

namespace {

bool separatorBefore(int c) { return c < 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '('; }

class CMakeScanner : public Scanner {
 public:
  using Scanner::Scanner;

  void scanAll() {
    while (pos < end) {
      const int c = s[pos];
      if (c == '#') {
        const int bracket = bracketClose(pos + 1);
        const int e = bracket >= 0 ? bracket : lineEnd(pos);
        mark(pos, e, CodeToken::comment);
        pos = e;
        continue;
      }
      if (c == '[' && separatorBefore(before(pos))) {
        const int bracket = bracketClose(pos);
        if (bracket >= 0) {
          mark(pos, bracket, CodeToken::string);
          pos = bracket;
          continue;
        }
      }
      if (c == '"') {
        quotedArgument();
        continue;
      }
      if (c == '$') {
        const int e = referenceEnd(pos);
        if (e > pos) {
          mark(pos, e, CodeToken::meta);
          pos = e;
          continue;
        }
      }
      if (!isWordUnit(c) || wordBefore(pos)) {
        ++pos;
        continue;
      }
      wordAt();
    }
  }

 private:
  void wordAt() {
    const int from = pos;
    while (pos < end && (isWordUnit(s[pos]) || s[pos] == '.')) ++pos;
    const std::u16string_view word = view(from, pos);
    if ((word == u"ENV" || word == u"CACHE") && unit(pos) == '{') {
      const int e = closing(pos, '{', '}');
      mark(from, e, CodeToken::meta);
      pos = e;
      return;
    }
    const int after = unit(pos);
    const bool standalone =
        separatorBefore(before(from)) && (after < 0 || after == '\t' || after == '\n' || after == '\r' || after == ' ' || after == ')');
    if (unit(solid(pos)) == '(' && word.find(u'.') == std::u16string_view::npos) {
      mark(from, pos, CodeToken::keyword);
      return;
    }
    if (!standalone) return;
    std::u16string lower(word);
    for (char16_t& ch : lower) {
      if (ch >= 'A' && ch <= 'Z') ch = char16_t(ch + 32);
    }
    static const WordSet literals{u"on", u"off", u"true", u"false", u"yes", u"no"};
    static const WordSet keywords = [] {
      WordSet set;
      static const char16_t* const list[] = {
          u"AFTER", u"ALIAS", u"ALL", u"AND", u"APPEND", u"ARCHIVE", u"BEFORE", u"BOOL", u"BYPRODUCTS", u"CACHE",
          u"COMMAND", u"COMMENT", u"COMPONENT", u"COMPONENTS", u"CONFIG", u"CONFIGURATIONS", u"COPY", u"DEFINED",
          u"DEPENDS", u"DESTINATION", u"DIRECTORY", u"EQUAL", u"EXCLUDE", u"EXCLUDE_FROM_ALL", u"EXISTS", u"EXPORT",
          u"EXPR", u"FATAL_ERROR", u"FILEPATH", u"FILES", u"FIND", u"FORCE", u"GET", u"GLOB", u"GLOB_RECURSE",
          u"GLOBAL", u"GREATER", u"GREATER_EQUAL", u"HINTS", u"IMPORTED", u"IMPORTED_TARGET", u"IN", u"IN_LIST",
          u"INSERT", u"INTERFACE", u"INTERNAL", u"IS_ABSOLUTE", u"IS_DIRECTORY", u"ITEMS", u"LANGUAGES", u"LENGTH",
          u"LESS", u"LESS_EQUAL", u"LIBRARY", u"LISTS", u"MATCH", u"MATCHALL", u"MATCHES", u"MODULE", u"NAMES", u"NEW",
          u"NOT", u"OBJECT", u"OLD", u"OPTIONAL", u"OR", u"PARENT_SCOPE", u"PATH", u"PATHS", u"PATTERN",
          u"PERMISSIONS", u"POLICY", u"POST_BUILD", u"PREPEND", u"PRE_BUILD", u"PRE_LINK", u"PRIVATE", u"PROPERTIES",
          u"PROPERTY", u"PUBLIC", u"QUIET", u"RANGE", u"READ", u"REGEX", u"REMOVE", u"REMOVE_DUPLICATES",
          u"REMOVE_ITEM", u"REPLACE", u"REQUIRED", u"RUNTIME", u"SEND_ERROR", u"SET", u"SHARED", u"STATIC", u"STATUS",
          u"STREQUAL", u"STRGREATER", u"STRING", u"STRLESS", u"SUBSTRING", u"TARGET", u"TARGETS", u"TOLOWER",
          u"TOUPPER", u"VERBATIM", u"VERSION", u"VERSION_EQUAL", u"VERSION_GREATER", u"VERSION_GREATER_EQUAL",
          u"VERSION_LESS", u"VERSION_LESS_EQUAL", u"WARNING", u"WORKING_DIRECTORY", u"WRITE"};
      for (const char16_t* w : list) set.insert(w);
      return set;
    }();
    if (literals.count(lower)) {
      mark(from, pos, CodeToken::literal);
    } else if (keywords.count(word)) {
      mark(from, pos, CodeToken::keyword);
    } else if (versionNumber(word)) {
      mark(from, pos, CodeToken::number);
    }
  }

  // digits(.digits)*, ASCII digits.
  static bool versionNumber(std::u16string_view word) {
    bool digits = false;
    for (const char16_t c : word) {
      if (isDigit(c)) {
        digits = true;
      } else if (c == '.' && digits) {
        digits = false;
      } else {
        return false;
      }
    }
    return digits;
  }

  // The end of a bracket argument opening at p ("[", "="s, "["), or -1.
  int bracketClose(int p) const {
    if (unit(p) != '[') return -1;
    int q = p + 1;
    while (unit(q) == '=') ++q;
    if (unit(q) != '[') return -1;
    std::u16string closer = u"]";
    closer.append(size_t(q - p - 1), u'=');
    closer.push_back(u']');
    const size_t found = std::u16string_view(s + q + 1, size_t(std::max(0, end - q - 1))).find(closer);
    return found == std::u16string_view::npos ? end : std::min(end, q + 1 + int(found + closer.size()));
  }

  int referenceEnd(int p) const {
    if (unit(p + 1) == '<') {
      int depth = 0;
      for (int q = p; q < end;) {
        const int c = s[q];
        if (c == '$' && unit(q + 1) == '<') {
          ++depth;
          q += 2;
        } else if (c == '>') {
          if (--depth == 0) return q + 1;
          ++q;
        } else if (c == '\n' || c == '"') {
          return q;
        } else {
          ++q;
        }
      }
      return end;
    }
    int brace = p + 1;
    while (brace < end && brace - p <= 6 && s[brace] != '{') ++brace;
    if (brace >= end || brace - p > 6 || s[brace] != '{') return p;
    const std::u16string_view name = view(p + 1, brace);
    if (!name.empty() && name != u"ENV" && name != u"CACHE") return p;
    return closing(brace, '{', '}');
  }

  void quotedArgument() {
    int segment = pos;
    ++pos;
    while (pos < end) {
      const int c = s[pos];
      if (c == '\\') {
        pos += 2;
      } else if (c == '"') {
        ++pos;
        break;
      } else if (c == '$' && referenceEnd(pos) > pos) {
        const int e = referenceEnd(pos);
        mark(segment, pos, CodeToken::string);
        mark(pos, e, CodeToken::meta);
        pos = segment = e;
      } else {
        ++pos;
      }
    }
    pos = std::min(pos, end);
    mark(segment, pos, CodeToken::string);
  }
};

}  // namespace

void scanCMake(const QString& text, const Language& language, CodeMarks& marks, int start, int end) {
  CMakeScanner(text, language, marks, start, end).scanAll();
}

}  // namespace vexa::highlight
