#include "vexa/features/workspaces/domain/workspace_colors.h"

#include <QRegularExpression>

#include "vexa_ui/src/theme/color.h"

namespace vexa {

const QList<WorkspaceColor>& workspaceColors() {
  static const QList<WorkspaceColor> colors = {
      {QStringLiteral("Red"), 0xFFE5645C},   {QStringLiteral("Orange"), 0xFFE8833A},
      {QStringLiteral("Amber"), 0xFFD9A45C}, {QStringLiteral("Gold"), 0xFFC9A227},
      {QStringLiteral("Lime"), 0xFF8CB43C},  {QStringLiteral("Green"), 0xFF4CAF6A},
      {QStringLiteral("Mint"), 0xFF66BFA3},  {QStringLiteral("Teal"), 0xFF2FA9A0},
      {QStringLiteral("Sky"), 0xFF3CA0DC},   {QStringLiteral("Blue"), 0xFF7292F5},
      {QStringLiteral("Indigo"), 0xFF6A6FE0}, {QStringLiteral("Violet"), 0xFF9A6EE6},
      {QStringLiteral("Orchid"), 0xFFCB86BC}, {QStringLiteral("Pink"), 0xFFE0609E},
      {QStringLiteral("Brown"), 0xFFA8805C}, {QStringLiteral("Slate"), 0xFF8C9BAA},
  };
  return colors;
}

QString workspaceColorHex(qint64 color) {
  return QLatin1Char('#') + QString::number(color & 0xFFFFFF, 16).toUpper().rightJustified(6, QLatin1Char('0'));
}

QString workspaceColorName(qint64 color) {
  for (const WorkspaceColor& entry : workspaceColors()) {
    if (entry.argb == color) return entry.name;
  }
  return workspaceColorHex(color);
}

std::optional<QString> workspaceColorWarning(qint64 color) {
  const double l = luminance(Color::fromArgb(std::uint32_t(0xFF000000 | (color & 0xFFFFFF))));
  if ((1.0 + 0.05) / (l + 0.05) < 2.0) return QStringLiteral("Hard to see in the light theme.");
  const double dark = luminance(Color::fromArgb(0xFF1E2026));
  if ((std::max(l, dark) + 0.05) / (std::min(l, dark) + 0.05) < 2.0) {
    return QStringLiteral("Hard to see in the dark theme.");
  }
  return std::nullopt;
}

std::optional<qint64> parseWorkspaceColor(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]{6}\\z"));
  QString digits = text.trimmed();
  const qsizetype hash = digits.indexOf(QLatin1Char('#'));
  if (hash >= 0) digits.remove(hash, 1);
  if (!pattern.match(digits).hasMatch()) return std::nullopt;
  return 0xFF000000 + digits.toLongLong(nullptr, 16);
}

}  // namespace vexa
