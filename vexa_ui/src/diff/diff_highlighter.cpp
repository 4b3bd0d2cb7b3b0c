#include "vexa_ui/src/diff/diff_highlighter.h"

namespace vexa {

namespace {
std::shared_ptr<DiffHighlighter>& current() {
  static std::shared_ptr<DiffHighlighter> highlighter;
  return highlighter;
}
}  // namespace

void DiffHighlighter::install(std::shared_ptr<DiffHighlighter> highlighter) { current() = std::move(highlighter); }

DiffHighlighter* DiffHighlighter::installed() { return current().get(); }

}  // namespace vexa
