#include "vexa/features/repository/presentation/change_toolbar.h"

namespace vexa {

QString kindLabel(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::added:
      return QStringLiteral("Added");
    case ChangeKind::modified:
      return QStringLiteral("Modified");
    case ChangeKind::deleted:
      return QStringLiteral("Deleted");
    case ChangeKind::renamed:
      return QStringLiteral("Renamed");
    case ChangeKind::untracked:
      return QStringLiteral("Untracked");
    case ChangeKind::conflicted:
      return QStringLiteral("Conflicted");
  }
  return {};
}

QString ChangeStatusMenu::tooltip() const {
  if (selected.empty()) return QStringLiteral("Filter by status");
  return QStringLiteral("Filter by status (") + QString::number(selected.size()) + QStringLiteral(" selected)");
}

std::vector<AppMenuEntry<QString>> ChangeStatusMenu::entries() const {
  std::vector<AppMenuEntry<QString>> out;
  out.push_back(AppMenuHeader{QStringLiteral("Status")});
  bool any = false;
  for (ChangeKind kind : {ChangeKind::added, ChangeKind::modified, ChangeKind::deleted, ChangeKind::renamed,
                          ChangeKind::untracked, ChangeKind::conflicted}) {
    const auto found = counts.find(kind);
    const int count = found == counts.end() ? 0 : found->second;
    const bool chosen = selected.count(kind) > 0;
    if (count <= 0 && !chosen) continue;
    any = true;
    AppMenuItem<QString> item;
    item.value = QStringLiteral("kind:") + toStored(kind);
    item.label = kindLabel(kind);
    item.detail = QString::number(count);
    item.checked = chosen;
    item.key = QStringLiteral("change-kind-") + toStored(kind);
    out.push_back(item);
  }
  if (!any) {
    AppMenuItem<QString> none;
    none.value = QStringLiteral("none");
    none.label = QStringLiteral("No changed files");
    none.enabled = false;
    out.push_back(none);
  }
  if (offerVxignored && (vxignored > 0 || showVxignored)) {
    out.push_back(AppMenuDivider{});
    AppMenuItem<QString> show;
    show.value = QStringLiteral("show-vxignored");
    show.label = QStringLiteral("Show .vxignore files");
    show.detail = QString::number(vxignored);
    show.checked = showVxignored;
    show.key = QStringLiteral("show-vxignored");
    out.push_back(show);
  }
  out.push_back(AppMenuDivider{});
  AppMenuItem<QString> clear;
  clear.value = QStringLiteral("clear-file-filters");
  clear.label = QStringLiteral("Clear all filters");
  clear.enabled = filterActive;
  clear.key = QStringLiteral("clear-file-filters");
  out.push_back(clear);
  return out;
}

int ChangeQueueMenu::toRun() const {
  int count = 0;
  for (const ChangeQueueEntry& entry : entries) {
    const ChangeQueueStatus status = entry.status;
    if (status == ChangeQueueStatus::waiting || status == ChangeQueueStatus::running || status == ChangeQueueStatus::retrying) {
      ++count;
    }
  }
  return count;
}

int ChangeQueueMenu::failed() const {
  int count = 0;
  for (const ChangeQueueEntry& entry : entries) count += entry.status == ChangeQueueStatus::failed ? 1 : 0;
  return count;
}

QString ChangeQueueMenu::text() const {
  QString text = QStringLiteral("Change queue");
  if (const int run = toRun(); run > 0) text += QStringLiteral(" · ") + QString::number(run) + QStringLiteral(" to run");
  if (const int fail = failed(); fail > 0) text += QStringLiteral(" · ") + QString::number(fail) + QStringLiteral(" failed");
  return text;
}

QString ChangeQueueMenu::label(const ChangeQueueEntry& entry) {
  const QString verb = vexa::label(entry.action);
  if (entry.changes.size() == 1) return verb + QLatin1Char(' ') + entry.changes.first().path;
  return verb + QLatin1Char(' ') + QString::number(entry.changes.size()) + QStringLiteral(" files");
}

QString ChangeQueueMenu::title(const ChangeQueueEntry& entry) {
  if (entry.changes.size() != 1) return label(entry);
  return vexa::label(entry.action) + QLatin1Char(' ') + entry.changes.first().path.section(QLatin1Char('/'), -1);
}

QString ChangeQueueMenu::statusLabel(const ChangeQueueEntry& entry) {
  switch (entry.status) {
    case ChangeQueueStatus::waiting:
      return QStringLiteral("Waiting");
    case ChangeQueueStatus::running:
      return entry.attempts > 1 ? QStringLiteral("Attempt ") + QString::number(entry.attempts) : QStringLiteral("Running");
    case ChangeQueueStatus::retrying:
      return QStringLiteral("Index locked");
    case ChangeQueueStatus::applied:
    case ChangeQueueStatus::done:
      return QStringLiteral("Done");
    case ChangeQueueStatus::failed:
      return QStringLiteral("Failed");
    case ChangeQueueStatus::cancelled:
      return QStringLiteral("Cancelled");
  }
  return {};
}

namespace {

QString errorLines(const QString& error) {
  QStringList lines = error.split(QLatin1Char('\n'));
  if (lines.size() <= 8) return error;
  lines = lines.mid(0, 8);
  return lines.join(QLatin1Char('\n')) + QStringLiteral("…");
}

AppMenuEntry<QString> row(const ChangeQueueEntry& entry) {
  const QString id = QString::number(entry.id);
  const QString key = QStringLiteral("change-queue-") + id;
  const ChangeQueueStatus status = entry.status;
  const bool open = status == ChangeQueueStatus::waiting || status == ChangeQueueStatus::retrying ||
                    status == ChangeQueueStatus::failed;
  if (!open) {
    AppMenuItem<QString> item;
    item.value = QStringLiteral("none");
    item.label = ChangeQueueMenu::title(entry);
    item.detail = ChangeQueueMenu::statusLabel(entry);
    item.enabled = false;
    item.key = key;
    return item;
  }
  AppSubmenu<QString> submenu;
  submenu.label = ChangeQueueMenu::title(entry);
  submenu.detail = ChangeQueueMenu::statusLabel(entry);
  submenu.key = key;
  if (entry.error) submenu.entries.push_back(AppMenuHeader{errorLines(*entry.error)});
  auto command = [&](const QString& word, const QString& label) {
    AppMenuItem<QString> item;
    item.value = word + QLatin1Char(':') + id;
    item.label = label;
    submenu.entries.push_back(item);
  };
  if (status == ChangeQueueStatus::failed) {
    command(QStringLiteral("retry"), QStringLiteral("Retry"));
    command(QStringLiteral("dismiss"), QStringLiteral("Dismiss"));
  } else {
    command(QStringLiteral("cancel"), QStringLiteral("Cancel"));
  }
  return submenu;
}

}  // namespace

std::vector<AppMenuEntry<QString>> ChangeQueueMenu::menu() const {
  std::vector<AppMenuEntry<QString>> out;
  out.push_back(AppMenuHeader{QStringLiteral("Change queue")});
  if (entries.isEmpty()) {
    AppMenuItem<QString> empty;
    empty.value = QStringLiteral("none");
    empty.label = QStringLiteral("Stage and unstage run here one after another, while the list shows them done.");
    empty.enabled = false;
    out.push_back(empty);
  }
  bool anyFailed = false;
  bool anyFinished = false;
  for (const ChangeQueueEntry& entry : entries) {
    if (!finished(entry.status)) out.push_back(row(entry));
  }
  for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
    if (!finished(it->status)) continue;
    anyFinished = true;
    anyFailed = anyFailed || it->status == ChangeQueueStatus::failed;
    out.push_back(row(*it));
  }
  out.push_back(AppMenuDivider{});
  AppMenuItem<QString> retry;
  retry.value = QStringLiteral("retry");
  retry.label = QStringLiteral("Retry failed");
  retry.enabled = anyFailed;
  out.push_back(retry);
  AppMenuItem<QString> clear;
  clear.value = QStringLiteral("clear");
  clear.label = QStringLiteral("Clear finished");
  clear.enabled = anyFinished;
  out.push_back(clear);
  return out;
}

}  // namespace vexa
