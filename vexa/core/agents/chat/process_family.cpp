#include "vexa/core/agents/chat/process_family.h"

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QHash>

#include "vexa_chat/src/base/clock.h"

namespace vexa {

ProcessFamily::Family ProcessFamily::familyIn(const Table& table, qint64 pid) {
  QHash<qint64, QList<qint64>> children;
  QHash<qint64, QString> started;
  for (const auto& [id, row] : table) {
    children[row.parent].append(id);
    started.insert(id, row.started);
  }
  Family family;
  QList<qint64> stack = children.value(pid);
  while (!stack.isEmpty()) {
    const qint64 next = stack.takeLast();
    if (next == pid || family.contains(next)) continue;
    family.insert(next, started.value(next));
    stack.append(children.value(next));
  }
  return family;
}

namespace {

// Fields of /proc/<pid>/stat after the command name, which may itself hold ") ".
std::optional<ProcessFamily::Row> readStat(const QString& pid) {
  QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray stat = file.readAll();
  const qsizetype close = stat.lastIndexOf(')');
  if (close < 0) return std::nullopt;
  const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
  // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime cutime
  // cstime priority nice threads itrealvalue starttime
  if (fields.size() < 20) return std::nullopt;
  bool ok = false;
  const qint64 parent = fields[1].toLongLong(&ok);
  if (!ok) return std::nullopt;
  return ProcessFamily::Row{parent, QString::fromLatin1(fields[19])};
}

void signalMembers(const ProcessFamily::Family& family, int signal) {
  const auto now = ProcessFamily::table();
  for (const auto& [pid, row] : now) {
    auto it = family.constFind(pid);
    if (it != family.cend() && *it == row.started) ::kill(static_cast<pid_t>(pid), signal);
  }
}

}  // namespace

ProcessFamily::Table ProcessFamily::table() {
  Table table;
  const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    bool ok = false;
    const qint64 pid = name.toLongLong(&ok);
    if (!ok) continue;
    if (auto row = readStat(name)) table.append({pid, *row});
  }
  return table;
}

QCoro::Task<> ProcessFamily::endLeft(Family family) {
  if (family.isEmpty()) co_return;
  signalMembers(family, SIGTERM);
  co_await systemClock().after(Millis(500));
  signalMembers(family, SIGKILL);
}

}  // namespace vexa
