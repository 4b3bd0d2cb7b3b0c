#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QCoroTask>

namespace vexa {

// The descendants of a process with their start times. Process ids are reused, so a remembered
// process is signalled only while its id still has the same start time.
class ProcessFamily {
 public:
  struct Row {
    qint64 parent = 0;
    QString started{};
    bool operator==(const Row&) const = default;
  };
  // In the order the system listed them.
  using Table = QList<std::pair<qint64, Row>>;
  using Family = QMap<qint64, QString>;

  // Every descendant of pid exactly once (pid itself excluded), also when parent ids form a cycle.
  static Family familyIn(const Table& table, qint64 pid);
  // The system's process table, read from /proc: the start time is the kernel's start tick.
  static Table table();
  static Family of(qint64 pid) { return familyIn(table(), pid); }
  // Sends SIGTERM, then after 500 ms SIGKILL, to every member still running with its remembered
  // start time; members that ended or whose id was reused are left alone.
  static QCoro::Task<> endLeft(Family family);
};

}  // namespace vexa
