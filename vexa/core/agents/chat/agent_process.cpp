#include "vexa/core/agents/chat/agent_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSocketNotifier>
#include <QStringDecoder>

#include "vexa/core/agents/chat/process_family.h"
#include "vexa/core/keeper/agent_watch.h"
#include "vexa_chat/src/base/failure.h"

extern char** environ;

namespace vexa {

namespace {

constexpr qsizetype kErrorTail = 4096;
constexpr qsizetype kReadChunk = 65536;
constexpr Millis kExitPoll{100};

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// SIGPIPE is thread-directed: blocked for the write and taken back when this write raised it, so
// an agent that stopped reading never ends the application.
ssize_t writeQuietly(int fd, const char* data, size_t size) {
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

const QSet<QString>& hostSessionNames() {
  static const QSet<QString> names{
      QStringLiteral("CLAUDECODE"),
      QStringLiteral("CLAUDE_PID"),
      QStringLiteral("CLAUDE_CODE_SESSION_ID"),
      QStringLiteral("CLAUDE_CODE_CHILD_SESSION"),
      QStringLiteral("CLAUDE_CODE_BRIDGE_SESSION_ID"),
      QStringLiteral("CLAUDE_CODE_HOST_SESSION_ID"),
      QStringLiteral("CLAUDE_CODE_SESSION_ATTENDED"),
      QStringLiteral("CLAUDE_CODE_MESSAGING_SOCKET"),
      QStringLiteral("CLAUDE_CODE_MESSAGING_TOKEN"),
  };
  return names;
}

}  // namespace

QList<std::pair<QString, QString>> withoutHostSession(
    const QList<std::pair<QString, QString>>& environment) {
  QList<std::pair<QString, QString>> kept;
  kept.reserve(environment.size());
  for (const auto& entry : environment) {
    if (!hostSessionNames().contains(entry.first)) kept.append(entry);
  }
  return kept;
}

QList<std::pair<QString, QString>> processEnvironment() {
  QList<std::pair<QString, QString>> environment;
  for (char** entry = environ; *entry; ++entry) {
    const QByteArray text(*entry);
    const qsizetype equals = text.indexOf('=');
    if (equals <= 0) continue;
    environment.append({QString::fromLocal8Bit(text.left(equals)),
                        QString::fromLocal8Bit(text.mid(equals + 1))});
  }
  return environment;
}

AgentProcess::AgentProcess(Options options)
    : options_(std::move(options)), clock_(options_.clock ? *options_.clock : systemClock()) {}

std::unique_ptr<AgentProcess> AgentProcess::start(const QString& executable,
                                                  const QStringList& arguments, Options options) {
  std::unique_ptr<AgentProcess> process(new AgentProcess(std::move(options)));
  process->launch(executable, arguments);
  return process;
}

void AgentProcess::launch(const QString& executable, const QStringList& arguments) {
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  int inPipe[2] = {-1, -1};
  auto closePipes = [&] {
    for (int* fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1], &inPipe[0], &inPipe[1]}) {
      closeFd(*fd);
    }
  };
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0 ||
      ::pipe2(inPipe, O_CLOEXEC) != 0) {
    const int error = errno;
    closePipes();
    throw ProcessStartError(QStringLiteral("Could not run %1.").arg(executable), executable, error);
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  const QByteArray folder = QFile::encodeName(options_.workingDirectory);
  if (!folder.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
  // A session of its own: the agent leads a new process group (signalled whole) and has no
  // terminal to prompt on.
  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2,
                     SIGTTIN, SIGTTOU, SIGTSTP}) {
    sigaddset(&defaults, signal);
  }
  posix_spawnattr_setsigmask(&attributes, &noSignals);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  QList<std::pair<QString, QString>> environment;
  if (options_.includeParentEnvironment) environment = processEnvironment();
  for (const auto& [name, value] : options_.environment) {
    environment.removeIf([&name](const auto& entry) { return entry.first == name; });
    environment.append({name, value});
  }
  std::vector<QByteArray> environmentBytes;
  for (const auto& [name, value] : environment) {
    environmentBytes.push_back(name.toLocal8Bit() + '=' + value.toLocal8Bit());
  }
  std::vector<char*> envp;
  for (QByteArray& entry : environmentBytes) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const QByteArray program = QFile::encodeName(executable);
  std::vector<QByteArray> argumentBytes;
  for (const QString& argument : arguments) argumentBytes.push_back(argument.toUtf8());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.constData()));
  for (QByteArray& argument : argumentBytes) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // The watch starts before the agent, so the keeper never misses a group.
  AgentWatch* watch = AgentWatch::instance();
  pid_t pid = -1;
  const int error = program.isEmpty() ? ENOENT
                                      : ::posix_spawnp(&pid, program.constData(), &actions,
                                                       &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  closeFd(outPipe[1]);
  closeFd(errPipe[1]);
  closeFd(inPipe[0]);
  if (error != 0) {
    closePipes();
    const QString message =
        error == ENOENT && !folder.isEmpty() && !QFile::exists(options_.workingDirectory)
            ? QStringLiteral("Could not run %1: the folder %2 does not exist.")
                  .arg(executable, options_.workingDirectory)
            : QStringLiteral("Could not run %1 (%2).").arg(executable, QString::fromLocal8Bit(::strerror(error)));
    throw ProcessStartError(message, executable, error);
  }
  pid_ = pid;
  if (watch) {
    watch->add(pid_);
    watched_ = true;
  }

  outFd_ = outPipe[0];
  errFd_ = errPipe[0];
  inFd_ = inPipe[1];
  setNonBlocking(outFd_);
  setNonBlocking(errFd_);
  setNonBlocking(inFd_);
  outNotifier_ = std::make_unique<QSocketNotifier>(outFd_, QSocketNotifier::Read);
  connect(outNotifier_.get(), &QSocketNotifier::activated, this, [this] { readOutput(); });
  errNotifier_ = std::make_unique<QSocketNotifier>(errFd_, QSocketNotifier::Read);
  connect(errNotifier_.get(), &QSocketNotifier::activated, this, [this] { readErrors(); });
  exitFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (exitFd_ >= 0) {
    exitNotifier_ = std::make_unique<QSocketNotifier>(exitFd_, QSocketNotifier::Read);
    connect(exitNotifier_.get(), &QSocketNotifier::activated, this, [this] { reap(); });
  } else {
    exitPoll_ = clock_.makeTimer(true, [this] { reap(); });
    exitPoll_->start(kExitPoll);
  }
}

AgentProcess::~AgentProcess() {
  outNotifier_.reset();
  errNotifier_.reset();
  inNotifier_.reset();
  exitNotifier_.reset();
  if (pid_ > 0 && !hasExited()) {
    ::kill(-static_cast<pid_t>(pid_), SIGKILL);
    ::waitpid(static_cast<pid_t>(pid_), nullptr, 0);
    if (watched_) {
      if (AgentWatch* watch = AgentWatch::instance()) watch->remove(pid_);
    }
  }
  closeFd(outFd_);
  closeFd(errFd_);
  closeFd(inFd_);
  closeFd(exitFd_);
}

bool AgentProcess::writeln(const QString& line) {
  if (inFd_ < 0) return !inputBroken_;
  pendingInput_ += line.toUtf8();
  pendingInput_ += '\n';
  flushInput();
  return !inputBroken_;
}

void AgentProcess::flushInput() {
  while (inFd_ >= 0 && !pendingInput_.isEmpty()) {
    const ssize_t written =
        writeQuietly(inFd_, pendingInput_.constData(), static_cast<size_t>(pendingInput_.size()));
    if (written > 0) {
      pendingInput_.remove(0, written);
      continue;
    }
    if (written < 0 && errno == EAGAIN) {
      if (!inNotifier_) {
        inNotifier_ = std::make_unique<QSocketNotifier>(inFd_, QSocketNotifier::Write);
        connect(inNotifier_.get(), &QSocketNotifier::activated, this, [this] { flushInput(); });
      }
      inNotifier_->setEnabled(true);
      return;
    }
    // The reader left: the line is lost, and so is every later one.
    inputBroken_ = true;
    pendingInput_.clear();
    inNotifier_.reset();
    closeFd(inFd_);
    return;
  }
  if (inNotifier_) inNotifier_->setEnabled(false);
}

void AgentProcess::closeInput() {
  if (inFd_ < 0) return;
  // What is still waiting goes out first when the pipe takes it without blocking.
  flushInput();
  inNotifier_.reset();
  pendingInput_.clear();
  closeFd(inFd_);
}

void AgentProcess::readOutput() {
  char buffer[kReadChunk];
  // Bounded per turn of the event loop, so a flood of output cannot starve everything else.
  for (int round = 0; round < 16; ++round) {
    const ssize_t got = ::read(outFd_, buffer, sizeof buffer);
    if (got > 0) {
      emit output(QByteArray(buffer, got));
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    outNotifier_->setEnabled(false);
    outNotifier_.release()->deleteLater();
    closeFd(outFd_);
    emit outputEnded();
    return;
  }
}

void AgentProcess::readErrors() {
  char buffer[kReadChunk];
  const ssize_t got = ::read(errFd_, buffer, sizeof buffer);
  if (got > 0) {
    // Malformed bytes are replaced, never an error; a sequence cut between chunks waits.
    errorBytes_.append(buffer, got);
    qsizetype keep = 0;
    for (qsizetype i = errorBytes_.size() - 1; i >= 0 && i >= errorBytes_.size() - 3; --i) {
      const auto byte = static_cast<unsigned char>(errorBytes_[i]);
      if ((byte & 0xC0) == 0x80) continue;
      if (byte >= 0xC0) {
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        if (errorBytes_.size() - i < length) keep = errorBytes_.size() - i;
      }
      break;
    }
    const QString chunk = QString::fromUtf8(errorBytes_.left(errorBytes_.size() - keep));
    errorBytes_ = errorBytes_.right(keep);
    keepErrors(chunk);
    return;
  }
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  errNotifier_->setEnabled(false);
  errNotifier_.release()->deleteLater();
  closeFd(errFd_);
}

void AgentProcess::keepErrors(const QString& chunk) {
  if (chunk.isEmpty()) return;
  if (options_.onErrors) options_.onErrors(chunk);
  tail_ += chunk;
  if (tail_.size() > kErrorTail) tail_ = tail_.right(kErrorTail);
}

void AgentProcess::reap() {
  if (hasExited()) return;
  int status = 0;
  const pid_t done = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
  if (done == 0) return;
  if (exitNotifier_) {
    exitNotifier_->setEnabled(false);
    exitNotifier_.release()->deleteLater();
  }
  closeFd(exitFd_);
  exitPoll_.reset();
  if (watched_) {
    if (AgentWatch* watch = AgentWatch::instance()) watch->remove(pid_);
    watched_ = false;
  }
  int code = -1;
  if (done > 0 && WIFEXITED(status)) code = WEXITSTATUS(status);
  if (done > 0 && WIFSIGNALED(status)) code = -WTERMSIG(status);
  exitCode_.complete(code);
}

QCoro::Task<std::optional<int>> AgentProcess::exitCodeWithin(Millis limit) {
  if (hasExited()) co_return exitCode_.result();
  OneShot<std::optional<int>> answer;
  exitCode_.then([answer, code = exitCode_]() mutable {
    answer.complete(std::optional<int>(code.result()));
  });
  clock_.after(limit).then([answer]() mutable { answer.complete(std::nullopt); });
  const std::optional<int> code = co_await answer;
  co_return code;
}

QStringList AgentProcess::lastErrors() const {
  static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
  QStringList lines;
  for (const QString& line : tail_.split(breaks)) {
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty()) lines.append(trimmed);
  }
  if (lines.size() > 3) lines = lines.mid(lines.size() - 3);
  for (QString& line : lines) {
    if (line.size() > 300) line = line.left(300) + QStringLiteral("…");
  }
  return lines;
}

QCoro::Task<> AgentProcess::end() {
  if (ended_) co_return;
  ended_ = true;
  // The owner may let go of the process while this waits; the group is ended all the same.
  QPointer<AgentProcess> self(this);
  const auto group = static_cast<pid_t>(pid_);
  // Read before anything closes: a descendant that left the group is known only now.
  const ProcessFamily::Family family = ProcessFamily::of(pid_);
  closeInput();
  const std::optional<int> code = co_await exitCodeWithin(Millis(1000));
  // The whole tree at once: the group the agent leads, also what the agent left behind when it
  // exited in time (the group id is not reused while any member lives).
  ::kill(-group, SIGKILL);
  if (!code) {
    co_await ProcessFamily::endLeft(family);
    if (!self) co_return;
    co_await exitCodeWithin(Millis(5000));
  }
  if (!self) co_return;
  if (errNotifier_) {
    errNotifier_->setEnabled(false);
    errNotifier_.release()->deleteLater();
    closeFd(errFd_);
  }
}

}  // namespace vexa
