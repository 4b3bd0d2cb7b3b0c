#include "vexa_ui/src/diff/code_highlight.h"

#include "vexa_ui/src/theme/code_language.h"

namespace vexa {

namespace {
std::shared_ptr<CodeHighlight>& current() {
  static std::shared_ptr<CodeHighlight> highlight;
  return highlight;
}
}  // namespace

void CodeHighlight::install(std::shared_ptr<CodeHighlight> highlight) { current() = std::move(highlight); }

CodeHighlight* CodeHighlight::installed() { return current().get(); }

std::optional<QString> CodeHighlight::languageOf(const QString& path) { return languageOfFile(path); }

}  // namespace vexa
