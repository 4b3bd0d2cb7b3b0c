#pragma once

#include <QString>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vexa_highlight/src/language.h"

namespace vexa::highlight {

// Character classes: only ASCII is classified; every code unit above 127 counts as a letter.
// Bit 1: a letter (A-Z, a-z, "_"); bit 2: a digit. Looked up, as the scans ask for every unit.
extern const unsigned char kAsciiClass[128];
inline bool isDigit(int c) { return c >= '0' && c <= '9'; }
inline bool isLetter(int c) { return c > 127 || (c >= 0 && (kAsciiClass[c] & 1)); }
inline bool isWordUnit(int c) { return c > 127 || (c >= 0 && kAsciiClass[c] != 0); }
inline bool isBlank(int c) { return c == ' ' || c == '\t'; }
inline bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool isUpper(int c) { return c >= 'A' && c <= 'Z'; }
// At least two units, the first A-Z, some later one a-z.
bool capitalised(std::u16string_view word);

// Nesting follows the text (interpolation in strings in interpolation, "$(", elements, heredoc
// scripts): past this depth an opener is plain text, so no input can exhaust the stack.
constexpr int kMaxNesting = 48;

// Marks that a scanner appended out of order; they are dropped (never kept, never a crash). Tests
// read this to catch scanner faults on real files.
int& droppedMarks();

// The generic code scanner, also the base of every other scanner: a cursor over [start, end) of
// one text appending marks to a shared list, in one pass.
class Scanner {
 public:
  Scanner(const QString& text, const Language& language, CodeMarks& marks, int start, int end);
  virtual ~Scanner() = default;
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  void run() { code(); }

  // Base operations; positions are absolute code units of the text, -1 stands for no character.
  // Appends a mark cut to the range; empty ones are dropped, and so are out-of-order ones.
  void mark(int from, int to, CodeToken token) {
    if (to > end) to = end;
    if (from >= to) return;
    if (from < 0 || (!marks.empty() && from < marks.back().end)) {
      dropMark();
      return;
    }
    marks.push_back({from, to, token});
  }
  int lineEnd(int p);
  int lineStartOf(int p);
  bool at(std::u16string_view t, int p) const {
    return p >= 0 && p + int(t.size()) <= end && std::u16string_view(s + p, t.size()) == t;
  }
  bool at(std::u16string_view t) const { return at(t, pos); }
  int closing(int p, char16_t opener, char16_t closer) const;
  bool wordBefore(int p) const { return p > 0 && isWordUnit(s[p - 1]); }
  int unit(int p) const { return p >= 0 && p < end ? s[p] : -1; }
  // The code unit before p in the whole text (may lie before the range), or -1.
  int before(int p) const { return p > 0 && p <= size ? s[p - 1] : -1; }
  bool onlySpaceBefore(int p) const;
  int nextSolid(int p) const;
  int solid(int p) const;
  int entityEnd(int p) const;
  // Highlights [from, to) of the same text in another language, appending here and now.
  void sub(const QString& language, int from, int to);
  std::u16string_view view(int from, int to) const { return {s + from, size_t(to - from)}; }
  // The first position at or after p on p's line holding a unit of the set, or -1. Remembers its
  // last answer, so scans that ask again further along the line stay linear.
  int findOnLine(int p, std::u16string_view set);

  // The position after the ")" or "}" that balances the "(" or "{" at p (only the same kind nests), or
  // the end. One pass over the range answers every bracket, so no search runs to the end twice.
  int balancedEnd(int p);

  // The generic scanner's steps.
  virtual void code(int closer = -1);
  virtual bool comment();
  virtual bool string();
  virtual bool special(int c);
  virtual void number();
  virtual void word();
  virtual bool expressionStart() const;
  void value();
  bool nameFollows(int p) const;
  void quoted(int bodyStart, std::u16string_view closer, bool multiline, int literalStart, bool raw = false,
              bool doubled = false, Interp interpolation = Interp::none);

  static bool deep();

  const QString& text;
  const char16_t* s;
  int size;
  const Language& language;
  CodeMarks& marks;
  int start;
  int end;
  int pos;
  std::u16string_view lastToken;
  std::u16string_view lastWord;

  // Per-line answers that hooks keep for the length of one scan.
  struct LineMemo {
    int line = -1;
    bool flag = false;
    std::vector<int> answers;
  };
  LineMemo lineMemo[2];

 protected:
  void lineComment();
  void tick();
  bool regex();
  bool variable();
  void directive();
  void element();
  void children();
  bool typeParameters() const;
  int regexClose(int p);

 private:
  struct LineCache {
    int from = -1;
    int at = -1;
  };
  LineCache lineEnd_;
  int lineStartAt_ = -1, lineStartTo_ = -2;
  struct Found {
    const char16_t* set = nullptr;
    int from = -1;
    int at = -1;   // found position, or the line end
    bool hit = false;
  };
  Found found_[4];
  int foundNext_ = 0;
  static void dropMark();
  std::u16string_view looked_;  // the last word looked up, and its roles
  unsigned char lookedRole_ = 0;
  int regexLine_ = -1;
  std::vector<int> regexMemo_[2];
  std::vector<int> balanced_;
};

// Counts nesting while alive.
class Nest {
 public:
  Nest();
  ~Nest();
  Nest(const Nest&) = delete;
  Nest& operator=(const Nest&) = delete;
};

// A new scanner of the language over a range of the same text.
std::unique_ptr<Scanner> makeScanner(const QString& text, const Language& language, CodeMarks& marks, int start,
                                     int end);

}  // namespace vexa::highlight
