#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace vexa {

// One busy shell, Git operation or local-runtime process.
struct BusyOperation {
  QString title;
  QString detail;
  bool operator==(const BusyOperation&) const = default;
};

// What agents and terminals are doing now.
struct AgentWork {
  int workingChats = 0;
  int waitingChats = 0;
  int runningTerminalAgents = 0;
  int idleTerminalAgents = 0;
  int runningActions = 0;
  QList<BusyOperation> busyShells;
  QList<QString> busyChats;
  QList<BusyOperation> operations;
  QList<BusyOperation> runtimeProcesses;

  bool agentsFinished() const {
    return workingChats == 0 && waitingChats == 0 && runningTerminalAgents == 0 &&
           runningActions == 0 && busyShells.isEmpty();
  }
  bool finished() const { return agentsFinished() && operations.isEmpty(); }
  bool isEmpty() const { return finished() && idleTerminalAgents == 0; }
  AgentWork withOperations(QList<BusyOperation> list) const {
    AgentWork copy = *this;
    copy.operations = std::move(list);
    copy.runtimeProcesses.clear();
    return copy;
  }
  bool operator==(const AgentWork&) const = default;
};

enum class QuitChoice { cancel, keepRunning, now, stopTerminals, whenFinished };

// What a quit or an update waits for.
struct QuitWait {
  AgentWork work;
  bool quit = false;
  bool update = false;
  bool operator==(const QuitWait&) const = default;
};

// Fires whenever the measured agent work may have changed.
class AgentWorkChanges : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 Q_SIGNALS:
  void changed();
};

}  // namespace vexa
