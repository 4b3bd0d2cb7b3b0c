#include "vexa/features/sidebar/presentation/tree_row.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>
#include <algorithm>

namespace vexa {

bool TreeRowAction::operator==(const TreeRowAction& other) const {
  if (heading != other.heading || divider != other.divider || id != other.id || label != other.label || shortcut != other.shortcut ||
      enabled != other.enabled || danger != other.danger || children.size() != other.children.size())
    return false;
  return std::equal(children.begin(), children.end(), other.children.begin());
}

QString TreeRow::accessibleLabel() const {
  if (accessibleOverride) return *accessibleOverride;
  QStringList parts{label};
  if (subtitle && !subtitle->isEmpty()) parts << *subtitle;
  if (current) parts << QStringLiteral("open in this window");
  if (agentsText && !agentsText->isEmpty()) parts << *agentsText;
  if (size) parts << QStringLiteral("takes ") + *size;
  return parts.join(QStringLiteral(", "));
}

bool TreeRow::sameLook(const TreeRow& other) const {
  return kind == other.kind && key == other.key && label == other.label && subtitle == other.subtitle &&
         tooltip == other.tooltip && hint == other.hint && icon == other.icon && selected == other.selected &&
         current == other.current && bool(onTap) == bool(other.onTap) && actions == other.actions &&
         trailing == other.trailing && agentsText == other.agentsText && size == other.size &&
         depth == other.depth && expanded == other.expanded && bool(onNudge) == bool(other.onNudge) &&
         provider == other.provider && unread == other.unread && age == other.age &&
         accessibleOverride == other.accessibleOverride && bool(quick) == bool(other.quick) &&
         (!quick || quick->sameLook(*other.quick));
}

TreeRowAction treeRowItem(const QString& id, const QString& label, bool enabled, bool danger) {
  TreeRowAction action;
  action.id = id;
  action.label = label;
  action.enabled = enabled;
  action.danger = danger;
  return action;
}

void copyPlainText(const std::function<void(const QString&)>& copy, const QString& text) {
  if (copy) {
    copy(text);
  } else if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->setText(text);
  }
}

std::vector<AppMenuEntry<QString>> treeRowEntries(const QList<TreeRowAction>& actions) {
  std::vector<AppMenuEntry<QString>> entries;
  for (const TreeRowAction& action : actions) {
    if (action.divider) {
      entries.emplace_back(AppMenuDivider{});
    } else if (action.heading) {
      entries.emplace_back(AppMenuHeader{action.label});
    } else if (!action.children.isEmpty()) {
      AppSubmenu<QString> sub;
      sub.label = action.label;
      sub.entries = treeRowEntries(action.children);
      sub.enabled = action.enabled;
      sub.key = action.id;
      entries.emplace_back(std::move(sub));
    } else {
      AppMenuItem<QString> item;
      item.value = action.id;
      item.label = action.label;
      item.shortcut = action.shortcut;
      item.enabled = action.enabled;
      item.destructive = action.danger;
      item.key = action.id;
      entries.emplace_back(std::move(item));
    }
  }
  return entries;
}

QList<double> treeGuideCentres(int depth, double inset) {
  QList<double> centres;
  for (int i = 0; i < depth; ++i) centres << i * 22.0 + 16 + inset;
  return centres;
}

}  // namespace vexa
