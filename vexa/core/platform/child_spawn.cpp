#include "vexa/core/platform/child_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <vector>

namespace vexa {

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// SIGPIPE is thread-directed: blocked on this thread for the write, and taken back when this
// write raised it.
ssize_t writeWithoutSigpipe(int fd, const char* data, size_t size) {
  sigset_t pipeSignal;
  sigset_t previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  sigset_t pending;
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE);
  ssize_t written;
  do {
    written = ::write(fd, data, size);
  } while (written < 0 && errno == EINTR);
  const int error = errno;
  if (written < 0 && error == EPIPE && !wasPending) {
    const timespec zero{};
    while (sigtimedwait(&pipeSignal, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return written;
}

namespace {

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

}  // namespace

SpawnedChild spawnChild(const QString& executable, const QStringList& arguments,
                        const std::optional<QString>& folder, char** environment, bool withInput) {
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  int inPipe[2] = {-1, -1};
  auto closePipes = [&] {
    for (int* fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1], &inPipe[0], &inPipe[1]}) {
      closeFd(*fd);
    }
  };
  SpawnedChild child;
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0 ||
      (withInput && ::pipe2(inPipe, O_CLOEXEC) != 0)) {
    child.error = errno;
    closePipes();
    return child;
  }

  SpawnSetup setup;
  if (withInput) {
    posix_spawn_file_actions_adddup2(&setup.actions, inPipe[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&setup.actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, errPipe[1], STDERR_FILENO);
  // Descriptors any library made without close-on-exec stay out of the child.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
  QByteArray folderName;
  if (folder && !folder->isEmpty()) {
    folderName = QFile::encodeName(*folder);
    posix_spawn_file_actions_addchdir_np(&setup.actions, folderName.constData());
  }
  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2,
                     SIGTTIN, SIGTTOU, SIGTSTP}) {
    sigaddset(&defaults, signal);
  }
  posix_spawnattr_setsigmask(&setup.attributes, &noSignals);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const QByteArray program = QFile::encodeName(executable);
  std::vector<QByteArray> argumentBytes;
  argumentBytes.reserve(arguments.size());
  for (const QString& argument : arguments) argumentBytes.push_back(argument.toUtf8());
  std::vector<char*> argv;
  argv.reserve(argumentBytes.size() + 2);
  argv.push_back(const_cast<char*>(program.constData()));
  for (QByteArray& argument : argumentBytes) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // posix_spawnp reports a failed chdir or exec of the child as its own result.
  pid_t pid = -1;
  const int error = program.isEmpty() ? ENOENT
                                      : ::posix_spawnp(&pid, program.constData(), &setup.actions,
                                                       &setup.attributes, argv.data(), environment);
  closeFd(outPipe[1]);
  closeFd(errPipe[1]);
  closeFd(inPipe[0]);
  if (error != 0) {
    child.error = error;
    closePipes();
    return child;
  }
  child.pid = pid;
  child.out = outPipe[0];
  child.err = errPipe[0];
  child.in = inPipe[1];
  return child;
}

}  // namespace vexa
