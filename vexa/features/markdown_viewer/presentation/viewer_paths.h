#pragma once

#include <QString>

namespace vexa {

// The path with the home folder written as "~". (The platform's path header and the agents'
// Markdown reader each name their own PathRules, so the viewer reaches the former only here.)
QString viewerTilde(const QString& path);

}  // namespace vexa
