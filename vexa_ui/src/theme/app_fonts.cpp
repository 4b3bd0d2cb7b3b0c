#include "vexa_ui/src/theme/app_fonts.h"

#include <QFont>

namespace vexa {

void installAppFonts() {
  QFont::insertSubstitution(kTextFontFamily, QStringLiteral("Inter"));
  QFont::insertSubstitution(kMonoFontFamily, QStringLiteral("JetBrains Mono"));
}

}  // namespace vexa
