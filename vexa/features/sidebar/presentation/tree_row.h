#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "vexa_chat/src/activity/agent_status_view.h"
#include "vexa_ui/src/widgets/app_menu.h"

namespace vexa {

// One entry of a sidebar row's menu: a heading, a submenu (children) or an item.
struct TreeRowAction {
  bool heading = false;
  bool divider = false;
  QString id;
  QString label;
  std::optional<QString> shortcut;
  bool enabled = true;
  bool danger = false;
  QList<TreeRowAction> children;
  bool operator==(const TreeRowAction& other) const;
};

// A status glyph at a row's end or start.
struct TreeRowStatus {
  AgentStatus status = AgentStatus::unknown;
  bool seen = false;  // ready and read: drawn hollow
  bool operator==(const TreeRowStatus&) const = default;
};

// A button beside the actions button (a branch's switch or open).
struct TreeRowQuick {
  QChar glyph;
  QString tooltip;
  bool enabled = true;
  std::function<void()> run;
  bool sameLook(const TreeRowQuick& other) const {
    return glyph == other.glyph && tooltip == other.tooltip && enabled == other.enabled;
  }
};

// Every line of the sidebar: projects, groups, headings, worktrees and summaries fill the same
// fields; agent rows and the "more" button are the small rows that hang under a worktree.
struct TreeRow {
  // branch rows indent 12 per level and draw no guides; headings and notes are plain text.
  enum class Kind { tree, agent, more, branch, heading, note };
  Kind kind = Kind::tree;
  QString key;
  QString label;
  std::optional<QString> subtitle;
  std::optional<QString> tooltip;  // the label when absent
  std::optional<QString> hint;
  QChar icon;
  bool selected = false;
  bool current = false;
  std::function<void()> onTap;  // without it the row is not a button
  QList<TreeRowAction> actions;
  std::function<void(const QString& id)> onAction;
  std::optional<TreeRowStatus> trailing;
  std::optional<QString> agentsText;
  std::optional<QString> size;
  int depth = 0;
  std::optional<bool> expanded;
  std::function<void(int step)> onNudge;  // −1 or +1
  std::optional<TreeRowQuick> quick;
  // Agent rows: the provider's mark, bold while unread, and the age beside the title.
  QString provider;
  bool unread = false;
  QString age;
  std::optional<QString> accessibleOverride;  // agent rows say their own label

  // What a screen reader reads: label, subtitle, "open in this window", agents, "takes <size>".
  QString accessibleLabel() const;
  QString tooltipText() const { return tooltip.value_or(label); }
  // Compares what the row shows (its handlers are left out).
  bool sameLook(const TreeRow& other) const;
};

// A plain menu item.
TreeRowAction treeRowItem(const QString& id, const QString& label, bool enabled = true, bool danger = false);
// Puts plain text on the clipboard through the given function, else the system clipboard.
void copyPlainText(const std::function<void(const QString&)>& copy, const QString& text);

// The row's actions as application menu entries (headings, submenus and items, in order).
std::vector<AppMenuEntry<QString>> treeRowEntries(const QList<TreeRowAction>& actions);

// Centres of the guide lines of a row, measured from its leading edge: one per ancestor level.
// inset is 0 under tree rows and 3 under agent rows.
QList<double> treeGuideCentres(int depth, double inset);

}  // namespace vexa
