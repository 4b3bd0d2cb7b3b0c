#include "vexa_ui/src/theme/code_language.h"

namespace vexa {
namespace {

LanguageOfFile& installed() {
  static LanguageOfFile detect;
  return detect;
}

}  // namespace

void setLanguageOfFile(LanguageOfFile detect) { installed() = std::move(detect); }

std::optional<QString> languageOfFile(const QString& path) {
  const auto& detect = installed();
  return detect ? detect(path) : std::nullopt;
}

}  // namespace vexa
