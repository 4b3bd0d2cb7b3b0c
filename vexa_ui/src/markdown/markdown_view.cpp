#include "vexa_ui/src/markdown/markdown_view.h"

namespace vexa {

QString toStored(MarkdownView view) {
  return view == MarkdownView::code ? QStringLiteral("code") : QStringLiteral("preview");
}

std::optional<MarkdownView> markdownViewFromStored(const QString& stored) {
  if (stored == QLatin1String("preview")) return MarkdownView::preview;
  if (stored == QLatin1String("code")) return MarkdownView::code;
  return std::nullopt;
}

QString label(MarkdownView view) { return QStringLiteral("MarkdownView.") + toStored(view); }

}  // namespace vexa
