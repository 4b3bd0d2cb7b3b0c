#pragma once

#include <QString>
#include <memory>

#include "vexa_highlight/src/code_highlight.h"

namespace vexa {

// The diff operations diff views ask of the highlighter: syntax marks per diff line and changed
// words. The highlighter library serves them unless another is installed (tests count calls).
class DiffHighlighter {
 public:
  virtual ~DiffHighlighter() = default;
  // The syntax marks of a diff text in a language.
  virtual TextMarks diff(const QString& text, const QString& language) = 0;
  // The words that changed between removed lines and their added counterparts; stops after the
  // budget of work.
  virtual TextMarks changedWords(const QString& text, int budget) = 0;

  static void install(std::shared_ptr<DiffHighlighter> highlighter);
  // The installed one, else the highlighter library's.
  static DiffHighlighter* installed();
};

}  // namespace vexa
