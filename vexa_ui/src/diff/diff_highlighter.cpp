#include "vexa_ui/src/diff/diff_highlighter.h"

namespace vexa {

namespace {

class LibraryHighlighter : public DiffHighlighter {
 public:
  TextMarks diff(const QString& text, const QString& language) override { return CodeHighlight::diff(text, language); }
  TextMarks changedWords(const QString& text, int budget) override { return CodeHighlight::changedWords(text, budget); }
};

std::shared_ptr<DiffHighlighter>& current() {
  static std::shared_ptr<DiffHighlighter> highlighter;
  return highlighter;
}
}  // namespace

void DiffHighlighter::install(std::shared_ptr<DiffHighlighter> highlighter) { current() = std::move(highlighter); }

DiffHighlighter* DiffHighlighter::installed() {
  static LibraryHighlighter library;
  return current() ? current().get() : &library;
}

}  // namespace vexa
