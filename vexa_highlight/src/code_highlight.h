#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace vexa {

// The kind of a highlighted range.
enum class CodeToken { keyword, literal, string, comment, number, type, meta, property, added, removed, hunk };

// "CodeToken.keyword" and so on.
QString toString(CodeToken token);

// One highlighted range in UTF-16 code units, end exclusive. The marks of one text ascend and never
// overlap; every consumer walks text and marks together relying on that.
struct CodeMark {
  int start = 0;
  int end = 0;
  CodeToken token = CodeToken::keyword;
  bool operator==(const CodeMark&) const = default;
  // "CodeToken.keyword 0-6".
  QString toString() const;
};

size_t qHash(const CodeMark& mark, size_t seed = 0) noexcept;

using CodeMarks = std::vector<CodeMark>;
// One entry per line: that line's marks, or none.
using LineMarks = std::optional<CodeMarks>;
using TextMarks = std::optional<std::vector<LineMarks>>;

// The highlighter: pure operations that keep no state between calls and never fail; safe on any
// thread. An unknown language, a text over the limit or an unclosed construct gives fewer marks.
class CodeHighlight {
 public:
  CodeHighlight() = delete;

  static constexpr int kDefaultLimit = 100000;
  // What callers that highlight whole files and diffs pass.
  static constexpr int kFileLimit = 4194304;

  // The marks of the whole text; none for no language, an unknown one, or a text over the limit.
  static CodeMarks marks(const QString& text, const std::optional<QString>& language, int limit = kDefaultLimit);
  // The same split by line (at LF), positions relative to each line; always one list per line.
  static std::vector<CodeMarks> lines(const QString& text, const std::optional<QString>& language,
                                      int limit = kDefaultLimit);
  // The language of a file from its name, else from a "#!" first line.
  static std::optional<QString> languageOf(const QString& path, const std::optional<QString>& firstLine = std::nullopt);
  // Whether the id (any letter case, or an alias) names a language.
  static bool knows(const QString& language);
  // The syntax marks of each line of a diff of one file, offsets after the line's diff prefix: from the
  // whole texts before and after when given (so a line knows the comment or string it lies in), else
  // from the hunk's own lines. None for headers and for lines without a number.
  static std::vector<LineMarks> diff(const QString& diff, const QString& language,
                                     const std::optional<QString>& before = std::nullopt,
                                     const std::optional<QString>& after = std::nullopt);
  // The changed word ranges of the paired removed and added lines of a diff; work past the budget is
  // left undone (those lines get none).
  static std::vector<LineMarks> changedWords(const QString& diff, int budget = kWordBudget);
  static constexpr int kWordBudget = 4000000;
  // For every hunk header line of a diff, the line that encloses the hunk's first change (a signature,
  // a declaration, a YAML key, a Markdown heading), from the text after (else before); none elsewhere.
  static std::vector<std::optional<QString>> enclosing(const QString& diff, const QString& language,
                                                       const std::optional<QString>& before,
                                                       const std::optional<QString>& after);
  // Splits marks of a text by line.
  static std::vector<CodeMarks> byLine(const QString& text, const CodeMarks& marks);
};

}  // namespace vexa
