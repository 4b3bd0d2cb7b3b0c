#include "vexa/core/keeper/agent_watch.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vexa {
namespace {

Q_LOGGING_CATEGORY(agentWatchLog, "vexa.agentwatch")

QString& programOverride() {
  static QString path;
  return path;
}

// A copy of fd at 3 or above, close-on-exec, replacing fd: the keeper's end must not sit on a
// standard stream number, or moving it to standard input would leave it close-on-exec.
int moveAboveStandardStreams(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

// Waits a few seconds at most for the keeper to end, rather than hang the caller; answers
// whether it was reaped.
bool reap(pid_t keeper) {
  for (int round = 0; round < 500; ++round) {
    const pid_t result = ::waitpid(keeper, nullptr, WNOHANG);
    if (result == keeper) return true;
    if (result < 0 && errno != EINTR) return false;
    const timespec pause{0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
  return false;
}

}  // namespace

AgentWatch* AgentWatch::instance() {
  // Never destroyed: at exit the kernel closes the line, and that is the keeper's cue.
  static AgentWatch* const watch = start(program()).release();
  return watch;
}

QString AgentWatch::program() {
  if (!programOverride().isEmpty()) return programOverride();
  return QCoreApplication::applicationDirPath() + QStringLiteral("/vexa_keeper");
}

void AgentWatch::overrideProgram(const QString& path) { programOverride() = path; }

std::unique_ptr<AgentWatch> AgentWatch::start(const QString& program) {
  int ends[2];
  // Close-on-exec: no other child may inherit the application's end, or the keeper would never
  // see the line close while that child lives.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    qCWarning(agentWatchLog) << "cannot make the keeper's channel:" << ::strerror(errno);
    return nullptr;
  }
  const int ours = moveAboveStandardStreams(ends[0]);
  const int theirs = moveAboveStandardStreams(ends[1]);
  if (ours < 0 || theirs < 0) {
    if (ours >= 0) ::close(ours);
    if (theirs >= 0) ::close(theirs);
    return nullptr;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, theirs, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group, so a terminal's Ctrl-C for the application does not reach it; no
  // blocked signals and default handlers, whatever the spawning thread had.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGTERM, SIGCHLD, SIGPIPE, SIGUSR1, SIGUSR2}) sigaddset(&defaults, signal);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);

  const QByteArray path = QFile::encodeName(program);
  char* const arguments[] = {const_cast<char*>(path.constData()), nullptr};
  pid_t keeper = 0;
  // posix_spawn, never a bare fork: the application has threads.
  const int error = ::posix_spawn(&keeper, path.constData(), &actions, &attributes, arguments,
                                  environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(theirs);
  if (error != 0) {
    qCWarning(agentWatchLog) << "cannot start the agent keeper" << program << ":"
                             << ::strerror(error);
    ::close(ours);
    return nullptr;
  }
  return std::unique_ptr<AgentWatch>(new AgentWatch(ours, keeper));
}

AgentWatch::~AgentWatch() {
  if (channel_ >= 0) ::close(channel_);
  // Once reaped, the keeper's pid may belong to another child of ours: never wait on it again.
  if (!reaped_) reap(static_cast<pid_t>(keeper_));
}

void AgentWatch::add(qint64 pid) { send('+', pid); }

void AgentWatch::remove(qint64 pid) { send('-', pid); }

void AgentWatch::send(char sign, qint64 pid) {
  // Groups 0 and 1 would mean our own group or every process; the keeper refuses them as well.
  if (channel_ < 0 || pid <= 1) return;
  const QByteArray line = QByteArray(1, sign) + ' ' + QByteArray::number(pid) + '\n';
  qsizetype written = 0;
  while (written < line.size()) {
    const ssize_t count =
        ::send(channel_, line.constData() + written, line.size() - written, MSG_NOSIGNAL);
    if (count >= 0) {
      written += count;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EPIPE && errno != ECONNRESET) {
      qCWarning(agentWatchLog) << "cannot reach the agent keeper:" << ::strerror(errno);
    }
    // The keeper is gone: later lines have nowhere to go.
    ::close(channel_);
    channel_ = -1;
    reaped_ = reap(static_cast<pid_t>(keeper_));
    return;
  }
}

}  // namespace vexa
