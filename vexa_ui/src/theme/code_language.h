#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace vexa {

// What the file-type styles ask of the code highlighter: the language id of a file, judged by
// its name. The highlighter installs its detection here; until then no language is known.
using LanguageOfFile = std::function<std::optional<QString>(const QString& path)>;

void setLanguageOfFile(LanguageOfFile detect);
std::optional<QString> languageOfFile(const QString& path);

}  // namespace vexa
