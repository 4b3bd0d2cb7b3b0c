#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace vexa {

struct WorkspaceColor {
  QString name;
  qint64 argb;
};

// The sixteen built-in workspace colours, in palette order.
const QList<WorkspaceColor>& workspaceColors();
inline constexpr qint64 kWorkspaceBlue = 0xFF7292F5;

// "#RRGGBB" of the low 24 bits, upper case.
QString workspaceColorHex(qint64 color);
// The built-in colour's name (alpha included in the match), else the hex text.
QString workspaceColorName(qint64 color);
// "Hard to see in the light theme.", "Hard to see in the dark theme." or none.
std::optional<QString> workspaceColorWarning(qint64 color);
// An opaque colour from "#RRGGBB" or "RRGGBB" with blanks around it; none otherwise.
std::optional<qint64> parseWorkspaceColor(const QString& text);

}  // namespace vexa
