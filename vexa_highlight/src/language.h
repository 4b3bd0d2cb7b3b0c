#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <bitset>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vexa_highlight/src/code_highlight.h"

namespace vexa::highlight {

class Scanner;
struct Language;

// The scanner family of a language.
enum class Kind { code, yaml, html, xml, markdown, css, scss, docker, make, cmake, diff, toml, ini, xcconfig, ignore };

// The interpolation syntax inside interpolating strings.
enum class Interp { none, dollar, dollarBrace, hashBrace, swift, braces, shell };

// A cheap hash: words are short, and std::hash over bytes costs more than the scan around it.
// Mixes the length, the first, middle and last units: no loop over the word.
struct WordHash {
  size_t operator()(std::u16string_view word) const noexcept {
    const size_t n = word.size();
    if (n == 0) return 0;
    size_t h = n * 0x9E3779B1u;
    h ^= size_t(word[0]) * 0x85EBCA77u;
    h ^= size_t(word[n - 1]) * 0xC2B2AE3Du + size_t(word[n / 2]) * 0x27D4EB2Fu;
    return h ^ (h >> 13);
  }
};

using WordSet = std::unordered_set<std::u16string_view, WordHash>;

enum StartFlag : unsigned char { kStartsComment = 1, kStartsString = 2, kStartsSpecial = 4 };

// What a word is in a language, from one lookup.
enum WordRole : unsigned char {
  kLiteral = 1,
  kKeyword = 2,
  kSoftKeyword = 4,
  kTypeWord = 8,
  kTypeIntroducer = 16,
};

using ScannerFactory = std::unique_ptr<Scanner> (*)(const QString& text, const Language& language, CodeMarks& marks,
                                                     int start, int end);
using WordHook = std::optional<CodeToken> (*)(Scanner& scanner, std::u16string_view word, int start,
                                              std::optional<CodeToken> token);
using SpecialHook = bool (*)(Scanner& scanner);

// One language's record: built once, never changed. Character sets are plain strings of ASCII.
struct Language {
  Kind kind = Kind::code;
  WordSet keywords;
  WordSet literals;
  WordSet types;
  WordSet typeIntroducers;
  std::vector<std::u16string> lineComments{u"//"};
  std::optional<std::pair<std::u16string, std::u16string>> blockComment{{u"/*", u"*/"}};
  bool nestedComments = false;
  bool hashAfterSpace = false;
  std::u16string quotes = u"\"'";
  std::u16string multilineQuotes;
  std::u16string rawQuotes;
  bool tripleQuotes = false;
  bool rawTripleQuotes = false;
  std::vector<std::u16string> stringPrefixes;
  bool prefixAnyCase = false;
  std::u16string rawPrefixLetters;
  std::u16string interpolationPrefixLetters;
  std::u16string doubledPrefixLetters;
  std::u16string interpolatingQuotes;
  Interp interpolation = Interp::none;
  bool annotations = false;
  WordSet atKeywords;
  bool capitalisedTypes = true;
  bool dollarVariables = false;
  bool propertyKeys = false;
  bool caseInsensitive = false;
  bool regexLiterals = false;
  bool jsxElements = false;
  bool hashDirectives = false;
  bool hashLiterals = false;
  bool rustSyntax = false;
  bool rubySyntax = false;
  std::u16string wordChars;
  bool dottedInterpolation = false;
  WordHook wordHook = nullptr;
  SpecialHook specialHook = nullptr;
  bool memberNames = false;
  WordSet softKeywords;
  bool shebangComment = false;
  bool signedNumbers = false;
  ScannerFactory scanner = nullptr;
  // The id the record was registered under, for scanners that make a new scanner of their language.
  QString id;

  // Derived once when the table is built: the word sets joined, and the ASCII units at which a
  // comment or a string can start (other units skip those steps).
  // Per ASCII unit, which steps can start there (kStarts*): one load decides a position's path.
  // The shell scanner wants its special step at every position.
  unsigned char starts[128] = {};
  bool specialEverywhere = false;

  // The word sets joined into one open-addressing table: the lookup every word of a scan makes.
  struct Slot {
    std::u16string_view word;
    unsigned char roles = 0;
  };
  std::vector<Slot> roleSlots;
  size_t roleMask = 0;
  void addRole(std::u16string_view word, unsigned char role);
  unsigned char roleOf(std::u16string_view word) const {
    if (roleSlots.empty() || word.empty()) return 0;
    for (size_t i = WordHash()(word) & roleMask;; i = (i + 1) & roleMask) {
      const Slot& slot = roleSlots[i];
      if (slot.word.empty()) return 0;
      if (slot.word == word) return slot.roles;
    }
  }
};

// The record for an id (any case, or an alias), or null.
const Language* languageRecord(const QString& id);
// "objective-c" or "cpp" for a ".h" file.
QString headerLanguage(const std::optional<QString>& firstLine);
std::optional<QString> languageOf(const QString& path, const std::optional<QString>& firstLine);

// The white space of trimming and splitting: the Overview's set, not Qt's.
bool isWhiteSpace(char16_t c);

inline bool contains(std::u16string_view set, int c) { return c >= 0 && set.find(char16_t(c)) != std::u16string_view::npos; }

// Runs the scanner of the record's kind over [start, end) of the text.
void scan(const QString& text, const Language& language, int start, int end, CodeMarks& marks);

}  // namespace vexa::highlight
