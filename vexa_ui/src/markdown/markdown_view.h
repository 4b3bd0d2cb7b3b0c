#pragma once

#include <QString>
#include <optional>

namespace vexa {

// How the viewer shows a file: rendered (Markdown files only) or as highlighted source.
enum class MarkdownView { preview, code };

// The member's name.
QString toStored(MarkdownView view);
std::optional<MarkdownView> markdownViewFromStored(const QString& stored);
// The text form: "MarkdownView." and the member's name.
QString label(MarkdownView view);

}  // namespace vexa
