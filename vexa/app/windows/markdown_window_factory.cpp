#include "vexa/app/windows/markdown_window_factory.h"

namespace vexa {

namespace {

MarkdownViewerMaker& maker() {
  static MarkdownViewerMaker installed;
  return installed;
}

}  // namespace

void setMarkdownViewerMaker(MarkdownViewerMaker value) { maker() = std::move(value); }

const MarkdownViewerMaker& markdownViewerMaker() { return maker(); }

}  // namespace vexa
