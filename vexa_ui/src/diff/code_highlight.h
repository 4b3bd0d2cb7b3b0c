#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace vexa {

// The kind of a marked range of code.
enum class CodeToken { keyword, type, string, number, literal, comment, property, meta, hunk, added, removed };

// One marked range of a line's content (the line without its sign), in UTF-16 code units.
struct CodeMark {
  int start = 0;
  int end = 0;
  CodeToken kind = CodeToken::keyword;
  bool operator==(const CodeMark&) const = default;
};

using LineMarks = std::optional<std::vector<CodeMark>>;
// One entry per line of a text, or none.
using TextMarks = std::optional<std::vector<LineMarks>>;

// What diff views ask of the code highlighter. The highlighter installs itself here; until then
// diffs are drawn with signs and tints only.
class CodeHighlight {
 public:
  virtual ~CodeHighlight() = default;
  // The syntax marks of a diff text in a language.
  virtual TextMarks diff(const QString& text, const QString& language) = 0;
  // The words that changed between removed lines and their added counterparts; stops after the
  // budget of work.
  virtual TextMarks changedWords(const QString& text, int budget) = 0;

  static void install(std::shared_ptr<CodeHighlight> highlight);
  static CodeHighlight* installed();
  // The language of a file, judged by its name (none when unknown).
  static std::optional<QString> languageOf(const QString& path);
};

}  // namespace vexa
