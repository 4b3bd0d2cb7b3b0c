#pragma once

#include <QString>

namespace vexa {

// The font families the screens name: text and monospaced text.
inline const QString kTextFontFamily = QStringLiteral("GoogleSans");
inline const QString kMonoFontFamily = QStringLiteral("VexaMono");

// Serves the two families from the installed Inter and JetBrains Mono fonts. Safe to call twice.
void installAppFonts();

}  // namespace vexa
