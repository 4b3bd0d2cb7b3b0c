#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

namespace vexa {

// The application's line to the outside keeper (the vexa_keeper program): agents are registered
// while they run, and once the line closes - the application quit, crashed or was killed - the
// keeper kills every registered agent's process group. Agents therefore start as leaders of their
// own process group. Used on the UI thread.
class AgentWatch {
 public:
  // The application's one watch, started at the first call and remembered for the run; absent when
  // the keeper could not be started (the absence is remembered too).
  static AgentWatch* instance();

  // The keeper program instance() starts: "vexa_keeper" beside the running executable, unless a
  // test named another before the first instance().
  static QString program();
  static void overrideProgram(const QString& path);

  // Starts a keeper; absent when it cannot be started.
  static std::unique_ptr<AgentWatch> start(const QString& program);

  // Closes the line: the keeper kills what is still registered and ends.
  ~AgentWatch();
  AgentWatch(const AgentWatch&) = delete;
  AgentWatch& operator=(const AgentWatch&) = delete;

  // Registers the process group led by pid; remove() forgets it once the agent ended. A keeper that
  // is already gone is ignored.
  void add(qint64 pid);
  void remove(qint64 pid);

  qint64 keeperPid() const { return keeper_; }

 private:
  AgentWatch(int channel, qint64 keeper) : channel_(channel), keeper_(keeper) {}
  void send(char sign, qint64 pid);

  int channel_;
  qint64 keeper_;
  bool reaped_ = false;
};

}  // namespace vexa
